// History views against real repositories: blame, file history, tree and file reading, code
// search, the reflog and insights.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/isolated_env.hpp"
#include "tarnvik_core/blame.hpp"
#include "tarnvik_core/insights.hpp"
#include "tarnvik_core/reflog.hpp"
#include "tarnvik_git_cli/history_views.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

using tarnvik_core::Error;
using tarnvik_core::grep::CodeMatch;
using tarnvik_core::tree::EntryKind;
using tarnvik_core::tree::TreeEntry;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
namespace fs = std::filesystem;

// Joins the commit summary and the text of each line, as in "first|one", so one comparison checks
// both what a line says and which commit it is credited to.
std::vector<std::string> contents(const std::vector<tarnvik_core::blame::BlameLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.summary + "|" + l.content);
    return out;
}

TEST(HistoryViews, BlameFollowsRenamesAndReadsDeletedFiles) {
    IsolatedRepo repo;
    const auto c1 = repo.commit_file("old.txt", "one\ntwo\nthree\n", "first");
    // The rename gets its own commit without edits, so lines from "first" can be credited properly
    // only if blame follows the file back to its old name.
    repo.git({"mv", "old.txt", "new.txt"});
    repo.git({"commit", "-q", "-m", "rename"});
    // The new text puts a tab and non-ASCII letters inside a line and leaves out the final
    // newline, which a parser of blame output could cut or drop.
    repo.write("new.txt", "one\nTWO\tтабуляция\nthree\nno final newline");
    repo.git({"commit", "-qam", "second"});
    repo.commit_file("-dash.txt", "d\n", "dash");
    CliRepository r(repo.dir(), false);

    auto lines = r.blame("new.txt");
    ASSERT_TRUE(lines) << lines.error().to_string();
    EXPECT_EQ(contents(*lines), (std::vector<std::string>{"first|one", "second|TWO\tтабуляция", "first|three",
                                                           "second|no final newline"}));
    // The hash is that of the commit made while the file was still called old.txt.
    EXPECT_EQ(lines->at(0).oid, c1);
    EXPECT_EQ(lines->at(2).lineNo, 3u);
    EXPECT_EQ(lines->at(0).author, "Test Author");

    // A name that looks like an option is a file after "--".
    auto dash = r.blame("-dash.txt");
    ASSERT_TRUE(dash) << dash.error().to_string();
    EXPECT_EQ(contents(*dash), std::vector<std::string>{"dash|d"});

    // Deleted in the work tree: blamed as HEAD has it; its history still answers.
    fs::remove(repo.dir() / "new.txt");
    auto gone = r.blame("new.txt");
    ASSERT_TRUE(gone) << gone.error().to_string();
    // Four lines, the same as before the removal, because HEAD still has the whole file.
    EXPECT_EQ(gone->size(), 4u);
    // The limit keeps the newest commits: "second" and "rename" are returned and "first" is cut
    // off. The later "dash" commit does not count, as it never touched this file.
    auto hist = r.file_history("new.txt", 2);
    ASSERT_TRUE(hist) << hist.error().to_string();
    ASSERT_EQ(hist->size(), 2u);
    EXPECT_EQ(hist->at(0).summary, "second");
    EXPECT_EQ(hist->at(1).summary, "rename");
    EXPECT_EQ(r.file_history("new.txt", 10)->size(), 3u);  // followed across the rename

    // A path that was never there is git's error, not an empty blame.
    auto never = r.blame("never.txt");
    ASSERT_FALSE(never);
    EXPECT_NE(never.error().text().find("git blame: "), std::string::npos);
}

TEST(HistoryViews, BlameAndHistoryRefusePathsLeavingTheWorkTree) {
    IsolatedRepo repo;
    repo.commit_file("dir/f.txt", "x\n", "one");
    // A real file next to the repository, so some of the paths below lead to something that could
    // be read if the check let them through.
    IsolatedRepo::write_file_abs(repo.root() / "outside" / "secret", "s\n");
    // The link lies inside the work tree but points out of it, so looking for ".." in the path is
    // not enough to catch it.
    fs::create_symlink(repo.root() / "outside", repo.dir() / "link");
    CliRepository r(repo.dir(), false);
    // The paths leave directly, through the link, or by a folder that does not exist followed by
    // "..". Some targets exist and others do not, and the refusal must not depend on that.
    for (std::string_view rel : {"../outside/secret", "link/secret", "link/missing", "missing/../../outside/secret",
                                 "missing/../link/secret", "dir/../../outside/missing"}) {
        // Blame and history must give the same error, with the path as the caller wrote it.
        const Error want = Error::git_failed(fmt::format("path escapes repository: {}", rel));
        EXPECT_EQ(r.blame(rel).error(), want) << rel;
        EXPECT_EQ(r.file_history(rel, 5).error(), want) << rel;
    }
    // The expected root is resolved too, because the temporary directory may itself be reached
    // through a link.
    const auto root = fs::canonical(repo.dir());
    // A missing file below an existing folder still resolves, which blame needs for files deleted
    // from the work tree.
    EXPECT_EQ(*r.resolve_in_workdir("dir/missing.txt"), root / "dir" / "missing.txt");
    // "gone" does not exist, but the ".." after it cancels it, so the path stays inside and is
    // accepted.
    EXPECT_EQ(*r.resolve_in_workdir("gone/../dir/f.txt"), root / "dir" / "f.txt");
}

