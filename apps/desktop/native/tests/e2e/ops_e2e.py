#!/usr/bin/env python3
"""Drives the real Tarnvik window against real repositories: conflicts, rebase, stash, bisect, reflog.

usage: ops_e2e.py PATH_TO_TARNVIK

Starts WebKitWebDriver under Xvfb the way window_e2e.py does, makes each repository with git in a temp
folder, opens it from the start page's recent list and works it through the interface only; git then
checks what happened on disk. Any missing piece fails the test, nothing is skipped.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as w  # noqa: E402

WAIT = 60


def git(repo, *args, check=True):
    r = subprocess.run(["git", "-C", repo, *args], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError(f"git {' '.join(args)}: {r.stderr}")
    return r.stdout.strip()


def make_repo(root, name):
    repo = os.path.join(root, name)
    subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True)
    git(repo, "config", "user.name", "Ann Example")
    git(repo, "config", "user.email", "ann@example.org")
    git(repo, "config", "commit.gpgsign", "false")
    return repo


def commit_file(repo, path, text, message):
    with open(os.path.join(repo, path), "w") as f:
        f.write(text)
    git(repo, "add", path)
    git(repo, "commit", "-q", "-m", message)
    return git(repo, "rev-parse", "HEAD")


class Page:
    """The page of one program session, driven through element clicks and key strokes."""

    def __init__(self, d):
        self.d = d

    def js(self, script, *args):
        return self.d.s("POST", "/execute/sync", {"script": script, "args": list(args)})

    def wait(self, script, *args, what="", timeout=WAIT):
        deadline = time.time() + timeout
        while True:
            v = self.js(script, *args)
            if v:
                return v
            if time.time() > deadline:
                raise AssertionError(f"timed out waiting for {what or script}")
            time.sleep(0.25)

    def wait_for(self, sel, timeout=WAIT):
        return self.wait("return !!document.querySelector(arguments[0]);", sel, what=sel, timeout=timeout)

    def gone(self, sel, timeout=WAIT):
        return self.wait("return !document.querySelector(arguments[0]);", sel, what=f"{sel} to go", timeout=timeout)

    def element(self, sel):
        self.wait_for(sel)
        v = self.d.s("POST", "/element", {"using": "css selector", "value": sel})
        return next(iter(v.values()))

    def on_element(self, sel, act):
        """Runs act(element id), again while React replaces the element between the look-up and the action."""
        deadline = time.time() + WAIT
        while True:
            try:
                return act(self.element(sel))
            except Exception as e:  # the driver's "no such element" / "stale element reference"
                if time.time() > deadline or not any(k in str(e) for k in ("no such element", "stale element")):
                    raise
                time.sleep(0.25)

    def click(self, sel):
        # enabled first: a disabled control swallows the click
        self.wait("const e = document.querySelector(arguments[0]); return !!e && !e.disabled && e.getAttribute('aria-disabled') !== 'true';",
                  sel, what=f"{sel} enabled")
        self.on_element(sel, lambda el: self.d.s("POST", f"/element/{el}/click", {}))

    def click_text(self, scope, text):
        """Clicks the button inside scope whose text is exactly text."""
        self.wait("return [...document.querySelectorAll(arguments[0] + ' button')].some(b => b.textContent.trim() === arguments[1] && !b.disabled);",
                  scope, text, what=f"button {text!r}")
        self.js("[...document.querySelectorAll(arguments[0] + ' button')].find(b => b.textContent.trim() === arguments[1]).click();", scope, text)

    def type(self, sel, text, clear=True):
        self.wait_for(sel)
        if clear:
            # emptied the way a page sees typing: the value setter, then an input event
            self.js("const e = document.querySelector(arguments[0]);"
                    "const proto = e.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;"
                    "Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, '');"
                    "e.dispatchEvent(new Event('input', {bubbles: true}));", sel)
        self.on_element(sel, lambda el: self.d.s("POST", f"/element/{el}/value", {"text": text}))

    def text(self, sel):
        return self.js("const e = document.querySelector(arguments[0]); return e ? e.innerText : null;", sel)

    def toast(self, contains, timeout=WAIT):
        """The next toast with that text, recorded as it appeared (it may have hidden itself since)."""
        return self.wait(w.TAKE_TOAST, contains, what=f"toast with {contains!r}", timeout=timeout)


def open_session(d, binary, repo, args=(), settings=None):
    """A fresh program session (args after --automation) with repo opened from the start page's recent list."""
    w.new_session(d, binary, timeout=90, args=args)
    w.open_recent(d, repo, settings)
    p = Page(d)
    p.wait_for("[data-testid=workspace]")
    p.wait_for("[data-testid=commit-row]")
    return p


