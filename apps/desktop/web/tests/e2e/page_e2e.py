#!/usr/bin/env python3
"""Drives the built page inside the real Tarnvik window under Xvfb through WebKitWebDriver, against
repositories the test makes: a bare "remote" in a temp folder, the user's clone and a peer's clone.

usage: page_e2e.py PATH_TO_TARNVIK

Flows: the window shows the start page (a screenshot shows the page's own ground, not the placeholder);
a repository opens from the start page's recent list; a file written on disk shows up through the
watcher; a commit made in the app is undone; push and pull against the remote; a force push refused
by a stale lease, reviewed again, pushed, and restored.
"""
import base64
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../native/tests/e2e"))
from window_e2e import TAKE_TOAST, check, driver, end_session, js_click, new_session, outcome, record_toasts, setup, wait_for  # noqa: E402

SHELL_GROUND = (246, 247, 249)  # the default theme's window ground
PLACEHOLDER_GROUND = (244, 244, 242)


def png_pixels(data):
    """Decodes an 8-bit RGB or RGBA PNG into (width, height, rows of RGB tuples)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def share(rows, colour):
    total = sum(len(r) for r in rows)
    return sum(1 for r in rows for p in r if p == colour) / max(total, 1)


def set_input(d, testid, value):
    # React keeps its own copy of an input's value: set it the way typing does.
    r = d.run_async(
        "const el = document.querySelector(`[data-testid=\"${arguments[0]}\"]`);"
        "const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;"
        "Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);"
        "el.dispatchEvent(new Event('input', {bubbles: true}));", testid, value)
    assert r.get("ok"), r


def wait_text(d, selector, timeout=60):
    return wait_for(d, "const el = document.querySelector(arguments[0]); return el ? el.textContent : null;", selector, timeout=timeout)


def toast_with(d, text, timeout=60):
    """Waits for the next toast whose text contains `text` (recorded as it appeared, see record_toasts);
    answers its text, or what was recorded."""
    found = wait_for(d, TAKE_TOAST, text, timeout=timeout)
    if found:
        return found
    seen = d.run_async("return window.__toastLog || null;")
    return f"(no toast with {text!r}; recorded: {seen.get('value')!r})"


def close_toast(d):
    js_click(d, '[data-testid="toast"] button[aria-label="Close"]')
    wait_for(d, "return !document.querySelector('[data-testid=\"toast\"]');", timeout=10)


def click_toast_button(d, name, timeout=30):
    return wait_for(d, "const b = [...document.querySelectorAll('[data-testid=\"toast\"] button')].find(b => b.textContent === arguments[0]);"
                       "if (!b) return false; b.click(); return true;", name, timeout=timeout)


def confirm_force_push(d, branch):
    """Types the branch name into the review's confirmation field and clicks Force push once that enabled it.
    Typed again while the review is still being put together, as it can redraw the field empty."""
    return wait_for(d, "const f = document.querySelector('[data-testid=\"force-confirm-field\"]');"
                       "const b = [...document.querySelectorAll('[data-testid=\"force-push-review\"] button')]"
                       ".find(b => b.textContent === 'Force push');"
                       "if (!f || !b) return null;"
                       "if (!b.disabled) { b.click(); return true; }"
                       "if (f.value !== arguments[0]) {"
                       "  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(f, arguments[0]);"
                       "  f.dispatchEvent(new Event('input', {bubbles: true})); }"
                       "return null;", branch, timeout=30)


def idle(d, timeout=60):
    return wait_for(d, "return document.querySelector('[data-testid=\"act-fetch\"]') && "
                       "!document.querySelector('[data-testid=\"act-fetch\"]').disabled;", timeout=timeout)


def git(env, cwd, *args):
    return subprocess.run(["git", *args], cwd=cwd, env=env, check=True, capture_output=True, text=True).stdout.strip()


def main():
    binary, tmp, env = setup("tarnvik-page-e2e-", gitconfig=True, compositing=True)
    remote = os.path.join(tmp, "remote.git")
    repo = os.path.join(tmp, "repo")
    peer = os.path.join(tmp, "peer")
    subprocess.run(["git", "init", "-q", "--bare", "-b", "main", remote], env=env, check=True)
    subprocess.run(["git", "clone", "-q", remote, repo], env=env, check=True, capture_output=True)
    with open(os.path.join(repo, "hello.txt"), "w") as f:
        f.write("hello\n")
    git(env, repo, "add", "hello.txt")
    git(env, repo, "commit", "-q", "-m", "First commit")
    git(env, repo, "push", "-q", "-u", "origin", "main")
    subprocess.run(["git", "clone", "-q", remote, peer], env=env, check=True, capture_output=True)

    def peer_commit(name):
        with open(os.path.join(peer, name), "w") as f:
            f.write(name + "\n")
        git(env, peer, "add", name)
        git(env, peer, "commit", "-q", "-m", f"Peer adds {name}")
        git(env, peer, "push", "-q", "origin", "main")
        return git(env, peer, "rev-parse", "HEAD")

    with driver(env, tmp) as d:
        new_session(d, binary)

        # A fresh data folder opens with the first-run dialog; this user skips it.
        skip = wait_for(d, "return !!document.querySelector('[data-testid=\"onboarding-back\"]');")
        check("the first-run dialog opens on a fresh data folder", skip is not None)
        js_click(d, '[data-testid="onboarding-back"]')
        wait_for(d, "return !document.querySelector('[data-testid=\"onboarding\"]');")
        tagline = wait_text(d, '[data-testid="welcome"] h1 + p')
        check("the start page renders in the window", tagline == "Your branches, mapped.", tagline)
        r = d.run_async("const faces = await document.fonts.load('700 16px Inter'); return faces.length;")
        check("the embedded faces load", r == {"ok": True, "value": 1}, r)
        d.run_async("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));")
        # The driver's snapshot waits for the next presentation update; an idle page under Xvfb may never
        # present again, so keep an invisible change going for a moment.
        d.run_async("let n = 0; const tick = () => { document.body.style.outlineWidth = (n++ % 2) + 'px';"
                    " if (n < 600) requestAnimationFrame(tick); else document.body.style.outlineWidth = ''; }; tick();")
        shot = base64.b64decode(d.s("GET", "/screenshot", timeout=60))
        shots = os.environ.get("TARNVIK_SCREENSHOT_DIR")
        if shots:
            # the browser suite, which also makes this folder, may not have started yet
            os.makedirs(shots, exist_ok=True)
            with open(os.path.join(shots, "page-e2e.png"), "wb") as f:
                f.write(shot)
        width, height, rows = png_pixels(shot)
        ground, placeholder = share(rows, SHELL_GROUND), share(rows, PLACEHOLDER_GROUND)
        check("the screenshot shows the page, not the placeholder",
              width >= 900 and height >= 600 and ground > 0.3 and placeholder < 0.01, (width, height, ground, placeholder))

        # Open from the start page's recent list.
        d.run_async("localStorage.setItem('tarnvik.recents', JSON.stringify([{path: arguments[0], name: 'repo', openedAt: 1}]));", repo)
        d.s("POST", "/refresh", {})
        listed = wait_text(d, '[data-testid="recents"]')
        check("the recent list shows the repository", listed is not None and repo in listed, listed)
        record_toasts(d)
        js_click(d, '[data-testid="recents"] button')
        chip = wait_text(d, '[data-testid="branch-chip"]')
        check("the repository opens from the start page", chip == "main", chip)
        rows_shown = wait_text(d, '[data-testid="commit-row"]')
        check("its history is listed", rows_shown is not None and "First commit" in rows_shown, rows_shown)

        # A file written on disk reaches the page through the watcher. The watch starts just after the
        # workspace shows; a write that lands before it is only seen by the next refresh, so write again
        # now and then (a loaded machine may take a while to start the watch and to refresh).
        badge = None
        for attempt in range(6):
            with open(os.path.join(repo, "notes.txt"), "w") as f:
                f.write("from outside %d\n" % attempt)
            badge = wait_text(d, '[data-testid="changed-files"]', timeout=10)
            if badge:
                break
        check("a file change on disk refreshes the workspace", badge == "1", badge)

        if shots:
            d.run_async("let n = 0; const tick = () => { document.body.style.outlineWidth = (n++ % 2) + 'px';"
                        " if (n < 300) requestAnimationFrame(tick); else document.body.style.outlineWidth = ''; }; tick();")
            with open(os.path.join(shots, "page-e2e-workspace.png"), "wb") as f:
                f.write(base64.b64decode(d.s("GET", "/screenshot", timeout=60)))

        # Commit in the app, then undo it.
        before = git(env, repo, "rev-parse", "HEAD")
        js_click(d, '[data-testid="stage-all"]')
        wait_for(d, "return !document.querySelector('[data-testid=\"stage-all\"]') || document.querySelector('[data-testid=\"stage-all\"]').disabled;")
        set_input(d, "commit-message", "Add notes")
        idle(d)
        wait_for(d, "return !document.querySelector('[data-testid=\"commit\"]').disabled;")
        js_click(d, '[data-testid="commit"]')
        toast = toast_with(d, "Undo")
        committed = git(env, repo, "log", "-1", "--format=%s")
        check("a commit made in the app lands in the repository", committed == "Add notes", (committed, toast))
        click_toast_button(d, "Undo")
        undone = toast_with(d, "Undone: ")
        check("undo takes the commit back and says so", git(env, repo, "rev-parse", "HEAD") == before, undone)
        check("the undone commit's changes are kept", os.path.exists(os.path.join(repo, "notes.txt")))
        close_toast(d)

        # Push and pull against the remote.
        idle(d)
        set_input(d, "commit-message", "Add notes")
        wait_for(d, "return !document.querySelector('[data-testid=\"commit\"]').disabled;")
        js_click(d, '[data-testid="commit"]')
        toast_with(d, "Undo")
        close_toast(d)
        idle(d)
        js_click(d, '[data-testid="act-push"]')
        pushed = toast_with(d, "Pushed")
        check("push sends the commit to the remote", git(env, remote, "rev-parse", "main") == git(env, repo, "rev-parse", "HEAD"), pushed)
        close_toast(d)
        git(env, peer, "pull", "-q")
        theirs = peer_commit("peer.txt")
        idle(d)
        js_click(d, '[data-testid="act-pull"]')
        pulled = toast_with(d, "Fast-forwarded 1 commit")
        check("pull brings in the peer's commit", git(env, repo, "rev-parse", "HEAD") == theirs, pulled)
        close_toast(d)

        # Force push: the review is opened, the remote moves meanwhile, the lease refuses; review again.
        with open(os.path.join(repo, "mine.txt"), "w") as f:
            f.write("mine\n")
        git(env, repo, "add", "mine.txt")
        git(env, repo, "commit", "-q", "--amend", "-m", "Rewrite the peer's commit")
        idle(d)
        js_click(d, '[data-testid="act-more"]')
        wait_for(d, "return document.querySelector('[data-testid=\"act-force\"]');")
        js_click(d, '[data-testid="act-force"]')
        title = wait_text(d, '[data-testid="force-push-review"] h2')
        check("a force push that replaces commits is reviewed first", title == "Force push main to origin?", title)
        moved = peer_commit("late.txt")
        confirm_force_push(d, "main")
        refused = toast_with(d, "Review again")
        check("a stale lease refuses the force push and overwrites nothing", git(env, remote, "rev-parse", "main") == moved, refused)
        click_toast_button(d, "Review again")
        wait_text(d, '[data-testid="force-push-review"] h2')
        confirm_force_push(d, "main")
        forced = toast_with(d, "Force pushed main to origin")
        check("the reviewed force push goes through", git(env, remote, "rev-parse", "main") == git(env, repo, "rev-parse", "HEAD"), forced)
        click_toast_button(d, "Restore")
        restored = toast_with(d, "Restored origin/main to")
        check("Restore puts the remote branch back", git(env, remote, "rev-parse", "main") == moved, restored)
        end_session(d, binary)
        cache = os.path.join(tmp, "cache", "com.brelloc.tarnvik", "webview")
        data = os.path.join(tmp, "data", "com.brelloc.tarnvik", "webview")
        check("the web view keeps its caches under the XDG cache folder and its storage under the data folder",
              os.path.isdir(cache) and os.path.isdir(os.path.join(data, "data")) and not os.path.exists(os.path.join(data, "cache")),
              (sorted(os.listdir(os.path.join(tmp, "cache"))) if os.path.isdir(os.path.join(tmp, "cache")) else None,
               sorted(os.listdir(data)) if os.path.isdir(data) else None))
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
