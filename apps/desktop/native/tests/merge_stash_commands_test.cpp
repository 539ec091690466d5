// The merge, cherry-pick, rebase, stash and conflict commands through the dispatcher on real
// repositories; recovery points are undone through the undo command and compared with the start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/git_commands.hpp"
#include "tarnvik_testing/repo_snapshot.hpp"

using nlohmann::json;
using tarnvik_desktop_tests::GitCommands;
using tarnvik_testing::snapshot;

namespace {

// A repository with two branches that split at base. topic first adds the file t and then edits
// line two of "file"; main edits the same line differently. So adds_t applies to main without
// trouble, while topic conflicts with it in exactly one file. The constructor ends with main
// checked out.
struct Repo : GitCommands {
    Repo() {
        base = commit_file("file", "one\ntwo\nthree\n", "base");
        git({"checkout", "-q", "-b", "topic"});
        adds_t = commit_file("t", "t\n", "topic adds t");
        topic = commit_file("file", "one\nTOPIC\nthree\n", "topic edits");
        git({"checkout", "-q", "main"});
        main = commit_file("file", "one\nMAIN\nthree\n", "main edits");
    }
    std::string base, adds_t, topic, main;

    // Adds the repository path to the arguments, then parses the reply without throwing. Text that
    // is not JSON comes back as a JSON string, so a test can tell a plain refusal from an error
    // object with is_string().
    std::pair<bool, json> call(std::string_view name, json args) {
        args["path"] = dir().string();
        auto [good, reply] = run(name, args.dump());
        json parsed = json::parse(reply, nullptr, false);
        return {good, parsed.is_discarded() ? json(reply) : parsed};
    }
    // A wrong outcome is recorded but does not stop the test, and the reply is returned in either
    // case.
    json ok(std::string_view name, json args = json::object()) {
        auto [good, reply] = call(name, args);
        EXPECT_TRUE(good) << name << " " << args.dump() << " -> " << reply.dump();
        return reply;
    }
    json fails(std::string_view name, json args = json::object()) {
        auto [good, reply] = call(name, args);
        EXPECT_FALSE(good) << name << " " << args.dump() << " -> " << reply.dump();
        return reply;
    }
    std::string head() {
        auto h = git({"rev-parse", "HEAD"});
        // Drops the newline git prints, so the id compares equal to ids in replies.
        h.pop_back();
        return h;
    }
    // Only the point's action is sent. HEAD is read right now, so the expected HEAD matches and
    // the undo is not refused as stale.
    void undo(const json& point) { ok("repo_undo", {{"action", point["action"]}, {"expectHead", head()}}); }
};

TEST(MergeCommands, CherryPickPointsAndUndo) {
    Repo repo;
    const auto start = snapshot(repo);
    // The reply is a pair: the outcome, then the recovery point.
    json reply = repo.ok("repo_cherry_pick", {{"oid", repo.adds_t}});
    ASSERT_TRUE(reply.is_array());
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(reply[0], (json{{"kind", "merged"}, {"merge_commit", repo.head()}}));
    // The point names main's tip from before the pick; going back there without keeping changes
    // removes the new commit.
    EXPECT_EQ(reply[1], (json{{"label", "Cherry-picked commit"},
                              {"action", {{"kind", "restoreHead"}, {"oid", repo.main}, {"keep_changes", false}}},
                              {"undoable", true},
                              {"key", "undo.label.cherryPicked"}}));
    repo.undo(reply[1]);
    EXPECT_EQ(snapshot(repo), start);

    // Only staged: the point cannot be undone (a hard reset would also take earlier changes).
    repo.write("mine", "my own work\n");
    // Staged work of the user's own, which a hard reset would lose.
    repo.git({"add", "mine"});
    json staged = repo.ok("repo_cherry_pick_opts", {{"oid", repo.adds_t}, {"recordOrigin", false}, {"noCommit", true}});
    // With noCommit no commit is made, so merge_commit is still main's old tip.
    EXPECT_EQ(staged[0], (json{{"kind", "merged"}, {"merge_commit", repo.main}}));
    EXPECT_EQ(staged[1]["undoable"], false);
    // Clears both staged files so that the next pick starts from a clean tree.
    repo.git({"reset", "-q", "--hard"});

    json conflicted = repo.ok("repo_cherry_pick", {{"oid", repo.topic}});
    // No commit was made, so the point is null. That null also makes nlohmann build an array here:
    // a braced list becomes an object only if every element is a pair starting with a string.
    EXPECT_EQ(conflicted, (json{{{"kind", "conflicts"}, {"files", {"file"}}}, nullptr}));
    EXPECT_EQ(repo.ok("repo_conflict_state"), (json{{"op", "cherryPick"}, {"files", {"file"}}}));
    // A default json() is null, the reply of a command with nothing to report and also the state
    // when no operation is in progress.
    EXPECT_EQ(repo.ok("repo_conflict_abort"), json());
    EXPECT_EQ(repo.ok("repo_conflict_state"), json());
}

// The branch clean has one commit that adds a new file, so it moves onto main without conflict.
// Its old tip is read first, because the recovery point must lead back to it.
TEST(MergeCommands, RebaseOntoPointUndoes) {
    Repo repo;
    repo.git({"branch", "clean", repo.base});
    repo.git({"checkout", "-q", "clean"});
    repo.commit_file("c", "c\n", "clean change");
    const auto start = snapshot(repo);
    const std::string old_tip = repo.head();
    json reply = repo.ok("repo_rebase_branch_onto", {{"branch", "clean"}, {"onto", "main"}});
    EXPECT_EQ(reply[0], (json{{"kind", "completed"}, {"new_head", repo.head()}}));
    EXPECT_EQ(reply[1], (json{{"label", "Rebased clean onto main"},
                              {"action", {{"kind", "restoreHead"}, {"oid", old_tip}, {"keep_changes", false}}},
                              {"undoable", true},
                              {"key", "undo.label.rebased"},
                              {"args", {{"branch", "clean"}, {"onto", "main"}}}}));
    repo.undo(reply[1]);
    EXPECT_EQ(snapshot(repo), start);

    EXPECT_EQ(repo.fails("repo_rebase_branch_onto", {{"branch", "no-such"}, {"onto", "main"}})["code"], "git_failed");
    // A rebase that fails on an unknown branch must leave the repository as it was.
    EXPECT_EQ(snapshot(repo), start);

    // The commit adding t replays, then the edit of line two collides with main's, so the rebase
    // stops halfway and there is no recovery point yet.
    json stopped = repo.ok("repo_rebase_branch_onto", {{"branch", "topic"}, {"onto", "main"}});
    EXPECT_EQ(stopped, (json{{{"kind", "conflicts"}, {"files", {"file"}}}, nullptr}));
    EXPECT_EQ(repo.ok("repo_conflict_state")["op"], "rebase");
    EXPECT_EQ(repo.ok("repo_resolve_conflict", {{"file", "file"}, {"content", "merged\n"}}), json());
    json cont = repo.ok("repo_conflict_continue");
    // Continuing answers "merged" with the new HEAD even though the operation was a rebase.
    EXPECT_EQ(cont, (json{{"kind", "merged"}, {"merge_commit", repo.head()}}));
}

TEST(MergeCommands, MergeAndPreview) {
    Repo repo;
    EXPECT_EQ(repo.ok("repo_merge_preview_into", {{"target", "main"}, {"source", "topic"}})["clean"], false);
    // base is already an ancestor of main, so nothing moves; the answer is still a fast-forward,
    // with main's own tip as new_head.
    EXPECT_EQ(repo.ok("repo_merge", {{"source", repo.base}}), (json{{"kind", "fastForward"}, {"new_head", repo.main}}));
    json stopped = repo.ok("repo_merge", {{"source", "topic"}});
    // Unlike a cherry-pick, a merge answers the outcome alone, without a recovery point beside it.
    EXPECT_EQ(stopped, (json{{"kind", "conflicts"}, {"files", {"file"}}}));
    json file = repo.ok("repo_conflict_file", {{"file", "file"}});
    EXPECT_EQ(file["resolved"], false);
    // Index 1, because the unchanged line "one" forms the segment before it. Both sides replaced
    // "two", which is therefore the base text.
    EXPECT_EQ(file["segments"][1],
              (json{{"kind", "conflict"}, {"ours", {"MAIN"}}, {"theirs", {"TOPIC"}}, {"base", {"two"}},
                    {"ours_label", "HEAD"}, {"theirs_label", "topic"}}));
    EXPECT_EQ(repo.fails("repo_conflict_file", {{"file", "../outside"}})["code"], "git_failed");
    // takeTheirs false keeps the checked-out side, here MAIN.
    EXPECT_EQ(repo.ok("repo_resolve_conflict_side", {{"file", "file"}, {"takeTheirs", false}}), json());
    // With its last file resolved the merge is still in progress; it ends only when continue
    // commits it.
    EXPECT_EQ(repo.ok("repo_conflict_state"), (json{{"op", "merge"}, {"files", json::array()}}));
    json done = repo.ok("repo_conflict_continue");
    EXPECT_EQ(done["kind"], "merged");
    // The merge is finished by now, so a second continue has nothing to act on.
    EXPECT_EQ(repo.fails("repo_conflict_continue"),
              (json{{"code", "git_failed"}, {"message", "operation failed: no operation is in progress"}}));
}

// A merge into a branch that is not checked out answers no recovery point; the page reads that
// branch's tip first and takes it back with [checkout target, hard reset to the tip, checkout the
// branch it came from]. The first checkout puts the right branch under the reset even when the user
// went back to a branch that now points at the same commit.
TEST(MergeCommands, MergeIntoAnotherBranchUndoesThroughItsTipReadBefore) {
    Repo repo;
    // behind stays at base and can fast-forward to main, while side gets its own commit and needs
    // a real merge.
    repo.git({"branch", "behind", repo.base});
    repo.git({"checkout", "-q", "-b", "side", repo.base});
    const auto side = repo.commit_file("s", "s\n", "side adds s");
    repo.git({"checkout", "-q", "main"});
    const auto start = snapshot(repo);

    EXPECT_EQ(repo.ok("repo_ref_oid", {{"rev", "refs/heads/side"}}), side);
    // A missing ref is an answer, null, and not an error. "--all" is refused, since git would read
    // it as an option and not as a revision.
    EXPECT_EQ(repo.ok("repo_ref_oid", {{"rev", "refs/heads/missing"}}), json());
    EXPECT_EQ(repo.fails("repo_ref_oid", {{"rev", "--all"}})["code"], "git_failed");

    // Builds the point by hand, as the commands give none. The steps run in order, and the reset
    // acts on whatever branch the first checkout left current.
    const auto undo_point = [&](const std::string& target, const std::string& before) {
        return json{{"action",
                     {{"kind", "sequence"},
                      {"steps",
                       {{{"kind", "checkoutRef"}, {"name", target}},
                        {{"kind", "restoreHead"}, {"oid", before}, {"keep_changes", false}},
                        {{"kind", "checkoutRef"}, {"name", "main"}}}}}}};
    };

    // a real merge: the work tree is left on the target, the undo brings everything back
    EXPECT_EQ(repo.ok("repo_merge_into", {{"target", "side"}, {"source", "main"}})["kind"], "merged");
    // Shows that HEAD was left on the target, so the undo starts from side and has to return to
    // main itself.
    EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "side\n");
    repo.undo(undo_point("side", side));
    EXPECT_EQ(snapshot(repo), start);