TEST(HistoryViews, ListTreeKeepsOddNamesAndKinds) {
    IsolatedRepo repo;
    repo.write("src/main.c", "int main;\n");
    repo.write("src/Tab\there", "t\n");
    repo.write("src/nl\nname", "n\n");
    repo.write("src/  lead", "l\n");
    repo.write("src/\xC3\xA9t\xC3\xA9", "e\n");
    repo.write("src/run.sh", "#!/bin/sh\n");
    // The executable bit gives the file another mode in git, but it must still be listed as a
    // plain blob.
    fs::permissions(repo.dir() / "src/run.sh", fs::perms::owner_exec, fs::perm_options::add);
    // git stores a link as a blob holding its target, so its size below is 6, the length of
    // "main.c".
    fs::create_symlink("main.c", repo.dir() / "src/link");
    repo.write("src/lib/x", "x\n");
    repo.git({"add", "-A"});
    // Mode 160000 marks a submodule entry. git records the commit hash without needing that commit
    // in this repository, so no second repository has to be set up.
    const std::string sub = std::string(40, '1');
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + sub + ",src/vendor"});
    repo.git({"commit", "-q", "-m", "tree"});
    CliRepository r(repo.dir(), false);

    auto root = r.list_tree("HEAD", "");
    ASSERT_TRUE(root) << root.error().to_string();
    // The listing is one level deep: just "src" appears, and a folder has no size.
    EXPECT_EQ(*root, (std::vector<TreeEntry>{{"src", "src", EntryKind::Tree, std::nullopt}}));

    // Folders and submodules come before files, and names are sorted without regard to case: "Tab"
    // follows "run.sh", although a capital T sorts before small letters by bytes. Sizes are in
    // bytes, for example 10 for "int main;" with its newline.
    const std::vector<TreeEntry> want = {
        {"lib", "src/lib", EntryKind::Tree, std::nullopt},
        {"vendor", "src/vendor", EntryKind::Submodule, std::nullopt},
        {"  lead", "src/  lead", EntryKind::Blob, 2},
        {"link", "src/link", EntryKind::Blob, 6},
        {"main.c", "src/main.c", EntryKind::Blob, 10},
        {"nl\nname", "src/nl\nname", EntryKind::Blob, 2},
        {"run.sh", "src/run.sh", EntryKind::Blob, 10},
        {"Tab\there", "src/Tab\there", EntryKind::Blob, 2},
        {"\xC3\xA9t\xC3\xA9", "src/\xC3\xA9t\xC3\xA9", EntryKind::Blob, 2},
    };
    EXPECT_EQ(*r.list_tree("HEAD", "src"), want);
    // A slash at the end changes neither the entries nor their paths.
    EXPECT_EQ(*r.list_tree("HEAD", "src/"), want);
    auto slashed = r.list_tree("HEAD", "/src");  // the same folder; paths keep the caller's slash
    ASSERT_TRUE(slashed);
    EXPECT_EQ(slashed->at(0).path, "/src/lib");

    EXPECT_EQ(r.list_tree("-HEAD", "").error(), Error::git_failed("refusing option-shaped or empty ref/remote: \"-HEAD\""));
    EXPECT_EQ(r.list_tree("HEAD", "-src").error(), Error::git_failed("refusing option-shaped path: \"-src\""));
    // A folder that is not in the revision is a failure, so it cannot be mistaken for an empty
    // one.
    EXPECT_FALSE(r.list_tree("HEAD", "nowhere"));
    EXPECT_FALSE(r.list_tree("no-such-rev", ""));
}

