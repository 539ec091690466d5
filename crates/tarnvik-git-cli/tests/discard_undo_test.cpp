// Discarding into the stash and undoing it: nothing staged is lost, no entry is left behind by a
// discard git refused, and failures say why, also under many commands at once.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <future>
#include <set>
#include <thread>

#include "support/isolated_env.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/repo_snapshot.hpp"

namespace {

namespace fs = std::filesystem;
using tarnvik_core::undo::UndoAction;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
using tarnvik_testing::snapshot;

// Prints one full hash per line, newest first, and an empty string when there is no stash. The
// tests compare this text to see that no entry was added or lost.
std::string stash_list(IsolatedRepo& repo) { return repo.git({"stash", "list", "--format=%H"}); }

// Another file staged, one partly staged (staged, then changed again), one untracked and a deleted
// one: the shapes a discard of a few paths must bring back exactly.
struct Mixed : IsolatedRepo {
    Mixed() {
        write("other", "o\n");
        write("part", "1\n2\n3\n");
        write("gone", "g\n");
        git({"add", "-A"});
        git({"commit", "-q", "-m", "base"});
        // "other" ends up the same in the index and the work tree. No test discards it, so it
        // shows whether a discard disturbs staged work it was not asked about.
        write("other", "o staged\n");
        git({"add", "other"});
        write("part", "1 staged\n2\n3\n");
        git({"add", "part"});
        write("part", "1 staged\n2\n3 unstaged\n");
        write("new", "untracked\n");
        // The file is removed from the work tree while the index still has it, so this is an
        // unstaged deletion.
        fs::remove(dir() / "gone");
    }
};

// A full round trip: discard three of the four prepared paths, check what is left, undo, and
// compare with the state before.
TEST(DiscardUndo, UndoBringsBackTheStagedPartWhileOtherFilesAreStaged) {
    Mixed repo;
    const auto start = snapshot(repo);
    CliRepository cli(repo.dir(), false);
    auto made = cli.discard({"part", "new", "gone"});
    ASSERT_TRUE(made) << made.error().to_string();
    // The result has two layers. The outer one says whether the command worked, the inner one
    // whether an entry was made, so both are checked before the hash is used.
    ASSERT_TRUE(*made);
    EXPECT_EQ(repo.read("part"), "1\n2\n3\n");
    EXPECT_EQ(repo.read("other"), "o staged\n");
    // Of the staged changes just "other" may remain, which also shows that the staged half of
    // "part" has left the index.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "other\n");
    // The undo names the entry by the hash that discard returned, so it does not depend on the
    // entry's position in the stash.
    auto undone = cli.apply_undo(UndoAction{UndoAction::StashPop{*made}});
    ASSERT_TRUE(undone) << undone.error().to_string();
    EXPECT_EQ(snapshot(repo), start);
    EXPECT_EQ(stash_list(repo), "");
}

TEST(DiscardUndo, UndoKeepsTheEntryAndTouchesNothingWhenAPathChangedSince) {
    Mixed repo;
    CliRepository cli(repo.dir(), false);
    auto made = cli.discard({"part", "new"});
    ASSERT_TRUE(made && *made);
    // Each case pairs a later edit with the commands that take it back. The revert matters because
    // the cases share one stash entry and the next one must start from the state just after the
    // discard.
    struct Case {
        std::string name;
        std::function<void()> change, revert;
    } cases[] = {
        {"work tree", [&] { repo.write("part", "edited since\n"); }, [&] { repo.git({"checkout", "--", "part"}); }},
        {"index", [&] { repo.write("part", "staged since\n"); repo.git({"add", "part"}); },
         [&] { repo.git({"reset", "-q", "--", "part"}); repo.git({"checkout", "--", "part"}); }},
        {"untracked", [&] { repo.write("new", "made again\n"); }, [&] { fs::remove(repo.dir() / "new"); }},
    };
    for (const auto& c : cases) {
        c.change();
        // Taken after the change, so the snapshot contains the newer edit, which the refused undo
        // must leave as it is.
        const auto before = snapshot(repo);
        const auto entries = stash_list(repo);
        auto undone = cli.apply_undo(UndoAction{UndoAction::StashPop{*made}});
        ASSERT_FALSE(undone) << c.name;
        // Position 0 means that the message starts with this tag. The next check wants the path in
        // conflict named as well.
        EXPECT_EQ(undone.error().text().find("undo_conflict: "), 0u) << undone.error().text();
        EXPECT_NE(undone.error().text().find(c.name == "untracked" ? "new" : "part"), std::string::npos);
        EXPECT_EQ(snapshot(repo), before) << c.name;
        EXPECT_EQ(stash_list(repo), entries) << c.name;
        c.revert();
    }
    // With the edits taken back the same entry must still apply, which shows that three refusals
    // did not damage it.
    ASSERT_TRUE(cli.apply_undo(UndoAction{UndoAction::StashPop{*made}}));
    EXPECT_EQ(repo.read("part"), "1 staged\n2\n3 unstaged\n");
    EXPECT_EQ(stash_list(repo), "");
}

TEST(DiscardUndo, RefusedDiscardLeavesNoEntryAndNothingAnswersNothing) {
    IsolatedRepo repo;
    repo.commit_file("d", "d\n", "base");
    repo.commit_file("same", "s\n", "unchanged");
    repo.commit_file("t", "t\n", "more");
    // git rm removes the file and stages the deletion, so the path to discard exists neither in
    // the index nor in the work tree.
    repo.git({"rm", "-q", "d"});
    // An unrelated unstaged change, there to show that the failed discard does not touch other
    // files.
    repo.write("t", "changed\n");
    const auto start = snapshot(repo);
    CliRepository cli(repo.dir(), false);
    // git saves a staged deletion, then fails to take it out of the work tree.
    auto refused = cli.discard({"d"});
    ASSERT_FALSE(refused);
    const auto& text = refused.error().text();
    // The prefix is 11 characters long, so substr(11) below is the reason alone, and it must hold
    // more than white space.
    ASSERT_EQ(text.find("git stash: "), 0u) << text;
    EXPECT_FALSE(tarnvik_core::text::trim(text.substr(11)).empty()) << text;
    // git had already saved an entry when it failed, so an empty list means that the entry was
    // removed again.
    EXPECT_EQ(stash_list(repo), "");
    EXPECT_EQ(snapshot(repo), start);

    // A path that does not exist and one without changes: no entry, and the caller is told.
    for (const char* path : {"missing", "same"}) {
        auto nothing = cli.discard({path});
        ASSERT_TRUE(nothing) << nothing.error().to_string();
        EXPECT_FALSE(*nothing);
    }
    EXPECT_EQ(stash_list(repo), "");
}

TEST(DiscardUndo, FailuresWithNothingOnStandardErrorSayWhy) {
    IsolatedRepo repo;
    repo.commit_file("t", "t\n", "base");
    CliRepository cli(repo.dir(), false);
    // git commit reports "nothing to commit" on standard output, so an error text built from
    // standard error alone would have no reason in it.
    auto empty = cli.commit("nothing staged");
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().text().find("git commit: "), std::string::npos);
    EXPECT_NE(empty.error().text().find("nothing to commit"), std::string::npos) << empty.error().text();

