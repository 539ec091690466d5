// The working-tree change, line and undo commands through the dispatcher, on real repositories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/scoped_env.hpp"
#include "tarnvik_testing/temp_repo.hpp"

using namespace tarnvik_desktop;
using tarnvik_core::json::to_json;
namespace fs = std::filesystem;

namespace {

// A fixture repository whose HOME and identity the back end's git children share.
struct Repo : tarnvik_testing::TempRepo {
    Repo() { vars.set_all(env()); }
    tarnvik_testing::ScopedEnv vars;

    // The path comes back quoted and escaped, ready to be pasted into an argument object.
    std::string path_json() const { return to_json(dir().string()); }

    // Everything an undo must give back: commits and branches, stash, index and work tree.
    std::string snapshot() {
        std::string s;
        // Only the output is kept, so a command that prints nothing, such as symbolic-ref on a
        // detached HEAD, adds just its separator. Stashes are listed by message and tree, not by
        // commit id. The index listing gives the mode and the blob id of each entry.
        for (auto args : std::vector<std::vector<std::string>>{
                 {"git", "for-each-ref", "--format=%(refname) %(objectname)"},
                 {"git", "symbolic-ref", "-q", "HEAD"},
                 {"git", "stash", "list", "--format=%gs %T"},
                 {"git", "ls-files", "-s"}})
            s += tarnvik_testing::run_process(args, dir(), env()).out + "|";
        // The map sorts by path, so the order in which the directory is walked cannot change the
        // result.
        std::map<std::string, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(dir())) {
            // Leaves out git's own folder, and with it any other path that has a name starting
            // with .git, so a changed .gitignore would not show in a snapshot.
            if (e.path().string().find("/.git") != std::string::npos || !e.is_regular_file()) continue;
            files[fs::relative(e.path(), dir()).string()] = read(fs::relative(e.path(), dir()).string());
        }
        for (auto& [k, v] : files) s += k + "=" + v + ";";
        return s;
    }
};

// Sends commands through the dispatcher with one shell for the whole test. The call operator gives
// the raw outcome; ok and code add the expectation of success or refusal, so a test states which
// one it wants by its choice of helper. The shell is built from the sink and the watch and must
// follow them.
struct Dispatch {
    RecordingSink sink;
    watch::RepoWatch watch{sink};
    Shell shell{sink, watch};

    std::pair<bool, std::string> operator()(std::string_view name, const std::string& args) {
        const Command* cmd = find_command(name);
        if (!cmd) return {false, "no such command"};
        return run_command(*cmd, args, shell);
    }
    // A successful call's reply.
    std::string ok(std::string_view name, const std::string& args) {
        auto [good, json] = (*this)(name, args);
        // The reply is returned even after a failure, so the comparison in the caller shows what
        // came back.
        EXPECT_TRUE(good) << name << " " << args << " -> " << json;
        return json;
    }
    // The code of a refused call.
    std::string code(std::string_view name, const std::string& args) {
        auto [good, json] = (*this)(name, args);
        EXPECT_FALSE(good) << name << " " << args << " -> " << json;
        auto v = tarnvik_core::json::parse(json);
        // Refused arguments are answered with a JSON string that has no code. The raw reply is
        // returned then, and the mismatch in the caller shows it in full.
        if (!v || !v->is_object()) return json;
        auto r = tarnvik_core::json::ObjectReader::of(*v);
        auto c = r->required<std::string>("code");
        return c ? *c : json;
    }
    // Undoes a recovery point's action, expecting HEAD to be `head` (or not compared).
    std::pair<bool, std::string> undo(Repo& repo, const std::string& point_json, std::optional<std::string> head = {}) {
        auto point = tarnvik_core::json::parse(point_json);
        EXPECT_TRUE(point) << point_json;
        auto r = tarnvik_core::json::ObjectReader::of(*point);
        // The action is read into the typed form and written out again, so each undo also proves
        // that the reader and the writer agree.
        auto action = r->required<tarnvik_core::undo::UndoAction>("action");
        EXPECT_TRUE(action) << point_json;
        std::string args = "{\"path\":" + repo.path_json() + ",\"action\":" + to_json(*action);
        // The key is left out entirely when no head is given, as the tests do for points that pop
        // a stash.
        if (head) args += ",\"expectHead\":" + to_json(*head);
        return (*this)("repo_undo", args + "}");
    }
};

