// Diffs, comparisons and merge previews against real repositories.
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

using tarnvik_core::json::to_json;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;

// One repository holds a committed file with an edit, an untracked file and an unchanged one,
// because a plain git diff prints something for the first of them and nothing for the other two.
TEST(DiffOps, WorkTreeStagedAndUntrackedFiles) {
    IsolatedRepo repo;
    repo.commit_file("same", "s\n", "base");
    repo.commit_file("f", "1\n2\n3\n4\n5\n6\n7\n8\n", "f");
    repo.write("f", "1\n2\n3\n4\nfive\n6\n7\n8\n");
    repo.write("new file", "n1\nn2\n");
    CliRepository r(repo.dir(), false);

    auto f = r.diff_file("f", false);
    ASSERT_TRUE(f) << f.error().to_string();
    EXPECT_EQ(to_json(*f),
              R"({"path":"f","oldPath":null,"binary":false,"hunks":[{"oldStart":2,"oldCount":7,"newStart":2,)"
              R"("newCount":7,"header":"@@ -2,7 +2,7 @@","lines":[)"
              R"({"kind":"context","content":"2","oldLineno":2,"newLineno":2},)"
              R"({"kind":"context","content":"3","oldLineno":3,"newLineno":3},)"
              R"({"kind":"context","content":"4","oldLineno":4,"newLineno":4},)"
              R"({"kind":"removed","content":"5","oldLineno":5,"newLineno":null},)"
              R"({"kind":"added","content":"five","oldLineno":null,"newLineno":5},)"
              R"({"kind":"context","content":"6","oldLineno":6,"newLineno":6},)"
              R"({"kind":"context","content":"7","oldLineno":7,"newLineno":7},)"
              R"({"kind":"context","content":"8","oldLineno":8,"newLineno":8}]}]})");
    // With no context just the removed "5" and the added "five" are left, hence two lines.
    auto zero = r.diff_file_context("f", false, 0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->hunks.at(0).lines.size(), 2u);
    // The edit was never staged, so the index still equals HEAD and the staged diff succeeds with
    // no hunks.
    EXPECT_TRUE(r.diff_file("f", true)->hunks.empty());

    // git diff says nothing about a file that is not in the index, yet the caller must see its
    // content: both lines come back as added in one hunk.
    auto untracked = r.diff_file("new file", false);
    ASSERT_TRUE(untracked) << untracked.error().to_string();
    EXPECT_EQ(untracked->path, "new file");
    ASSERT_EQ(untracked->hunks.size(), 1u);
    EXPECT_EQ(untracked->hunks[0].lines.size(), 2u);
    EXPECT_EQ(untracked->hunks[0].lines[0].kind, tarnvik_core::diff::LineKind::Added);

    // No change is a success with an empty hunk list, so callers can tell it from a failed
    // command.
    auto unchanged = r.diff_file("same", false);
    ASSERT_TRUE(unchanged);
    EXPECT_TRUE(unchanged->hunks.empty());

    // A path starting with a dash could be read by git as an option, and --output would even make
    // git diff write a file. The error text shows that these are turned down by the library's own
    // check.
    for (const char* bad : {"", "-f", "--output=/tmp/x"}) {
        auto refused = r.diff_file(bad, false);
        ASSERT_FALSE(refused) << bad;
        EXPECT_NE(refused.error().text().find("refusing option-shaped or empty ref/remote"), std::string::npos);
    }
}

