// The JSON the page receives for the narrower records: key names and order, null for absent
// optionals, and the one left-out field (a conflict block's base).
#include <gtest/gtest.h>

#include "tarnvik_core/bisect.hpp"
#include "tarnvik_core/blame.hpp"
#include "tarnvik_core/conflict.hpp"
#include "tarnvik_core/insights.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/lfs.hpp"
#include "tarnvik_core/reflog.hpp"
#include "tarnvik_core/submodule.hpp"
#include "tarnvik_core/tag.hpp"
#include "tarnvik_core/tree.hpp"
#include "tarnvik_core/worktree.hpp"

using tarnvik_core::json::to_json;
namespace c = tarnvik_core::conflict;

// Tells an absent base from an empty one: the second segment has no base and loses the key, while
// the third has a base without lines and writes []. A reader of this JSON can rely on that
// difference.
TEST(RecordsJson, ConflictSegments) {
    // The context segment ends with an empty line, which must survive as "" in the list.
    c::ConflictFile file{"a.txt",
                         {{c::ConflictSegment::Context{{"top", ""}}},
                          {c::ConflictSegment::Conflict{{"o"}, {"t"}, std::nullopt, "HEAD", "feature"}},
                          {c::ConflictSegment::Conflict{{}, {}, std::vector<std::string>{}, "", ""}}},
                         false,
                         false};
    EXPECT_EQ(to_json(file),
              R"({"path":"a.txt","segments":[{"kind":"context","lines":["top",""]},)"
              R"({"kind":"conflict","ours":["o"],"theirs":["t"],"ours_label":"HEAD","theirs_label":"feature"},)"
              R"({"kind":"conflict","ours":[],"theirs":[],"base":[],"ours_label":"","theirs_label":""}],)"
              R"("resolved":false,"binary":false})");
    // An absent state at the top level is written as null, so the output is still a complete JSON
    // value.
    std::optional<c::ConflictState> none;
    EXPECT_EQ(to_json(none), "null");
    // Listed in the enumerators' numeric order, because the loop casts the index. Reordering the
    // enum or renaming an operation fails here.
    const char* ops[] = {"merge", "rebase", "cherryPick", "revert"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(to_json(c::ConflictState{static_cast<c::ConflictOp>(i), {"x y"}}),
                  std::string(R"({"op":")") + ops[i] + R"(","files":["x y"]})");
}

TEST(RecordsJson, HistoryRecords) {
    // The line content keeps its leading tab and trailing carriage return; both are escaped, not
    // trimmed. An author time of -1 is an ordinary number here, not a sign for "no time".
    EXPECT_EQ(to_json(tarnvik_core::blame::BlameLine{"ab", 3, "A", -1, "s", "\tx\r"}),
              R"({"oid":"ab","lineNo":3,"author":"A","authorTime":-1,"summary":"s","content":"\tx\r"})");
    // For a tag that is not annotated only the date becomes null; tagger and subject are plain
    // strings and stay "".
    EXPECT_EQ(to_json(tarnvik_core::tag::Tag{"v1", false, "abc", std::nullopt, "", ""}),
              R"({"name":"v1","annotated":false,"target":"abc","date":null,"tagger":"","subject":""})");
    // The kind is a field of its own beside the full message, so "commit (amend): x" is written
    // unchanged next to "commit".
    EXPECT_EQ(to_json(tarnvik_core::reflog::ReflogEntry{"abc", "HEAD@{0}", "commit (amend): x", 7, "commit"}),
              R"({"oid":"abc","selector":"HEAD@{0}","message":"commit (amend): x","time":7,"kind":"commit"})");
}

TEST(RecordsJson, TreeBlobAndSearch) {
    using namespace tarnvik_core::tree;
    // Only the blob has a size; the tree and the submodule write null, which differs from a file
    // of 0 bytes. The submodule also shows that name holds the last part of the path: "m" for
    // "lib/m".
    EXPECT_EQ(to_json(std::vector<TreeEntry>{{"src", "src", EntryKind::Tree, std::nullopt},
                                             {"m", "lib/m", EntryKind::Submodule, std::nullopt},
                                             {"a b", "a b", EntryKind::Blob, 12}}),
              R"([{"name":"src","path":"src","kind":"tree","size":null},)"
              R"({"name":"m","path":"lib/m","kind":"submodule","size":null},)"
              R"({"name":"a b","path":"a b","kind":"blob","size":12}])");
    // The size stays at the full 2000000 although the text is empty, so truncated is what tells
    // this case from an empty file. The digit separators in the literal must not reach the JSON.
    EXPECT_EQ(to_json(FileBlob{"big.bin", "", false, true, 2'000'000}),
              R"({"path":"big.bin","text":"","binary":false,"truncated":true,"size":2000000})");
    // The matched line keeps its leading spaces.
    EXPECT_EQ(to_json(tarnvik_core::grep::CodeMatch{"src/a.c", 4, "  int x;"}),
              R"({"path":"src/a.c","line":4,"text":"  int x;"})");
}

TEST(RecordsJson, InsightsAndBisect) {
    // With no commits the four totals are 0, but the first and last times are null, since 0 would
    // be a valid time in 1970.
    tarnvik_core::insights::RepoInsights empty{};
    EXPECT_EQ(to_json(empty),
              R"({"totalCommits":0,"contributorCount":0,"branchCount":0,"tagCount":0,)"
              R"("firstCommit":null,"lastCommit":null,"contributors":[],"activity":[]})");
    // Negative times must stay numbers: a first commit at -5 is five seconds before 1970 and must
    // not turn into null.
    tarnvik_core::insights::RepoInsights some{3, 2, 1, 0, -5, 9, {{"A", "a@x", 2}}, {{-86400, 3}}};
    EXPECT_EQ(to_json(some),
              R"({"totalCommits":3,"contributorCount":2,"branchCount":1,"tagCount":0,"firstCommit":-5,)"
              R"("lastCommit":9,"contributors":[{"name":"A","email":"a@x","commits":2}],)"
              R"("activity":[{"start":-86400,"commits":3}]})");

    // The default state is inactive and has no estimates, so both counts are null while the id and
    // summary fields are empty strings.
    EXPECT_EQ(to_json(tarnvik_core::bisect::BisectState{}),
              R"({"active":false,"current":"","currentSummary":"","revsLeft":null,"stepsLeft":null,)"
              R"("badCommit":"","badSummary":""})");
    // The same object during a run: the estimates become numbers, and the bad commit stays "" as
    // long as none is given.
    EXPECT_EQ(to_json(tarnvik_core::bisect::BisectState{true, "c", "s", 4, 2, "", ""}),
              R"({"active":true,"current":"c","currentSummary":"s","revsLeft":4,"stepsLeft":2,)"
              R"("badCommit":"","badSummary":""})");
}

TEST(RecordsJson, Satellites) {
    // A missing url is written as "", not null, and the status is plain text here rather than an
    // enum.
    EXPECT_EQ(to_json(tarnvik_core::submodule::Submodule{"lib", "", "abc", "uninitialized"}),
              R"({"path":"lib","url":"","sha":"abc","status":"uninitialized"})");
    // The path with a space is written unquoted by anything but JSON itself.
    EXPECT_EQ(to_json(tarnvik_core::lfs::LfsStatus{true, {"*.bin"}, {{"a b.bin", "123", true}}}),
              R"({"installed":true,"patterns":["*.bin"],"files":[{"path":"a b.bin","oid":"123","downloaded":true}]})");
    // A bare worktree has neither head nor branch; both are empty strings, and detached stays
    // false, so bare alone marks the case.
    EXPECT_EQ(to_json(tarnvik_core::worktree::Worktree{"/r", "", "", false, false, true}),
              R"({"path":"/r","head":"","branch":"","detached":false,"locked":false,"bare":true})");
}
