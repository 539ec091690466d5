/*
 * Runs CliRepository's reading calls for log, history, HEAD and status against real repositories
 * and compares the results with commits and files made moments before. Every test builds its own
 * IsolatedRepo, so nothing carries over between tests. Fixture commands go straight to git, while
 * the object under test is opened on the same directory and has to see their effect. Expected
 * values are mostly ids returned by the fixture or summaries in listing order, newest first.
 * Failures come back as values, so a result is tested before its contents or its error are
 * examined in detail.
 */
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_git_cli/repository.hpp"

using namespace std::string_literals;
using tarnvik_core::Error;
using tarnvik_core::model::FileStatus;
using tarnvik_core::history::HistoryFilter;
using enum tarnvik_core::model::StatusCode;
using tarnvik_git_cli_tests::IsolatedRepo;

namespace {

// Uses the fixture's own directory, so commands run through r and calls on the returned object act
// on one repository. Tests that pass false expect the same reads to work untrusted.
std::unique_ptr<tarnvik_git_cli::CliRepository> open(IsolatedRepo& r, bool trusted = true) {
    return std::make_unique<tarnvik_git_cli::CliRepository>(r.dir(), trusted);
}

// Keeps the listing order, so comparing the result checks the order of commits as well as which
// ones came back.
std::vector<std::string> summaries(const std::vector<tarnvik_core::model::Commit>& commits) {
    std::vector<std::string> out;
    for (const auto& c : commits) out.push_back(c.summary);
    return out;
}

}  // namespace

TEST(Log, MergeHistoryWithAwkwardMessagesComesBackWhole) {
    IsolatedRepo r;
    // The root id is needed early because the next commit's message quotes it on a line of its
    // own.
    const auto root = r.commit_file("a.txt", "1\n", "root");
    r.git({"checkout", "-q", "-b", "side"});
    // 0x01 used to end a record; here it sits in a message next to text shaped like a record.
    const std::string awkward = "side\x01work\n\nbody\x01with\x01bytes\n" + root + "\n";
    const auto side = r.commit_file("b.txt", "2\n", awkward);
    r.git({"checkout", "-q", "main"});
    // Main gets a commit of its own, so the history really forks and the merge below joins two
    // lines of work.
    r.commit_file("c.txt", "3\n", "main work");
    r.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    const auto merge = r.head();
    auto repo = open(r, /*trusted=*/false);

    auto all = repo->log_all(100);
    ASSERT_TRUE(all) << all.error().to_string();
    ASSERT_EQ(all->size(), 4u);
    EXPECT_EQ((*all)[0].oid, merge);
    EXPECT_EQ((*all)[0].parents.size(), 2u);
    // The merge ran on main, so main's tip is the first parent and the merged branch is the
    // second.
    EXPECT_EQ((*all)[0].parents[1], side);
    // Looked up by id, so the test does not depend on which of the two parallel commits is listed
    // first.
    const auto it = std::find_if(all->begin(), all->end(), [&](auto& c) { return c.oid == side; });
    ASSERT_NE(it, all->end());
    EXPECT_EQ(it->message, awkward);
    // The summary is the message up to its first newline, and the control byte stays inside it.
    EXPECT_EQ(it->summary, "side\x01work");
    EXPECT_EQ(all->back().oid, root);
    EXPECT_TRUE(all->back().parents.empty());
    EXPECT_FALSE(all->back().committer);  // TempRepo commits with one identity and time

    // The summaries listing is the same list with the messages left empty, and its visitor sees
    // each commit once, in order.
    std::vector<tarnvik_core::model::Commit> visited;
    auto brief = repo->log_all_summaries(100, [&](const auto& c) { visited.push_back(c); });
    ASSERT_TRUE(brief) << brief.error().to_string();
    auto expected = *all;
    // Only the full message is cleared. The summary, parents and other compared fields must still
    // match the complete listing.
    for (auto& c : expected) c.message.clear();
    EXPECT_EQ(*brief, expected);
    EXPECT_EQ(visited, expected);
    // Streamed and not kept: the visitor still sees every commit, in order.
    visited.clear();
    // This variant returns the number of commits instead of a list, so the visitor is the one way
    // to see them.
    auto count = repo->stream_all_summaries(100, [&](const auto& c) { visited.push_back(c); });
    ASSERT_TRUE(count) << count.error().to_string();
    EXPECT_EQ(*count, expected.size());
    EXPECT_EQ(visited, expected);

    EXPECT_EQ(summaries(*repo->log("side", 10)), (std::vector<std::string>{"side\x01work", "root"}));
    EXPECT_EQ(repo->log("main", 2)->size(), 2u);  // the limit goes to git
    // After the merge everything on side is reachable from main, so this range is empty. The
    // reverse range leaves out side and root, which leaves two of the four commits.
    EXPECT_EQ(summaries(*repo->log_range("main..side", 10)), (std::vector<std::string>{}));
    EXPECT_EQ(summaries(*repo->log_range("side..main", 10)), (std::vector<std::string>{"merge side", "main work"}));

    // A revision that looks like an option is read as a revision, never as an option.
    auto opt = repo->log("--output=/tmp/x", 5);
    ASSERT_FALSE(opt);
    EXPECT_EQ(opt.error().kind(), Error::Kind::GitFailed);
    // A limit of zero gives an empty success, neither an error nor an unlimited listing.
    EXPECT_TRUE(repo->log_all(0)->empty());
}

