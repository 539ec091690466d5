#!/usr/bin/env python3
"""Drives the real Tarnvik window under Xvfb through WebKitWebDriver.

usage: window_e2e.py PATH_TO_TARNVIK

Starts `xvfb-run -a WebKitWebDriver --port=N` itself (with an isolated HOME and data folder), opens
a session on the program with --automation, and checks the command channel from the page: a result,
a command error object, an unknown command, a refused shell operation and a file-system event.
Every request has a client-side timeout; any missing piece fails the test, nothing is skipped.
"""
import contextlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

TIMEOUT = 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def request(self, method, path, body=None, timeout=TIMEOUT):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"null")
        except urllib.error.HTTPError as e:
            raise AssertionError(f"{method} {path}: HTTP {e.code}: {e.read().decode(errors='replace')}")

    def s(self, method, path, body=None, timeout=TIMEOUT):
        return self.request(method, f"/session/{self.session}{path}", body, timeout)["value"]

    def run_async(self, script, *args, timeout=TIMEOUT):
        """Runs `script` (an async function body using `api`) in the page; returns {ok, value|error}."""
        wrapped = (
            "const done = arguments[arguments.length - 1];"
            "const api = window.__TARNVIK__;"
            "(async () => {" + script + "})(...Array.from(arguments).slice(0, -1))"
            ".then(v => done({ok: true, value: v}), e => done({ok: false, error: e}));"
        )
        return self.s("POST", "/execute/async", {"script": wrapped, "args": list(args)}, timeout)


failures = []


def end_session(d, binary, args=()):
    try:
        d.request("DELETE", f"/session/{d.session}", timeout=TIMEOUT)
    except AssertionError:
        pass  # the driver may not close the program's only window; the program ends with the session
    # Wait until the program has gone, so the next one starts on a released data folder.
    command = re.escape(binary) + " --automation" + "".join(" " + re.escape(a) for a in args)
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        if subprocess.run(["pgrep", "-f", "-x", command], capture_output=True).returncode != 0:
            return
        time.sleep(0.2)


def check(name, cond, detail=""):
    print(("ok   " if cond else "FAIL ") + name + ("" if cond else f": {detail}"), flush=True)
    if not cond:
        failures.append(name)


def start_driver(env):
    """Starts WebKitWebDriver under its own Xvfb. Returns (server, driver); driver is None when it did not
    come up in time. The server is always returned so stop_driver can end it."""
    port = free_port()
    server = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "WebKitWebDriver", f"--port={port}"],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    d = Driver(port)
    deadline = time.time() + TIMEOUT
    while True:
        try:
            if d.request("GET", "/status", timeout=2)["value"]["ready"]:
                return server, d
        except Exception:
            pass
        if time.time() > deadline or server.poll() is not None:
            return server, None
        time.sleep(0.2)


