// Fetch, pull, push and the guarded force push end to end, against a bare remote in a temporary
// folder and a second clone acting as another user.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/git_commands.hpp"

namespace {

using nlohmann::json;
using tarnvik_desktop_tests::GitCommands;
namespace fs = std::filesystem;

// The user's repository with "origin" a bare repository beside it, and another user's clone.
struct TwoClones : GitCommands {
    TwoClones() {
        git_in(root(), {"init", "-q", "--bare", "remote.git"});
        git({"remote", "add", "origin", bare().string()});
        commit_file("a.txt", "a\n", "first");
        git({"push", "-q", "-u", "origin", "main"});
        git_in(root(), {"clone", "-q", bare().string(), "other"});
    }
    fs::path bare() const { return root() / "remote.git"; }
    fs::path other() const { return root() / "other"; }
    std::string rev_at(const fs::path& where, const std::string& what) {
        auto out = git_in(where, {"rev-parse", what});
        return out.substr(0, out.find('\n'));
    }
    std::string push_from_other(const std::string& file) {
        write_file_abs(other() / file, file + "\n");
        git_in(other(), {"add", "-A"});
        git_in(other(), {"commit", "-q", "-m", "other " + file});
        git_in(other(), {"push", "-q", "origin", "HEAD"});
        return rev_at(other(), "HEAD");
    }
    json ok(std::string_view command, json args = json::object()) {
        args["path"] = dir().string();
        auto [good, reply] = run(command, args.dump());
        EXPECT_TRUE(good) << command << ": " << reply;
        return json::parse(reply);
    }
    json fails(std::string_view command, json args = json::object()) {
        args["path"] = dir().string();
        auto [good, reply] = run(command, args.dump());
        EXPECT_FALSE(good) << command << ": " << reply;
        return json::parse(reply);
    }
};

TEST(FetchCommand, ReportsWhetherRemoteTrackingRefsMoved) {
    TwoClones t;
    EXPECT_EQ(t.ok("repo_fetch"), json({{"upToDate", true}}));
    t.push_from_other("b.txt");
    EXPECT_EQ(t.ok("repo_fetch"), json({{"upToDate", false}}));
    EXPECT_EQ(t.ok("repo_fetch"), json({{"upToDate", true}}));
    // A branch gone from the remote is pruned, which also counts as a change.
    t.git_in(t.other(), {"push", "-q", "origin", "HEAD:refs/heads/topic"});
    EXPECT_EQ(t.ok("repo_fetch"), json({{"upToDate", false}}));
    t.git_in(t.other(), {"push", "-q", "origin", ":refs/heads/topic"});
    EXPECT_EQ(t.ok("repo_fetch"), json({{"upToDate", false}}));
    EXPECT_EQ(t.git({"for-each-ref", "refs/remotes/origin/topic"}), "");

    t.git({"remote", "set-url", "origin", (t.root() / "gone.git").string()});
    EXPECT_EQ(t.fails("repo_fetch")["code"], "git_failed");
}

TEST(PullCommand, FastForwardAndMergeWithTheirRecoveryPointsUndone) {
    TwoClones t;
    const std::string start = t.head();

    // Nothing to pull: a fast-forward to the same HEAD, still with a way back.
    auto same = t.ok("repo_pull");
    EXPECT_EQ(same[0], json({{"kind", "fastForward"}, {"new_head", start}}));
    EXPECT_EQ(same[1]["action"], json({{"kind", "restoreHead"}, {"oid", start}, {"keep_changes", false}}));
    EXPECT_EQ(same[2], json({{"upToDate", true}, {"commits", 0}}));

    t.push_from_other("b.txt");
    const std::string theirs = t.push_from_other("c.txt");
    auto ff = t.ok("repo_pull");
    EXPECT_EQ(ff[0], json({{"kind", "fastForward"}, {"new_head", theirs}}));
    EXPECT_EQ(ff[1], json({{"label", "Pulled from origin"},
                           {"action", {{"kind", "restoreHead"}, {"oid", start}, {"keep_changes", false}}},
                           {"undoable", true},
                           {"key", "undo.label.pulled"}}));
    EXPECT_EQ(ff[2], json({{"upToDate", false}, {"commits", 2}}));
    EXPECT_EQ(t.head(), theirs);

    // Undo puts HEAD back where it was before the pull.
    t.ok("repo_undo", {{"action", ff[1]["action"]}});
    EXPECT_EQ(t.head(), start);
    t.ok("repo_pull");
    ASSERT_EQ(t.head(), theirs);

    // Diverged: a merge commit, counted with the commit it brings in.
    const std::string mine = t.commit_file("mine.txt", "m\n", "mine");
    t.push_from_other("d.txt");
    auto merged = t.ok("repo_pull");
    EXPECT_EQ(merged[0]["kind"], "merged");
    EXPECT_EQ(merged[0]["merge_commit"], t.head());
    EXPECT_EQ(merged[2], json({{"upToDate", false}, {"commits", 2}}));
    t.ok("repo_undo", {{"action", merged[1]["action"]}});
    EXPECT_EQ(t.head(), mine);
    EXPECT_FALSE(fs::exists(t.dir() / "d.txt"));
}

TEST(PullCommand, ConflictsUpstreamInferenceAndRefusals) {
    TwoClones t;
    t.commit_file("a.txt", "mine\n", "mine");
    t.write_file_abs(t.other() / "a.txt", "theirs\n");
    t.git_in(t.other(), {"commit", "-qam", "theirs"});
    t.git_in(t.other(), {"push", "-q", "origin", "HEAD"});
    const std::string before = t.head();
    auto stopped = t.ok("repo_pull");
    EXPECT_EQ(stopped, json::array({{{"kind", "conflicts"}, {"files", {"a.txt"}}}, nullptr,
                                    {{"upToDate", true}, {"commits", 0}}}));
    EXPECT_EQ(t.head(), before);
    t.git({"reset", "-q", "--hard"});

    // A branch without upstream takes the remote branch of the same name and remembers it.
    t.git({"checkout", "-q", "-b", "topic"});
    t.git_in(t.other(), {"push", "-q", "origin", "HEAD:refs/heads/topic"});
    EXPECT_EQ(t.ok("repo_pull")[0]["kind"], "conflicts");  // the same two sides meet again
    EXPECT_EQ(t.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}), "origin/topic\n");
    t.git({"reset", "-q", "--hard"});

    t.git({"checkout", "-q", "-b", "lonely"});
    EXPECT_EQ(t.fails("repo_pull")["message"],
              "operation failed: 'lonely' has no upstream and no matching remote branch to pull from \u2014 publish "
              "it first (push).");
    t.git({"checkout", "-q", "--detach"});
    EXPECT_EQ(t.fails("repo_pull")["message"], "operation failed: Not on a branch \u2014 nothing to pull.");
}