TEST(Log, CommitsAtReadsIdsFromStandardInput) {
    IsolatedRepo r;
    std::vector<std::string> ids;
    // Each round writes different content to the same file, so every commit has a real change.
    for (int i = 0; i < 3; ++i) ids.push_back(r.commit_file("f", std::to_string(i), "c" + std::to_string(i)));
    auto repo = open(r);
    // No ids means no commits, even though the repository has three.
    EXPECT_TRUE(repo->commits_at({})->empty());

    // The middle commit is an ancestor of the last one. Getting two results rather than three
    // shows that only the named commits are returned, without a walk through their history.
    auto some = repo->commits_at({ids[0], ids[2]});
    ASSERT_TRUE(some) << some.error().to_string();
    ASSERT_EQ(some->size(), 2u);

    // Far more ids than one argument may hold (128 KiB): they travel on standard input.
    std::vector<std::string> many;
    // With 40 hex digits per id, 4000 ids take 160,000 bytes, above the 131,072 bytes in 128 KiB.
    for (int i = 0; i < 4000; ++i) many.push_back(ids[i % 3]);
    auto lots = repo->commits_at(many);
    ASSERT_TRUE(lots) << lots.error().to_string();
    // The list cycles through three ids, and repeated ids are returned once.
    EXPECT_EQ(lots->size(), 3u);

    struct Bad {
        std::string id, message;
    };
    for (const auto& bad : {Bad{"", R"(refusing option-shaped or empty ref/remote: "")"},
                            Bad{"--all", R"(refusing option-shaped or empty ref/remote: "--all")"},
                            Bad{ids[0] + "\n--all", "refusing multi-line ref: \"" + ids[0] + "\\n--all\""}}) {
        // A valid id comes first, so one bad entry must fail the whole call instead of being
        // skipped.
        auto res = repo->commits_at({ids[1], bad.id});
        ASSERT_FALSE(res) << bad.id;
        EXPECT_EQ(res.error(), Error::git_failed(bad.message));
    }
}

