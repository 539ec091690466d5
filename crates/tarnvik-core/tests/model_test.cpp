/*
 * Pins the JSON of the model types and the rule that decides whether a commit carries a separate
 * committer. Most expectations are full strings, so a change in key order, in spelling or between
 * null and a left-out key makes a test fail. The enum checks also tie each written name to the
 * enumerator's numeric position.
 */
#include <gtest/gtest.h>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/model.hpp"

using namespace tarnvik_core::model;
using tarnvik_core::json::to_json;

namespace {
// The shared baseline: each committer case changes one member of it, or none.
const Signature kAuthor{"A", "a", 5, 0};
}

TEST(Model, CommitterIfDifferent) {
    // A different offset alone is enough to keep the committer, even at the same second: 60
    // against 0 in the third case.
    struct Case { Signature committer; bool present; };
    const Case cases[] = {
        {kAuthor, false},
        {{"A", "a", 6, 0}, true},
        {{"A", "a", 5, 60}, true},
        {{"A ", "a", 5, 0}, true},  // texts compared byte for byte, no trimming
        {{"A", "A", 5, 0}, true},
    };
    for (const auto& c : cases) {
        auto got = Commit::committer_if_different(kAuthor, c.committer);
        EXPECT_EQ(got.has_value(), c.present) << c.committer.name << c.committer.time;
        if (got) {
            EXPECT_EQ(*got, c.committer);
        }
    }
}

// Two keys vanish when there is nothing to say, while an empty parents list and an empty summary
// are still written.
TEST(Model, CommitJsonLeavesOutCommitterAndEmptyMessage) {
    Commit root{"abc", {}, kAuthor, std::nullopt, "", ""};
    EXPECT_EQ(to_json(root),
              R"({"oid":"abc","parents":[],"author":{"name":"A","email":"a","time":5,"offsetMinutes":0},"summary":""})");

    // The committer differs by one second, so it is present. In the summary the quotes, the tab
    // and the control byte must be escaped, while é passes through as UTF-8.
    Commit merge{"m", {"p1", "p2"}, kAuthor, Commit::committer_if_different(kAuthor, {"A", "a", 6, 0}),
                 "say \"hi\"\té\x01", "body\n"};
    EXPECT_EQ(to_json(merge),
              R"({"oid":"m","parents":["p1","p2"],"author":{"name":"A","email":"a","time":5,"offsetMinutes":0},)"
              R"("committer":{"name":"A","email":"a","time":6,"offsetMinutes":0},)"
              R"("summary":"say \"hi\"\té\u0001","message":"body\n"})");
}

// Times before 1970 and zones west of UTC are negative, and must come out as plain signed numbers.
TEST(Model, SignatureNegativeValues) {
    EXPECT_EQ(to_json(Signature{"A", "a", -86400, -330}),
              R"({"name":"A","email":"a","time":-86400,"offsetMinutes":-330})");
}

TEST(Model, RefJson) {
    RepoRef plain{"refs/heads/main", RefKind::LocalBranch, "abc", std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, false, false};
    EXPECT_EQ(to_json(plain),
              R"({"name":"refs/heads/main","kind":"local_branch","target":"abc","symbolicTarget":null,)"
              R"("upstream":null,"ahead":null,"behind":null,"upstreamGone":false,"merged":false})");
    // A count of 0 is written as 0; null is kept for a ref without a count, as in the plain case
    // above.
    RepoRef head{"HEAD", RefKind::Head, "abc", "refs/heads/main", "origin/main", 0, 3, true, true};
    EXPECT_EQ(to_json(head),
              R"({"name":"HEAD","kind":"head","target":"abc","symbolicTarget":"refs/heads/main",)"
              R"("upstream":"origin/main","ahead":0,"behind":3,"upstreamGone":true,"merged":true})");
}

TEST(Model, EnumNames) {
    const char* codes[] = {"unmodified", "modified", "type_changed", "added",     "deleted",
                           "renamed",    "copied",   "unmerged",     "untracked", "ignored"};
    // The cast goes by number, so reordering the enumerators breaks this test. A new enumerator
    // needs a new name in the array and a higher loop limit.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(to_json(static_cast<StatusCode>(i)), std::string("\"") + codes[i] + "\"");
    const char* kinds[] = {"head", "local_branch", "remote_branch", "tag"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(to_json(static_cast<RefKind>(i)), std::string("\"") + kinds[i] + "\"");
}

TEST(Model, StatusJson) {
    // Unlike a ref, a status without an upstream writes 0 for both counts, not null.
    Status detached{};
    EXPECT_EQ(to_json(detached), R"({"branch":null,"upstream":null,"ahead":0,"behind":0,"files":[]})");

    Status s{"main", "origin/main", 1, 2,
             {{"new", "old", StatusCode::Renamed, StatusCode::Unmodified},
              {"f", std::nullopt, StatusCode::Unmodified, StatusCode::Untracked}}};
    EXPECT_EQ(to_json(s),
              R"({"branch":"main","upstream":"origin/main","ahead":1,"behind":2,"files":[)"
              R"({"path":"new","origPath":"old","index":"renamed","worktree":"unmodified"},)"
              R"({"path":"f","origPath":null,"index":"unmodified","worktree":"untracked"}]})");
}

TEST(Model, StashEntryJson) {
    EXPECT_EQ(to_json(std::vector<tarnvik_core::StashEntry>{{"stash@{0}", "WIP on main: x"}}),
              R"([{"id":"stash@{0}","summary":"WIP on main: x"}])");
}
