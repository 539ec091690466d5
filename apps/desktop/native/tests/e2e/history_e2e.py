#!/usr/bin/env python3
"""Drives the branch drawer and the history in the real Tarnvik window under Xvfb through WebKitWebDriver,
against a repository the test makes with branches, a tag and a merge.

usage: history_e2e.py PATH_TO_TARNVIK

Flows: the drawer lists the branches as a folder tree and the history shows the merge; a branch is
switched to by double click; a branch is created from the drawer and deleted from its context menu after
the confirmation; one branch is dragged onto the checked-out one and merged from the drop menu; the
merge is undone from the toast; main is merged into a branch that is not checked out and that merge is
undone too.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from window_e2e import check, driver, end_session, new_session, open_recent, outcome, setup  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../web/tests/e2e"))
from page_e2e import click_toast_button, close_toast, git, js_click, set_input, toast_with, wait_for, wait_text  # noqa: E402


def idle(d, timeout=60):
    """The drawer's New branch button is disabled while an action runs."""
    return wait_for(d, "const b = document.querySelector('[data-testid=\"drawer-new-branch\"]'); return b && !b.disabled;", timeout=timeout)


def fire(d, selector, kind):
    """Dispatches a mouse event the way the pointer would (double click, context menu) on the element."""
    r = d.run_async(
        "const el = document.querySelector(arguments[0]); if (!el) return false;"
        "const r = el.getBoundingClientRect(); const at = {bubbles: true, cancelable: true, clientX: r.left + 40, clientY: r.top + 8, button: arguments[1] === 'contextmenu' ? 2 : 0};"
        "if (arguments[1] === 'dblclick') { el.dispatchEvent(new MouseEvent('click', {...at, detail: 1})); el.dispatchEvent(new MouseEvent('click', {...at, detail: 2})); }"
        "el.dispatchEvent(new MouseEvent(arguments[1], {...at, detail: 2})); return true;", selector, kind)
    return r.get("ok") and r.get("value")


def drag(d, source, target):
    """HTML drag and drop from one element onto another with one DataTransfer, as the web view sends it."""
    r = d.run_async(
        "const s = document.querySelector(arguments[0]), t = document.querySelector(arguments[1]); if (!s || !t) return 'missing';"
        "const dt = new DataTransfer(); const tr = t.getBoundingClientRect();"
        "const ev = (el, type) => el.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: dt, clientX: tr.left + 40, clientY: tr.top + 8}));"
        "ev(s, 'dragstart'); await new Promise(r => setTimeout(r, 50));"
        "ev(t, 'dragenter'); ev(t, 'dragover');"
        # wait for the merge preview on the target row before dropping (up to 25 s: within the driver's
        # 30 s script limit, and a loaded machine's git may take a while)
        "for (let i = 0; i < 250 && !/Clean|conflicts/.test(t.textContent); i++) await new Promise(r => setTimeout(r, 100));"
        "const preview = t.textContent; ev(t, 'dragover'); ev(t, 'drop'); ev(s, 'dragend'); return preview;", source, target)
    return r.get("value") if r.get("ok") else r