    repo.write("t", "changed\n");
    // git takes this lock by creating the file and gives up if it is already there, so an empty
    // file is enough to look like another running git.
    repo.write_file_abs(repo.dir() / ".git" / "index.lock", "");
    auto busy = cli.discard({"t"});
    ASSERT_FALSE(busy);
    EXPECT_NE(busy.error().text().find("another git process is working in this repository (it holds "),
              std::string::npos)
        << busy.error().text();
    EXPECT_NE(busy.error().text().find(".git/index.lock"), std::string::npos) << busy.error().text();
    // The lock stops the discard before anything is saved, so there is no entry and the edit is
    // still in the work tree.
    EXPECT_EQ(stash_list(repo), "");
    EXPECT_EQ(repo.read("t"), "changed\n");
}

TEST(DiscardUndo, FiftyCommandsAtOnceLeaveNoOrphanEntryAndEveryFailureSaysWhy) {
    IsolatedRepo repo;
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i) repo.write(fmt::format("f{}", i), "base\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    for (int i = 0; i < kFiles; ++i) {
        repo.write(fmt::format("f{}", i), fmt::format("changed {}\n", i));
        // Files with an odd number start out staged and the even ones unstaged, so the commands
        // meet both kinds.
        if (i % 2) repo.git({"add", fmt::format("f{}", i)});
    }
    struct Outcome {
        int kind;
        std::optional<std::string> error;
        std::optional<std::string> entry;
    };
    std::vector<std::future<Outcome>> runs;
    for (int n = 0; n < 50; ++n) {
        // n is captured by value because the loop changes it while the tasks run. The repository
        // is captured by reference and outlives them, since the futures are declared after it and
        // wait for their tasks when destroyed.
        runs.push_back(std::async(std::launch::async, [&, n]() -> Outcome {
            CliRepository cli(repo.dir(), false);
            const std::string file = fmt::format("f{}", n % kFiles);
            auto err = [](const auto& r) { return r ? std::nullopt : std::optional(r.error().text()); };
            // The last digit of n sets both the file and the command: n = 3, 13, 23 all discard
            // f3, and n = 8, 18, 28 all discard f8. Discards of one file thus race each other,
            // while the other commands compete with them for the index.
            switch (n % 5) {
                case 0: return {0, err(cli.status()), {}};
                case 1: return {1, err(cli.diff_file(file, n % 2)), {}};
                case 2: return {2, err(cli.stage({file})), {}};
                case 3: {
                    auto r = cli.discard({file});
                    // A failed discard and one that found nothing to discard both leave the entry
                    // empty.
                    return {3, err(r), r && *r ? *r : std::optional<std::string>()};
                }
                default: return {4, err(cli.unstage({file})), {}};
            }
        }));
    }
    // Gathers the entries that must exist at the end: those returned by successful discards, and
    // those a failed discard says it kept. In the second case the hash is the 40 characters after
    // the 20-character phrase.
    std::set<std::string> made;
    for (auto& f : runs) {
        auto o = f.get();
        if (o.entry) made.insert(*o.entry);
        if (!o.error) continue;
        // A discard that could not put back what git saved names the entry it keeps.
        if (auto at = o.error->find("kept in stash entry "); at != std::string::npos)
            made.insert(o.error->substr(at + 20, 40));
        // A reason follows the command's name.
        const auto& text = *o.error;
        auto colon = text.find("git ");
        ASSERT_NE(colon, std::string::npos) << text;
        auto reason = text.substr(text.find(": ", colon) + 2);
        EXPECT_FALSE(tarnvik_core::text::trim(reason).empty()) << "kind " << o.kind << ": " << text;
    }
    std::set<std::string> listed;
    auto list = stash_list(repo);
    // Cuts the listing at its newlines. With 40-character hashes the first line is 0 to 39, the
    // newline is at 40 and the next line starts at 41.
    for (std::size_t at = 0; at < list.size();) {
        auto nl = list.find('\n', at);
        listed.insert(list.substr(at, nl - at));
        at = nl + 1;
    }
    // Equality checks both directions: an entry listed but not reported is an orphan, and one
    // reported but not listed is lost work.
    EXPECT_EQ(listed, made);
}

}  // namespace
