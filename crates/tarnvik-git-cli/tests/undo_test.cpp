// Undo application, uncommit and reflog restore against real repositories.
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

using tarnvik_core::json::to_json;
using tarnvik_core::undo::UndoAction;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;

// Cuts git's output at the first line break. Text without one comes back whole, because substr
// then takes everything to the end.
std::string line(const std::string& s) { return s.substr(0, s.find('\n')); }

// The steps build on each other: the branch renamed here is the one deleted next, and the
// repository is left detached at the first commit for the sequence further down.
TEST(UndoApply, BranchAndCheckoutKinds) {
    IsolatedRepo repo;
    const std::string c1 = repo.commit_file("f", "1\n", "one");
    repo.git({"checkout", "-q", "-b", "b"});
    const std::string c2 = repo.commit_file("f", "2\n", "two");
    CliRepository r(repo.dir(), false);

    ASSERT_TRUE(r.apply_undo(UndoAction::CheckoutRef{c1}));
    EXPECT_EQ(line(repo.git({"rev-parse", "--abbrev-ref", "HEAD"})), "HEAD");  // detached
    // The first name is the one to bring back and the second is the present one, so branch "b"
    // becomes "a".
    ASSERT_TRUE(r.apply_undo(UndoAction::RenameBranch{"a", "b"}));
    EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname:short)", "refs/heads"}), "a\nmain\n");
    // An unmerged branch is deleted when it still points where the step left it.
    ASSERT_TRUE(r.apply_undo(UndoAction::DeleteBranch{"a", c2}));
    EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname:short)", "refs/heads"}), "main\n");

    // A sequence stops at its first failing step and keeps what ran before it.
    repo.git({"branch", "keep"});
    // The second step names a ref that does not exist. The checkout of main before it must stay in
    // force, and the deletion of "keep" after it must not be tried.
    auto seq = r.apply_undo(UndoAction::Sequence{{UndoAction::CheckoutRef{"main"}, UndoAction::CheckoutRef{"missing"},
                                                  UndoAction::DeleteBranch{"keep", std::nullopt}}});
    EXPECT_FALSE(seq);
    EXPECT_EQ(line(repo.git({"rev-parse", "--abbrev-ref", "HEAD"})), "main");
    EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname:short)", "refs/heads"}), "keep\nmain\n");
    EXPECT_TRUE(r.apply_undo(UndoAction::Sequence{}));

    // Each of these values is empty or starts with a dash, so git could read it as an option or as
    // nothing. The refusal has to cover every kind of action that carries a ref.
    for (const UndoAction& bad : {UndoAction(UndoAction::CheckoutRef{"-p"}), UndoAction(UndoAction::ResetMixed{""}),
                                  UndoAction(UndoAction::DeleteBranch{"--all", std::nullopt}),
                                  UndoAction(UndoAction::RestoreHead{"-q", true, std::nullopt})}) {
        auto refused = r.apply_undo(bad);
        ASSERT_FALSE(refused) << to_json(bad);
        EXPECT_NE(refused.error().text().find("refusing option-shaped or empty ref/remote"), std::string::npos);
    }
}