TEST(HistoryViews, ReadBlobSizeRuleAndBinaryFiles) {
    IsolatedRepo repo;
    // Exactly 1 MiB, the largest size still returned with its text. The second file is a single
    // byte longer, so the two sit on either side of the limit.
    const std::string mib(1'048'576, 'a');
    repo.write("exact.txt", mib);
    repo.write("over.txt", mib + "b");
    // The length of 8 is given because the NUL after "PK" would otherwise end the string.
    repo.write("bin.dat", std::string("PK\0\x01rest", 8));
    repo.write("dir/text.txt", "caf\xC3\xA9 \xFF\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "blobs"});
    // Remembers the commit before the next change, so the same path can be read at two revisions.
    const auto first = repo.head();
    repo.commit_file("dir/text.txt", "changed\n", "change");
    CliRepository r(repo.dir(), false);

    auto exact = r.read_blob("HEAD", "exact.txt");
    ASSERT_TRUE(exact) << exact.error().to_string();
    EXPECT_EQ(exact->text.size(), mib.size());
    EXPECT_FALSE(exact->truncated);
    EXPECT_EQ(exact->size, 1'048'576u);

    // Beyond the limit the text is empty and the truncated flag is set, but the real size of
    // 1,048,577 is still reported. A binary file also comes without text, under its own flag.
    EXPECT_EQ(*r.read_blob("HEAD", "over.txt"), (tarnvik_core::tree::FileBlob{"over.txt", "", false, true, 1'048'577}));
    EXPECT_EQ(*r.read_blob("HEAD", "bin.dat"), (tarnvik_core::tree::FileBlob{"bin.dat", "", true, false, 8}));
    // An older revision, a leading slash (kept in the answer), invalid UTF-8 replaced.
    EXPECT_EQ(*r.read_blob(first, "/dir/text.txt"),
              (tarnvik_core::tree::FileBlob{"/dir/text.txt", "caf\xC3\xA9 \xEF\xBF\xBD\n", false, false, 8}));
    // The same path at HEAD gives the newer text, so the revision argument does decide what is
    // read.
    EXPECT_EQ(r.read_blob("HEAD", "dir/text.txt")->text, "changed\n");

    auto missing = r.read_blob("HEAD", "nope.txt");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("git show: "), std::string::npos);
    // Path and revision are checked separately, and each error says which of the two was refused.
    EXPECT_EQ(r.read_blob("HEAD", "-x").error(), Error::git_failed("refusing option-shaped or empty path: \"-x\""));
    EXPECT_EQ(r.read_blob("", "a").error(), Error::git_failed("refusing option-shaped or empty ref/remote: \"\""));
}

TEST(HistoryViews, SearchCodeIsLiteralSkipsBinariesAndKeepsNames) {
    IsolatedRepo repo;
    // As a regular expression a.c[1] would match "abc1" on the second line, so the single hit
    // expected in this file shows that the query is taken literally.
    repo.write("a:b.txt", "x = a.c[1]\nabc1\n");
    // Matches in spite of its capitals. The expected result keeps the leading spaces and drops the
    // trailing ones.
    repo.write("tab\there.txt", "  A.C[1] here   \n");
    repo.write("nl\nname.txt", "a.c[1]\n");
    // Contains the query, but the NUL makes it binary, so it must not show up among the results.
    repo.write("bin.dat", std::string("a.c[1]\0", 7));
    // Two-digit numbers keep the files in numeric order. Thirty files with two hits each make 60
    // matches.
    for (int i = 0; i < 30; ++i) repo.write(fmt::format("many/{:02}.txt", i), "needle\nneedle\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "search"});
    CliRepository r(repo.dir(), false);

    auto found = r.search_code("a.c[1]", "HEAD", 100);
    ASSERT_TRUE(found) << found.error().to_string();
    // One name has a colon and another a newline, so these results come out right only if the
    // output is not split at those characters.
    EXPECT_EQ(*found, (std::vector<CodeMatch>{{"a:b.txt", 1, "x = a.c[1]"},
                                              {"nl\nname.txt", 1, "a.c[1]"},
                                              {"tab\there.txt", 1, "  A.C[1] here"}}));
    EXPECT_TRUE(r.search_code("zebra", "HEAD", 100)->empty());  // git's exit 1
    EXPECT_TRUE(r.search_code(" \t ", "HEAD", 100)->empty());
    EXPECT_TRUE(r.search_code("-e", "HEAD", 100)->empty());  // a query is never an option

    auto capped = r.search_code("needle", "HEAD", 7);
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->size(), 7u);
    EXPECT_EQ(capped->at(6), (CodeMatch{"many/03.txt", 1, "needle"}));
    EXPECT_EQ(r.search_code("needle", "HEAD", 1000)->size(), 60u);
    // A limit of zero means no matches, not "no limit".
    EXPECT_TRUE(r.search_code("needle", "HEAD", 0)->empty());

    EXPECT_EQ(r.search_code("x", "-HEAD", 5).error(), Error::git_failed("refusing option-shaped or empty ref/remote: \"-HEAD\""));
    auto bad_rev = r.search_code("x", "no-such-rev", 5);
    ASSERT_FALSE(bad_rev);
    // rfind with position 0 looks at the start of the text alone, so this is a prefix test; what
    // follows is git's own wording.
    EXPECT_EQ(bad_rev.error().text().rfind("git grep (exit 128): ", 0), 0u) << bad_rev.error().text();
}