    // a fast-forward leaves the target on main's commit; back on main, the undo still resets the target
    EXPECT_EQ(repo.ok("repo_merge_into", {{"target", "behind"}, {"source", "main"}}),
              (json{{"kind", "fastForward"}, {"new_head", repo.main}}));
    // main and behind now point at the same commit. A reset without the checkout of behind would
    // move main back to base.
    repo.git({"checkout", "-q", "main"});
    repo.undo(undo_point("behind", repo.base));
    EXPECT_EQ(snapshot(repo), start);
}

TEST(MergeCommands, RebasePlanForms) {
    Repo repo;
    // The plan rewrites the checked-out branch, so topic must be current.
    repo.git({"checkout", "-q", "topic"});
    // The two-element array form with array steps.
    json plan = json::array({repo.base, json::array({json::array({repo.adds_t, "pick"}),
                                                      json::array({repo.topic, "reword", "Reworded\n"})})});
    // A plan may be [onto, steps] and a step [oid, action] or [oid, action, message]; pick leaves
    // the message out.
    json done = repo.ok("repo_rebase", {{"plan", plan}});
    EXPECT_EQ(done, (json{{"kind", "completed"}, {"new_head", repo.head()}}));
    // The message ends in a newline and git log adds another after the entry.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "Reworded\n\n");

    struct Bad {
        json plan;
        std::string message;
    };
    // Each plan has the wrong shape or an unknown action name; names are case-sensitive, so "Pick"
    // fails. A one-element step is refused although two elements are enough.
    const std::vector<Bad> refused = {
        {json::array({repo.base}), "invalid length 1, expected struct RebasePlan with 2 elements"},
        {json::array({repo.base, json::array(), 1}), "invalid length 3, expected fewer elements in array"},
        {json::array({repo.base, json::array({json::array({repo.topic})})}),
         "invalid length 1, expected struct RebaseStep with 3 elements"},
        {json{{"onto", repo.base}, {"steps", {{{"oid", repo.topic}, {"action", "Pick"}}}}},
         "unknown variant `Pick`, expected one of `pick`, `reword`, `fixup`, `squash`, `drop`"},
    };
    for (const auto& b : refused) {
        auto reply = repo.fails("repo_rebase", {{"plan", b.plan}});
        // Arguments that cannot be read are answered with plain text, not with a code and message
        // object.
        ASSERT_TRUE(reply.is_string()) << reply.dump();
        EXPECT_NE(reply.get<std::string>().find(b.message), std::string::npos) << reply.dump();
    }
    // This plan is well formed, so it gets past argument reading and is refused by the operation
    // itself, with an error object.
    EXPECT_EQ(repo.fails("repo_rebase", {{"plan", {{"onto", repo.base}, {"steps", json::array()}}}})["message"],
              "operation failed: a plan cannot drop every commit");
}

