#!/usr/bin/env python3
"""Pull requests in the real window against loopback GitHub and model services.

usage: pulls_e2e.py PATH_TO_TARNVIK_WINDOW_TEST_HOST PATH_TO_TARNVIK_TLS_SERVER

The window-test host is the Tarnvik window with its hosting and AI clients trusting only the throwaway
CA of the loopback TLS server (tarnvik-tls-server) and connecting api.github.com and api.deepseek.com to
it; the program itself cannot be pointed anywhere else. The server answers GitHub's REST shapes from
routes this script sets as the service's state changes, and records every request. The GitHub token is
entered in the window's own sign-in panel and kept in a private keyring (dbus-run-session and
gnome-keyring with a throwaway password); the AI key goes through the same command the settings use.

Against a repository made here (its origin named on GitHub, pushes going to a local bare repository):
list, open, comment on a changed line, approve, an AI review whose finding is posted as a line comment,
merge, and a pull request created from a pushed branch (the clone's template with the model's draft
merged in). Each step waits on the page's state and checks what reached the service. Any missing piece
fails the test, nothing is skipped.
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "..", "testing"))
import window_e2e as w  # noqa: E402
from ops_e2e import commit_file, git, make_repo, open_session  # noqa: E402
from tls_server import TlsServer  # noqa: E402

OWNER, NAME = "octo-org", "tools"
ROOT = f"/repos/{OWNER}/{NAME}"
TOKEN = "ghp_e2eThrowawayToken0123456789"
AI_KEY = "sk-e2e-throwaway-key"
WAIT = 60


def keyring_session(env, tmp):
    """A private session bus with an unlocked gnome-keyring for the program (its HOME is the test's).
    Answers the process; closing its input ends the session."""
    run = os.path.join(tmp, "run")
    os.makedirs(run, mode=0o700)
    env["XDG_RUNTIME_DIR"] = run
    inner = ("printf '%s' 'throwaway-keyring-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1\n"
             "echo \"address=$DBUS_SESSION_BUS_ADDRESS\"\n"
             "exec cat >/dev/null\n")
    proc = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", inner], env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().strip()
    if not line.startswith("address=") or line == "address=":
        print("FAIL the keyring session did not start (dbus-run-session and gnome-keyring-daemon are needed)")
        sys.exit(1)
    env["DBUS_SESSION_BUS_ADDRESS"] = line[len("address="):]
    return proc


# ---- GitHub's answers ----

def user(login):
    return {"login": login, "id": sum(map(ord, login)), "type": "User"}


def pull(number, title, head, head_sha, base="main", body=""):
    return {"number": number, "title": title, "body": body, "state": "open", "draft": False,
            "node_id": f"PR_node{number}", "merged_at": None,
            "created_at": "2026-12-15T09:15:00Z", "user": user("octocat"),
            "base": {"ref": base, "sha": "0" * 40}, "head": {"ref": head, "sha": head_sha},
            "labels": [], "requested_reviewers": [], "mergeable_state": "clean"}


def review_comment(cid, path, line, body, sha):
    return {"id": cid, "user": user("ann"), "path": path, "line": line, "original_line": line, "side": "RIGHT",
            "body": body, "commit_id": sha, "created_at": "2026-12-17T10:00:00Z"}


def chat(content):
    return {"choices": [{"message": {"role": "assistant", "content": content}}]}


class GitHub:
    """The routes of one repository on the loopback server, and what the window sent it."""

    def __init__(self, server):
        self.server = server

    def answer(self, method, path, body, status=200):
        self.server.route(method, ROOT + path, status=status, json_body=body)

    def sent(self, method, path):
        return [r for r in self.server.requests() if r["method"] == method and r["path"] == ROOT + path]

    def bodies(self, method, path):
        return [json.loads(r["body"]) for r in self.sent(method, path)]

    def conversation(self, number, reviews=(), comments=()):
        self.answer("GET", f"/pulls/{number}/reviews", list(reviews))
        self.answer("GET", f"/pulls/{number}/comments", list(comments))

    def serve_pull(self, p, checks=()):
        n, sha = p["number"], p["head"]["sha"]
        self.answer("GET", f"/pulls/{n}", p)
        self.conversation(n)
        self.answer("GET", f"/commits/{sha}/status", {"statuses": []})
        self.answer("GET", f"/commits/{sha}/check-runs", {"check_runs": list(checks)})


def wait_sent(gh, method, path, what):
    """Waits until the service has recorded the request; answers the bodies sent."""
    deadline = time.time() + WAIT
    while time.time() < deadline:
        got = gh.bodies(method, path)
        if got:
            return got
        time.sleep(0.2)
    raise AssertionError(f"the service never got {what} ({method} {ROOT}{path})")


def has_text(p, sel, text, what=None):
    """Waits until the element's text contains text."""
    p.wait("const e = document.querySelector(arguments[0]); return !!e && e.innerText.includes(arguments[1]);",
           sel, text, what=what or f"{text!r} in {sel}")


def click_button(p, scope, text):
    """Clicks the enabled button inside scope whose text contains text (labels may carry an icon)."""
    find = "[...document.querySelectorAll(arguments[0] + ' button')].find(b => b.textContent.includes(arguments[1]) && !b.disabled)"
    p.wait(f"return !!{find};", scope, text, what=f"button {text!r}")
    p.js(f"{find}.click();", scope, text)


# ---- the flows, in one program session ----

def flow_connect_and_list(p, gh):
    p.click("[data-testid=act-pulls]")
    # no token yet: the sign-in panel, and nothing was asked of the service
    p.wait_for("[data-testid=pr-connect]")
    assert not gh.sent("GET", "/pulls"), "the list was asked for without a token"
    p.type("[data-testid=pr-connect] input", TOKEN)
    p.click_text("[data-testid=pr-connect]", "Connect")
    p.wait("return document.querySelectorAll('[data-testid=pr-row]').length === 2;", what="two pull requests listed")
    has_text(p, "[data-testid=pr-list]", "Add a dry-run flag")
    has_text(p, "[data-testid=pr-list]", "feature/x")
    listed = gh.sent("GET", "/pulls")
    auth = {k.lower(): v for k, v in listed[0]["headers"]}.get("authorization")
    assert auth == f"Bearer {TOKEN}", f"list request authorization: {auth!r}"
    assert listed[0]["host"] == "api.github.com", listed[0]["host"]


def open_pull(p, title):
    p.wait("return [...document.querySelectorAll('[data-testid=pr-row]')].some(r => r.innerText.includes(arguments[0]));",
           title, what=f"row {title!r}")
    p.js("[...document.querySelectorAll('[data-testid=pr-row]')].find(r => r.innerText.includes(arguments[0])).click();", title)
    p.wait_for("[data-testid=pr-detail]")


def flow_open(p):
    open_pull(p, "Add a dry-run flag")
    has_text(p, "[data-testid=pr-description]", "Adds the flag.")
    # remote HTML stays text
    has_text(p, "[data-testid=pr-description]", "<b>not html</b>")
    assert p.js("return document.querySelectorAll('[data-testid=pr-description] b').length;") == 0, "remote HTML rendered"
    has_text(p, "[data-testid=pr-checks]", "build")
    has_text(p, "[data-testid=pr-detail]", "0 approvals")


def flow_comment_on_line(p, gh, sha):
    p.click("[data-testid=pr-tab-changes]")
    p.wait("return [...document.querySelectorAll('[data-testid=pr-file-row]')].some(r => r.innerText.includes('app.txt'));",
           what="app.txt in the changed files")
    added = ("[...document.querySelectorAll('[data-testid=multi-file-diff] [data-kind=added]')]"
             ".find(r => r.innerText.includes('if (p) use(p);'))")
    p.wait(f"return !!{added};", what="the added line in the diff")
    # the add button shows on hover; a user's click on it is what this does
    p.js(f"{added}.querySelector('.comment-add').click();")
    p.wait_for("[data-testid=line-threads] textarea")
    p.type("[data-testid=line-threads] textarea", "Is p checked before use?")
    # the service has the comment from now on
    gh.conversation(42, comments=[review_comment(501, "app.txt", 16, "Is p checked before use?", sha)])
    p.click_text("[data-testid=line-threads]", "Add a comment")
    sent = wait_sent(gh, "POST", "/pulls/42/comments", "the line comment")
    assert sent == [{"body": "Is p checked before use?", "commit_id": sha, "path": "app.txt", "line": 16, "side": "RIGHT"}], sent
    # read again, the thread stands at its line and is counted in the file list
    p.wait("return [...document.querySelectorAll('[data-testid=line-threads]')].some(t => t.innerText.includes('Is p checked before use?'));",
           what="the thread at its line")
    p.wait("return [...document.querySelectorAll('[data-testid=pr-file-row]')].some(r => r.innerText.includes('\u25cf 1'));",
           what="comment count in the file list")


def flow_approve(p, gh, sha):
    p.js("[...document.querySelectorAll('[role=tab]')].find(t => t.innerText.includes('Overview')).click();")
    p.wait_for("[data-testid=pr-review-card]")
    gh.answer("POST", "/pulls/42/reviews", {"id": 80, "state": "APPROVED"})
    gh.conversation(42, reviews=[{"user": user("ann"), "state": "APPROVED", "body": "", "submitted_at": "2026-12-17T11:00:00Z"}],
                    comments=[review_comment(501, "app.txt", 16, "Is p checked before use?", sha)])
    p.click_text("[data-testid=pr-review-card]", "Approve")
    sent = wait_sent(gh, "POST", "/pulls/42/reviews", "the approval")
    assert sent == [{"body": "", "event": "APPROVE"}], sent
    has_text(p, "[data-testid=pr-detail]", "1 approval")


def flow_ai_review(p, gh, server, sha):
    finding = {"comments": [{"file": "app.txt", "line": 99, "evidence": "    16+ if (p) use(p);", "body": "p may be null here",
                             "category": "bug", "confidence": "high"}],
               "verdicts": [{"index": 0, "verdict": "confirmed"}]}
    # both passes read the same answer: the first takes its comments, the second its verdicts
    server.route("POST", "/chat/completions", json_body=chat(json.dumps(finding)))
    before = len(gh.sent("POST", "/pulls/42/comments"))
    click_button(p, "[data-testid=pr-review-card]", "Review with AI")
    p.wait_for("[data-testid=ai-review-summary]", timeout=WAIT)
    p.wait("return document.querySelectorAll('[data-testid=ai-finding]').length === 1;", what="one finding")
    # the comment stands in an editable field, anchored at the line the quoted text is on
    p.wait("const t = document.querySelector('[data-testid=ai-finding] textarea'); return !!t && t.value === 'p may be null here';",
           what="the finding's comment")
    has_text(p, "[data-testid=ai-finding]", "app.txt:16")
    asked = [r for r in server.requests() if r["path"] == "/chat/completions"]
    assert len(asked) == 2 and all(r["host"] == "api.deepseek.com" for r in asked), [r["host"] for r in asked]
    auth = {k.lower(): v for k, v in asked[0]["headers"]}.get("authorization")
    assert auth == f"Bearer {AI_KEY}", f"model request authorization: {auth!r}"
    assert "if (p) use(p);" in json.loads(asked[0]["body"])["messages"][1]["content"], "the diff did not reach the model"
    # nothing is posted before the user's action
    assert len(gh.sent("POST", "/pulls/42/comments")) == before, "a finding was posted unasked"
    p.click_text("[data-testid=ai-finding]", "Accept & post")
    p.wait("return document.querySelectorAll('[data-testid=ai-finding]').length === 0;", what="the finding posted")
    sent = gh.bodies("POST", "/pulls/42/comments")[before:]
    assert sent == [{"body": "p may be null here", "commit_id": sha, "path": "app.txt", "line": 16, "side": "RIGHT"}], sent


def flow_merge(p, gh, pull42, other):
    p.click("[data-testid=pr-merge]")
    p.wait_for("[data-testid=confirm-dialog]")
    has_text(p, "[data-testid=confirm-dialog]", "Merge pull request #42?")
    # the service's state once merged
    gh.answer("PUT", "/pulls/42/merge", {"sha": "abc", "merged": True, "message": "Pull Request successfully merged"})
    gh.answer("GET", "/pulls", [other])
    gh.answer("GET", "/pulls/42", {**pull42, "state": "closed", "merged_at": "2026-12-17T12:00:00Z"})
    p.click_text("[data-testid=confirm-dialog]", "Merge pull request")
    sent = wait_sent(gh, "PUT", "/pulls/42/merge", "the merge")
    assert [b.get("merge_method") for b in sent] == ["merge"], sent
    p.toast("Merged #42 into main")
    p.wait("return document.querySelectorAll('[data-testid=pr-row]').length === 1;", what="the list without #42")


def flow_create(p, gh, server, topic_sha, other):
    gh.answer("GET", "/collaborators", [{"login": "hubot", "id": 100, "type": "User"}])
    gh.answer("GET", "/labels", [])
    created = pull(43, "Topic work", "topic", topic_sha)
    gh.answer("POST", "/pulls", created, status=201)
    gh.answer("POST", "/pulls/43/requested_reviewers", {**created, "requested_reviewers": [user("hubot")]}, status=201)
    gh.serve_pull({**created, "requested_reviewers": [user("hubot")]})
    p.click("[data-testid=pr-new]")
    p.wait_for("[data-testid=pr-create-form]")
    has_text(p, "[data-testid=pr-create-form]", "topic")
    p.wait("return document.querySelector('[data-testid=pr-base]').value === 'main';", what="base main")
    # the clone's template is the description; the model's draft fills its first section
    p.wait("return document.querySelector('[data-testid=pr-body]').value.includes('## Checklist');", what="the template")
    server.route("POST", "/chat/completions", json_body=chat(json.dumps({"title": "Topic work", "body": "Adds the topic notes."})))
    click_button(p, "[data-testid=pr-create-form]", "Generate with AI")
    p.wait("return document.querySelector('[data-testid=pr-title]').value === 'Topic work';", what="the drafted title")
    body = p.js("return document.querySelector('[data-testid=pr-body]').value;")
    assert body.startswith("## Description\n\nAdds the topic notes.") and "- [ ] Tests" in body, body
    drafted = [r for r in server.requests() if r["path"] == "/chat/completions"][-1]
    assert "topic notes" in drafted["body"], "the branch's change did not reach the model"
    p.js("[...document.querySelectorAll('[data-testid=pr-reviewer-chips] .MuiChip-root')].find(c => c.innerText.includes('hubot')).click();")
    p.wait("return !!document.querySelector('[data-testid=pr-reviewer-chips] .MuiChip-filled');", what="hubot chosen")
    gh.answer("GET", "/pulls", [created, other])
    p.click("[data-testid=pr-create]")
    sent = wait_sent(gh, "POST", "/pulls", "the new pull request")
    assert len(sent) == 1 and {k: sent[0].get(k) for k in ("title", "body", "head", "base", "draft")} == \
        {"title": "Topic work", "body": body, "head": "topic", "base": "main", "draft": False}, sent
    reviewers = wait_sent(gh, "POST", "/pulls/43/requested_reviewers", "the reviewer request")
    assert reviewers == [{"reviewers": ["hubot"]}], reviewers
    # the new pull request opens
    p.wait("const h = document.querySelector('[data-testid=pr-detail] h2'); return !!h && h.innerText.includes('#43');",
           what="#43 opened")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tls_exe = os.path.abspath(sys.argv.pop(2))
    binary, tmp, env = w.setup("tarnvik-pulls-e2e-")
    keyring = keyring_session(env, tmp)

    # the clone: origin named on GitHub, its pushes going to a bare repository here
    remote = os.path.join(tmp, "remote.git")
    subprocess.run(["git", "init", "-q", "--bare", "-b", "main", remote], check=True)
    repo = make_repo(tmp, "tools")
    git(repo, "remote", "add", "origin", f"https://github.com/{OWNER}/{NAME}.git")
    git(repo, "config", "remote.origin.pushurl", remote)
    base = "".join(f"line {i}\n" for i in range(1, 31))
    os.makedirs(os.path.join(repo, ".github"))
    commit_file(repo, ".github/pull_request_template.md", "## Description\n\n## Checklist\n\n- [ ] Tests\n", "template")
    commit_file(repo, "app.txt", base, "base")
    git(repo, "push", "-q", "-u", "origin", "main")
    git(repo, "switch", "-q", "-c", "feature/x")
    feature_sha = commit_file(repo, "app.txt", base.replace("line 15\n", "line 15\nif (p) use(p);\n"), "use p")
    git(repo, "push", "-q", "-u", "origin", "feature/x")
    git(repo, "switch", "-q", "-c", "topic", "main")
    topic_sha = commit_file(repo, "notes.txt", "topic notes\n", "topic work")
    git(repo, "push", "-q", "-u", "origin", "topic")
    assert git(remote, "rev-parse", "topic") == topic_sha

    with TlsServer(tls_exe, hosts=["api.github.com", "api.deepseek.com"]) as server:
        gh = GitHub(server)
        pull42 = pull(42, "Add a dry-run flag", "feature/x", feature_sha,
                      body="## What\n\nAdds the flag.\n\n- [x] tests\n\n<b>not html</b>")
        other = pull(41, "Tidy the docs", "docs", "1" * 40)
        gh.answer("GET", "", {"permissions": {"push": True}})
        gh.answer("GET", "/pulls", [pull42, other])
        gh.answer("GET", "/branches", [{"name": "main", "commit": {"sha": "0" * 40}}])
        server.route("POST", "/graphql", json_body={"data": {"repository": {"pullRequest": {"reviewThreads": {"nodes": []}}}}})
        gh.serve_pull(pull42, checks=[{"name": "build", "status": "completed", "conclusion": "success"}])
        gh.serve_pull(other)
        gh.answer("POST", "/pulls/42/comments", review_comment(501, "app.txt", 16, "x", feature_sha), status=201)

        args = ["--ca-file", server.ca, *[a for m in server.connect_to for a in ("--connect-to", m)]]
        with w.driver(env, tmp) as d:
            try:
                # origin's fetch address is the real service's: no periodic fetch may try to reach it
                p = open_session(d, binary, repo, args, {"autoFetchMinutes": 0, "fetchOnOpen": False})
                r = d.run_async("return await api.invoke('ai_set_key', {provider: 'deepseek', key: arguments[0]});", AI_KEY)
                assert r == {"ok": True, "value": None}, r
                steps = [
                    ("sign in and list", lambda: flow_connect_and_list(p, gh)),
                    ("open a pull request", lambda: flow_open(p)),
                    ("comment on a changed line", lambda: flow_comment_on_line(p, gh, feature_sha)),
                    ("approve", lambda: flow_approve(p, gh, feature_sha)),
                    ("AI review posted as a line comment", lambda: flow_ai_review(p, gh, server, feature_sha)),
                    ("merge", lambda: flow_merge(p, gh, pull42, other)),
                    ("create from a pushed branch with the template and an AI draft", lambda: flow_create(p, gh, server, topic_sha, other)),
                ]
                for name, step in steps:
                    try:
                        step()
                        w.check(name, True)
                    except AssertionError as e:
                        w.check(name, False, e)
                        break
            finally:
                w.end_session(d, binary, args)
            # the secrets live in the keyring only: neither is in the clear under the program's folders
            leaked = []
            for folder, _, files in os.walk(tmp):
                for f in files:
                    path = os.path.join(folder, f)
                    try:
                        with open(path, "rb") as fh:
                            data = fh.read()
                    except OSError:
                        continue
                    if TOKEN.encode() in data or AI_KEY.encode() in data:
                        leaked.append(os.path.relpath(path, tmp))
            w.check("no secret in the clear on disk", not leaked, leaked)
    keyring.stdin.close()
    keyring.wait(timeout=30)
    return w.outcome()


if __name__ == "__main__":
    sys.exit(main())