def more(p, item):
    p.click("[data-testid=act-more]")
    p.click(f"[data-testid={item}]")


def flow_conflict(p, repo):
    p.wait_for("[data-testid=conflict-banner]")
    p.click("[data-testid=banner-resolve]")
    p.wait_for("[data-testid=conflict-editor]")
    # "3" takes both sides: incoming first
    p.d.s("POST", f"/element/{p.element('[data-testid=conflict-editor]')}/value", {"text": "3"})
    p.wait("return (document.querySelector('[data-testid=conflict-status]')||{}).innerText?.includes('Both taken');", what="both taken")
    p.click("[data-testid=mark-resolved]")
    p.wait("return document.querySelector('[data-testid=conflict-subtitle]')?.innerText.includes('1/1');", what="file resolved")
    p.click("[data-testid=conflict-continue]")
    p.gone("[data-testid=conflict-resolver]")
    p.toast("merge completed")
    parents = git(repo, "log", "-1", "--format=%P").split()
    w.check("conflict: merge commit made", len(parents) == 2, parents)
    with open(os.path.join(repo, "a.txt")) as f:
        text = f.read()
    w.check("conflict: both sides kept, incoming first", text == "one\nfrom feature\nfrom main\nthree\n", repr(text))
    w.check("conflict: no merge in progress", not os.path.exists(os.path.join(repo, ".git", "MERGE_HEAD")))


def flow_rebase(p, repo, head_before):
    more(p, "act-rebase")
    p.wait_for("[data-testid=rebase-dialog]")
    rows = p.js("return [...document.querySelectorAll('[data-testid=rebase-row]')].map(r => r.innerText);")
    w.check("rebase: HEAD's three commits, oldest first", len(rows) == 3 and "c1" in rows[0] and "c3" in rows[2], rows)
    p.js("document.querySelectorAll('[data-testid=rebase-row]')[0].querySelector('[data-testid=action-reword]').click();")
    p.type("[data-testid=rebase-row]:nth-child(1) [data-testid=rebase-message]", "first, reworded")
    p.js("document.querySelectorAll('[data-testid=rebase-row]')[2].querySelector('[data-testid=action-squash]').click();")
    p.type("[data-testid=rebase-row]:nth-child(3) [data-testid=rebase-message]", "c2 and c3")
    p.click("[data-testid=rebase-execute]")
    p.toast("Rebased 3 commits")
    subjects = git(repo, "log", "--format=%s").splitlines()
    w.check("rebase: reworded and squashed", subjects == ["c2 and c3", "first, reworded", "root"], subjects)
    p.click_text("[data-testid=toast]", "Undo")
    p.wait("return !document.querySelector('[data-testid=busy]');", what="idle")
    deadline = time.time() + WAIT
    while git(repo, "rev-parse", "HEAD") != head_before and time.time() < deadline:
        time.sleep(0.25)
    w.check("rebase: undo puts HEAD back", git(repo, "rev-parse", "HEAD") == head_before, git(repo, "log", "--oneline"))


def flow_stash(p, repo):
    more(p, "act-stash-dialog")
    p.wait_for("[data-testid=stash-dialog]")
    p.type("[data-testid=stash-message]", "half-done edit")
    p.click("[data-testid=stash-create]")
    p.wait_for("[data-testid=stash-row]")
    stashes = git(repo, "stash", "list").splitlines()
    w.check("stash: saved with its message", len(stashes) == 1 and "half-done edit" in stashes[0], stashes)
    w.check("stash: work tree clean", git(repo, "status", "--porcelain") == "", git(repo, "status", "--porcelain"))
    p.click("[data-testid=stash-pop]")
    p.gone("[data-testid=stash-row]")
    w.check("stash: popped", git(repo, "stash", "list") == "" and "M a.txt" in git(repo, "status", "--porcelain"), git(repo, "status", "--porcelain"))