TEST(Log, HistoryFilters) {
    IsolatedRepo r;
    r.commit_file("docs/readme.md", "x", "Add readme");
    // An empty commit touches no path, so the path filters below cannot select it. Its author
    // differs from the other commits' for the author filter.
    r.git({"-c", "user.name=Zoe Q", "commit", "-q", "--allow-empty", "--author=Zoe Q <zoe@example.com>", "-m",
           "Fix a.c parser"});
    // As a pattern "a.c" would also match "abc", so this summary exposes a text filter that treats
    // the dot as a wildcard. The word "zebra" appears in the body alone.
    r.commit_file("src/main.c", "y", "abc tweak\n\nBody mentions zebra.");
    auto repo = open(r);
    // The filter is filled by position: author, text, path, then the two dates that bound a
    // period.
    struct Case {
        HistoryFilter filter;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{}, {"abc tweak", "Fix a.c parser", "Add readme"}},
        {{" \t", " ", "", "\n", ""}, {"abc tweak", "Fix a.c parser", "Add readme"}},  // blank = unset
        {{"  zoe  ", "", "", "", ""}, {"Fix a.c parser"}},                               // trimmed, any case
        {{"", "A.C", "", "", ""}, {"Fix a.c parser"}},  // fixed string: "." is no wildcard
        {{"", "", " docs ", "", ""}, {"Add readme"}},
        {{"", "", "src/*.c", "", ""}, {"abc tweak"}},  // the path is a pathspec
        {{"", "", "", "2000-01-01", "2001-01-01"}, {}},
        {{"", "ZEBRA", "", "", ""}, {"abc tweak"}},  // the text is looked for in message bodies too
    };
    for (const auto& c : cases) {
        auto got = repo->history("HEAD", 10, c.filter);
        ASSERT_TRUE(got) << got.error().to_string();
        EXPECT_EQ(summaries(*got), c.want) << c.filter.author << "|" << c.filter.grep << "|" << c.filter.path;
        // Listed without bodies: the same commits, messages empty.
        auto brief = repo->history_summaries("HEAD", 10, c.filter);
        ASSERT_TRUE(brief) << brief.error().to_string();
        // Clearing the messages changes got, which is fine here because its summaries have already
        // been compared.
        for (auto& commit : *got) commit.message.clear();
        EXPECT_EQ(*brief, *got) << c.filter.grep;
    }
    // An empty revision is refused too, so it does not quietly fall back to HEAD.
    for (std::string_view rev : {"", "-n1", "--all"}) {
        auto got = repo->history(rev, 10, {});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().text(), fmt::format("refusing option-shaped or empty ref/remote: \"{}\"", rev));
    }
}

TEST(Log, FileHistoryFollowsRenamesAndTakesPathsLiterally) {
    IsolatedRepo r;
    r.commit_file("old name.txt", "same content here\nline 2\nline 3\n", "create");
    // Renaming without editing leaves the content identical, so git can pair the old and new
    // names.
    r.git({"mv", "old name.txt", "new [x]*.txt"});
    r.git({"commit", "-q", "-m", "rename"});
    r.commit_file("new [x]*.txt", "same content here\nline 2\nline 3\nline 4\n", "edit");
    // Read as a glob, "[x]" matches "x" and "*" matches nothing, so the pattern would pick up this
    // file as well.
    r.commit_file("new x.txt", "other\n", "decoy matching the glob");
    auto repo = open(r);
    auto hist = repo->file_history("new [x]*.txt", 10);
    ASSERT_TRUE(hist) << hist.error().to_string();
    EXPECT_EQ(summaries(*hist), (std::vector<std::string>{"edit", "rename", "create"}));
    EXPECT_EQ(repo->file_history("new [x]*.txt", 1)->size(), 1u);

    auto escape = repo->file_history("../outside", 10);
    ASSERT_FALSE(escape);
    // The path is now an existing file beside the repository. The refusal must stay, so it cannot
    // rest on the file being absent.
    r.write_file_abs(r.root() / "outside", "x");
    EXPECT_EQ(repo->file_history("../outside", 10).error(), Error::git_failed("path escapes repository: ../outside"));
}

TEST(HeadOid, BornUnbornAndDetached) {
    IsolatedRepo r;
    auto repo = open(r);
    // A branch without commits is a success holding no id, not an error.
    auto unborn = repo->head_oid();
    ASSERT_TRUE(unborn) << unborn.error().to_string();
    EXPECT_FALSE(*unborn);
    const auto first = r.commit_file("f", "1", "one");
    EXPECT_EQ(*repo->head_oid(), first);
    // The second commit moves main past the first, so the detached check below can tell HEAD from
    // the branch tip.
    r.commit_file("f", "2", "two");
    r.git({"checkout", "-q", "--detach", first});
    EXPECT_EQ(*repo->head_oid(), first);
}