TEST(DiffOps, JsonWrittenWhileGitWritesIsTheRecordsJson) {
    // Every way a file's diff can come out (long output read in many pieces, the untracked and
    // unchanged fallbacks, renames, modes, binary, CRLF, bytes that are not UTF-8, a failing git):
    // the text written as git writes is the JSON of the record, and the failures are the same.
    IsolatedRepo repo;
    // The two versions of the big file are built side by side. The multi-byte characters in its
    // lines give a read boundary the chance to fall inside a character.
    std::string big_old, big_new;
    for (int i = 0; i < 30000; ++i) {
        const std::string line = "line " + std::to_string(i) + " \xd0\x9f\xd0\xb5\xd1\x80\xe7\xbf\xbb\xe8\xaf\x91\n";
        big_old += line;
        big_new += i % 7 ? line : "changed \xe6\x96\x87 \"" + std::to_string(i) + "\"\t\\\n";
    }
    repo.commit_file("big.txt", big_old, "big");
    repo.commit_file("crlf.txt", "a\r\nb\r\nc", "crlf");
    // A lone 0xE9 byte is not valid UTF-8, so both ways of producing the JSON must treat it alike.
    repo.commit_file("latin.txt", "caf\xe9\nx\n", "latin");
    // The length is given because the string starts with a NUL, which would otherwise end it at
    // once. That NUL is also what makes git treat the file as binary.
    repo.commit_file("bin.dat", std::string("\0\1bin", 5), "bin");
    repo.commit_file("mode.sh", "echo\n", "mode");
    repo.commit_file("same", "s\n", "same");
    repo.commit_file("old name", "o\n", "old");
    repo.write("big.txt", big_new);
    repo.write("crlf.txt", "a\r\nB\r\nc\r\nd");
    repo.write("latin.txt", "caf\xe9\xff\ny");
    repo.write("bin.dat", std::string("\0\2bin", 5));
    // This sets the executable bit in the index alone, so the staged diff has a mode change and no
    // changed lines.
    repo.git({"update-index", "--chmod=+x", "mode.sh"});
    // git mv stages the rename, and the loop below asks for the new and the old name.
    repo.git({"mv", "old name", "new name"});
    repo.write("untracked \xc3\xa9.txt", "n1\n\xc3\n");
    // Staging one version and then writing another gives this file two different diffs, index
    // against HEAD and work tree against index. Mixing up the staged flag would therefore show.
    repo.git({"add", "crlf.txt"});
    repo.write("crlf.txt", "a\r\nB\r\n");
    CliRepository r(repo.dir(), false);

    // This callback moves the text into a new buffer on each call, with room for the requested
    // extra bytes. A writer that kept a pointer or view into the old buffer across the call would
    // produce wrong output here.
    const tarnvik_core::parse::FileDiffJson::Room move_always = [](std::string& text, std::size_t more) {
        std::string fresh;
        fresh.reserve(text.size() + more);
        fresh += text;
        text.swap(fresh);
    };
    // Thirteen paths, two staged states and two context settings make 52 comparisons. The last
    // four paths cover a missing file, one outside the repository, an option-shaped name and an
    // empty one.
    for (const char* path : {"big.txt", "crlf.txt", "latin.txt", "bin.dat", "mode.sh", "same", "new name", "old name",
                             "untracked \xc3\xa9.txt", "missing", "../outside", "-f", ""}) {
        for (const bool staged : {false, true}) {
            // No value asks for the default context and goes through diff_file, while zero goes
            // through diff_file_context. The JSON call takes both through one optional argument.
            for (const auto context : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{0}}) {
                const auto record = context ? r.diff_file_context(path, staged, *context) : r.diff_file(path, staged);
                // Staged runs use the moving callback and the others pass none, so both ways of
                // growing the text are covered.
                const auto room = staged ? move_always : nullptr;
                const auto json = r.diff_file_json(path, staged, context, room);
                const std::string what = std::string(path) + (staged ? " staged" : "") + (context ? " -U" + std::to_string(*context) : "");
                // Success or failure has to agree first, because the next lines read the value or
                // the error of both results.
                ASSERT_EQ(json.has_value(), record.has_value()) << what;
                if (record) EXPECT_EQ(*json, to_json(*record)) << what;
                else EXPECT_EQ(json.error().to_string(), record.error().to_string()) << what;
            }
        }
    }
    // The long diff really came in pieces and was read whole.
    auto big = r.diff_file_json("big.txt", false, std::nullopt, nullptr);
    ASSERT_TRUE(big);
    // The fixed parts of one line's JSON already take more than 50 characters, so some 30000 lines
    // go well past 1048576 bytes.
    EXPECT_GT(big->size(), 1u << 20);
}

