#!/usr/bin/env python3
"""The first-run dialog, the settings and the repository administration dialogs in the real window.

usage: admin_e2e.py PATH_TO_TARNVIK

Starts the program under Xvfb through WebKitWebDriver as window_e2e.py does (isolated HOME and data
folder), then drives the page as a user would, against real repositories made here, and reads the
results back with git: the first-run dialog sets the global identity; remotes are added, renamed and
removed; a worktree is added and removed (a changed one only after the force question); a submodule
over file:// is updated; .gitignore is edited; the repository is trusted and distrusted; a clone from
a file:// address shows progress and is cancelled.
"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_e2e import check, driver, end_session, new_session, open_recent, outcome, setup  # noqa: E402


def git(env, cwd, *args):
    r = subprocess.run(["git", *args], cwd=cwd, env=env, capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else None


def js(d, script, *args):
    r = d.run_async(script, *args)
    if not r.get("ok"):
        raise AssertionError(f"script failed: {r.get('error')}: {script[:120]}")
    return r["value"]


def wait_for(d, expr, *args, timeout=60):
    """Waits until the page expression (a function body returning a value) is truthy; returns it. A loaded
    machine makes every step several times slower; the generous bound costs time only when failing."""
    deadline = time.time() + timeout
    last = None
    while time.time() < deadline:
        last = js(d, expr, *args)
        if last:
            return last
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for: {expr[:160]} (last {last!r})")


def click(d, selector):
    wait_for(d, "const el = document.querySelector(arguments[0]); return !!el && !el.disabled;", selector)
    js(d, "document.querySelector(arguments[0]).click();", selector)


def click_text(d, scope, text):
    """Clicks the button or menu item under `scope` whose text is `text`."""
    find = ("return [...document.querySelectorAll(arguments[0] + ' button, ' + arguments[0] + ' [role=menuitem]')]"
            ".find(b => b.textContent.trim() === arguments[1] && !b.disabled);")
    wait_for(d, "return !!(() => {" + find + "})();", scope, text)
    js(d, "(() => {" + find + "})().click();", scope, text)


def set_input(d, selector, value):
    """Types into a React-controlled field: the native setter, then an input event."""
    wait_for(d, "return !!document.querySelector(arguments[0]);", selector)
    js(d, "const el = document.querySelector(arguments[0]);"
          "const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;"
          "Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);"
          "el.dispatchEvent(new Event('input', {bubbles: true}));", selector, value)


def press_enter(d, selector):
    js(d, "document.querySelector(arguments[0]).dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true}));",
       selector)


def gone(d, selector, timeout=60):
    wait_for(d, "return !document.querySelector(arguments[0]);", selector, timeout=timeout)


def close_dialog(d, testid):
    js(d, "document.querySelector(arguments[0]).dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));",
       f'[data-testid="{testid}"] [role="dialog"]')
    gone(d, f'[data-testid="{testid}"] [role="dialog"]')


def open_admin(d, testid):
    click(d, '[data-testid="act-more"]')
    click(d, f'[data-testid="act-admin-{testid}"]')
    wait_for(d, "return !!document.querySelector(arguments[0]);", f'[data-testid="{testid}"] [role="dialog"]')


def main():
    binary, tmp, env = setup("tarnvik-admin-e2e-")
    home = env["HOME"]

    # The repositories: one with a commit, a submodule source, and a remote to clone from.
    repo = os.path.join(tmp, "repo")
    sub_src = os.path.join(tmp, "sub-src")
    ident = ["-c", "user.name=Setup", "-c", "user.email=setup@example.com"]
    for r in (repo, sub_src):
        git(env, tmp, "init", "-q", "-b", "main", r)
        with open(os.path.join(r, "README.md"), "w") as f:
            f.write("hello\n")
        git(env, r, "add", "README.md")
        git(env, r, *ident, "commit", "-q", "-m", "first")
    git(env, repo, *ident, "-c", "protocol.file.allow=always", "submodule", "add", "-q", "file://" + sub_src, "vendor/sub")
    git(env, repo, *ident, "commit", "-q", "-m", "add submodule")
    # The submodule's source moves on: "Update" brings the recorded commit back into the work tree.
    git(env, repo, "submodule", "deinit", "-q", "-f", "vendor/sub")

    # The user's own choice: submodules may come over file:// (git refuses that by default).
    git(env, home, "config", "--global", "protocol.file.allow", "always")

    with driver(env, tmp) as d:
        new_session(d, binary)

        # ---- first run: the three steps set the global identity ----
        wait_for(d, "return !!document.querySelector('[data-testid=\"onboarding-step-0\"]');")
        click(d, '[data-testid="onboarding-next"]')
        set_input(d, '[data-testid="onboarding-name"]', "  Ada Lovelace ")
        set_input(d, '[data-testid="onboarding-email"]', "ada@example.com")
        click(d, '[data-testid="onboarding-next"]')
        wait_for(d, "return !!document.querySelector('[data-testid=\"onboarding-step-2\"]');")
        check("onboarding writes the global identity",
              git(env, home, "config", "--global", "user.name") == "Ada Lovelace"
              and git(env, home, "config", "--global", "user.email") == "ada@example.com",
              (git(env, home, "config", "--global", "user.name"), git(env, home, "config", "--global", "user.email")))
        click(d, '[data-testid="onboarding-next"]')
        gone(d, '[data-testid="onboarding"]')
        check("finishing stores onboarded", json.loads(js(d, "return localStorage.getItem('tarnvik.settings');") or "{}").get("onboarded") is True)

        # ---- open the repository from the recents list ----
        open_recent(d, repo)
        wait_for(d, "return !!document.querySelector('[data-testid=\"workspace\"]');")

        # ---- remotes: add, rename, remove ----
        open_admin(d, "remotes")
        click(d, '[data-testid="remotes-add"]')
        set_input(d, '[data-testid="remote-name"]', "origin")
        set_input(d, '[data-testid="remote-url"]', "file://" + sub_src)
        click(d, '[data-testid="remote-create"]')
        wait_for(d, "return document.querySelectorAll('[data-testid=\"remote-row\"]').length === 1;")
        check("remote added", git(env, repo, "remote", "get-url", "origin") == "file://" + sub_src, git(env, repo, "remote", "-v"))
        click(d, '[aria-label="Actions for origin"]')
        click_text(d, '[role="menu"]', "Rename…")
        set_input(d, '[data-testid="remote-edit"]', "upstream")
        press_enter(d, '[data-testid="remote-edit"]')
        wait_for(d, "return !document.querySelector('[data-testid=\"remote-edit\"]');")
        check("remote renamed", git(env, repo, "remote") == "upstream", git(env, repo, "remote"))
        click(d, '[aria-label="Actions for upstream"]')
        click_text(d, '[role="menu"]', "Remove")
        click_text(d, '[data-testid="confirm-dialog"]', "Remove")
        wait_for(d, "return document.querySelectorAll('[data-testid=\"remote-row\"]').length === 0;")
        check("remote removed", git(env, repo, "remote") == "", git(env, repo, "remote"))
        close_dialog(d, "remotes")

        # ---- worktrees: add one; a changed one is removed only after the force question ----
        wt = os.path.join(tmp, "wt-feature")
        open_admin(d, "worktrees")
        click(d, '[data-testid="worktrees-add"]')
        set_input(d, '[data-testid="worktree-path"]', wt)
        set_input(d, '[data-testid="worktree-branch"]', "feature")
        js(d, "[...document.querySelectorAll('[data-testid=\"worktrees\"] label')].find(l => l.textContent === 'Create a new branch').querySelector('input').click();")
        click(d, '[data-testid="worktree-create"]')
        wait_for(d, "return document.querySelectorAll('[data-testid=\"worktree-row\"]').length === 2;")
        check("worktree added", os.path.isfile(os.path.join(wt, "README.md")) and git(env, wt, "branch", "--show-current") == "feature")
        with open(os.path.join(wt, "README.md"), "a") as f:
            f.write("local change\n")
        js(d, "document.querySelectorAll('[data-testid=\"worktree-remove\"]')[1].click();")
        click_text(d, '[data-testid="confirm-dialog"]', "Remove")
        force_q = wait_for(d, "const c = document.querySelector('[data-testid=\"confirm-dialog\"]'); return c && c.textContent.includes('has local changes') && c.textContent;")
        check("the force question names the local changes", "They will be lost." in force_q, force_q)
        click_text(d, '[data-testid="confirm-dialog"]', "Remove")
        wait_for(d, "return document.querySelectorAll('[data-testid=\"worktree-row\"]').length === 1;")
        check("changed worktree removed by force", not os.path.exists(wt))
        close_dialog(d, "worktrees")

        # ---- submodule over file:// ----
        open_admin(d, "submodules")
        click_text(d, '[data-testid="submodules"]', "Init")
        wait_for(d, "return [...document.querySelectorAll('[data-testid=\"submodule-row\"]')].some(r => r.textContent.includes('Up to date'));")
        check("submodule initialised and updated", os.path.isfile(os.path.join(repo, "vendor", "sub", "README.md")))
        close_dialog(d, "submodules")

        # ---- .gitignore ----
        open_admin(d, "gitignore")
        wait_for(d, "return !!document.querySelector('[data-testid=\"gitignore-text\"]');")
        set_input(d, '[data-testid="gitignore-text"]', "build/\n*.log\n")
        click(d, '[data-testid="gitignore-save"]')
        gone(d, '[data-testid="gitignore"] [role="dialog"]')
        with open(os.path.join(repo, ".gitignore")) as f:
            check(".gitignore written as typed", f.read() == "build/\n*.log\n")

        # ---- trust and distrust ----
        open_admin(d, "trust")
        click(d, '[data-testid="trust-grant"]')
        gone(d, '[data-testid="trust"] [role="dialog"]')
        trusted = js(d, "return await window.__TARNVIK__.invoke('trust_list');")
        check("repository trusted", any(os.path.realpath(p) == os.path.realpath(repo) for p in trusted), trusted)
        open_admin(d, "trust")
        click(d, '[data-testid="trust-revoke"]')
        gone(d, '[data-testid="trust"] [role="dialog"]')
        check("repository distrusted", js(d, "return await window.__TARNVIK__.invoke('trust_list');") == [])

        # ---- clone from file:// with progress, then cancel ----
        big = os.path.join(tmp, "big.git")
        git(env, tmp, "init", "-q", "--bare", big)
        stream = []
        for c in range(1, 301):
            blob = os.urandom(32 * 1024)
            stream.append(f"blob\nmark :{c}\ndata {len(blob)}\n".encode() + blob + b"\n")
            stream.append(f"commit refs/heads/main\ncommitter T <t@e> {1700000000 + c} +0000\ndata 4\nc{c:03}\nM 100644 :{c} f{c}.bin\n\n".encode())
        subprocess.run(["git", "fast-import", "--quiet"], cwd=big, env=env, input=b"".join(stream), check=True)
        dest_parent = os.path.join(tmp, "clones")
        os.makedirs(dest_parent)
        # A local clone is over in a moment, often before the cancel arrives; the serving side holds the
        # pack back (its progress lines still flow) so the cancel always lands while git runs. The hold
        # outlasts every wait below: a loaded machine must not let the clone finish first.
        hold = os.path.join(tmp, "hold-pack")
        with open(hold, "w") as f:
            f.write('#!/bin/sh\n"$@" | { sleep 120; cat; }\n')
        os.chmod(hold, 0o755)
        git(env, tmp, "config", "--global", "uploadpack.packObjectsHook", hold)
        # Every toast shown is recorded as it appears: a warning hides itself after a few seconds, which
        # a loaded machine's polling can miss.
        js(d, "window.__toastTexts = []; new MutationObserver(() => {"
              " const t = document.querySelector('[data-testid=\"toast\"]');"
              " if (t && !window.__toastTexts.includes(t.textContent)) window.__toastTexts.push(t.textContent);"
              " }).observe(document.body, {subtree: true, childList: true, characterData: true});")
        # The cancel is pressed at the first progress line.
        js(d, "window.__cloneEvents = []; await window.__TARNVIK__.listen('clone-progress', e => {"
              " window.__cloneEvents.push(e.payload);"
              " const b = [...document.querySelectorAll('[data-testid=\"clone\"] button')].find(x => x.textContent.trim() === 'Cancel clone');"
              " if (b && !window.__cancelPressed) { window.__cancelPressed = true; b.click(); } });")
        # The clone dialog through its global shortcut (Ctrl+Shift+C).
        js(d, "document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'C', code: 'KeyC', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true}));")
        opened = wait_for(d, "return !!document.querySelector('[data-testid=\"clone-tab-url\"]');")
        check("clone dialog opens", opened)
        click(d, '[data-testid="clone-tab-url"]')
        set_input(d, '[data-testid="clone-url"]', "file://" + big)
        set_input(d, '[data-testid="clone-parent"]', dest_parent)
        click_text(d, '[data-testid="clone"]', "Clone")
        wait_for(d, "return window.__cancelPressed === true;", timeout=30)
        check("progress events arrived before the cancel", js(d, "return window.__cloneEvents.every(e => typeof e.phase === 'string');"))
        try:
            text = wait_for(d, "return window.__toastTexts.find(t => t.includes('Clone cancelled'));", timeout=30)
        except AssertionError:
            text = None
            print("toasts shown after the cancel:", js(d, "return window.__toastTexts;"), flush=True)
            # what is still running of the clone, to tell a cancel that never reached git from one that
            # left a process holding git's output open
            ps = subprocess.run(["ps", "-eo", "pid,pgid,stat,etimes,args"], capture_output=True, text=True).stdout
            print("clone processes left:", [l for l in ps.splitlines() if big in l or "sleep 120" in l or hold in l], flush=True)
            print("clone events:", js(d, "return window.__cloneEvents;"), flush=True)
        deadline = time.time() + 10
        while os.path.exists(os.path.join(dest_parent, "big")) and time.time() < deadline:
            time.sleep(0.2)
        check("a cancelled clone says so and leaves nothing", bool(text) and not os.path.exists(os.path.join(dest_parent, "big")),
              (text, os.listdir(dest_parent)))
        end_session(d, binary)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