TEST(PushCommand, NewBranchThenExistingThenUpToDate) {
    TwoClones t;
    t.git({"checkout", "-q", "-b", "feature"});
    t.commit_file("f.txt", "f\n", "f1");
    auto first = t.ok("repo_push");
    EXPECT_EQ(first["newBranch"], true);
    EXPECT_EQ(first["branch"], "feature");
    EXPECT_EQ(first["upToDate"], false);
    EXPECT_EQ(t.rev_at(t.bare(), "refs/heads/feature"), t.head());

    t.git({"branch", "-q", "--set-upstream-to=origin/feature"});
    t.commit_file("f.txt", "f2\n", "f2");
    t.commit_file("f.txt", "f3\n", "f3");
    EXPECT_EQ(t.ok("repo_push"), json({{"upToDate", false}, {"newBranch", false}, {"commits", 2}, {"branch", "feature"}}));
    EXPECT_EQ(t.ok("repo_push"), json({{"upToDate", true}, {"newBranch", false}, {"commits", 0}, {"branch", "feature"}}));

    // A branch pushed by name gets its upstream on the first push; tags go as full refs.
    t.git({"branch", "side"});
    EXPECT_EQ(t.ok("repo_push_branch", {{"branch", "side"}}), nullptr);
    EXPECT_EQ(t.git({"rev-parse", "--abbrev-ref", "side@{upstream}"}), "origin/side\n");
    t.git({"tag", "v1"});
    EXPECT_EQ(t.ok("repo_push_tag", {{"name", "v1"}}), nullptr);
    EXPECT_EQ(t.rev_at(t.bare(), "refs/tags/v1"), t.head());

    EXPECT_EQ(t.fails("repo_push_branch", {{"branch", "--all"}})["message"],
              "operation failed: refusing option-shaped or empty ref/remote: \"--all\"");
    // Rejected (behind the remote): git's complaint, not a report.
    t.push_from_other("o.txt");
    t.git({"checkout", "-q", "main"});
    t.commit_file("m.txt", "m\n", "m");
    EXPECT_NE(t.fails("repo_push")["message"].get<std::string>().find("git push: "), std::string::npos);
}

