#!/usr/bin/env python3
"""Drives the built page inside the real Tarnvik window under Xvfb through WebKitWebDriver.

usage: page_e2e.py PATH_TO_TARNVIK

Checks that the window shows the interface (a screenshot taken after two animation frames shows the
page's own ground, not the placeholder) and that a command typed into the page reaches the real back
end: a repository made by the test answers its status, and a missing folder shows the back end's error.
"""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../native/tests/e2e"))
from window_e2e import check, end_session, failures, start_driver, stop_driver  # noqa: E402

PAPER = (255, 255, 255)  # the default theme's work area
PRIMARY = (37, 99, 235)  # the default theme's accent (the Run button)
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
    d.run_async(
        "const el = document.querySelector(`[data-testid=\"${arguments[0]}\"]`);"
        "const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;"
        "Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);"
        "el.dispatchEvent(new Event('input', {bubbles: true}));", testid, value)


def click(d, testid):
    el = d.s("POST", "/element", {"using": "css selector", "value": f'[data-testid="{testid}"]'})
    d.s("POST", f"/element/{list(el.values())[0]}/click", {})


def wait_text(d, selector, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = d.run_async("const el = document.querySelector(arguments[0]); return el ? el.textContent : null;", selector)
        if r.get("ok") and r["value"]:
            return r["value"]
        time.sleep(0.2)
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    for tool in ("xvfb-run", "Xvfb", "WebKitWebDriver", "git"):
        if not shutil.which(tool):
            print(f"FAIL {tool} is not installed")
            return 1

    tmp = tempfile.mkdtemp(prefix="tarnvik-page-e2e-")
    home = os.path.join(tmp, "home")
    repo = os.path.join(tmp, "repo")
    os.makedirs(home)
    os.makedirs(repo)
    env = dict(os.environ)
    env.update({"HOME": home, "XDG_DATA_HOME": os.path.join(tmp, "data"), "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
                "XDG_CONFIG_HOME": os.path.join(tmp, "config"), "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11",
                "GIT_CONFIG_NOSYSTEM": "1"})
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DISPLAY", None)
    subprocess.run(["git", "init", "-q", "-b", "main", repo], env=env, check=True)
    with open(os.path.join(repo, "hello.txt"), "w") as f:
        f.write("hello\n")

    server, d = start_driver(env)
    try:
        if d is None:
            print("FAIL WebKitWebDriver did not start")
            return 1
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}}
        d.session = d.request("POST", "/session", caps, timeout=60)["value"]["sessionId"]

        ready = wait_text(d, '[data-testid="run"]')
        check("the interface renders in the window", ready == "Run", ready)
        r = d.run_async("const faces = await document.fonts.load('700 16px Inter');"
                        "return [document.styleSheets.length ? document.styleSheets[0].cssRules.length : 0, faces.length];")
        check("the font style sheet applies and the embedded faces load", r == {"ok": True, "value": [35, 1]}, r)
        d.run_async("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));")
        # The driver's snapshot waits for the next presentation update; an idle page under Xvfb may never
        # present again, so keep an invisible change going for a moment.
        d.run_async("let n = 0; const tick = () => { document.body.style.outlineWidth = (n++ % 2) + 'px';"
                    " if (n < 600) requestAnimationFrame(tick); else document.body.style.outlineWidth = ''; }; tick();")
        shot = base64.b64decode(d.s("GET", "/screenshot", timeout=60))
        shots = os.environ.get("TARNVIK_SCREENSHOT_DIR")
        if shots:
            with open(os.path.join(shots, "page-e2e.png"), "wb") as f:
                f.write(shot)
        width, height, rows = png_pixels(shot)
        paper, accent, placeholder = share(rows, PAPER), share(rows, PRIMARY), share(rows, PLACEHOLDER_GROUND)
        check("the screenshot shows the page, not the placeholder",
              width >= 900 and height >= 600 and paper > 0.5 and accent > 0.001 and placeholder < 0.01,
              (width, height, paper, accent, placeholder))

        set_input(d, "command", "repo_status")
        set_input(d, "args", '{"path": "%s"}' % repo)
        click(d, "run")
        text = wait_text(d, '[data-testid="result"]')
        check("a command from the page reaches the back end and shows its answer",
              text is not None and '"hello.txt"' in text and '"untracked"' in text, text)

        set_input(d, "args", '{"path": "%s"}' % os.path.join(tmp, "nowhere"))
        click(d, "run")
        banner = wait_text(d, '[data-testid="error-banner"]')
        check("a back-end error shows in the page", banner is not None and "not_a_directory" in banner, banner)
        end_session(d, binary)
    finally:
        stop_driver(server, tmp)
    print("PASS" if not failures else f"{len(failures)} failure(s)")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