TEST(HistoryViews, SearchAnswerByHowGitEnded) {
    // The fields are separated by NUL bytes. The literal is written in pieces because "\01" in one
    // piece would be read as a single octal escape.
    const std::string out = std::string("HEAD:f\0" "1\0" "hit\n", 12);
    struct Case {
        int code;
        std::optional<std::string> error;  // the error's message, or matches expected
    };
    const Case cases[] = {
        {0, std::nullopt},
        {1, std::nullopt},
        {2, "git grep (exit 2): boom"},
        {128, "git grep (exit 128): boom"},
        {-1, "git grep (killed by a signal): boom"},  // half an output is not "nothing found"
    };
    for (const auto& c : cases) {
        // Calls the function that turns a finished command into an answer, with made-up exit
        // codes, so that even death by a signal can be tested without causing it. The output is
        // the same in each case, so the code alone decides between matches and an error.
        auto a = tarnvik_git_cli::search_answer({out, c.code, "boom"}, "HEAD", 10);
        if (c.error) {
            ASSERT_FALSE(a) << c.code;
            EXPECT_EQ(a.error(), Error::git_failed(*c.error));
        } else {
            ASSERT_TRUE(a) << c.code;
            EXPECT_EQ(*a, (std::vector<CodeMatch>{{"f", 1, "hit"}}));
        }
    }
}

TEST(HistoryViews, ReflogNewestFirstWithLimit) {
    IsolatedRepo repo;
    // The steps below leave six entries: three commits, a checkout, an amended commit and a reset.
    const auto c1 = repo.commit_file("f", "1\n", "one");
    repo.commit_file("f", "2\n", "two");
    repo.git({"checkout", "-q", "-b", "topic"});
    // The message contains the byte 0x1F, which also separates the fields of the reflog output.
    repo.commit_file("f", "3\n", "three\x1fwith a separator");
    repo.git({"commit", "-q", "--amend", "-m", "three again"});
    repo.git({"reset", "-q", "--hard", c1});
    CliRepository r(repo.dir(), false);

    auto all = r.reflog(100);
    ASSERT_TRUE(all) << all.error().to_string();
    ASSERT_EQ(all->size(), 6u);
    auto five = r.reflog(5);
    // The limit drops the oldest entry, the first commit, and keeps the five newest.
    ASSERT_TRUE(five);
    ASSERT_EQ(five->size(), 5u);
    EXPECT_EQ(five->front().selector, "HEAD@{0}");
    // An entry holds the commit HEAD moved to, so the reset back to the first commit shows that
    // commit's hash.
    EXPECT_EQ(five->front().oid, c1);
    EXPECT_EQ(five->front().kind, "reset");
    std::vector<std::string> kinds;
    for (const auto& e : *five) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"reset", "commit", "commit", "checkout", "commit"}));
    EXPECT_EQ(five->at(1).message, "commit (amend): three again");
    EXPECT_EQ(five->at(2).message, "commit: three");  // cut at git's separator
    // Times are in seconds since 1970, and the bound rules out a zero or unparsed value.
    EXPECT_GT(five->at(4).time, 1'000'000'000);
    EXPECT_EQ(five->at(4).selector, "HEAD@{4}");
}