def stop_driver(server, tmp):
    """Ends WebKitWebDriver with its Xvfb, shows its output when a check failed, and removes tmp."""
    try:
        os.killpg(server.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        out, _ = server.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(server.pid, signal.SIGKILL)
        out, _ = server.communicate()
    if failures:
        print("---- WebKitWebDriver output ----")
        print(out.decode(errors="replace")[-4000:])
    shutil.rmtree(tmp, ignore_errors=True)


def setup(prefix, gitconfig=False, compositing=False):
    """Reads the program's path from the command line, checks the tools a window test needs, and makes a temp
    folder with the program's environment: HOME and the XDG folders inside it, no display of the caller's (the
    driver brings its own Xvfb), git reading no system configuration. With gitconfig, HOME holds a .gitconfig
    naming a test user. Without compositing the web view draws without its compositor, which is steadier under
    Xvfb; scripts that take screenshots keep it, as the window's screenshot waits for a composited frame.
    Answers (binary, tmp, env); ends the script when it cannot run."""
    if len(sys.argv) != 2:
        print(sys.modules["__main__"].__doc__)
        sys.exit(2)
    binary = os.path.abspath(sys.argv[1])
    for tool in ("xvfb-run", "Xvfb", "WebKitWebDriver", "git"):
        if not shutil.which(tool):
            print(f"FAIL {tool} is not installed")
            sys.exit(1)
    tmp = tempfile.mkdtemp(prefix=prefix)
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    env = dict(os.environ)
    env.update({"HOME": home, "XDG_DATA_HOME": os.path.join(tmp, "data"), "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
                "XDG_CONFIG_HOME": os.path.join(tmp, "config"), "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11",
                "GIT_CONFIG_NOSYSTEM": "1"})
    if not compositing:
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    for k in ("WAYLAND_DISPLAY", "DISPLAY", "GIT_DIR", "GIT_WORK_TREE", "GIT_CONFIG_GLOBAL"):
        env.pop(k, None)
    if gitconfig:
        with open(os.path.join(home, ".gitconfig"), "w") as f:
            f.write("[user]\n\tname = Ann Tester\n\temail = ann@example.org\n[init]\n\tdefaultBranch = main\n")
    return binary, tmp, env


@contextlib.contextmanager
def driver(env, tmp):
    """WebKitWebDriver under its own Xvfb for the body of the with statement; ends it and removes tmp after."""
    server, d = start_driver(env)
    try:
        if d is None:
            print("FAIL WebKitWebDriver did not start")
            sys.exit(1)
        yield d
    finally:
        stop_driver(server, tmp)


def new_session(d, binary, timeout=60, args=()):
    """Starts the program with --automation (and args after it) as the driver's session."""
    caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": ["--automation", *args]}}}}
    d.session = d.request("POST", "/session", caps, timeout=timeout)["value"]["sessionId"]


def outcome():
    """Prints the verdict; answers the script's exit status."""
    print("PASS" if not failures else f"{len(failures)} failure(s)")
    return 0 if not failures else 1


def js_click(d, selector):
    r = d.run_async("const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;", selector)
    return r.get("ok") and r.get("value")


def wait_for(d, script, *args, timeout=60):
    """Polls a page expression (returning a value) until it is truthy; returns it or None. The default bound
    is generous: a loaded machine makes every step several times slower, and it costs time only when failing."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = d.run_async(script, *args)
        if r.get("ok") and r.get("value"):
            return r["value"]
        time.sleep(0.2)
    return None


# Records the text of every toast as it appears (and again when its text changes): a toast hides itself
# after a few seconds, which a loaded machine's polling can miss. Installed once per page load.
TOAST_RECORDER = (
    "if (!window.__toastLog) { window.__toastLog = []; const seen = new WeakMap();"
    " new MutationObserver(() => { for (const t of document.querySelectorAll('[data-testid=\"toast\"]')) {"
    "  if (seen.get(t) !== t.textContent) { seen.set(t, t.textContent); window.__toastLog.push(t.textContent); } } })"
    ".observe(document.documentElement, {subtree: true, childList: true, characterData: true}); }"
    "return true;")

# The next recorded toast whose text contains arguments[0]; it and the toasts before it are taken from the
# record, so a later wait for the same text needs a new toast. Without a record, the toast shown now.
TAKE_TOAST = (
    "const log = window.__toastLog;"
    "if (!log) { const el = document.querySelector('[data-testid=\"toast\"]');"
    " return el && el.textContent.includes(arguments[0]) ? el.textContent : null; }"
    "const i = log.findIndex(t => t.includes(arguments[0]));"
    "return i < 0 ? null : log.splice(0, i + 1)[i];")


def record_toasts(d):
    r = d.run_async(TOAST_RECORDER)
    assert r == {"ok": True, "value": True}, r


def open_recent(d, repo, settings=None):
    """Opens repo from the start page's recent list as a returning user would: one who has been through the
    first-run dialog before, so it does not open. settings are stored with the page's own before it opens."""
    wait_for(d, "return !!document.querySelector('[data-testid=\"welcome\"]');", timeout=60)
    d.run_async("localStorage.setItem('tarnvik.recents', JSON.stringify([{path: arguments[0], name: 'repo', openedAt: 1}]));"
                "localStorage.setItem('tarnvik.settings', JSON.stringify({...JSON.parse(localStorage.getItem('tarnvik.settings') || '{}'), ...arguments[1], onboarded: true}));",
                repo, settings or {})
    d.s("POST", "/refresh", {})
    wait_for(d, "return !!document.querySelector('[data-testid=\"recents\"] button');", timeout=60)
    record_toasts(d)
    js_click(d, '[data-testid="recents"] button')


def main():
    binary, tmp, env = setup("tarnvik-e2e-")
    # Without a display the program ends at once with one line and status 101.
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    r = subprocess.run([binary], env=bare, capture_output=True, timeout=TIMEOUT)
    err = r.stderr.decode(errors="replace")
    check("no display: status 101 and one line", r.returncode == 101 and err.count("\n") == 1
          and err.startswith("error while running Tarnvik: "), (r.returncode, err))

    watched = os.path.join(tmp, "watched")
    os.makedirs(watched)
    # Only a repository's work tree is watched.
    subprocess.run(["git", "init", "-q", watched], check=True)

    with driver(env, tmp) as d:
        new_session(d, binary)

        # The page is the app's own, and the window has its configured title and size.
        url = d.s("GET", "/url")
        check("page served from the app origin", url.startswith("tarnvik://localhost/"), url)
        check("window title", d.s("GET", "/title") == "Tarnvik", d.s("GET", "/title"))
        rect = d.s("GET", "/window/rect")
        check("window size 1280x800", (rect["width"], rect["height"]) == (1280, 800), rect)
        try:
            d.s("POST", "/window/rect", {"width": 400, "height": 300})
        except AssertionError as e:
            print("note: set window rect:", e)
        rect = d.s("GET", "/window/rect")
        check("window no smaller than 900x600", rect["width"] >= 900 and rect["height"] >= 600, rect)

        r = d.run_async("return await api.invoke('trust_list');")
        check("command result through the channel", r == {"ok": True, "value": []}, r)

        r = d.run_async("return await api.invoke('repo_status', {path: arguments[0]});", os.path.join(tmp, "nowhere"))
        check("command error object", r == {"ok": False, "error": {"code": "not_a_directory", "message": "not_a_directory"}}, r)

        r = d.run_async("return await api.invoke('repo_status', {});")
        check("invalid args text", r == {"ok": False, "error":
               "invalid args `path` for command `repo_status`: command repo_status missing required key path"}, r)

        r = d.run_async("return await api.invoke('Repo_status', {path: '/'});")
        check("unknown command", r == {"ok": False, "error": "Command Repo_status not found"}, r)

        r = d.run_async("return await api.shell('app:version');")
        check("granted shell operation", r == {"ok": True, "value": "0.1.121"}, r)
        r = d.run_async("return await api.shell('updater:check');")
        check("update check without an endpoint finds nothing", r == {"ok": True, "value": None}, r)
        for op in ("dialog:save", "process:exit"):
            r = d.run_async("return await api.shell(arguments[0]);", op)
            check(f"refused shell operation {op}", r == {"ok": False, "error":
                   f"shell operation `{op}` is not allowed in window `main`"}, r)

        # The page cannot replace the channel.
        r = d.run_async("try { window.__TARNVIK__ = null; } catch (e) {} api.invoke = null;"
                        "return typeof window.__TARNVIK__.invoke;")
        check("channel object is frozen", r == {"ok": True, "value": "function"}, r)

        # Assets: an unknown path answers not found, the page carries the security policy.
        r = d.run_async("const a = await fetch('/no-such-asset.js'); const b = await fetch('/index.html');"
                        "return [a.status, b.status, b.headers.get('content-security-policy')];")
        check("asset lookup and policy header",
              r.get("ok") and r["value"][0] == 404 and r["value"][1] == 200 and "default-src 'self'" in (r["value"][2] or ""), r)

        # An event from the back end: watch a folder, change a file in it, receive repo-fs-changed.
        r = d.run_async(
            "window.__events = []; await api.listen('repo-fs-changed', e => window.__events.push(e.payload));"
            "return await api.invoke('repo_watch', {path: arguments[0]});", watched)
        check("first repo_watch answers token 1", r == {"ok": True, "value": 1}, r)
        time.sleep(0.3)
        with open(os.path.join(watched, "new-file.txt"), "w") as f:
            f.write("x")
        got = None
        deadline = time.time() + 60
        while time.time() < deadline:
            r = d.run_async("return window.__events;")
            if r.get("ok") and r["value"]:
                got = r["value"][0]
                break
            time.sleep(0.2)
        check("repo-fs-changed event reaches the page",
              isinstance(got, dict) and got.get("worktree") is True and got.get("index") is False
              and isinstance(got.get("until_ms"), int) and got["until_ms"] > 0, got)

        # Navigation stays in the app's origin; new windows are refused.
        d.run_async("location.href = 'http://127.0.0.1:9/elsewhere'; await new Promise(r => setTimeout(r, 500));")
        url = d.s("GET", "/url")
        check("navigation out of the app origin is refused", url.startswith("tarnvik://localhost/"), url)
        r = d.run_async("return window.open('tarnvik://localhost/index.html') === null;")
        check("new windows are refused", r == {"ok": True, "value": True}, r)
        handles = d.s("GET", "/window/handles")
        check("still one window", len(handles) == 1, handles)

        # The page's local storage lives in the data folder and survives a restart.
        r = d.run_async("localStorage.setItem('tarnvik.e2e', 'kept'); return localStorage.getItem('tarnvik.e2e');")
        check("local storage set", r == {"ok": True, "value": "kept"}, r)
        end_session(d, binary)
        new_session(d, binary)
        r = d.run_async("return localStorage.getItem('tarnvik.e2e');")
        check("local storage survives a restart", r == {"ok": True, "value": "kept"}, r)
        check("website data kept under the app data folder",
              os.path.isdir(os.path.join(tmp, "data", "com.brelloc.tarnvik", "webview")), os.listdir(tmp))
        end_session(d, binary)
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