TEST(Status, NamesComeBackExactly) {
    IsolatedRepo r;
    r.commit_file("keep.txt", "k\n", "base");
    r.commit_file("old.txt", "rename me please, I am long enough\n", "more");
    r.git({"mv", "old.txt", "renamed file.txt"});
    r.write("a b.txt", "x");
    // These are the UTF-8 bytes of a non-ASCII letter. By default git quotes such paths in its
    // line-based output, so an exact match proves the name was not left escaped.
    r.write("\xC3\xA9.txt", "x");
    r.write("tab\there", "x");
    r.write("line\nbreak", "x");
    r.write("dir/deep/\"quoted\".txt", "x");
    r.write("keep.txt", "changed\n");
    r.git({"add", "a b.txt"});
    r.write("ignored.log", "x");
    // The ignore file is itself untracked and appears in the result, while ignored.log must be
    // missing from it.
    r.write(".gitignore", "*.log\n");
    auto repo = open(r, /*trusted=*/false);
    auto st = repo->status();
    ASSERT_TRUE(st) << st.error().to_string();
    EXPECT_EQ(st->branch, "main");
    EXPECT_EQ(st->upstream, std::nullopt);
    std::vector<FileStatus> files = st->files;
    // Sorting makes the comparison independent of the order of entries. Strings compare by
    // unsigned bytes, so the name starting with 0xC3 comes last.
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
    // Each entry holds the path, the old path if renamed, the staged state and the work tree
    // state.
    const std::vector<FileStatus> want = {
        {".gitignore", std::nullopt, Unmodified, Untracked},
        {"a b.txt", std::nullopt, Added, Unmodified},
        {"dir/deep/\"quoted\".txt", std::nullopt, Unmodified, Untracked},
        {"keep.txt", std::nullopt, Unmodified, Modified},
        {"line\nbreak", std::nullopt, Unmodified, Untracked},
        {"renamed file.txt", "old.txt", Renamed, Unmodified},
        {"tab\there", std::nullopt, Unmodified, Untracked},
        {"\xC3\xA9.txt", std::nullopt, Unmodified, Untracked},
    };
    EXPECT_EQ(files, want);
}

TEST(Status, ConflictAndDetachedHead) {
    IsolatedRepo r;
    r.commit_file("f.txt", "base\n", "base");
    r.git({"checkout", "-q", "-b", "other"});
    r.commit_file("f.txt", "theirs\n", "theirs");
    r.git({"checkout", "-q", "main"});
    r.commit_file("f.txt", "ours\n", "ours");
    // A merge that stops on a conflict exits with a nonzero status, which the next assertion
    // requires before the status is read.
    auto merged = tarnvik_testing::run_process({"git", "merge", "-q", "other"}, r.dir(), r.env());
    ASSERT_NE(merged.status, 0);
    auto repo = open(r);
    auto st = repo->status();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->files, (std::vector<FileStatus>{{"f.txt", std::nullopt, Unmerged, Unmerged}}));
    // Git refuses to switch HEAD while the index has unmerged entries, so the merge is undone
    // first.
    r.git({"merge", "--abort"});
    r.git({"checkout", "-q", "--detach"});
    st = repo->status();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->branch, std::nullopt);
    EXPECT_TRUE(st->files.empty());
}

TEST(Status, UpstreamFromConfigOrFromARemoteBranchOfTheSameName) {
    IsolatedRepo r;
    const auto base = r.commit_file("f", "0", "base");
    r.commit_file("f", "1", "one");
    const auto two = r.commit_file("f", "2", "two");
    // Starting feat at base leaves it two commits short of main. Its own commit makes the expected
    // counts one ahead and two behind.
    r.git({"checkout", "-q", "-b", "feat", base});
    r.commit_file("g", "x", "local only");
    // Two remotes; only the second has feat. Its tip is two commits ahead of the fork point.
    r.git({"remote", "add", "alpha", "https://example.invalid/a.git"});
    r.git({"remote", "add", "beta", "https://example.invalid/b.git"});
    r.git({"update-ref", "refs/remotes/alpha/main", two});
    r.git({"update-ref", "refs/remotes/beta/feat", two});
    auto repo = open(r);
    auto st = repo->status();
    ASSERT_TRUE(st) << st.error().to_string();
    EXPECT_EQ(st->upstream, "beta/feat");
    EXPECT_EQ(st->ahead, 1u);
    EXPECT_EQ(st->behind, 2u);

    // A configured upstream is taken from git as is.
    r.git({"branch", "-q", "--set-upstream-to=alpha/main"});
    st = repo->status();
    EXPECT_EQ(st->upstream, "alpha/main");
    EXPECT_EQ(st->ahead, 1u);
    EXPECT_EQ(st->behind, 2u);

    // No remote has the branch: no upstream, zero counts.
    r.git({"checkout", "-q", "-b", "lonely"});
    st = repo->status();
    EXPECT_EQ(st->branch, "lonely");
    EXPECT_EQ(st->upstream, std::nullopt);
    EXPECT_EQ(st->ahead, 0u);
    EXPECT_EQ(st->behind, 0u);
}