def main():
    binary, tmp, env = setup("tarnvik-history-e2e-", gitconfig=True)
    repo = os.path.join(tmp, "repo")

    def commit(name, message):
        with open(os.path.join(repo, name), "w") as f:
            f.write(message + "\n")
        git(env, repo, "add", name)
        git(env, repo, "commit", "-q", "-m", message)

    # main: two commits; feature/merged joined by a merge; feature/next one commit ahead of main; a tag.
    os.makedirs(repo)
    git(env, repo, "init", "-q", "-b", "main")
    commit("a.txt", "First commit")
    git(env, repo, "checkout", "-q", "-b", "feature/merged")
    commit("m.txt", "Work that was merged")
    git(env, repo, "checkout", "-q", "main")
    commit("b.txt", "Second commit on main")
    git(env, repo, "merge", "-q", "--no-ff", "-m", "Merge feature/merged", "feature/merged")
    git(env, repo, "tag", "v1.0")
    git(env, repo, "checkout", "-q", "-b", "feature/next")
    commit("n.txt", "Next feature")
    git(env, repo, "checkout", "-q", "main")
    commit("c.txt", "Third commit on main")

    with driver(env, tmp) as d:
        new_session(d, binary)
        open_recent(d, repo)
        chip = wait_text(d, '[data-testid="branch-chip"]')
        check("the repository opens", chip == "main", chip)

        tree = wait_for(d, "const t = document.querySelector('[data-testid=\"tree-local\"]');"
                           "return t && t.querySelector('[data-testid=\"folder-feature\"]') ? [...t.querySelectorAll('[role=\"treeitem\"]')].map(e => e.getAttribute('aria-level') + ':' + e.textContent.replace(/[\\s⋯]+/g, ' ').trim()) : null;")
        check("the drawer lists main first, then the feature folder", tree is not None and tree[0].startswith("1:★main") and tree[1] == "1:feature2", tree)
        merge_row = wait_for(d, "const r = [...document.querySelectorAll('[data-testid=\"commit-row\"]')].find(r => r.textContent.includes('Merge feature/merged')); return r ? r.getAttribute('data-oid') : null;")
        check("the history shows the merge", merge_row == git(env, repo, "rev-parse", "HEAD~1"), merge_row)

        # Switch by double click (open the folder first).
        js_click(d, '[data-testid="folder-feature"]')
        wait_for(d, "return document.querySelector('[data-testid=\"branch-feature/next\"]');")
        fire(d, '[data-testid="branch-feature/next"]', "dblclick")
        chip = wait_for(d, "const c = document.querySelector('[data-testid=\"branch-chip\"]'); return c && c.textContent === 'feature/next' ? c.textContent : null;")
        check("a double click switches to the branch", chip == "feature/next" and git(env, repo, "branch", "--show-current") == "feature/next",
              (chip, git(env, repo, "branch", "--show-current")))
        close_toast(d)
        idle(d)
        fire(d, '[data-testid="branch-main"]', "dblclick")
        wait_for(d, "const c = document.querySelector('[data-testid=\"branch-chip\"]'); return c && c.textContent === 'main';")
        check("and back to main", git(env, repo, "branch", "--show-current") == "main")
        close_toast(d)

        # Create a branch from the drawer (without switching to it), then delete it from its menu.
        idle(d)
        js_click(d, '[data-testid="drawer-new-branch"]')
        wait_for(d, "return document.querySelector('[data-testid=\"branch-name\"]');")
        set_input(d, "branch-name", "topic")
        d.run_async("const l = [...document.querySelectorAll('label')].find(l => l.textContent === 'Switch to it after creating'); l.querySelector('input').click();")
        d.run_async("[...document.querySelectorAll('[role=\"dialog\"] button')].find(b => b.textContent === 'Create').click();")
        created = toast_with(d, "topic")
        listed = wait_for(d, "return document.querySelector('[data-testid=\"branch-topic\"]') ? true : null;")
        check("a branch created from the drawer exists and is listed",
              listed and git(env, repo, "branch", "--list", "topic") != "" and git(env, repo, "branch", "--show-current") == "main", created)
        close_toast(d)
        idle(d)
        fire(d, '[data-testid="branch-topic"]', "contextmenu")
        wait_for(d, "return document.querySelector('[data-testid=\"menu-delete\"]');")
        js_click(d, '[data-testid="menu-delete"]')
        asked = wait_text(d, '[role="dialog"] h2')
        d.run_async("[...document.querySelectorAll('[role=\"dialog\"] button')].find(b => b.textContent === 'Delete').click();")
        deleted = toast_with(d, "Deleted branch topic")
        gone = wait_for(d, "return document.querySelector('[data-testid=\"branch-topic\"]') ? null : true;")
        check("deleting from the drawer asks first and removes the branch",
              asked == "Delete branch?" and gone and git(env, repo, "branch", "--list", "topic") == "", (asked, deleted))
        close_toast(d)

        # Merge by drag and drop onto the checked-out branch, then undo it.
        idle(d)
        before = git(env, repo, "rev-parse", "HEAD")
        preview = drag(d, '[data-testid="branch-feature/next"]', '[data-testid="branch-main"]')
        check("dragging a branch onto another previews a clean merge", isinstance(preview, str) and "Clean" in preview, preview)
        header = wait_text(d, '[data-testid="drop-menu"]')
        check("the drop menu names source and target", header is not None and "feature/next → main" in header, header)
        js_click(d, '[data-testid="drop-merge"]')
        merged = toast_with(d, "Merged into main")
        parents = git(env, repo, "rev-list", "--parents", "-n", "1", "HEAD").split()
        merge_oid = parents[0]
        check("the drop menu merges the dragged branch into main",
              len(parents) == 3 and parents[1] == before and parents[2] == git(env, repo, "rev-parse", "feature/next"), (merged, parents))
        click_toast_button(d, "Undo")
        undone = toast_with(d, "Undone: Merged into main")
        check("the merge is undone from the toast", git(env, repo, "rev-parse", "HEAD") == before, undone)
        rows = wait_for(d, "const r = [...document.querySelectorAll('[data-testid=\"commit-row\"]')].map(r => r.getAttribute('data-oid'));"
                           "return r.length && !r.includes(arguments[0]) ? r.length : null;", merge_oid)
        check("the history no longer shows it", rows == 6, rows)
        close_toast(d)

        # Merge main into feature/next from its menu: the work tree moves to feature/next; Undo puts that
        # branch back where it was and returns to main.
        idle(d)
        next_before = git(env, repo, "rev-parse", "feature/next")
        main_tip = git(env, repo, "rev-parse", "main")
        fire(d, '[data-testid="branch-feature/next"]', "contextmenu")
        wait_for(d, "return document.querySelector('[data-testid=\"menu-mergeCurrentInto\"]');")
        js_click(d, '[data-testid="menu-mergeCurrentInto"]')
        merged = toast_with(d, "Merged into feature/next")
        parents = git(env, repo, "rev-list", "--parents", "-n", "1", "feature/next").split()
        check("main is merged into feature/next, which is now checked out",
              parents[1:] == [next_before, main_tip] and git(env, repo, "branch", "--show-current") == "feature/next", (merged, parents))
        click_toast_button(d, "Undo")
        undone = toast_with(d, "Undone: Merged into feature/next")
        check("Undo puts feature/next back and returns to main",
              git(env, repo, "rev-parse", "feature/next") == next_before and git(env, repo, "branch", "--show-current") == "main"
              and git(env, repo, "rev-parse", "main") == main_tip, undone)
        end_session(d, binary)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
