#!/usr/bin/env python3
"""Benchmark: opening a large repository in the real window.

usage: open_ready.py PATH_TO_TARNVIK [COMMITS [FILES]]   (defaults 200000 and 100000)

Makes a repository with git fast-import (FILES files in the first commit, then one changed file per
commit), opens it from the start page and measures in the page the time from the click to the
workspace being shown one frame later. Then it runs, from the same page, the commands of the first
refresh (after the root: overview, conflict state, remotes, and the journal then the graph, in
parallel, as the page runs them) and times them alone. Prints both and their ratio (goal: at most 1.2).

Settings from the environment:
  OPEN_BENCH_REPO=DIR   keep the repository there (made when missing) instead of a temporary one;
  OPEN_BENCH_RUNS=N     measure N times, reloading the page to the start page between runs;
  OPEN_BENCH_TRACE=1    also list the git runs of each opening and of each run alone (git's trace2):
                        which commands ran, how long, and what ran after the last git run ended.
"""
import calendar
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../native/tests/e2e"))
from page_e2e import wait_for  # noqa: E402
from window_e2e import end_session, start_driver, stop_driver  # noqa: E402


def make_repo(path, commits, files, env):
    subprocess.run(["git", "init", "-q", "-b", "main", path], env=env, check=True)
    p = subprocess.Popen(["git", "fast-import", "--quiet"], cwd=path, env=env, stdin=subprocess.PIPE)
    w = p.stdin.write
    t = 1700000000
    w(b"commit refs/heads/main\nauthor A <a@x> %d +0000\ncommitter A <a@x> %d +0000\ndata 5\nbase\n" % (t, t))
    for i in range(files):
        body = b"file %d\n" % i
        w(b"M 644 inline d%d/f%d.txt\ndata %d\n%s\n" % (i % 1000, i, len(body), body))
    for c in range(1, commits):
        body = b"change %d\n" % c
        msg = b"Change %d" % c
        w(b"commit refs/heads/main\nauthor A <a@x> %d +0000\ncommitter A <a@x> %d +0000\ndata %d\n%s\n"
          % (t + c, t + c, len(msg), msg))
        w(b"M 644 inline d%d/f%d.txt\ndata %d\n%s\n" % (c % 1000, c % files, len(body), body))
    p.stdin.close()
    p.wait()
    subprocess.run(["git", "checkout", "-q", "main"], cwd=path, env=env, check=True)


ALONE = (
    "const p = arguments[0]; const t0 = performance.now();"
    "const root = await api.invoke('repo_root', {path: p}).catch(() => p);"
    "const journal = api.invoke('journal_load', {path: root}).catch(() => null);"
    "await Promise.all([api.invoke('repo_overview', {path: root}).catch(() => api.invoke('repo_status', {path: root})),"
    " journal.then(() => api.invoke('repo_graph', {path: root, limit: 2000, focus: null, collapsed: [], hiddenBranches: [], filter: null})),"
    " api.invoke('repo_conflict_state', {path: root}).catch(() => null), api.invoke('repo_remotes', {path: root}).catch(() => [])]);"
    "return performance.now() - t0;")


def git_runs(trace_file, start_ms, end_ms):
    """The git processes that began within [start_ms, end_ms] (wall clock), from a trace2 event file."""
    runs = {}
    try:
        lines = open(trace_file, encoding="utf-8", errors="replace").read().splitlines()
    except FileNotFoundError:
        return []
    for line in lines:
        try:
            e = json.loads(line)
        except ValueError:
            continue
        sid = e.get("sid", "")
        if "/" in sid:
            continue  # a git run started by another git run
        t = e.get("time", "")
        if not t:
            continue
        # "2026-12-17T17:00:00.123456Z"
        ms = calendar.timegm(time.strptime(t[:19], "%Y-%m-%dT%H:%M:%S")) * 1000 + float("0" + t[19:-1]) * 1000
        r = runs.setdefault(sid, {})
        if e.get("event") == "start":
            r["start"], r["argv"] = ms, " ".join(e.get("argv", [])[1:])[:90]
        elif e.get("event") == "exit":
            r["end"] = ms
    out = [r for r in runs.values() if "start" in r and "end" in r and start_ms - 50 <= r["start"] <= end_ms]
    return sorted(out, key=lambda r: r["start"])


