// GitHub's answers read into the client's records and converted into the interface's records:
// full answers as GitHub sends them (fixtures), minimal ones, nulls, extra keys and wrong types.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tarnvik_forge_github/wire.hpp"

namespace {

namespace wire = tarnvik_forge_github::wire;
namespace json = tarnvik_core::json;
namespace f = tarnvik_core::forge;
using f::Mergeability;

// A file that cannot be opened gives an empty string here and no failure of its own; the trouble
// then surfaces in the check that uses the text.
std::string fixture(std::string_view name) {
    std::ifstream in(std::string(TARNVIK_TESTING_DIR) + "/fixtures/github/" + std::string(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses the text into one wire record and fails the running test, without stopping it, when the
// reader refuses. The error text is only evaluated on the failing path, since r.error() may not be
// called while r holds a value. A refused text yields T{}, so T must be default constructible and
// the checks after it run on empty fields.
template <class T>
T read_ok(std::string_view text) {
    auto r = json::from_json<T>(text);
    EXPECT_TRUE(r) << r.error() << "\n" << text.substr(0, 200);
    return r ? std::move(*r) : T{};
}

// The counterpart of read_ok for texts that must be refused. An accepted text gives "<read>",
// which equals none of the expected messages, so the comparison fails and shows plainly that the
// reader let it through.
template <class T>
std::string read_error(std::string_view text) {
    auto r = json::from_json<T>(text);
    return r ? std::string("<read>") : r.error();
}

// Takes each fixture down the whole path, JSON text to GhPull to the interface's PullRequest, so a
// wrong key name in the reader and a wrong assignment in to_pull both show up here.
TEST(GithubWire, FullPullRequestAnswers) {
    const f::PullRequest open = wire::to_pull(read_ok<wire::GhPull>(fixture("pull.json")));
    EXPECT_EQ(open.number, 42u);
    EXPECT_EQ(open.title, "Add a dry-run flag");
    // Markdown (and what looks like HTML in it) stays the text GitHub sent.
    EXPECT_EQ(open.body, "## What\n\nAdds the `--dry-run` flag.\n\n- [x] tests\n- [ ] docs\n\n<b>not html</b> & *markdown*");
    EXPECT_EQ(open.state, "open");
    EXPECT_EQ(open.author, "octocat");
    EXPECT_EQ(open.baseBranch, "main");
    EXPECT_EQ(open.headBranch, "feature/x");
    EXPECT_FALSE(open.draft);
    EXPECT_FALSE(open.merged);
    EXPECT_EQ(open.createdAt, "2026-12-15T09:15:00Z");
    EXPECT_EQ(open.mergeability, Mergeability::Blocked);
    // Blocked comes without reasons: the conversion gives the state but leaves the list of
    // blockers empty.
    EXPECT_TRUE(open.mergeBlockers.empty());
    EXPECT_EQ(open.labels, (std::vector<f::ForgeLabel>{{"bug", "d73a4a"}, {"good first issue", "7057ff"}}));
    EXPECT_EQ(open.requestedReviewers, (std::vector<std::string>{"hubot", "monalisa"}));

    const f::PullRequest draft = wire::to_pull(read_ok<wire::GhPull>(fixture("pull_draft.json")));
    EXPECT_TRUE(draft.draft);
    EXPECT_EQ(draft.body, "");  // null body
    // The draft state has its own mergeability value; the table in MergeabilityAndReviewStateWords
    // shows that the draft flag wins even over "clean".
    EXPECT_EQ(draft.mergeability, Mergeability::Draft);

    const f::PullRequest merged = wire::to_pull(read_ok<wire::GhPull>(fixture("pull_merged.json")));
    EXPECT_EQ(merged.state, "merged");
    EXPECT_TRUE(merged.merged);

    const auto list = read_ok<std::vector<wire::GhPull>>(fixture("pulls.json"));
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run on a
    // shorter one.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].node_id, "PR_kwDOAAABc43");
    EXPECT_EQ(list[0].head.sha, "6dcb09b5b57875f334f61aebed695e2e4193db5e");
    // An absent mergeable_state stays nullopt in the wire record. Converted, such a request is
    // Unknown, or Draft if its draft flag is set.
    EXPECT_FALSE(list[0].mergeable_state);  // lists do not carry it
}

TEST(GithubWire, PullRequestKeysAndTheirPresence) {
    // The smallest accepted answer: number, title, state and a ref on both sides. Dropping number,
    // base or base's ref is refused in the table below.
    const std::string minimal = R"({"number":7,"title":"t","state":"closed","base":{"ref":"main"},"head":{"ref":"x"}})";
    const f::PullRequest p = wire::to_pull(read_ok<wire::GhPull>(minimal));
    // The expected record is filled by position, so a reordering of PullRequest's fields has to be
    // followed here. Without merged_at the state stays "closed" and the merged flag false; missing
    // texts become empty strings and missing lists empty lists.
    EXPECT_EQ(p, (f::PullRequest{7, "t", "", "closed", "", "main", "x", false, false, "", Mergeability::Unknown,
                                 {}, {}, {}}));
    // These keys accept null as well as absence. The unknown key holds a nested array and object
    // to show that a whole unread subtree is skipped, not just a plain value.
    const std::string nulls = R"({"number":7,"title":"t","state":"open","body":null,"user":null,"labels":null,
        "requested_reviewers":null,"merged_at":null,"mergeable_state":null,"node_id":null,
        "base":{"ref":"main","sha":null},"head":{"ref":"x","sha":null},"unknown":{"deep":[1,{"a":null}]}})";
    EXPECT_EQ(wire::to_pull(read_ok<wire::GhPull>(nulls)).state, "open");

    struct Case {
        std::string text;
        std::string error;
    };
    // Each text departs from an acceptable answer in one respect, and the exact message is
    // compared. The numbers show two kinds of refusal: -7 is an integer outside u64, hence
    // "invalid value", while 7.5 is not an integer at all, hence "invalid type". The keys
    // created_at and draft may be left out, as in the minimal answer above, but may not be null. A
    // repeated title is refused rather than letting one of the two values win.
    const Case refused[] = {
        {R"({"number":7,"title":"t","state":"open","head":{"ref":"x"}})", "missing field `base`"},
        {R"({"number":7,"title":"t","state":"open","base":{},"head":{"ref":"x"}})", "missing field `ref`"},
        {R"({"title":"t","state":"open","base":{"ref":"m"},"head":{"ref":"x"}})", "missing field `number`"},
        {R"({"number":-7,"title":"t","state":"open","base":{"ref":"m"},"head":{"ref":"x"}})",
         "invalid value: integer `-7`, expected u64"},
        {R"({"number":7.5,"title":"t","state":"open","base":{"ref":"m"},"head":{"ref":"x"}})",
         "invalid type: floating point `7.5`, expected u64"},
        {R"({"number":7,"title":"t","state":"open","created_at":null,"base":{"ref":"m"},"head":{"ref":"x"}})",
         "invalid type: null, expected a string"},
        {R"({"number":7,"title":"t","state":"open","draft":null,"base":{"ref":"m"},"head":{"ref":"x"}})",
         "invalid type: null, expected a boolean"},
        {R"({"number":7,"title":"t","state":"open","title":"u","base":{"ref":"m"},"head":{"ref":"x"}})",
         "duplicate field `title`"},
        {R"({"number":7,"title":"t","state":"open","user":{"id":1},"base":{"ref":"m"},"head":{"ref":"x"}})",
         "missing field `login`"},
        {R"({"number":7,"title":"t","state":"open","labels":[{"name":null}],"base":{"ref":"m"},"head":{"ref":"x"}})",
         "invalid type: null, expected a string"},
        {R"("pull")", "invalid type: string \"pull\", expected struct GhPull"},
        {R"({"number":7,"title":"t","state":"open","base":"main","head":{"ref":"x"}})",
         "invalid type: string \"main\", expected struct GhRef"},
    };
    for (const auto& c : refused) EXPECT_EQ(read_error<wire::GhPull>(c.text), c.error) << c.text;
}

TEST(GithubWire, MergeabilityAndReviewStateWords) {
    struct Case {
        std::optional<std::string> state;
        bool draft;
        Mergeability expected;
    };
    // The draft flag is decided before the word: "clean" with the flag set gives Draft, and so
    // does no word at all. Without the flag, "unstable" and "has_hooks" count as Clean. Words are
    // matched in small letters exactly, so "CLEAN" falls through to Unknown like any unrecognised
    // or missing word.
    const Case cases[] = {
        {"clean", true, Mergeability::Draft},      {"clean", false, Mergeability::Clean},
        {"unstable", false, Mergeability::Clean},  {"has_hooks", false, Mergeability::Clean},
        {"dirty", false, Mergeability::Conflicts}, {"blocked", false, Mergeability::Blocked},
        {"behind", false, Mergeability::Behind},   {"draft", false, Mergeability::Draft},
        {"CLEAN", false, Mergeability::Unknown},   {"unknown", false, Mergeability::Unknown},
        {std::nullopt, false, Mergeability::Unknown}, {std::nullopt, true, Mergeability::Draft},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wire::mergeability_of(c.state, c.draft), c.expected) << c.state.value_or("(none)") << c.draft;

    // The mapped words are matched in capitals before any folding: "APPROVED" becomes "approve",
    // but "approved" misses the match and is merely lowercased to "approved". Other words are
    // passed on in small letters, and "ÄNDERUNG" shows that this folding reaches beyond ASCII,
    // unlike the one in host_of, which keeps "Ü".
    const std::pair<std::string, std::string> words[] = {
        {"CHANGES_REQUESTED", "request_changes"}, {"COMMENTED", "comment"}, {"APPROVED", "approve"},
        {"DISMISSED", "dismissed"},               {"PENDING", "pending"},   {"approved", "approved"},
        {"ÄNDERUNG", "änderung"},                 {"", ""},
    };
    for (const auto& [state, word] : words) EXPECT_EQ(wire::gh_review_state(state), word) << state;
}

TEST(GithubWire, ReviewsAndReviewComments) {
    auto reviews = read_ok<std::vector<wire::GhReview>>(fixture("reviews.json"));
    ASSERT_EQ(reviews.size(), 4u);
    // to_review takes its argument by move, so an element is converted once and not looked at
    // again.
    EXPECT_EQ(wire::to_review(std::move(reviews[0])), (f::Review{"hubot", "request_changes", "Please add a test.",
                                                                 "2026-12-11T10:00:00Z"}));
    // A pending review comes out with an empty date.
    EXPECT_EQ(wire::to_review(std::move(reviews[2])), (f::Review{"octocat", "pending", "draft notes", ""}));
    // No key of a review is required; an empty object gives four empty texts.
    EXPECT_EQ(wire::to_review(read_ok<wire::GhReview>("{}")), (f::Review{"", "", "", ""}));

    auto comments = read_ok<std::vector<wire::GhReviewComment>>(fixture("review_comments.json"));
    ASSERT_EQ(comments.size(), 4u);
    std::vector<f::InlineComment> converted;
    // The wire comments are moved from here on; the checks below look at the converted ones only.
    for (auto& c : comments) converted.push_back(wire::to_comment(std::move(c)));
    EXPECT_EQ(converted[0], (f::InlineComment{10, "hubot", "src/main.cpp", 12, std::nullopt, "new", "Why `int` here?",
                                              false, false, std::nullopt, "", "2026-12-11T10:00:00Z"}));
    // A reply names its parent by id, here the comment with id 10 checked above.
    EXPECT_EQ(converted[1].parentId, 10);
    EXPECT_EQ(converted[1].body, "Fixed.\n\n```cpp\nlong n;\n```");
    EXPECT_EQ(converted[2].line, 7);  // line null: the original line
    EXPECT_EQ(converted[2].side, "old");
    EXPECT_EQ(converted[3].startLine, 28);
    EXPECT_EQ(converted[3].body, "<script>alert(1)</script> stays text");

    struct Case {
        std::string text;
        std::int64_t line;
        std::string side;
    };
    // The line is taken from "line", then from "original_line", then 0: null with 12 gives 12, and
    // 5 with 12 gives 5. Only "LEFT" in capitals means the old side; "left" or no side at all
    // gives "new". Negative lines pass through unchanged, as -2 shows.
    const Case lines[] = {
        {R"({"id":1})", 0, "new"},
        {R"({"id":1,"line":null,"original_line":12})", 12, "new"},
        {R"({"id":1,"line":5,"original_line":12,"side":"LEFT"})", 5, "old"},
        {R"({"id":1,"side":"left"})", 0, "new"},
        {R"({"id":-3,"line":-2,"side":"RIGHT"})", -2, "new"},
    };
    for (const auto& c : lines) {
        const auto comment = wire::to_comment(read_ok<wire::GhReviewComment>(c.text));
        EXPECT_EQ(comment.line, c.line) << c.text;
        EXPECT_EQ(comment.side, c.side) << c.text;
    }
    EXPECT_EQ(read_error<wire::GhReviewComment>(R"({"line":1})"), "missing field `id`");
    // The number is 2^63, one more than the largest i64, so it is refused instead of wrapping to a
    // negative id.
    EXPECT_EQ(read_error<wire::GhReviewComment>(R"({"id":9223372036854775808})"),
              "invalid value: integer `9223372036854775808`, expected i64");
    // A comment may lack its path, as the texts above do, but a null path is refused.
    EXPECT_EQ(read_error<wire::GhReviewComment>(R"({"id":1,"path":null})"), "invalid type: null, expected a string");
}

// Flattens the nested commit answer into one record: message, author and date, parents, totals and
// files end up side by side.
TEST(GithubWire, CommitAnswers) {
    const f::ForgeCommitDetail d = wire::to_commit_detail(read_ok<wire::GhCommitResp>(fixture("commit.json")));
    EXPECT_EQ(d.sha, "6dcb09b5b57875f334f61aebed695e2e4193db5e");
    EXPECT_EQ(d.message, "Fix all the bugs\n\nLonger body.");
    EXPECT_EQ(d.authorName, "Mona Octocat");
    EXPECT_EQ(d.authorEmail, "mona@github.example");
    EXPECT_EQ(d.authoredAt, "2026-12-11T16:00:49Z");
    EXPECT_EQ(d.parents, (std::vector<std::string>{"6dcb09b5b57875f334f61aebed695e2e4193db5e",
                                                   "9049f1265b7d61be4a8904a9a27120d2064dab3b"}));
    EXPECT_EQ(d.additions, 104u);
    EXPECT_EQ(d.deletions, 4u);
    ASSERT_EQ(d.files.size(), 2u);
    EXPECT_EQ(d.files[0], (f::ForgeFileChange{"src/file1.cpp", "modified", 10, 2, std::nullopt}));
    // The last value is the earlier path, present for the renamed file and nullopt for the
    // modified one.
    EXPECT_EQ(d.files[1], (f::ForgeFileChange{"src/new_name.cpp", "renamed", 0, 0, "src/old_name.cpp"}));
    EXPECT_TRUE(d.comments.empty());

    // Absent nested objects leave empty texts and zero totals instead of failing; the next check
    // shows that even sha may be missing.
    EXPECT_EQ(wire::to_commit_detail(read_ok<wire::GhCommitResp>(R"({"sha":"a"})")),
              (f::ForgeCommitDetail{"a", "", "", "", "", {}, 0, 0, {}, {}}));
    EXPECT_EQ(wire::to_commit_detail(read_ok<wire::GhCommitResp>(R"({"commit":{"message":"m"}})")).message, "m");
    // Errors deep inside the answer refuse the whole of it, here from stats, from the file list
    // and from a parent.
    EXPECT_EQ(read_error<wire::GhCommitResp>(R"({"stats":{"additions":-1}})"), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_error<wire::GhCommitResp>(R"({"files":null})"), "invalid type: null, expected a sequence");
    EXPECT_EQ(read_error<wire::GhCommitResp>(R"({"parents":[{"sha":1}]})"), "invalid type: integer `1`, expected a string");
}

// Reads the smaller answers and checks the wire records themselves, mostly without a conversion
// step.
TEST(GithubWire, RecordsOfSingleOperations) {
    const auto combined = read_ok<wire::Combined>(fixture("combined_status.json"));
    ASSERT_EQ(combined.statuses.size(), 2u);
    EXPECT_EQ(combined.statuses[0].context, "continuous-integration/jenkins");
    EXPECT_EQ(combined.statuses[1].description, std::nullopt);
    const auto runs = read_ok<wire::Runs>(fixture("check_runs.json"));
    ASSERT_EQ(runs.check_runs.size(), 3u);
    EXPECT_EQ(runs.check_runs[1].conclusion, std::nullopt);
    EXPECT_EQ(runs.check_runs[0].html_url, "https://github.com/octo-org/tools/runs/4");
    EXPECT_EQ(read_ok<wire::RepoInfo>(fixture("repo.json")).permissions->push, true);
    // A null permissions object reads as absent, which is different from permissions that say
    // false.
    EXPECT_FALSE(read_ok<wire::RepoInfo>(R"({"permissions":null})").permissions);
    EXPECT_EQ(read_ok<std::vector<wire::GhLabel>>(fixture("labels.json")).size(), 3u);
    const auto users = read_ok<std::vector<wire::GhUser>>(fixture("collaborators.json"));
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[2].name, "Mona Lisa");
    EXPECT_EQ(users[0].name, std::nullopt);
    EXPECT_EQ(read_ok<std::vector<wire::GhBranch>>(fixture("branches.json"))[1].commit->sha,
              "6dcb09b5b57875f334f61aebed695e2e4193db5e");
    // The comparison has no wire record of its own: the text is read straight into the interface's
    // ForgeComparison.
    EXPECT_EQ(read_ok<f::ForgeComparison>(fixture("compare.json")), (f::ForgeComparison{"diverged", 2, 1, 2}));

    EXPECT_EQ(read_error<wire::Runs>(R"({"check_runs":[{"status":null}]})"), "invalid type: null, expected a string");
    // Uses the array form of a record. The outer array is Combined with its values by position, so
    // [1] stands for statuses, and its element 1 is then refused as a StItem.
    EXPECT_EQ(read_error<wire::Combined>(R"([[1]])"), "invalid type: integer `1`, expected struct StItem");
    // Texts are not turned into booleans, so "yes" is an error and not true.
    EXPECT_EQ(read_error<wire::RepoInfo>(R"({"permissions":{"push":"yes"}})"),
              "invalid type: string \"yes\", expected a boolean");
}

}  // namespace