std::string files_arg(Repo& repo, const std::vector<std::string>& files) {
    return "{\"path\":" + repo.path_json() + ",\"files\":" + to_json(files) + "}";
}

// The selected numbers count the lines of the hunk from 0, context lines included. The unstage key
// is written only on request, since the staging command takes it and the discarding command is
// called without it.
std::string lines_arg(Repo& repo, const std::string& file, std::uint64_t hunk, const std::vector<std::uint64_t>& sel,
                      std::optional<bool> unstage = {}) {
    std::string s = "{\"path\":" + repo.path_json() + ",\"file\":" + to_json(file) +
                    ",\"hunkIndex\":" + std::to_string(hunk) + ",\"selected\":" + to_json(sel);
    if (unstage) s += std::string(",\"unstage\":") + (*unstage ? "true" : "false");
    return s + "}";
}

TEST(ChangesCommands, ErrorCodes) {
    Repo repo;
    repo.commit_file("f", "1\n2\n3\n", "base");
    // Gives a single hunk of four lines: 0 is context, 1 removes "2", 2 adds "two" and 3 is
    // context.
    repo.write("f", "1\ntwo\n3\n");
    tarnvik_testing::TempDir tmp;
    Dispatch call;
    const std::string p = repo.path_json();
    struct Case {
        std::string name, args, code;
    };
    const Case cases[] = {
        {"repo_discard", files_arg(repo, {}), "no_files"},
        {"repo_stage_lines", lines_arg(repo, "f", 1, {1, 2}, false), "hunk_out_of_range"},
        {"repo_stage_lines", lines_arg(repo, "f", 0, {0, 3, 99}, false), "no_change_selected"},
        {"repo_discard_lines", lines_arg(repo, "f", 0, {}), "no_change_selected"},
        {"repo_stage_lines", lines_arg(repo, "f", 0, {1}, true), "hunk_out_of_range"},  // nothing staged
        {"repo_diff", "{\"path\":" + to_json((tmp.path() / "none").string()) + ",\"file\":\"f\",\"staged\":false}",
         "not_a_directory"},
        {"repo_diff", "{\"path\":" + to_json(tmp.path().string()) + ",\"file\":\"f\",\"staged\":false}", "git_failed"},
        {"repo_diff", "{\"path\":" + p + ",\"file\":\"-f\",\"staged\":false}", "git_failed"},
        {"repo_commit", "{\"path\":" + p + ",\"message\":\"nothing staged\"}", "git_failed"},
        {"repo_uncommit", "{\"path\":" + p + ",\"to\":\"HEAD\"}", "git_failed"},
        {"repo_uncommit", "{\"path\":" + p + ",\"to\":\"-x\"}", "git_failed"},
        {"repo_undo", "{\"path\":" + p + ",\"action\":{\"kind\":\"resetMixed\",\"oid\":\"abc\"},\"expectHead\":\"abc\"}",
         "undo_stale"},
    };
    const std::string before = repo.snapshot();
    for (const auto& c : cases) EXPECT_EQ(call.code(c.name, c.args), c.code) << c.name << " " << c.args;
    // One comparison after the loop covers every refusal: none of them may touch refs, stash,
    // index or files.
    EXPECT_EQ(repo.snapshot(), before);

    // Arguments the readers refuse never reach the command.
    EXPECT_EQ(call("repo_undo", "{\"path\":" + p + ",\"action\":{\"oid\":\"x\"}}").second,
              R"("invalid args `action` for command `repo_undo`: missing field `kind`")");
    EXPECT_EQ(call("repo_stage_lines", "{\"path\":" + p + ",\"file\":\"f\",\"hunkIndex\":-1,\"selected\":[],\"unstage\":false}")
                  .first,
              false);
    // A leading quote means the reply is a JSON string, the form of a refused argument; failures
    // of the command itself are objects.
    EXPECT_EQ(call("repo_diff", "{\"path\":" + p + ",\"file\":\"f\",\"staged\":\"no\"}").second.front(), '"');
    EXPECT_EQ(call.ok("repo_stage", files_arg(repo, {"f"})), "null");
    // Takes the change out of the index again, because the diffs below ask for the unstaged side
    // and would otherwise be empty.
    EXPECT_EQ(call.ok("repo_unstage", files_arg(repo, {"f"})), "null");
    EXPECT_EQ(call.ok("repo_diff", "{\"path\":" + p + ",\"file\":\"f\",\"staged\":false,\"context\":null}"),
              call.ok("repo_diff", "{\"path\":" + p + ",\"file\":\"f\",\"staged\":false,\"context\":3}"));
    EXPECT_NE(call.ok("repo_diff", "{\"path\":" + p + ",\"file\":\"f\",\"staged\":false,\"context\":0}"),
              call.ok("repo_diff", "{\"path\":" + p + ",\"file\":\"f\",\"staged\":false}"));
}