def show_runs(label, runs, start_ms, end_ms):
    print(f"  {label}: {len(runs)} git runs")
    for r in runs:
        print(f"    +{r['start'] - start_ms:7.0f} .. +{r['end'] - start_ms:7.0f} ms  {r['argv']}")
    if runs:
        last = max(r["end"] for r in runs)
        print(f"    after the last git run ended: {end_ms - last:.0f} ms")


READY = (
    "const t0 = performance.now(); const w0 = Date.now();"
    # Noticed in the task that puts the workspace into the page (a timer polling for it can run only
    # after the frame that shows it, and then waits for the next one).
    "await new Promise((resolve) => { const seen = new MutationObserver(() => {"
    " if (document.querySelector('[data-testid=\"workspace\"]')) { seen.disconnect(); requestAnimationFrame(resolve); } });"
    " seen.observe(document.body, {childList: true, subtree: true});"
    " document.querySelector('[data-testid=\"recents\"] button').click(); });"
    "return [performance.now() - t0, w0];")


def main():
    binary = os.path.abspath(sys.argv[1])
    commits = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    tmp = tempfile.mkdtemp(prefix="tarnvik-open-bench-")
    runs = int(os.environ.get("OPEN_BENCH_RUNS", "1"))
    trace = os.path.join(tmp, "trace2.json") if os.environ.get("OPEN_BENCH_TRACE") else None
    env = dict(os.environ)
    env.update({"HOME": os.path.join(tmp, "home"), "XDG_DATA_HOME": os.path.join(tmp, "data"),
                "XDG_CACHE_HOME": os.path.join(tmp, "cache"), "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
                "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "GIT_CONFIG_NOSYSTEM": "1"})
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DISPLAY", None)
    os.makedirs(env["HOME"])
    repo = os.environ.get("OPEN_BENCH_REPO") or os.path.join(tmp, "big")
    if not os.path.isdir(os.path.join(repo, ".git")):
        started = time.time()
        make_repo(repo, commits, files, env)
        print(f"repository: {commits} commits, {files} files, made in {time.time() - started:.1f} s", flush=True)
    if trace:
        env["GIT_TRACE2_EVENT"] = trace
    server, d = start_driver(env)
    try:
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}}
        d.session = d.request("POST", "/session", caps, timeout=60)["value"]["sessionId"]
        wait_for(d, "return document.querySelector('[data-testid=\"welcome\"]');")
        # A user opening a large repository has long finished the first-run dialog: none sits over the opening.
        d.run_async("localStorage.setItem('tarnvik.recents', JSON.stringify([{path: arguments[0], name: 'big', openedAt: 1}]));"
                    "localStorage.setItem('tarnvik.settings', JSON.stringify({...JSON.parse(localStorage.getItem('tarnvik.settings') || '{}'), onboarded: true}));", repo)
        ratios = []
        for run in range(runs):
            d.s("POST", "/refresh", {})
            wait_for(d, "return document.querySelector('[data-testid=\"recents\"] button');")
            # The first refresh's commands alone once before, so neither side pays for cold caches.
            d.run_async(ALONE, repo, timeout=600)
            ready = d.run_async(READY, timeout=600)
            page_ms, page_wall = ready.get("value")
            # The reads that follow the opening (counts, trust, hosting, watcher) end before the
            # commands run alone, so they do not slow that side down.
            time.sleep(4)
            alone_wall = time.time() * 1000
            alone = d.run_async(ALONE, repo, timeout=600)
            backend_ms = alone.get("value")
            ratios.append(page_ms / backend_ms)
            print(f"page ready {page_ms:.0f} ms; back end alone {backend_ms:.0f} ms; ratio {page_ms / backend_ms:.2f}",
                  flush=True)
            if trace:
                show_runs("opening", git_runs(trace, page_wall, page_wall + page_ms), page_wall, page_wall + page_ms)
                show_runs("alone", git_runs(trace, alone_wall, alone_wall + backend_ms), alone_wall, alone_wall + backend_ms)
        if runs > 1:
            ratios.sort()
            print(f"ratios {', '.join(f'{r:.2f}' for r in ratios)}; median {ratios[len(ratios) // 2]:.2f}")
        end_session(d, binary)
    finally:
        stop_driver(server, tmp)


if __name__ == "__main__":
    main()