TEST(ForcePush, LeaseRefusesAMovedRemoteAndRestorePutsTheTipBack) {
    TwoClones t;
    const std::string shared = t.head();
    // Rewrite local history: the remote's tip would be replaced.
    t.git({"commit", "-q", "--amend", "-m", "rewritten"});
    const std::string local = t.head();
    auto plan = t.ok("repo_force_push_plan");
    EXPECT_EQ(plan["branch"], "main");
    EXPECT_EQ(plan["remote"], "origin");
    EXPECT_EQ(plan["remoteBranch"], "main");
    EXPECT_EQ(plan["remoteOid"], shared);
    EXPECT_EQ(plan["localOid"], local);
    EXPECT_EQ(plan["replacedTotal"], 1);
    EXPECT_EQ(plan["replaced"][0]["oid"], shared);
    EXPECT_EQ(plan["pushedTotal"], 1);

    // Someone pushes after the plan was shown: the lease on the shown tip refuses, nothing changes.
    const std::string theirs = t.push_from_other("late.txt");
    t.git({"fetch", "-q", "origin"});  // even a background fetch does not let it through
    EXPECT_EQ(t.fails("repo_force_push", {{"expectedRemoteOid", plan["remoteOid"]}})["code"], "git_failed");
    EXPECT_EQ(t.rev_at(t.bare(), "refs/heads/main"), theirs);

    auto again = t.ok("repo_force_push_plan");
    EXPECT_EQ(again["remoteOid"], theirs);
    EXPECT_EQ(again["replacedTotal"], 2);
    auto report = t.ok("repo_force_push", {{"expectedRemoteOid", theirs}});
    EXPECT_EQ(report, json({{"branch", "main"}, {"remote", "origin"}, {"remoteBranch", "main"},
                            {"previousOid", theirs}, {"newOid", local}, {"replaced", 2}}));
    EXPECT_EQ(t.rev_at(t.bare(), "refs/heads/main"), local);

    // The way back: only while the remote still holds what we pushed.
    json restore = {{"remote", "origin"}, {"remoteBranch", "main"}, {"restoreOid", theirs}, {"expectedCurrentOid", local}};
    EXPECT_EQ(t.ok("repo_restore_remote_branch", restore), nullptr);
    EXPECT_EQ(t.rev_at(t.bare(), "refs/heads/main"), theirs);
    // A stale expected tip is refused and changes nothing.
    json stale = restore;
    stale["restoreOid"] = local;
    EXPECT_EQ(t.fails("repo_restore_remote_branch", stale)["code"], "git_failed");
    EXPECT_EQ(t.rev_at(t.bare(), "refs/heads/main"), theirs);

    restore["remote"] = "nope";
    EXPECT_EQ(t.fails("repo_restore_remote_branch", restore)["message"], "operation failed: no remote named \"nope\"");
    EXPECT_EQ(t.fails("repo_force_push", {{"expectedRemoteOid", std::string(39, 'a')}})["message"],
              "operation failed: not a full object id: \"" + std::string(39, 'a') + "\"");
}

TEST(ForcePush, PlanForANeverPushedBranchAndDetachedHead) {
    TwoClones t;
    t.git({"checkout", "-q", "-b", "fresh"});
    t.commit_file("n.txt", "n\n", "n");
    auto plan = t.ok("repo_force_push_plan");
    EXPECT_EQ(plan["remoteOid"], nullptr);
    EXPECT_EQ(plan["replaced"], json::array());
    EXPECT_EQ(plan["pushedTotal"], 2);
    t.git({"checkout", "-q", "--detach"});
    EXPECT_EQ(t.fails("repo_force_push_plan")["message"],
              "operation failed: not on a branch (detached HEAD) \u2014 check out a branch to push it");
}

}  // namespace