// Stacks a commit, an amend and a reword, then undoes them from the top down. Each undo needs HEAD
// to be the commit its step produced, so the order cannot change. Where the test edited files
// between two steps, it takes those edits back by hand before the next undo.
TEST(ChangesCommands, CommitAmendRewordPointsUndoToTheStart) {
    Repo repo;
    Dispatch call;
    const std::string p = repo.path_json();
    // The first commit of an unborn branch.
    repo.write("a", "a\n");
    repo.git({"add", "a"});
    // Here the branch has no commit yet and "a" is staged; the undo of the very first commit must
    // lead back to exactly this.
    auto empty = repo.snapshot();
    auto first = call.ok("repo_commit", "{\"path\":" + p + ",\"message\":\"First\\r\\nbody\"}");
    const std::string c1 = repo.head();
    // A null oid stands for a branch without commits, and the at field holds the commit just made.
    // The summary is "First": the message is cut at the line end and the carriage return goes with
    // it.
    EXPECT_EQ(first, R"({"label":"Committed \"First\"","action":{"kind":"restoreHead","oid":null,"keep_changes":true,)"
                     R"("at":")" + c1 + R"("},"undoable":true,"key":"undo.label.committed","args":{"summary":"First"}})");
    // Asserted and not merely expected, because the rest of the test builds on the state this undo
    // leaves.
    ASSERT_TRUE(call.undo(repo, first, c1).first);
    EXPECT_EQ(repo.snapshot(), empty);
    call.ok("repo_commit", "{\"path\":" + p + ",\"message\":\"First\"}");

    // A later commit, an amend and a reword (with changes staged), each undone in turn.
    repo.write("a", "b\n");
    repo.write("u", "untracked\n");
    repo.git({"add", "a"});
    // "a" is staged with its new text and "u" is untracked; both have to survive three steps and
    // their undos.
    auto start = repo.snapshot();
    auto commit = call.ok("repo_commit", "{\"path\":" + p + ",\"message\":\"" + std::string(60, 'x') + "\"}");
    // Sixty characters go in and fifty come out. The closing quote is part of the search, so a
    // longer summary would not match.
    EXPECT_NE(commit.find("\"summary\":\"" + std::string(50, 'x') + "\""), std::string::npos);
    auto after_commit = repo.snapshot();
    repo.write("a", "c\n");
    repo.git({"add", "a"});
    // The new text is staged but not yet amended in, so the undo has to bring it back as a staged
    // change.
    auto before_amend = repo.snapshot();
    auto amend = call.ok("repo_amend", "{\"path\":" + p + ",\"message\":null}");
    // The point of an amend has no args, and the key is left out instead of being written as null.
    EXPECT_EQ(amend.find("\"args\""), std::string::npos);
    auto reword_start = repo.snapshot();
    repo.write("s", "staged\n");
    repo.git({"add", "s"});
    // "s" is staged before the reword so that the undo can show it is still staged afterwards.
    auto before_reword = repo.snapshot();
    auto reword = call.ok("repo_reword", "{\"path\":" + p + ",\"message\":\"Reworded\"}");
    EXPECT_NE(reword.find("\"label\":\"Reworded commit\""), std::string::npos);

    // The head is read anew for each undo, because every undo moves it.
    ASSERT_TRUE(call.undo(repo, reword, repo.head()).first);
    EXPECT_EQ(repo.snapshot(), before_reword);
    // Removes "s" from the index and then from the folder. The undo rightly left it there, but the
    // state before the reword did not have it.
    repo.git({"rm", "-q", "--cached", "s"});
    fs::remove(repo.dir() / "s");
    EXPECT_EQ(repo.snapshot(), reword_start);
    ASSERT_TRUE(call.undo(repo, amend, repo.head()).first);
    EXPECT_EQ(repo.snapshot(), before_amend);
    // Undoing the amend left the text "c" staged. The reset and the rewrite bring the index and
    // the file back to "b", the state right after the commit.
    repo.git({"reset", "-q"});
    repo.write("a", "b\n");
    EXPECT_EQ(repo.snapshot(), after_commit);
    ASSERT_TRUE(call.undo(repo, commit, repo.head()).first);
    EXPECT_EQ(repo.snapshot(), start);
}