TEST(HistoryViews, InsightsOverAllBranches) {
    IsolatedRepo repo;
    repo.commit_file("a", "1\n", "one");
    repo.commit_file("a", "2\n", "two");
    repo.git({"checkout", "-q", "-b", "side"});
    repo.write("b", "b\n");
    repo.git({"add", "-A"});
    // Only the author is overridden, so the count of two contributors depends on reading the
    // author and not the committer.
    repo.git({"commit", "-q", "--author=Side Person <side@example.com>", "-m", "side"});
    // One lightweight and one annotated tag; both count, which gives two.
    repo.git({"tag", "v1"});
    repo.git({"tag", "-a", "-m", "note", "v2"});
    CliRepository r(repo.dir(), false);

    auto in = r.insights();
    ASSERT_TRUE(in) << in.error().to_string();
    EXPECT_EQ(in->totalCommits, 3u);
    EXPECT_EQ(in->contributorCount, 2u);
    EXPECT_EQ(in->branchCount, 2u);
    EXPECT_EQ(in->tagCount, 2u);
    ASSERT_EQ(in->contributors.size(), 2u);
    // The contributor with the most commits comes first.
    EXPECT_EQ(in->contributors[0].commits, 2u);
    EXPECT_EQ(in->contributors[1], (tarnvik_core::insights::Contributor{"Side Person", "side@example.com", 1}));
    // Commits made this quickly can share the same second, so the first may equal the last.
    EXPECT_LE(*in->firstCommit, *in->lastCommit);

    // A repository without commits has no HEAD to read, yet the answer is a success with zero
    // counts.
    IsolatedRepo empty;
    auto none = CliRepository(empty.dir(), false).insights();
    ASSERT_TRUE(none) << none.error().to_string();
    EXPECT_EQ(none->totalCommits, 0u);
    EXPECT_TRUE(none->activity.empty());
}

// A listing of hundreds of kilobytes arrives in many pieces, cut inside lines and inside UTF-8
// sequences: every commit is counted once and every name arrives whole.
TEST(HistoryViews, InsightsOfAListingReadInManyPieces) {
    IsolatedRepo repo;
    // A long name with multi-byte characters makes it likely that a piece ends in the middle of
    // it.
    const std::string long_name = "Zoë Ångström-" + std::string(60, 'x') + "-名前";
    std::string stream;
    for (int i = 0; i < 4000; ++i) {
        // Each fourth commit belongs to "Other", which gives 1000 for that author and 3000 for the
        // long name.
        const std::string who = i % 4 == 0 ? "Other <other@example.com>"
                                           : long_name + " <zoe" + std::string(40, 'z') + "@example.com>";
        const std::string when = std::to_string(1'600'000'000 + i) + " +0000\n";
        const std::string msg = "c" + std::to_string(i);
        // Building a stream for git fast-import creates 4000 commits with one process. Commit i
        // gets mark i + 1, because marks start at 1.
        stream += "commit refs/heads/main\nmark :" + std::to_string(i + 1) + "\n";
        stream += "author " + who + " " + when + "committer C <c@example.com> " + when;
        // The data line gives the message length in bytes and must be exact: "c12" is announced as
        // 3.
        stream += "data " + std::to_string(msg.size()) + "\n" + msg + "\n";
        // The parent of commit i has mark i. The first commit has no parent, and the others form
        // one straight line.
        if (i > 0) stream += "from :" + std::to_string(i) + "\n";
        stream += "\n";
    }
    repo.git({"fast-import", "--quiet"}, stream);
    CliRepository r(repo.dir(), false);

    auto in = r.insights();
    ASSERT_TRUE(in) << in.error().to_string();
    EXPECT_EQ(in->totalCommits, 4000u);
    ASSERT_EQ(in->contributors.size(), 2u);
    EXPECT_EQ(in->contributors[0].name, long_name);
    EXPECT_EQ(in->contributors[0].commits, 3000u);
    EXPECT_EQ(in->contributors[1].commits, 1000u);
    EXPECT_EQ(*in->firstCommit, 1'600'000'000);
    // The times rise by one second per commit from 1,600,000,000, so the last is 3999 seconds
    // later.
    EXPECT_EQ(*in->lastCommit, 1'600'003'999);
}

TEST(HistoryViews, RootCommitDiffStatAgainstTheEmptyTree) {
    IsolatedRepo repo;
    const auto root = repo.commit_file("a.txt", "1\n2\n", "root");
    CliRepository r(repo.dir(), false);
    // This hash is git's well-known name for the empty tree. Comparing a root commit with it shows
    // each of its files as new, here one file with two added lines, without needing a parent.
    auto stat = r.diff_stat("4b825dc642cb6eb9a060e54bf8d69288fbee4904", root);
    ASSERT_TRUE(stat) << stat.error().to_string();
    ASSERT_EQ(stat->size(), 1u);
    EXPECT_EQ(stat->at(0).path, "a.txt");
    EXPECT_EQ(stat->at(0).added, 2u);
}

}  // namespace
