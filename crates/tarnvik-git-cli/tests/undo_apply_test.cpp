// Undo actions and reflog restore at the edges: a HEAD that moved or detached, a branch that is
// gone, actions recorded before they carried their commit, and repositories without commits.
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/repo_snapshot.hpp"

namespace {

using tarnvik_core::undo::UndoAction;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
using tarnvik_testing::snapshot;

struct Fixture {
    IsolatedRepo repo;
    CliRepository cli{repo.dir(), false};

    bool has_ref(const std::string& r) {
        return tarnvik_testing::run_process({"git", "rev-parse", "--verify", "-q", r}, repo.dir(), repo.env()).status == 0;
    }
    std::string message_of(const UndoAction& a) {
        auto r = cli.apply_undo(a);
        return r ? std::string("ok") : r.error().to_string();
    }
    // Applying the action is refused as stale and leaves the repository exactly as it was.
    void expect_stale(const UndoAction& a) {
        auto before = snapshot(repo);
        EXPECT_EQ(message_of(a).find("operation failed: undo_stale: "), 0u) << tarnvik_core::json::to_json(a);
        EXPECT_EQ(snapshot(repo), before) << tarnvik_core::json::to_json(a);
    }
};

TEST(UndoApplyEdges, RemovingTheFirstCommitRefusesAMovedOrDetachedHead) {
    Fixture f;
    auto c1 = f.repo.commit_file("a.txt", "one\n", "first");
    f.repo.commit_file("a.txt", "two\n", "second");
    f.expect_stale(UndoAction::RestoreHead{std::nullopt, true, c1});
    f.repo.git({"checkout", "-q", "--detach"});
    f.expect_stale(UndoAction::RestoreHead{std::nullopt, true, std::nullopt});

    // Recorded without the commit it made, the action removes the current branch as it always did.
    f.repo.git({"checkout", "-q", "main"});
    ASSERT_EQ(f.message_of(UndoAction::RestoreHead{std::nullopt, false, std::nullopt}), "ok");
    EXPECT_FALSE(f.has_ref("refs/heads/main"));
    EXPECT_EQ(f.repo.read("a.txt"), "two\n");
}

TEST(UndoApplyEdges, DeleteBranchRefusesAMovedOrMissingBranch) {
    Fixture f;
    auto c1 = f.repo.commit_file("a.txt", "one\n", "c1");
    f.repo.commit_file("a.txt", "two\n", "c2");
    f.repo.git({"branch", "topic"});
    f.expect_stale(UndoAction::DeleteBranch{"topic", c1});
    f.expect_stale(UndoAction::DeleteBranch{"gone", c1});
    EXPECT_TRUE(f.has_ref("refs/heads/topic"));
}

TEST(UndoApplyEdges, StashPopWithoutItsEntryTakesTheNewestAndWithItNeedsItOnTop) {
    Fixture f;
    f.repo.commit_file("a.txt", "one\n", "c1");
    f.repo.write("a.txt", "changed\n");
    f.repo.write("new.txt", "untracked\n");
    auto start = snapshot(f.repo);
    f.repo.git({"stash", "push", "-q", "--include-untracked"});
    auto made = f.repo.git({"rev-parse", "refs/stash"});
    made.pop_back();
    ASSERT_EQ(f.message_of(UndoAction::StashPop{}), "ok");
    EXPECT_EQ(snapshot(f.repo), start);
    // The entry it made is gone: an action naming it pops nothing.
    f.expect_stale(UndoAction::StashPop{made});
}

TEST(UndoApplyEdges, ReflogRestoreRefusesStagedChangesAndCannotBeUndoneWithoutCommits) {
    Fixture f;
    auto c1 = f.repo.commit_file("a.txt", "one\n", "c1");
    f.repo.commit_file("a.txt", "two\n", "c2");
    // Staged only, the work tree matching the index: still work a hard reset would lose.
    f.repo.write("a.txt", "staged\n");
    f.repo.git({"add", "a.txt"});
    auto before = snapshot(f.repo);
    auto dirty = f.cli.reflog_restore(c1);
    ASSERT_FALSE(dirty);
    EXPECT_EQ(dirty.error().text().find("undo_dirty: "), 0u);
    EXPECT_EQ(snapshot(f.repo), before);

    f.repo.git({"checkout", "-q", "--orphan", "fresh"});
    f.repo.git({"rm", "-q", "-r", "--cached", "."});
    f.repo.git({"clean", "-q", "-f"});
    auto r = f.cli.reflog_restore(c1);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_FALSE(r->undoable);
    EXPECT_EQ(r->action, UndoAction(UndoAction::RestoreHead{std::nullopt, false, std::nullopt}));
    EXPECT_EQ(f.repo.head(), c1);
}

}  // namespace