// Covers the three forms in turn: no commit to go back to, going back while keeping changes, and
// going back while discarding them.
TEST(UndoApply, RestoreHeadForms) {
    IsolatedRepo repo;
    repo.write("f", "1\n");
    repo.git({"add", "f"});
    repo.git({"commit", "-q", "-m", "first"});
    const std::string c1 = repo.head();
    CliRepository r(repo.dir(), false);
    // Taking back the first commit leaves the branch unborn with index and work tree as they were.
    ASSERT_TRUE(r.apply_undo(UndoAction::RestoreHead{std::nullopt, true, c1}));
    // The call itself must succeed; it is the optional inside its result that is empty on an
    // unborn branch.
    EXPECT_FALSE(r.head_oid()->has_value());
    EXPECT_EQ(repo.git({"ls-files"}), "f\n");
    EXPECT_EQ(repo.read("f"), "1\n");

    // This commit needs no new add, because the undo left "f" in the index.
    repo.git({"commit", "-q", "-m", "first"});
    const std::string first = repo.head();
    repo.commit_file("f", "2\n", "second");
    repo.write("f", "dirty\n");
    // Three versions of "f" exist at this point: "1" in the target commit, "2" in the index and
    // "dirty" in the work tree. Keeping changes moves only HEAD, so the last two survive.
    ASSERT_TRUE(r.apply_undo(UndoAction::RestoreHead{first, true, std::nullopt}));
    EXPECT_EQ(repo.read("f"), "dirty\n");
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "f\n");  // soft: the undone change is staged
    // Without keeping changes the reset is a hard one, and both the staged and the unstaged edit
    // are lost.
    ASSERT_TRUE(r.apply_undo(UndoAction::RestoreHead{first, false, std::nullopt}));
    EXPECT_EQ(repo.read("f"), "1\n");
    EXPECT_EQ(repo.head(), first);
}

TEST(UndoOps, UncommitRefusals) {
    IsolatedRepo repo;
    CliRepository r(repo.dir(), false);
    // The repository has no commit yet, so there is nothing HEAD could name.
    auto none = r.uncommit("HEAD");
    ASSERT_FALSE(none);
    const std::string c1 = repo.commit_file("f", "1\n", "one");
    repo.git({"checkout", "-q", "-b", "side"});
    const std::string side = repo.commit_file("f", "side\n", "side");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("f", "2\n", "two");
    // The side commit exists but branched off before "two", so it is no ancestor of main's tip.
    auto not_earlier = r.uncommit(side);
    ASSERT_FALSE(not_earlier);
    EXPECT_EQ(not_earlier.error().text(), side.substr(0, 7) + " is not an earlier commit on this branch");
    auto unknown = r.uncommit("nope");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().text(), "nope does not name a commit");

    // A merge stopped on a conflict must be finished first; nothing moves.
    tarnvik_testing::run_process({"git", "merge", "side"}, repo.dir(), repo.env());
    const std::string head = repo.head();
    // c1 is an earlier commit of this branch and would be accepted otherwise, so the refusal can
    // only come from the unfinished merge.
    auto busy = r.uncommit(c1);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().text(), "finish or abort the merge or rebase in progress first");
    EXPECT_EQ(repo.head(), head);
}

// A modified tracked file blocks the restore and must keep its content, because a hard reset would
// overwrite it.
TEST(UndoOps, ReflogRestoreRefusesToDiscardWork) {
    IsolatedRepo repo;
    CliRepository r(repo.dir(), false);
    const std::string c1 = repo.commit_file("f", "1\n", "one");
    const std::string c2 = repo.commit_file("f", "2\n", "two");
    repo.write("f", "uncommitted\n");
    repo.write("u", "untracked\n");
    auto dirty = r.reflog_restore(c1);
    ASSERT_FALSE(dirty);
    EXPECT_NE(dirty.error().text().find("undo_dirty"), std::string::npos);
    EXPECT_EQ(repo.head(), c2);
    EXPECT_EQ(repo.read("f"), "uncommitted\n");

    repo.git({"checkout", "-q", "--", "f"});
    auto point = r.reflog_restore(c1);  // untracked files alone do not block
    ASSERT_TRUE(point) << point.error().to_string();
    EXPECT_EQ(repo.head(), c1);
    // The recorded action carries c2, the tip before the restore, and does not keep changes.
    // Applying it therefore leads back to where the branch was, as the last two checks show.
    EXPECT_EQ(to_json(*point), R"({"label":"Restored to )" + c1.substr(0, 7) +
                                   R"(","action":{"kind":"restoreHead","oid":")" + c2 +
                                   R"(","keep_changes":false},"undoable":true,"key":"undo.label.restoredTo","args":{"short":")" +
                                   c1.substr(0, 7) + R"("}})");
    ASSERT_TRUE(r.apply_undo(point->action));
    EXPECT_EQ(repo.head(), c2);
}

}  // namespace
