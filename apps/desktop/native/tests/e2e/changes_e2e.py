#!/usr/bin/env python3
"""Drives the staging panel, the diff viewer and the commit detail in the real Tarnvik window under Xvfb
through WebKitWebDriver, against a repository the test makes.

usage: changes_e2e.py PATH_TO_TARNVIK

Flows: a hunk of a CRLF file is staged and unstaged; single lines are staged from a file without a final
newline and from an untracked file; a line is discarded and brought back with Undo; the staged lines are
committed, the commit amended, and its detail opened from the history with its files.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from window_e2e import check, driver, end_session, new_session, open_recent, outcome, setup  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../web/tests/e2e"))
from page_e2e import click_toast_button, close_toast, idle, js_click, set_input, toast_with, wait_for, wait_text  # noqa: E402

HEAD_CRLF = b"a\r\nb\r\nc\r\nd\r\n"
WORK_CRLF = b"a\r\nB\r\nc\r\nd\r\nE\r\n"


def git(env, cwd, *args):
    return subprocess.run(["git", *args], cwd=cwd, env=env, check=True, capture_output=True).stdout


def until(fn, want, timeout=60):
    """Polls fn() until it answers want; answers the last value."""
    deadline = time.time() + timeout
    got = fn()
    while got != want and time.time() < deadline:
        time.sleep(0.2)
        got = fn()
    return got


def open_diff(d, side, path):
    # The row appears once the status refresh after the last action has arrived, which a loaded machine delays.
    row = f'[data-testid="{side}-row"][data-path="{path}"]'
    if not wait_for(d, "return !!document.querySelector(arguments[0]);", row, timeout=60):
        return None
    js_click(d, row)
    return wait_for(d, "const p = document.querySelector('[data-testid=\"diff-path\"]'); return p && p.textContent === arguments[0] && "
                       "document.querySelector('[data-testid=\"hunk-apply\"]') && !document.querySelector('[data-testid=\"hunk-apply\"]').disabled;", path, timeout=60)


def click_line(d, kind, text):
    """Flips the selection of the first changed line of that kind whose text is `text`."""
    r = d.run_async("const row = [...document.querySelectorAll('[data-testid=\"diff-viewer\"] [data-kind=\"' + arguments[0] + '\"]')]"
                    ".find(r => r.textContent.endsWith(arguments[1])); if (!row) return null; row.click(); return true;", kind, text)
    return r.get("ok") and r.get("value")


def hunk_button(d, label):
    return d.run_async("const b = [...document.querySelectorAll('[data-testid=\"hunk-header\"] button')].find(b => b.textContent === arguments[0]);"
                       "if (!b || b.disabled) return false; b.click(); return true;", label).get("value")


def close_viewer(d):
    js_click(d, '[data-testid="diff-close"]')
    wait_for(d, "return !document.querySelector('[data-testid=\"diff-viewer\"]');", timeout=30)


def main():
    binary, tmp, env = setup("tarnvik-changes-e2e-", gitconfig=True)
    repo = os.path.join(tmp, "repo")

    def write(name, data):
        with open(os.path.join(repo, name), "wb") as f:
            f.write(data)

    def read(name):
        with open(os.path.join(repo, name), "rb") as f:
            return f.read()

    def index(name):
        r = subprocess.run(["git", "show", ":" + name], cwd=repo, env=env, capture_output=True)
        return r.stdout if r.returncode == 0 else None

    os.makedirs(repo)
    git(env, repo, "init", "-q", "-b", "main")
    write("crlf.txt", HEAD_CRLF)
    write("nonl.txt", b"x\ny\nz")
    git(env, repo, "add", "-A")
    git(env, repo, "commit", "-q", "-m", "Base")
    base = git(env, repo, "rev-parse", "HEAD").strip().decode()
    write("crlf.txt", WORK_CRLF)
    write("nonl.txt", b"x\nY\nz")
    write("new.txt", b"one\ntwo\nthree\n")

    with driver(env, tmp) as d:
        new_session(d, binary)
        open_recent(d, repo)
        rows = wait_for(d, "const r = [...document.querySelectorAll('[data-testid=\"unstaged-row\"]')].map(e => e.getAttribute('data-path'));"
                           "return r.length === 3 ? r : null;")
        check("the staging panel lists the three changed files", sorted(rows or []) == ["crlf.txt", "new.txt", "nonl.txt"], rows)

        # A hunk of the CRLF file, staged and unstaged again.
        check("the CRLF file's diff opens", open_diff(d, "unstaged", "crlf.txt"))
        check("Stage hunk runs", hunk_button(d, "Stage hunk"))
        check("the staged hunk keeps CRLF", until(lambda: index("crlf.txt"), WORK_CRLF) == WORK_CRLF, index("crlf.txt"))
        close_toast(d)
        wait_for(d, "return !document.querySelector('[data-testid=\"diff-viewer\"]');", timeout=30)
        check("the staged side opens", open_diff(d, "staged", "crlf.txt"))
        check("Unstage hunk runs", hunk_button(d, "Unstage hunk"))
        check("unstaging gives the index back", until(lambda: index("crlf.txt"), HEAD_CRLF) == HEAD_CRLF, index("crlf.txt"))
        close_toast(d)
        wait_for(d, "return !document.querySelector('[data-testid=\"diff-viewer\"]');", timeout=30)

        # One line of a file without a final newline: the removal of "y" alone.
        check("the file without a final newline opens", open_diff(d, "unstaged", "nonl.txt"))
        check("the added line is deselected", click_line(d, "added", "Y"))
        check("Stage lines runs", hunk_button(d, "Stage lines"))
        check("only the removal is staged", until(lambda: index("nonl.txt"), b"x\nz") == b"x\nz", index("nonl.txt"))
        check("the work tree is untouched", read("nonl.txt") == b"x\nY\nz", read("nonl.txt"))
        close_toast(d)
        close_viewer(d)

        # One line of an untracked file.
        check("the untracked file opens", open_diff(d, "unstaged", "new.txt"))
        click_line(d, "added", "one")
        click_line(d, "added", "three")
        check("Stage lines runs for the untracked file", hunk_button(d, "Stage lines"))
        check("the index holds the chosen line alone", until(lambda: index("new.txt"), b"two\n") == b"two\n", index("new.txt"))
        close_toast(d)
        close_viewer(d)

        # Discard one line and bring it back with Undo.
        check("the CRLF file opens again", open_diff(d, "unstaged", "crlf.txt"))
        click_line(d, "removed", "b")
        click_line(d, "added", "B")
        check("Discard lines runs", hunk_button(d, "Discard lines"))
        after = b"a\r\nB\r\nc\r\nd\r\n"
        check("the chosen line is discarded", until(lambda: read("crlf.txt"), after) == after, read("crlf.txt"))
        toast = toast_with(d, "discarded")
        check("the discard offers Undo", click_toast_button(d, "Undo"), toast)
        check("Undo brings the line back", until(lambda: read("crlf.txt"), WORK_CRLF) == WORK_CRLF, read("crlf.txt"))
        close_toast(d)
        close_viewer(d)

        # Commit the staged lines, then amend the message.
        wait_for(d, "return document.querySelectorAll('[data-testid=\"staged-row\"]').length === 2;")
        set_input(d, "commit-message", "Stage lines")
        wait_for(d, "const b = document.querySelector('[data-testid=\"commit\"]'); return b && !b.disabled;")
        js_click(d, '[data-testid="commit"]')
        subject = until(lambda: git(env, repo, "log", "-1", "--format=%s").strip(), b"Stage lines")
        check("the commit is made", subject == b"Stage lines", subject)
        check("it holds the staged lines", git(env, repo, "show", "HEAD:new.txt") == b"two\n" and git(env, repo, "show", "HEAD:nonl.txt") == b"x\nz")
        close_toast(d)
        # the amend switch waits while the commit's refresh runs
        idle(d)
        wait_for(d, "const i = document.querySelector('[data-testid=\"amend-toggle\"] input'); return i && !i.disabled;")
        js_click(d, '[data-testid="amend-toggle"] input')
        filled = wait_for(d, "const t = document.querySelector('[data-testid=\"commit-message\"]'); return t && t.value ? t.value : null;")
        check("amend fills the newest message", filled == "Stage lines", filled)
        set_input(d, "commit-message", "Stage lines, amended")
        ready = wait_for(d, "const b = document.querySelector('[data-testid=\"commit\"]'); return b && !b.disabled && b.textContent === 'Amend commit';")
        js_click(d, '[data-testid="commit"]')
        subject = until(lambda: git(env, repo, "log", "-1", "--format=%s").strip(), b"Stage lines, amended")
        check("the commit is amended in place", subject == b"Stage lines, amended"
              and git(env, repo, "rev-parse", "HEAD~1").strip().decode() == base, (ready, subject, toast_with(d, "mend", timeout=3)))
        close_toast(d)

        # The commit's detail from the history.
        opened = wait_for(d, "const r = [...document.querySelectorAll('[data-testid=\"commit-row\"]')].find(r => r.textContent.includes('Stage lines, amended'));"
                             "if (!r) return null; r.click(); return true;")
        check("the amended commit is in the history", opened)
        stat = wait_text(d, '[data-testid="commit-detail"] [data-testid="diffstat"]')
        check("its detail lists the two files", stat is not None and "2 files changed" in stat and "new.txt" in stat and "nonl.txt" in stat, stat)
        lines = wait_for(d, "const r = [...document.querySelectorAll('[data-testid=\"commit-detail\"] [data-kind=\"added\"]')].map(e => e.textContent);"
                            "return r.length ? r : null;")
        check("and their lines", lines is not None and any(t.endswith("two") for t in lines), lines)
        end_session(d, binary)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