// Goes back three commits and then one. The count picks the plural or singular label and is passed
// on as text in args.
TEST(ChangesCommands, UncommitAndItsUndo) {
    Repo repo;
    Dispatch call;
    repo.commit_file("f", "1\n", "one");
    repo.commit_file("f", "2\n", "two");
    repo.commit_file("f", "3\n", "three");
    repo.commit_file("f", "4\n", "four");
    auto start = repo.snapshot();
    const std::string head = repo.head();
    auto point = call.ok("repo_uncommit", "{\"path\":" + repo.path_json() + ",\"to\":\"HEAD~3\"}");
    // Counting from HEAD~3 to HEAD gives 3. The action points at the old head, so undoing it is a
    // reset forward to "four".
    EXPECT_EQ(point, R"({"label":"Undid 3 commits","action":{"kind":"resetMixed","oid":")" + head +
                         R"("},"undoable":true,"key":"undo.label.uncommittedMany","args":{"n":"3"}})");
    // Only the commits are undone; the file keeps the text of the last one.
    EXPECT_EQ(repo.read("f"), "4\n");
    ASSERT_TRUE(call.undo(repo, point, repo.head()).first);
    EXPECT_EQ(repo.snapshot(), start);
    auto one = call.ok("repo_uncommit", "{\"path\":" + repo.path_json() + ",\"to\":\"HEAD^\"}");
    EXPECT_NE(one.find(R"("label":"Undid 1 commit")"), std::string::npos);
    EXPECT_NE(one.find(R"("args":{"n":"1"})"), std::string::npos);
}

