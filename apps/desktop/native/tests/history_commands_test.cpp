// History and content query commands through the dispatcher, on real repositories.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "support/git_commands.hpp"

namespace {

using nlohmann::json;
using tarnvik_desktop_tests::GitCommands;

// Holds the parsed reply only. Tests that compare exact bytes call repo.run themselves, because
// parsing hides differences in escaping and spacing.
struct Reply {
    bool ok;
    json value;
};

// The arguments come in by value, so adding the path leaves the caller's object alone.
Reply call(GitCommands& repo, std::string_view name, json args) {
    args["path"] = repo.dir().string();
    auto [ok, text] = repo.run(name, args.dump());
    return {ok, json::parse(text)};
}

TEST(HistoryCommands, CommitDiffStatOfRootAndMergeCommits) {
    GitCommands repo;
    const auto root = repo.commit_file("a.txt", "1\n2\n", "root");
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit_file("side.txt", "s\n", "side");
    repo.git({"checkout", "-q", "main"});
    const auto main_tip = repo.commit_file("a.txt", "1\n2\n3\n", "main");
    repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    const auto merge = repo.head();

    auto r = call(repo, "repo_commit_diff_stat", {{"oid", root}});
    ASSERT_TRUE(r.ok) << r.value;
    // A root commit has no parent to compare with, so the base is git's empty tree and both lines
    // of a.txt count as added.
    EXPECT_EQ(r.value, json::parse(R"({"base":"4b825dc642cb6eb9a060e54bf8d69288fbee4904","files":[)"
                                   R"({"path":"a.txt","oldPath":null,"status":"added","added":2,"deleted":0,"binary":false}]})"));
    auto m = call(repo, "repo_commit_diff_stat", {{"oid", merge}});
    ASSERT_TRUE(m.ok) << m.value;
    EXPECT_EQ(m.value["base"], main_tip);  // the first parent only
    // Compared with main's tip, the merge brings in side.txt alone. The third line of a.txt is
    // already in that parent; it would show up only against the second parent.
    ASSERT_EQ(m.value["files"].size(), 1u);
    EXPECT_EQ(m.value["files"][0]["path"], "side.txt");

    // A revision shaped like an option comes back as a git failure with a code, not as a refusal
    // of the arguments.
    auto bad = call(repo, "repo_commit_diff_stat", {{"oid", "-x"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value["code"], "git_failed");
}

TEST(HistoryCommands, CommitMessageAndUnknownCommit) {
    GitCommands repo;
    repo.commit_file("a", "1\n", "Subject line\n\nThe body, kept.\n");
    auto r = call(repo, "repo_commit_message", {{"oid", "HEAD"}});
    ASSERT_TRUE(r.ok) << r.value;
    // rfind with position 0 tests for a prefix, so the subject, the blank line and the body are
    // fixed while trailing newlines are left open.
    EXPECT_EQ(r.value.get<std::string>().rfind("Subject line\n\nThe body, kept.", 0), 0u) << r.value;
    // A revision that lists no commit: the empty range of HEAD against itself.
    auto none = call(repo, "repo_commit_message", {{"oid", "HEAD..HEAD"}});
    ASSERT_FALSE(none.ok);
    EXPECT_EQ(none.value, json::parse(R"({"code":"error","message":"unknown commit"})"));
}

TEST(HistoryCommands, QueriesAnswerTheirRecords) {
    GitCommands repo;
    // Two versions of one file, so that an older revision, a limit of 1 and blame by line each
    // have something to tell apart. They hold 15 and 22 bytes, the sizes expected below.
    repo.commit_file("src/f.txt", "needle one\nhay\n", "one");
    repo.commit_file("src/f.txt", "needle one\nneedle two\n", "two");

    auto tree = call(repo, "repo_list_tree", {{"rev", "HEAD"}, {"treePath", "src/"}});
    ASSERT_TRUE(tree.ok) << tree.value;
    EXPECT_EQ(tree.value, json::parse(R"([{"name":"f.txt","path":"src/f.txt","kind":"blob","size":22}])"));
    // A leading slash is accepted and comes back unchanged in the reply's path. HEAD~1 must give
    // the first version, with "hay" in its second line.
    auto blob = call(repo, "repo_read_blob", {{"rev", "HEAD~1"}, {"treePath", "/src/f.txt"}});
    ASSERT_TRUE(blob.ok) << blob.value;
    EXPECT_EQ(blob.value, json::parse(R"({"path":"/src/f.txt","text":"needle one\nhay\n","binary":false,)"
                                      R"("truncated":false,"size":15})"));
    // The query is in capitals and both lines of the file match, so this covers matching without
    // regard to case and the cut after the first hit.
    auto search = call(repo, "repo_search_code", {{"query", "NEEDLE"}, {"rev", "HEAD"}, {"limit", 1}});
    ASSERT_TRUE(search.ok) << search.value;
    EXPECT_EQ(search.value, json::parse(R"([{"path":"src/f.txt","line":1,"text":"needle one"}])"));
    // A blank query answers with an empty list instead of an error or a match on every line.
    auto blank = call(repo, "repo_search_code", {{"query", "  "}, {"rev", "HEAD"}, {"limit", 5}});
    EXPECT_EQ(blank.value, json::array());

    // Blame and history of a file deleted in the work tree.
    std::filesystem::remove(repo.dir() / "src/f.txt");
    auto blame = call(repo, "repo_blame", {{"file", "src/f.txt"}});
    ASSERT_TRUE(blame.ok) << blame.value;
    ASSERT_EQ(blame.value.size(), 2u);
    EXPECT_EQ(blame.value[1]["summary"], "two");
    EXPECT_EQ(blame.value[1]["content"], "needle two");
    auto history = call(repo, "repo_file_history", {{"file", "src/f.txt"}, {"limit", 1}});
    ASSERT_TRUE(history.ok) << history.value;
    ASSERT_EQ(history.value.size(), 1u);
    EXPECT_EQ(history.value[0]["summary"], "two");

    // The reflog runs newest first, so a limit of 1 leaves the entry for the second commit.
    auto reflog = call(repo, "repo_reflog", {{"limit", 1}});
    ASSERT_TRUE(reflog.ok) << reflog.value;
    ASSERT_EQ(reflog.value.size(), 1u);
    EXPECT_EQ(reflog.value[0]["selector"], "HEAD@{0}");
    EXPECT_EQ(reflog.value[0]["kind"], "commit");

    auto insights = call(repo, "repo_insights", json::object());
    ASSERT_TRUE(insights.ok) << insights.value;
    EXPECT_EQ(insights.value["totalCommits"], 2);
    EXPECT_EQ(insights.value["branchCount"], 1);
}

TEST(HistoryCommands, TreeAndReflogRepliesAreTheirRecordsJsonByteForByte) {
    // The two replies are written while git lists; they must be the very text of the records.
    GitCommands repo;
    // These names cover what JSON has to escape (quote, backslash, tab, newline, control byte),
    // valid multi-byte UTF-8, a byte that is not valid UTF-8, a leading space, and names that
    // differ in case order.
    for (const std::string name : {"B.txt", "a.txt", "Zdir/x", "adir/y", "q\"uote", "back\\slash", "tab\there",
                                   "nl\nname", "ctl\x01", "\xC3\x84rger", "\xC3\xA4ra", "bad\xFF", " lead", "\xE6\x97\xA5"})
        repo.write("odd/" + name, name + "\n");
    std::filesystem::create_symlink("a.txt", repo.dir() / "odd/link");
    repo.git({"add", "-A"});
    // Mode 160000 records a submodule entry straight in the index; its commit need not exist. This
    // has to follow "add -A", which would stage the entry as deleted because no odd/vendor exists
    // in the work tree.
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + std::string(40, '1') + ",odd/vendor"});
    repo.git({"commit", "-q", "-m", "odd names"});
    const auto first = repo.head();
    repo.commit_file("odd/a.txt", "2\n", "second");
    // update-ref stores a reflog message of the test's choosing, so odd bytes and texts that
    // resemble git's own entries can be planted without running those operations.
    for (const std::string msg : {"quote \" back\\slash", "ctl \x01\x1f", "bad byte \xFF", "\xE6\x97\xA5 checkout: x",
                                  "reset: moving to HEAD~1"})
        repo.git({"update-ref", "-m", msg, "HEAD", first});
    // The expected text comes from the same repository read through the backend directly: the
    // records are collected first and then turned into JSON as a whole.
    tarnvik_git_cli::CliRepository records(repo.dir(), false);

    // The folder is spelled in several ways: the root as an empty path, with and without a
    // trailing slash, and nested with a leading slash.
    for (const std::string dir : {"", "odd", "odd/", "/odd/adir"}) {
        auto [ok, text] = repo.run("repo_list_tree", json{{"path", repo.dir().string()}, {"rev", "HEAD"}, {"treePath", dir}}.dump());
        ASSERT_TRUE(ok) << text;
        EXPECT_EQ(text, tarnvik_core::json::to_json(*records.list_tree("HEAD", dir))) << dir;
    }
    auto [bad_ok, bad] = repo.run("repo_list_tree", json{{"path", repo.dir().string()}, {"rev", "HEAD"}, {"treePath", "nowhere"}}.dump());
    EXPECT_FALSE(bad_ok);
    // Failures are held to the same rule: the reply must be the text of the error that the backend
    // returns for this path.
    EXPECT_EQ(bad, tarnvik_desktop::IpcError::from(records.list_tree("HEAD", "nowhere").error()).to_json());

    for (int limit : {0, 1, 4, 100}) {
        auto [ok, text] = repo.run("repo_reflog", json{{"path", repo.dir().string()}, {"limit", limit}}.dump());
        ASSERT_TRUE(ok) << text;
        EXPECT_EQ(text, tarnvik_core::json::to_json(*records.reflog(limit))) << limit;
    }
    // Two commits and five update-ref calls make seven entries. So among the limits above 0, 1 and
    // 4 cut the list short, while 100 takes it whole.
    EXPECT_EQ(records.reflog(100)->size(), 7u);
}

TEST(HistoryCommands, FileHistoryReplyIsItsRecordsJsonByteForByte) {
    // The reply is written while git lists; it must be the very text of the records, across a
    // rename, with odd bytes in every text field, and past the size where the reply moves into
    // a big buffer (three messages of 600 KB).
    GitCommands repo;
    repo.commit_file("old.txt", "0\n", "first");
    repo.commit_file("other.txt", "x\n", "not this file");
    const std::vector<std::pair<std::string, std::string>> changes = {
        {"quote \" back\\slash\n\nbody\twith tab\n", ""},
        {"ctl \x01\x1f and bad byte \xFF\n", "\xC3\x84rger \"Q\" <a\\b@example.com>"},
        {"\xE6\x97\xA5 summary\n\n" + std::string(600'000, 'm') + "\n", ""},
        {"big two\n\n" + std::string(600'000, '"') + "\n", "Other <other@example.com>"},
        {"big three\n\n" + std::string(600'000, '\x02') + "\n", ""},
    };
    int n = 0;
    for (const auto& [message, author] : changes) {
        // The counter gives the file new content every round; without a change git would refuse to
        // commit.
        repo.write("old.txt", std::to_string(++n) + "\n");
        repo.git({"add", "old.txt"});
        // The message goes in through standard input because 600 KB is more than Linux allows in a
        // single argument.
        if (author.empty()) repo.git({"commit", "-q", "-F", "-"}, message);
        else repo.git({"commit", "-q", "--author=" + author, "-F", "-"}, message);
    }
    // The rename is committed without an edit, so git sees identical content under both names and
    // can follow the file across it.
    repo.git({"mv", "old.txt", "new.txt"});
    repo.git({"commit", "-q", "-m", "rename"});
    repo.commit_file("new.txt", "after\n", "after the rename");
    tarnvik_git_cli::CliRepository records(repo.dir(), false);

    const auto reply = [&](const std::string& file, int limit) {
        return repo.run("repo_file_history", json{{"path", repo.dir().string()}, {"file", file}, {"limit", limit}}.dump());
    };
    // other.txt has a single commit, and missing.txt never existed: its history is a successful
    // reply, not an error.
    for (const std::string file : {"new.txt", "other.txt", "missing.txt"})
        for (int limit : {0, 1, 4, 100}) {
            auto [ok, text] = reply(file, limit);
            ASSERT_TRUE(ok) << text;
            EXPECT_EQ(text, tarnvik_core::json::to_json(*records.file_history(file, limit))) << file << " " << limit;
        }
    // One first commit, five changes, the rename and the edit after it make eight; the commit of
    // other.txt is not among them.
    EXPECT_EQ(records.file_history("new.txt", 100)->size(), 8u);  // followed across the rename
    // Makes sure the comparison above really covered a reply of more than 1 MiB.
    EXPECT_GT(reply("new.txt", 100).second.size(), std::size_t{1} << 20);

    auto [bad_ok, bad] = reply("../outside.txt", 10);
    EXPECT_FALSE(bad_ok);
    EXPECT_EQ(bad, tarnvik_desktop::IpcError::from(records.file_history("../outside.txt", 10).error()).to_json());
}

TEST(HistoryCommands, LimitsAreRequiredAndWholeNumbers) {
    GitCommands repo;
    repo.commit_file("a", "1\n", "one");
    // The first two cases leave the limit out, the third is negative and the fourth is a fraction.
    // The path is added by call(), so it cannot be the reason for the refusal.
    for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
             {"repo_file_history", {{"file", "a"}}},
             {"repo_reflog", json::object()},
             {"repo_reflog", {{"limit", -1}}},
             {"repo_search_code", {{"query", "x"}, {"rev", "HEAD"}, {"limit", 1.5}}},
         }) {
        auto r = call(repo, name, args);
        EXPECT_FALSE(r.ok) << name << args;
        EXPECT_TRUE(r.value.is_string()) << r.value;  // the channel's own refusal, before any git run
    }
}

TEST(HistoryCommands, ReflogRestoreRefusesUncommittedWork) {
    GitCommands repo;
    const auto c1 = repo.commit_file("a", "1\n", "one");
    repo.commit_file("a", "2\n", "two");
    // An edit to a tracked file that exists nowhere else: restoring over it would lose it, so the
    // command must refuse and leave the file as it is.
    repo.write("a", "local edit\n");
    auto dirty = call(repo, "repo_reflog_restore", {{"oid", c1}});
    ASSERT_FALSE(dirty.ok);
    EXPECT_EQ(dirty.value["code"], "undo_dirty");
    EXPECT_EQ(repo.read("a"), "local edit\n");

    // Discarding the edit is the only change before the same call is repeated, so the refusal
    // above must have come from the edit.
    repo.git({"checkout", "--", "a"});
    auto point = call(repo, "repo_reflog_restore", {{"oid", c1}});
    ASSERT_TRUE(point.ok) << point.value;
    // Success returns an undo point, identified by its label key, and the branch head has moved
    // back to the first commit.
    EXPECT_EQ(point.value["key"], "undo.label.restoredTo");
    EXPECT_EQ(repo.head(), c1);
}

}  // namespace