TEST(StashCommands, SaveListShowApplyPopDropAndUndo) {
    Repo repo;
    EXPECT_EQ(repo.ok("repo_stash_list"), json::array());
    repo.write("file", "edited\n");
    repo.write("loose", "untracked\n");
    // Taken with both a tracked edit and an untracked file present, so the undo has to bring back
    // both.
    const auto start = snapshot(repo);

    json point = repo.ok("repo_stash_push", {{"message", "wip"}, {"includeUntracked", true}});
    EXPECT_EQ(point["label"], "Stashed changes");
    EXPECT_EQ(point["key"], "undo.label.stashed");
    EXPECT_EQ(point["action"]["kind"], "stashPop");
    EXPECT_FALSE(std::filesystem::exists(repo.dir() / "loose"));
    repo.undo(point);
    EXPECT_EQ(snapshot(repo), start);

    // Without untracked files the loose file stays; an empty message is a message.
    repo.ok("repo_stash_push", {{"message", ""}, {"includeUntracked", false}});
    EXPECT_TRUE(std::filesystem::exists(repo.dir() / "loose"));
    // The first stash put the file back to its committed text; a new edit is needed for a second
    // entry.
    repo.write("file", "second edit\n");
    repo.ok("repo_stash_push", {{"message", "second"}, {"includeUntracked", false}});
    json list = repo.ok("repo_stash_list");
    ASSERT_EQ(list.size(), 2u);
    // The newest entry comes first, so the stash with the empty message has moved to index 1.
    EXPECT_EQ(list[0], (json{{"id", "stash@{0}"}, {"summary", "On main: second"}}));
    EXPECT_EQ(list[1]["id"], "stash@{1}");

    json shown = repo.ok("repo_stash_show", {{"index", 1}});
    ASSERT_EQ(shown.size(), 1u);
    // A negative index fails while the arguments are read, hence the plain string.
    EXPECT_EQ(repo.fails("repo_stash_show", {{"index", -1}}).is_string(), true) << "refused before running";

    EXPECT_EQ(repo.ok("repo_stash_apply", {{"index", 1}}), json());
    EXPECT_EQ(repo.read("file"), "edited\n");
    // Apply keeps the entry; the pop below removes it.
    EXPECT_EQ(repo.ok("repo_stash_list").size(), 2u);
    // Discards the applied text, so that popping the same stash meets an unmodified file.
    repo.git({"checkout", "--", "file"});
    EXPECT_EQ(repo.ok("repo_stash_pop", {{"index", 1}}), json());
    EXPECT_EQ(repo.ok("repo_stash_list").size(), 1u);
    EXPECT_EQ(repo.ok("repo_stash_drop", {{"index", 0}}), json());
    EXPECT_EQ(repo.ok("repo_stash_list"), json::array());
    EXPECT_EQ(repo.fails("repo_stash_drop", {{"index", 0}})["code"], "git_failed");

    // Nothing to stash: the point has nothing to undo.
    repo.git({"reset", "-q", "--hard"});
    // A hard reset leaves untracked files alone, and this one would be stashed because
    // includeUntracked is set.
    std::filesystem::remove(repo.dir() / "loose");
    json nothing = repo.ok("repo_stash_push", {{"message", "none"}, {"includeUntracked", true}});
    // Having nothing to stash is a success, but its point must not offer an undo, which would pop
    // some other entry.
    EXPECT_EQ(nothing["undoable"], false);
}

}  // namespace