TEST(ChangesCommands, DiscardPointsPopOnlyTheirOwnStash) {
    Repo repo;
    Dispatch call;
    repo.commit_file("t", "old\n", "base");
    // Leaves "t" with one change in the index and a further one only in the file, so a stash that
    // forgot the index would not restore the snapshot.
    repo.write("t", "staged\n");
    repo.git({"add", "t"});
    repo.write("t", "staged and more\n");
    repo.write("new", "untracked\n");
    auto start = repo.snapshot();
    auto point = call.ok("repo_discard", files_arg(repo, {"t", "new"}));
    EXPECT_NE(point.find(R"("label":"Discarded changes to 2 files")"), std::string::npos);
    // The point carries the stash it made, which is how the undo can later tell it from any other.
    EXPECT_NE(point.find(R"("kind":"stashPop","stash":")"), std::string::npos);
    // Both the staged and the unstaged change are gone, back to the committed text.
    EXPECT_EQ(repo.read("t"), "old\n");
    // No head is passed: a stash point is guarded by the stash it names.
    ASSERT_TRUE(call.undo(repo, point).first);
    EXPECT_EQ(repo.snapshot(), start);  // the staged part is staged again

    // After another stash on top, the undo refuses and changes nothing.
    auto again = call.ok("repo_discard", files_arg(repo, {"t"}));
    repo.write("new", "other work\n");
    // This stash now lies on top. Popping the top entry blindly would bring back this other work
    // instead of the discarded change.
    repo.git({"stash", "push", "-q", "-u"});
    auto moved = repo.snapshot();
    auto [ok, reply] = call.undo(repo, again);
    EXPECT_FALSE(ok);
    EXPECT_NE(reply.find(R"("code":"undo_stale")"), std::string::npos) << reply;
    // The refusal leaves both stashes in the list and the files as they were.
    EXPECT_EQ(repo.snapshot(), moved);

    // Nothing to stash: the reply says what happened instead of reporting a discard.
    repo.git({"stash", "pop", "-q"});
    // The first pop took the other work and this one takes the discarded change, with its staged
    // part. After the checkout below, "t" equals HEAD and the stash list has neither entry left.
    repo.git({"stash", "pop", "-q", "--index"});
    repo.git({"checkout", "-q", "HEAD", "--", "t"});
    const auto entries = repo.git({"stash", "list"});
    // A single file gets a message that tells a clean file from an absent one; with several files
    // only their number is given.
    struct Case {
        std::vector<std::string> files;
        std::string message;
    } cases[] = {
        {{"t"}, "t has no changes to discard"},
        {{"nowhere"}, "nowhere does not exist in this repository"},
        {{"t", "nowhere"}, "none of the 2 files has changes to discard"},
    };
    for (const auto& c : cases) {
        auto [discarded, answer] = call("repo_discard", files_arg(repo, c.files));
        EXPECT_FALSE(discarded) << answer;
        EXPECT_NE(answer.find(R"("code":"nothing_to_discard")"), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.message), std::string::npos) << answer;
    }
    // The list is unchanged, so the refused calls neither left an entry behind nor removed one.
    EXPECT_EQ(repo.git({"stash", "list"}), entries);
}

TEST(ChangesCommands, LineSelectionsRoundTrip) {
    Repo repo;
    Dispatch call;
    // CRLF lines and a last line without a line feed.
    repo.commit_file("w in.txt", "a\r\nb\r\nc\r\nd\r\ne", "base");
    repo.write("w in.txt", "a\r\nB\r\nc\r\nx\r\ny\r\nd\r\nE");
    auto start = repo.snapshot();
    // Kept apart from the snapshot so that a wrong index shows up on its own, before the files are
    // compared.
    const std::string original_index = repo.git({"ls-files", "-s"});
    // lines: a, -b, +B, c, +x, +y, d, -e, +E
    EXPECT_EQ(call.ok("repo_stage_lines", lines_arg(repo, "w in.txt", 0, {5, 2, 2, 8}, false)), "null");
    // "e" stays and is no longer the last line, so it gains the file's line ending.
    EXPECT_EQ(repo.git({"show", ":w in.txt"}), "a\r\nb\r\nB\r\nc\r\ny\r\nd\r\ne\r\nE");
    // Staging lines writes only to the index; the file keeps its mixed content and its missing
    // last line feed.
    EXPECT_EQ(repo.read("w in.txt"), "a\r\nB\r\nc\r\nx\r\ny\r\nd\r\nE");
    // The staged diff lists the same three additions; unstage them all again.
    EXPECT_EQ(call.ok("repo_stage_lines", lines_arg(repo, "w in.txt", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true)), "null");
    // The selection ran from 0 to 9 and included context lines, which are ignored. The index must
    // come back with the same blob id, so the line endings and the unfinished last line are
    // restored exactly.
    EXPECT_EQ(repo.git({"ls-files", "-s"}), original_index);
    EXPECT_EQ(repo.snapshot(), start);

    // The selection collapses to 0, 4 and 7. Discarding 4 removes x and discarding 7 brings e
    // back, while 0 is context and changes nothing; the label counts distinct numbers and says 3.
    auto point = call.ok("repo_discard_lines", lines_arg(repo, "w in.txt", 0, {4, 4, 7, 0}));
    EXPECT_NE(point.find(R"("label":"Discarded 3 lines in w in.txt")"), std::string::npos) << point;
    EXPECT_NE(point.find(R"("args":{"file":"w in.txt","n":"3"})"), std::string::npos);
    // "e" returns in front of E, which was not selected and stays. As e is no longer the last
    // line, it gets the CRLF of the file.
    EXPECT_EQ(repo.read("w in.txt"), "a\r\nB\r\nc\r\ny\r\nd\r\ne\r\nE");
    ASSERT_TRUE(call.undo(repo, point).first);
    EXPECT_EQ(repo.snapshot(), start);
}