def flow_bisect(p, repo, first, culprit):
    more(p, "act-bisect-dialog")
    p.wait_for("[data-testid=bisect-good]")
    p.type("[data-testid=bisect-good]", first)
    p.click("[data-testid=bisect-start]")
    for _ in range(12):
        p.wait("return !!document.querySelector('[data-testid=bisect-testing], [data-testid=bisect-found]');", what="bisect step")
        if p.js("return !!document.querySelector('[data-testid=bisect-found]');"):
            break
        current = p.wait("const c = document.querySelector('[data-testid=bisect-testing] .MuiChip-label'); return c && c.textContent;", what="current")
        p.wait("return !document.querySelector('[data-testid=bisect-testing] .MuiLinearProgress-root');", what="idle step")
        # the step's commit is checked out before the file is read
        deadline = time.time() + WAIT
        while not git(repo, "rev-parse", "HEAD").startswith(current):
            if time.time() > deadline:
                raise AssertionError(f"bisect: HEAD never reached {current}")
            time.sleep(0.25)
        with open(os.path.join(repo, "v.txt")) as f:
            bad = "bug" in f.read()
        p.click("[data-testid=bisect-bad-btn]" if bad else "[data-testid=bisect-good-btn]")
        p.wait("return document.querySelector('[data-testid=bisect-testing] .MuiChip-label')?.textContent !== arguments[0]"
               " || !!document.querySelector('[data-testid=bisect-found]');", current, what="next bisect step")
    found = p.text("[data-testid=bisect-found]") or ""
    w.check("bisect: first bad commit found", culprit[:8] in found, found)
    p.click("[data-testid=bisect-done]")
    p.gone("[data-testid=bisect-dialog]")
    w.check("bisect: ended", not os.path.exists(os.path.join(repo, ".git", "BISECT_LOG")))


def flow_reflog(p, repo, target):
    more(p, "act-reflog-dialog")
    p.wait_for("[data-testid=reflog-row]")
    p.js("document.querySelectorAll('[data-testid=reflog-row]')[1].querySelector('[data-testid=reflog-restore]').click();")
    p.click_text("[data-testid=confirm-dialog]", "Restore")
    p.toast("Restored to")
    w.check("reflog: HEAD restored", git(repo, "rev-parse", "HEAD") == target, git(repo, "log", "--oneline"))


def open_entry(p, name):
    p.js("[...document.querySelectorAll('[data-testid=files-entry]')].find(e => e.querySelector('p').childNodes[0].textContent === arguments[0]).click();", name)


def flow_files(p, repo):
    # the file browser at the current branch: a folder, then a file's text as git has it
    more(p, "act-files")
    p.wait("return [...document.querySelectorAll('[data-testid=files-entry]')].map(e => e.innerText).join('|') || null;", what="root entries")
    names = p.js("return [...document.querySelectorAll('[data-testid=files-entry]')].map(e => e.querySelector('p').childNodes[0].textContent);")
    w.check("files: root lists the tree", names == ["src", "README.md"], names)
    open_entry(p, "src")
    p.wait("return [...document.querySelectorAll('[data-testid=files-entry]')].some(e => e.innerText.startsWith('main.c'));", what="src entries")
    open_entry(p, "main.c")
    p.wait_for("[data-testid=files-table]")
    shown = p.js("return [...document.querySelectorAll('[data-testid=files-table] > div')].map(r => r.children[1].textContent);")
    w.check("files: the file's lines as committed", shown == ["int main(void) {", " ", "  return 0;", "}"], shown)
    p.click("[data-testid=files-dialog] button[aria-label=Close]")
    p.gone("[data-testid=files-dialog]")
    # code search over the same revision, and the match's file opened in the browser
    more(p, "act-search-code")
    p.type("[data-testid=code-search-input]", "RETURN")
    p.wait_for("[data-testid=code-search-summary]")
    summary = p.text("[data-testid=code-search-summary]")
    w.check("search: git's matches counted", summary == "1 matches in 1 files", summary)
    marked = p.js("return [...document.querySelectorAll('[data-testid=code-search-line] mark')].map(m => m.textContent);")
    w.check("search: the match marked whatever its case", marked == ["return"], marked)
    p.click("[data-testid=code-search-file]")
    p.wait_for("[data-testid=files-table]")
    crumbs = p.js("return document.querySelector('[data-testid=files-crumbs]').textContent;")
    w.check("search: the file opens in the browser", crumbs == "root/src/main.c", crumbs)