// By default git prints names with tabs or non-ASCII bytes quoted and escaped. Each query here has
// to return the real bytes, so its path can be passed on to another call.
TEST(DiffOps, RealNamesInEveryResult) {
    IsolatedRepo repo;
    repo.commit_file("base", "b\n", "base");
    repo.git({"checkout", "-q", "-b", "topic"});
    repo.write("sp ace.txt", "1\n");
    repo.write("t\tab", "2\n");
    repo.write("\xc3\xa9t\xc3\xa9", "3\n");
    // Moving the file without editing it makes a pure rename, which is listed under its new name.
    repo.git({"mv", "base", "moved base"});
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "names"});
    CliRepository r(repo.dir(), false);
    // The order is by bytes: m, s, t, and then 0xC3, the first byte of the accented name.
    const std::vector<std::string> want = {"moved base", "sp ace.txt", "t\tab", "\xc3\xa9t\xc3\xa9"};

    auto files = r.diff_refs("main", "topic");
    ASSERT_TRUE(files) << files.error().to_string();
    std::vector<std::string> got;
    for (const auto& f : *files) got.push_back(f.path);
    EXPECT_EQ(got, want);

    auto paths = r.changed_paths("main", "topic");
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, want);

    auto stats = r.diff_stat("main", "topic");
    ASSERT_TRUE(stats);
    ASSERT_EQ(stats->size(), 4u);
    // A rename without edits keeps the old path and counts no added or deleted lines.
    EXPECT_EQ(to_json((*stats)[0]),
              R"({"path":"moved base","oldPath":"base","status":"renamed","added":0,"deleted":0,"binary":false})");
    EXPECT_EQ((*stats)[2].path, "t\tab");
    EXPECT_EQ((*stats)[3].added, 1u);

    auto some = r.diff_refs_paths("main", "topic", {"t\tab"});
    ASSERT_TRUE(some);
    ASSERT_EQ(some->size(), 1u);
    EXPECT_EQ((*some)[0].path, "t\tab");
    // An empty list of paths gives an empty result. Passed on to git as it is, a diff without
    // paths would cover the whole tree.
    EXPECT_TRUE(r.diff_refs_paths("main", "topic", {})->empty());
    auto dash = r.diff_refs_paths("main", "topic", {"-x"});
    ASSERT_FALSE(dash);
    EXPECT_EQ(dash.error().text(), "unexpected path \"-x\"");

    // rev-list prints the hash with a newline, and the first 40 characters are the hash alone. A
    // root commit has no parent to compare with, yet its file must still be listed.
    auto root = r.commit_diff(repo.git({"rev-list", "--max-parents=0", "HEAD"}).substr(0, 40));
    ASSERT_TRUE(root) << root.error().to_string();
    ASSERT_EQ(root->size(), 1u);
    EXPECT_EQ((*root)[0].path, "base");
    auto at = r.file_diff_at("HEAD", "sp ace.txt");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->path, "sp ace.txt");
    EXPECT_EQ(at->hunks.size(), 1u);

    // This commit makes the two branches diverge, so topic is one commit ahead of main and one
    // behind it.
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("main only", "m\n", "on main");
    auto cmp = r.compare_stat("main", "topic");
    ASSERT_TRUE(cmp) << cmp.error().to_string();
    ASSERT_EQ(cmp->ahead.size(), 1u);
    EXPECT_EQ(cmp->ahead[0].summary, "names");
    ASSERT_EQ(cmp->behind.size(), 1u);
    EXPECT_EQ(cmp->behind[0].summary, "on main");
    EXPECT_EQ(cmp->files.size(), 4u);  // since the merge base: main's own commit does not count
    // The third element of the tuple holds the changed files, and it must follow the same
    // merge-base rule as compare_stat.
    auto full = r.compare("main", "topic");
    ASSERT_TRUE(full);
    EXPECT_EQ(std::get<2>(*full).size(), 4u);

    auto bad = r.diff_refs("-main", "topic");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "refusing option-shaped or empty ref/remote: \"-main\"");
}

// The branches cover the outcomes of a preview: "same" stays at the base commit and brings nothing
// new, "clean" adds another file, and "theirs" rewrites the line that "ours" also rewrote.
TEST(DiffOps, MergePreviews) {
    IsolatedRepo repo;
    repo.commit_file("t\tc", "base\n", "base");
    repo.git({"branch", "same"});
    repo.git({"checkout", "-q", "-b", "ours"});
    repo.commit_file("t\tc", "ours\n", "ours");
    // Starting from main keeps the commit of "ours" out of this branch; otherwise the later merge
    // would have nothing to reconcile.
    repo.git({"checkout", "-q", "-b", "clean", "main"});
    repo.commit_file("other", "o\n", "other");
    repo.git({"checkout", "-q", "-b", "theirs", "main"});
    repo.commit_file("t\tc", "theirs\n", "theirs");
    // The previews that name a single branch run with "ours" checked out.
    repo.git({"checkout", "-q", "ours"});
    CliRepository r(repo.dir(), false);

    EXPECT_EQ(to_json(*r.merge_preview("same")), R"({"clean":true,"conflicts":[],"changes":false})");
    EXPECT_EQ(to_json(*r.merge_preview("clean")), R"({"clean":true,"conflicts":[],"changes":true})");
    // In the raw string the backslash and t stay two characters, which is how JSON writes the tab
    // in the file name.
    EXPECT_EQ(to_json(*r.merge_preview_into("ours", "theirs")), R"({"clean":false,"conflicts":["t\tc"],"changes":true})");
    // git merge-tree also exits with a non-zero code for an ordinary conflict, so an unknown
    // branch has to come back as an error and not as a preview with conflicts.
    auto unknown = r.merge_preview("nope");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().text().find("git merge-tree (exit"), std::string::npos);
}

TEST(DiffOps, StashShow) {
    IsolatedRepo repo;
    repo.commit_file("f", "1\n", "base");
    repo.write("f", "2\n");
    repo.write("u", "u\n");
    // With -u git keeps untracked files in a separate parent commit of the stash entry, so a
    // listing has to join two sources to show both "f" and "u".
    repo.git({"stash", "push", "-u", "-q"});
    CliRepository r(repo.dir(), false);
    auto shown = r.stash_show(0);
    ASSERT_TRUE(shown) << shown.error().to_string();
    std::vector<std::string> paths;
    for (const auto& f : *shown) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"f", "u"}));
    // There is one entry, at index 0, so index 5 must fail and not answer with an empty list.
    EXPECT_FALSE(r.stash_show(5));
}

}  // namespace