TEST(ChangesCommands, LinesOfAnUntrackedFileStageOneByOne) {
    Repo repo;
    Dispatch call;
    repo.commit_file("base", "x\n", "base");
    // Three lines, numbered 0 to 2 when the whole file is shown as added; the last has no line
    // feed.
    repo.write("new.txt", "one\r\ntwo\r\nthree");
    // Only the last line, which has no line feed: the index gets a file of that line alone.
    EXPECT_EQ(call.ok("repo_stage_lines", lines_arg(repo, "new.txt", 0, {2}, false)), "null");
    EXPECT_EQ(repo.git({"show", ":new.txt"}), "three");
    // The file is in the index now; the next lines go through the ordinary patch.
    EXPECT_EQ(call.ok("repo_stage_lines", lines_arg(repo, "new.txt", 0, {0}, false)), "null");
    // The index held only "three", so the diff now adds "one" and "two" in front of it and number
    // 0 is "one". Its CRLF is kept.
    EXPECT_EQ(repo.git({"show", ":new.txt"}), "one\r\nthree");
    // The file on disk is the same after both steps.
    EXPECT_EQ(repo.read("new.txt"), "one\r\ntwo\r\nthree");
    // Unstaging every staged line leaves an empty file staged, never another line.
    EXPECT_EQ(call.ok("repo_stage_lines", lines_arg(repo, "new.txt", 0, {0, 1}, true)), "null");
    EXPECT_EQ(repo.git({"show", ":new.txt"}), "");
}