def flow_blame(p, repo):
    # git's blame of the work tree's file, opened from its diff: each line with its commit, the edited line
    # uncommitted; a line's click opens its commit
    p.click("[data-testid=unstaged-row][data-path='a.txt']")
    p.click("[data-testid=diff-blame]")
    rows = p.wait("const r = [...document.querySelectorAll('[data-testid=blame-row]')];"
                  "return r.length === 3 ? r.map(e => e.innerText.replace(/\\s+/g, ' ').trim()) : null;", what="three blame rows")
    w.check("blame: the first line from the first commit", "first" in rows[0] and rows[0].endswith("1 one"), rows)
    w.check("blame: the edited line uncommitted", "Uncommitted" in rows[1] and rows[1].endswith("2 TWO"), rows)
    w.check("blame: the added line from the second commit", "second" in rows[2] and rows[2].endswith("3 three"), rows)
    w.check("blame: the line count", "3 lines" in (p.text("[data-testid=blame-view]") or ""), p.text("[data-testid=blame-view]"))
    p.js("[...document.querySelectorAll('[data-testid=blame-row]')].find(e => e.innerText.includes('three')).click();")
    p.gone("[data-testid=blame-view]")
    title = p.wait("const t = document.querySelector('[data-testid=commit-title]'); return t && t.textContent;", what="commit detail")
    w.check("blame: a line opens its commit", title == "second", title)


def main():
    binary, tmp, env = w.setup("tarnvik-ops-e2e-")

    # merge stopped on a conflict in a.txt
    merge = make_repo(tmp, "merge")
    commit_file(merge, "a.txt", "one\ntwo\nthree\n", "base")
    git(merge, "checkout", "-q", "-b", "feature")
    commit_file(merge, "a.txt", "one\nfrom feature\nthree\n", "feature change")
    git(merge, "checkout", "-q", "main")
    commit_file(merge, "a.txt", "one\nfrom main\nthree\n", "main change")
    git(merge, "merge", "feature", check=False)

    rebase = make_repo(tmp, "rebase")
    commit_file(rebase, "r.txt", "0\n", "root")
    for i in (1, 2, 3):
        head = commit_file(rebase, f"f{i}.txt", f"{i}\n", f"c{i}")

    stash = make_repo(tmp, "stash")
    commit_file(stash, "a.txt", "kept\n", "first")
    with open(os.path.join(stash, "a.txt"), "w") as f:
        f.write("edited\n")

    bisect = make_repo(tmp, "bisect")
    oids = [commit_file(bisect, "v.txt", ("bug" if i >= 5 else "ok") + f" {i}\n", f"step {i}") for i in range(9)]

    reflog = make_repo(tmp, "reflog")
    commit_file(reflog, "a.txt", "1\n", "one")
    lost = commit_file(reflog, "a.txt", "2\n", "two")
    git(reflog, "reset", "-q", "--hard", "HEAD~1")

    files = make_repo(tmp, "files")
    commit_file(files, "README.md", "# demo\n", "readme")
    os.makedirs(os.path.join(files, "src"))
    commit_file(files, "src/main.c", "int main(void) {\n\n  return 0;\n}\n", "main")

    blame = make_repo(tmp, "blame")
    commit_file(blame, "a.txt", "one\ntwo\n", "first")
    commit_file(blame, "a.txt", "one\ntwo\nthree\n", "second")
    with open(os.path.join(blame, "a.txt"), "w") as f:
        f.write("one\nTWO\nthree\n")

    with w.driver(env, tmp) as d:
        flows = [
            ("merge with conflicts resolved and continued", merge, lambda p: flow_conflict(p, merge)),
            ("rebase reword and squash, then undo", rebase, lambda p: flow_rebase(p, rebase, head)),
            ("stash saved and popped", stash, lambda p: flow_stash(p, stash)),
            ("bisect to the first bad commit", bisect, lambda p: flow_bisect(p, bisect, oids[0], oids[5])),
            ("reflog restore", reflog, lambda p: flow_reflog(p, reflog, lost)),
            ("file browser and code search", files, lambda p: flow_files(p, files)),
            ("blame of an edited file", blame, lambda p: flow_blame(p, blame)),
        ]
        for name, repo, run in flows:
            try:
                run(open_session(d, binary, repo))
            except AssertionError as e:
                w.check(name, False, e)
            finally:
                w.end_session(d, binary)
    return w.outcome()


if __name__ == "__main__":
    sys.exit(main())
