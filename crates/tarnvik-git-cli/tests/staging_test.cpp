// Staging, discarding, patches and commits against real repositories.
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_core/diff.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
namespace diff = tarnvik_core::diff;

using namespace std::string_literals;

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

TEST(Staging, PathsAreLiteralAndTravelOnStandardInput) {
    IsolatedRepo repo;
    repo.commit_file("base", "b\n", "base");
    for (const char* name : {"-dash", "star*", "starX", "a b", "t\tab", "\xc3\xa9"}) repo.write(name, "x\n");
    CliRepository r(repo.dir(), true);
    ASSERT_TRUE(r.stage({"-dash", "star*", "a b", "t\tab", "\xc3\xa9"}));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "-z"}),
              "-dash\0a b\0star*\0t\tab\0\xc3\xa9\0"s);
    ASSERT_TRUE(r.unstage({"star*"}));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "-z"}), "-dash\0a b\0t\tab\0\xc3\xa9\0"s);

    // A selection far beyond the argument limit.
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i) {
        many.push_back(std::string(60, 'p') + std::to_string(i));
        repo.write(many.back(), "y\n");
    }
    ASSERT_TRUE(r.stage(many)) << r.stage(many).error().to_string();
    EXPECT_NE(repo.git({"diff", "--cached", "--name-only"}).find(many.back()), std::string::npos);
}

TEST(Staging, UnstageBeforeTheFirstCommit) {
    IsolatedRepo repo;
    repo.write("a b", "1\n");
    repo.write("keep", "k\n");
    repo.git({"add", "a b", "keep"});
    repo.write("a b", "changed\n");
    CliRepository r(repo.dir(), false);
    auto un = r.unstage({"a b"});
    ASSERT_TRUE(un) << un.error().to_string();
    EXPECT_EQ(repo.git({"ls-files"}), "keep\n");
    EXPECT_EQ(repo.read("a b"), "changed\n");
}

TEST(Staging, DiscardMovesTrackedAndUntrackedChangesIntoOneStash) {
    IsolatedRepo repo;
    repo.commit_file("tracked", "old\n", "base");
    repo.write("tracked", "new\n");
    repo.write("untracked", "u\n");
    repo.write("other", "keep\n");
    CliRepository r(repo.dir(), false);
    ASSERT_TRUE(r.discard({"tracked", "untracked"}));
    EXPECT_EQ(repo.read("tracked"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(repo.dir() / "untracked"));
    EXPECT_EQ(repo.read("other"), "keep\n");
    EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), "On main: tarnvik: discard\n");
    repo.git({"stash", "pop"});
    EXPECT_EQ(repo.read("tracked"), "new\n");
    EXPECT_EQ(repo.read("untracked"), "u\n");
}

TEST(Staging, CommitAmendRewordWithLongMessages) {
    IsolatedRepo repo;
    repo.commit_file("f", "1\n", "first");
    CliRepository r(repo.dir(), false);
    repo.write("f", "2\n");
    repo.git({"add", "f"});
    const std::string long_message = "Subject\n\n" + std::string(300 * 1024, 'm') + "\n";
    auto id = r.commit(long_message);
    ASSERT_TRUE(id) << id.error().to_string();
    EXPECT_EQ(*id, repo.head());
    EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), long_message + "\n");

    // amend without a message keeps it and takes in what is staged
    repo.write("g", "g\n");
    repo.git({"add", "g"});
    ASSERT_TRUE(r.amend(std::nullopt));
    EXPECT_EQ(first_line(repo.git({"log", "-1", "--format=%s"})), "Subject");
    EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "f\ng\n");
    EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "2\n");

    // reword changes only the message: staged changes stay staged and out of the commit
    repo.write("h", "h\n");
    repo.git({"add", "h"});
    auto reworded = r.reword_head("-starts with a dash");
    ASSERT_TRUE(reworded) << reworded.error().to_string();
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "-starts with a dash\n");
    EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "f\ng\n");
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "h\n");

    auto nothing = CliRepository(repo.dir(), false).commit("");
    EXPECT_FALSE(nothing);
}

// Partial staging through the repository: stage two of five added lines of a CRLF file whose last
// line has no line feed, unstage them again, and discard one line and bring it back.
TEST(Staging, LinePatchesThroughTheRepository) {
    IsolatedRepo repo;
    repo.commit_file("c r.txt", "a\r\nb\r\nc", "base");
    repo.write("c r.txt", "a\r\n1\r\n2\r\n3\r\n4\r\n5\r\nb\r\nC");
    CliRepository r(repo.dir(), false);
    auto d = r.diff_file("c r.txt", false);
    ASSERT_TRUE(d) << d.error().to_string();
    ASSERT_EQ(d->path, "c r.txt");
    ASSERT_EQ(d->hunks.size(), 1u);
    const auto& h = d->hunks[0];
    // lines: a, +1..+5, b, -c, +C
    ASSERT_EQ(h.lines.size(), 9u);
    ASSERT_TRUE(r.apply_patch(diff::build_hunk_patch(d->path, h, {2, 4}), true, false));
    EXPECT_EQ(repo.git({"show", ":c r.txt"}), "a\r\n2\r\n4\r\nb\r\nc");

    auto staged = r.diff_file("c r.txt", true);
    ASSERT_TRUE(staged);
    ASSERT_EQ(staged->hunks.size(), 1u);
    // unstage only "4" out of the staged "2" and "4"
    auto& sh = staged->hunks[0];
    std::size_t four = 0;
    for (std::size_t i = 0; i < sh.lines.size(); ++i)
        if (sh.lines[i].content == "4") four = i;
    ASSERT_TRUE(r.apply_patch(diff::build_hunk_patch(d->path, sh, {four}, diff::PatchDirection::Reverse), true, true));
    EXPECT_EQ(repo.git({"show", ":c r.txt"}), "a\r\n2\r\nb\r\nc");

    // discard the change of the last line in the work tree, then put it back
    auto wt = r.diff_file("c r.txt", false);
    ASSERT_TRUE(wt);
    const auto& wh = wt->hunks.back();
    diff::Selection last;
    for (std::size_t i = 0; i < wh.lines.size(); ++i)
        if (wh.lines[i].content == "c" || wh.lines[i].content == "C") last.insert(i);
    auto patch = diff::build_hunk_patch(wt->path, wh, last, diff::PatchDirection::Reverse);
    ASSERT_TRUE(r.apply_patch(patch, false, true));
    EXPECT_EQ(repo.read("c r.txt"), "a\r\n1\r\n2\r\n3\r\n4\r\n5\r\nb\r\nc");
    ASSERT_TRUE(r.apply_patch(patch, false, false));
    EXPECT_EQ(repo.read("c r.txt"), "a\r\n1\r\n2\r\n3\r\n4\r\n5\r\nb\r\nC");

    auto refused = r.apply_patch("diff --git a/nope b/nope\n--- a/nope\n+++ b/nope\n@@ -1,1 +1,1 @@\n-x\n+y\n", false, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), tarnvik_core::Error::Kind::GitFailed);
}

}  // namespace