// An undo that would throw work away or act on a moved position has to refuse before its first
// step. The refusals come first, then the same actions are shown to succeed once their conditions
// hold.
TEST(ChangesCommands, UndoStaleAndDirtyRefusalsChangeNothing) {
    Repo repo;
    Dispatch call;
    const std::string c1 = repo.commit_file("f", "1\n", "one");
    const std::string c2 = repo.commit_file("f", "2\n", "two");
    const std::string p = repo.path_json();
    // Takes the action as raw JSON, so a test can build actions that no command here has returned.
    auto undo = [&](const std::string& action, std::optional<std::string> head) {
        std::string args = "{\"path\":" + p + ",\"action\":" + action;
        if (head) args += ",\"expectHead\":" + to_json(*head);
        return call("repo_undo", args + "}");
    };
    // The restore that drops changes sits two sequences deep and behind a noop, so looking only at
    // the outer action or its first step would miss that it needs a clean tree.
    const std::string hard = R"({"kind":"sequence","steps":[{"kind":"noop"},{"kind":"sequence","steps":[)"
                             R"({"kind":"restoreHead","oid":")" + c1 + R"(","keep_changes":false}]}]})";
    repo.write("f", "dirty\n");
    repo.write("untracked", "u\n");
    auto dirty = repo.snapshot();
    // The head matches here, so the modified tracked file is the only reason for the refusal.
    EXPECT_NE(undo(hard, c2).second.find("\"code\":\"undo_dirty\""), std::string::npos);
    // Seven characters of the right id do not count as a match. The tree is still dirty as well,
    // so the stale head is the one reported when both apply.
    EXPECT_NE(undo(hard, c2.substr(0, 7)).second.find("\"code\":\"undo_stale\""), std::string::npos);
    EXPECT_EQ(repo.snapshot(), dirty);
    // a soft restore needs no clean tree; stash and patch actions ignore a stale HEAD
    EXPECT_EQ(undo(R"({"kind":"noop"})", "nope").second, "null");
    // Takes back the edit to the tracked file and leaves "untracked" in place, which is the state
    // the next undo must accept.
    repo.git({"checkout", "-q", "--", "f"});
    EXPECT_EQ(undo(hard, c2).second, "null");  // untracked files alone do not block
    // HEAD has moved to the first commit, and the checks below rely on that.
    EXPECT_EQ(repo.head(), c1);
    EXPECT_EQ(repo.read("untracked"), "u\n");

    // deleteBranch and an unborn-branch restore refuse once their branch moved on.
    repo.git({"branch", "topic", c1});
    // Moves topic behind the action's back: it was made at the first commit and now points at the
    // second.
    repo.git({"update-ref", "refs/heads/topic", c2});
    auto before = repo.snapshot();
    // No expectHead is sent, so the commit in the action's at field is the only guard. It names
    // the first commit, but topic is at the second.
    auto del = undo(R"({"kind":"deleteBranch","name":"topic","at":")" + c1 + "\"}", std::nullopt);
    EXPECT_NE(del.second.find("\"code\":\"undo_stale\""), std::string::npos) << del.second;
    // Here at names the second commit while HEAD is at the first, so removing the branch's commit
    // is refused.
    auto restore = undo(R"({"kind":"restoreHead","oid":null,"keep_changes":true,"at":")" + c2 + "\"}", std::nullopt);
    EXPECT_NE(restore.second.find("\"code\":\"undo_stale\""), std::string::npos) << restore.second;
    EXPECT_EQ(repo.snapshot(), before);
    // The same deletion with the right commit goes through, so the refusal above was due to at
    // alone.
    EXPECT_EQ(undo(R"({"kind":"deleteBranch","name":"topic","at":")" + c2 + "\"}", std::nullopt).second, "null");
    // A failing step makes the whole sequence fail instead of being skipped.
    EXPECT_EQ(undo(R"({"kind":"sequence","steps":[{"kind":"renameBranch","from":"main","to":"trunk"}]})", std::nullopt)
                  .first,
              false);  // there is no branch "trunk" to name back
}

}  // namespace

// Paths reach git NUL-separated: one entry holding "\0." would also name the whole work tree.
TEST(ChangesCommands, APathHoldingANulIsRefusedBeforeGitRuns) {
    Repo repo;
    Dispatch call;
    repo.commit_file("a", "1\n", "base");
    repo.write("a", "changed\n");
    // Something for "." to pick up: if the text were split at the NUL, staging or discarding would
    // reach this file and the edited one.
    repo.write("b", "untracked\n");
    const auto before = repo.snapshot();
    for (const char* name : {"repo_stage", "repo_discard", "repo_unstage"}) {
        auto [ok, reply] = call(name, "{\"path\":" + repo.path_json() + R"(,"files":["none\u0000."]})");
        EXPECT_FALSE(ok) << name;
        EXPECT_NE(reply.find("invalid args `files`"), std::string::npos) << reply;
        EXPECT_NE(reply.find("without NUL characters"), std::string::npos) << reply;
        // Compared inside the loop, so a change is blamed on the command that made it.
        EXPECT_EQ(repo.snapshot(), before) << name;
    }
    auto [ok, reply] = call("repo_commit", "{\"path\":" + repo.path_json() + R"(,"message":"a\u0000b"})");
    EXPECT_FALSE(ok);
    EXPECT_EQ(repo.snapshot(), before);
}
