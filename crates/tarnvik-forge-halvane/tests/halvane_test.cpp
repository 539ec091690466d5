// The Halvane client: its records read from literal answers (object and array forms, nulls, wrong
// types), and its operations against a loopback TLS server playing a Halvane host.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tarnvik_forge_halvane/halvane.hpp"
#include "tarnvik_forge_halvane/wire.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

namespace hv = tarnvik_forge_halvane;
namespace http = tarnvik_forge_http;
namespace f = tarnvik_core::forge;
namespace json = tarnvik_core::json;
using f::ForgeError;
using f::Mergeability;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::HttpRequest;
using tarnvik_testing::TlsServer;

// A failed read is recorded with the reader's message and the text, but the test goes on: the
// caller gets a default-built T, so its later comparisons run against empty values. T must be
// default constructible.
template <class T>
T read_ok(std::string_view text) {
    auto r = json::from_json<T>(text);
    EXPECT_TRUE(r) << r.error() << ": " << text;
    return r ? std::move(*r) : T{};
}
// Gives the reader's message, or the marker "<read>" when the text was accepted, so that an
// unexpected success shows up as an ordinary string mismatch in the caller's comparison.
template <class T>
std::string read_error(std::string_view text) {
    auto r = json::from_json<T>(text);
    return r ? std::string("<read>") : r.error();
}

// Shared by the wire and client tests, which expect number 7 and splice it whole into larger
// answers. The text must start with "{" directly followed by a member, because two checks insert
// an extra member at index 1. The label's "id" and the nested "extra" are keys the records do not
// keep.
constexpr const char* kPull =
    R"({"number":7,"title":"Fix","body":"b","state":"open","author":"ana","base_branch":"main","head_branch":"fix/x","draft":false,"merged_at":null,"created_at":"2026-12-01T10:00:00Z","labels":[{"name":"bug","color":"ff0000","id":3}],"extra":{"deep":[[[{"a":null}]]]}})";

TEST(HalvaneWire, PullRequestsPagesAndDetails) {
    EXPECT_EQ(hv::to_pull(read_ok<hv::HvPull>(kPull)),
              (f::PullRequest{7, "Fix", "b", "open", "ana", "main", "fix/x", false, false, "2026-12-01T10:00:00Z",
                              Mergeability::Unknown, {}, {{"bug", "ff0000"}}, {}}));
    // An empty string in "merged_at" already counts as merged: only null or a missing key means
    // not merged. The state then becomes "merged" in place of the "closed" that was sent. A null
    // "labels" reads as an empty list, and "body" and "author" may be absent.
    const auto merged = hv::to_pull(read_ok<hv::HvPull>(
        R"({"number":1,"title":"t","state":"closed","base_branch":"m","head_branch":"h","merged_at":"","labels":null})"));
    EXPECT_EQ(merged.state, "merged");
    EXPECT_TRUE(merged.merged);
    EXPECT_TRUE(merged.labels.empty());
    // The array form: values in declaration order, trailing ones that are not required left out.
    EXPECT_EQ(hv::to_pull(read_ok<hv::HvPull>(R"([2,"t","","open","","m","h"])")).number, 2u);

    struct Case {
        std::string text;
        std::string error;
    };
    // Absent and null are different things here: "body" may be left out, as the sample above does,
    // yet an explicit null is refused. Numbers are not converted either: 7.0 is refused although
    // it is a whole number, and so is the string "7". A repeated key is an error, not a silent
    // overwrite.
    const Case refused[] = {
        {R"({"number":1,"title":null,"state":"o","base_branch":"m","head_branch":"h"})", "invalid type: null, expected a string"},
        {R"({"number":1,"title":"t","body":null,"state":"o","base_branch":"m","head_branch":"h"})",
         "invalid type: null, expected a string"},
        {R"({"number":1,"title":"t","state":"o","base_branch":"m"})", "missing field `head_branch`"},
        {R"({"number":1,"number":2,"title":"t","state":"o","base_branch":"m","head_branch":"h"})", "duplicate field `number`"},
        {R"({"number":"7","title":"t","state":"o","base_branch":"m","head_branch":"h"})",
         "invalid type: string \"7\", expected u64"},
        {R"({"number":7.0,"title":"t","state":"o","base_branch":"m","head_branch":"h"})",
         "invalid type: floating point `7.0`, expected u64"},
        {R"({"number":-1,"title":"t","state":"o","base_branch":"m","head_branch":"h"})",
         "invalid value: integer `-1`, expected u64"},
        {R"([])", "invalid length 0, expected struct HvPull with 11 elements"},
        {R"(true)", "invalid type: boolean `true`, expected struct HvPull"},
    };
    for (const auto& c : refused) EXPECT_EQ(read_error<hv::HvPull>(c.text), c.error) << c.text;

    struct PageCase {
        f::PullState state;
        std::string answer;
        std::optional<std::uint64_t> total;
        bool more;
    };
    // The total depends on the state asked for. All adds the two counts, 3 + 4 = 7; Open takes the
    // open count, 0 when it is missing; Closed has no total even though both counts were sent. A
    // missing "has_more" means there is no further page.
    const PageCase pages[] = {
        {f::PullState::All, R"({"pulls":[],"open":3,"merged":4,"has_more":true})", 7, true},
        {f::PullState::Closed, R"({"pulls":[],"open":3,"merged":4})", std::nullopt, false},
        {f::PullState::Open, R"({"pulls":[]})", 0, false},
    };
    for (const auto& p : pages) {
        const auto page = hv::to_page(read_ok<hv::PullList>(p.answer), p.state);
        EXPECT_EQ(page.total, p.total) << p.answer;
        EXPECT_EQ(page.hasMore, p.more) << p.answer;
    }
    EXPECT_EQ(read_error<hv::PullList>(R"({"open":1})"), "missing field `pulls`");
    // One unreadable item refuses the whole list; it is not skipped.
    EXPECT_EQ(read_error<hv::PullList>(R"({"pulls":[{"title":"t"}]})"), "missing field `number`");

    struct DetailCase {
        std::string extra;
        bool draft;
        Mergeability mergeability;
        std::vector<std::string> blockers;
    };
    // The rows fix the precedence. A draft is Draft even when "mergeable" is false; then a false
    // "mergeable" gives Conflicts, and then a blocked status gives Blocked even when "mergeable"
    // is true. Clean needs either a true "mergeable" or a status that says not blocked; with
    // neither, the result is Unknown. The reasons are carried over whatever the verdict, as the
    // second row shows with "blocked" false and "x" kept.
    const DetailCase details[] = {
        {R"("mergeable":false,"merge_status":{"blocked":true,"reasons":["needs 2 approvals"]})", true,
         Mergeability::Draft, {"needs 2 approvals"}},
        {R"("mergeable":false,"merge_status":{"blocked":false,"reasons":["x"]})", false, Mergeability::Conflicts, {"x"}},
        {R"("mergeable":true,"merge_status":{"blocked":true,"reasons":["checks failing","review"]})", false,
         Mergeability::Blocked, {"checks failing", "review"}},
        {R"("mergeable":null,"merge_status":{"blocked":false})", false, Mergeability::Clean, {}},
        {R"("mergeable":true)", false, Mergeability::Clean, {}},
        {R"("merge_status":null)", false, Mergeability::Unknown, {}},
    };
    for (const auto& d : details) {
        const std::string pull = std::string(R"({"number":1,"title":"t","state":"open","base_branch":"m","head_branch":"h","draft":)") +
                                 (d.draft ? "true" : "false") + "}";
        // The row's text is spliced between two commas, so it must hold at least one member and no
        // trailing comma. The reviewer without a username is kept as an empty name, not dropped,
        // hence the two entries expected below.
        const auto p = hv::to_pull(read_ok<hv::PullDetail>("{\"pull\":" + pull + "," + d.extra +
                                                           R"(,"requested_reviewers":[{"username":"bo"},{}]})"));
        EXPECT_EQ(p.mergeability, d.mergeability) << d.extra;
        EXPECT_EQ(p.mergeBlockers, d.blockers) << d.extra;
        EXPECT_EQ(p.requestedReviewers, (std::vector<std::string>{"bo", ""})) << d.extra;
    }
}

TEST(HalvaneWire, ConversationChecksMembersBranchesAndCommits) {
    // The pull, its checks and its conversation come in one answer, and each record reads its own
    // keys. "checks" is a string here, where the checks record expects a list, and the read
    // succeeds because this record ignores that key.
    const auto conv = hv::to_conversation(read_ok<hv::ConvDetail>(
        R"({"can_write":true,"reviews":[{"author":"ana","state":"APPROVED","body":"ok","created_at":"c"}],
            "inline_comments":[{"id":5,"author":"bo","file":"a.c","line":3,"start_line":1,"side":"LEFT","body":"x",
                                "resolved":true,"pending":true,"parent_id":4,"suggestion":"s","created_at":"d"},{"id":-6}],
            "pull":{"ignored":true},"checks":"not read here"})"));
    EXPECT_TRUE(conv.canWrite);
    EXPECT_EQ(conv.reviews, (std::vector<f::Review>{{"ana", "APPROVED", "ok", "c"}}));
    EXPECT_EQ(conv.inlineComments[0], (f::InlineComment{5, "bo", "a.c", 3, 1, "LEFT", "x", true, true, 4, "s", "d"}));
    // Only "id" is required, and it is signed. Missing texts become empty, the line becomes 0, the
    // flags false, while the start line and parent stay unset, so a missing parent can be told
    // from parent 0.
    EXPECT_EQ(conv.inlineComments[1], (f::InlineComment{-6, "", "", 0, std::nullopt, "", "", false, false, std::nullopt, "", ""}));
    EXPECT_EQ(read_error<hv::ConvDetail>(R"({"inline_comments":[{"line":1}]})"), "missing field `id`");

    // Lower-casing touches ASCII letters only: "FAILURE" becomes "failure", but "ÉCHEC" becomes
    // "Échec" because the bytes of "É" are left alone. A check without a context is kept under an
    // empty one.
    EXPECT_EQ(hv::to_checks(read_ok<hv::Detail>(R"({"checks":[{"context":"ci","state":"FAILURE"},{"state":"ÉCHEC","target_url":"u"}]})")),
              (std::vector<f::ForgeCheck>{{"ci", "failure", std::nullopt, std::nullopt}, {"", "Échec", std::nullopt, "u"}}));
    // The username is required for a collaborator, unlike for a requested reviewer, where an empty
    // object reads as an empty name.
    EXPECT_EQ(read_error<hv::CollaboratorList>(R"({"collaborators":[{"username":"a"},{}]})"), "missing field `username`");
    // A null commit gives an empty sha, while a null "ahead" stays unset and is not turned into 0.
    EXPECT_EQ(hv::to_branch(read_ok<hv::GhBranch>(R"({"name":"main","commit":null,"ahead":null,"behind":2})")),
              (f::ForgeBranch{"main", "", std::nullopt, 2}));
    EXPECT_EQ(read_error<hv::GhBranch>(R"(["main"])"), "invalid length 1, expected struct GhBranch with 4 elements");

    struct Commit {
        std::string body;
        std::string message;
    };
    // A body of nothing but white space adds nothing, so "\n \n" gives the bare subject. Any other
    // body follows the subject after a blank line exactly as it came: " x " keeps both spaces and
    // "Line\n" keeps its line end.
    const Commit commits[] = {{"", "Subject"}, {"\n \n", "Subject"}, {"Line\n", "Subject\n\nLine\n"}, {" x ", "Subject\n\n x "}};
    for (const auto& c : commits) {
        // Brace depth decides the shape: nlohmann reads a list of pairs that each start with a
        // string as an object, and other lists as arrays. The additional braces around the file
        // and the comment are what make "files" and "comments" arrays of one object.
        const nlohmann::json answer{{"commit", {{"hash", "abc"}, {"subject", "Subject"}, {"body", c.body}, {"parents", {"p1"}}}},
                                    {"stats", {{"additions", 3}, {"deletions", 1}}},
                                    {"files", {{{"filename", "a"}, {"status", "M"}, {"additions", 3}}}},
                                    {"comments", {{{"id", 9}, {"author", "ana"}, {"body", "nice"}}}}};
        const auto d = hv::to_commit_detail(read_ok<hv::HvCommitResp>(answer.dump()));
        EXPECT_EQ(d.message, c.message) << c.body;
        EXPECT_EQ(d.sha, "abc");
        EXPECT_EQ(d.parents, std::vector<std::string>{"p1"});
        EXPECT_EQ(d.files, (std::vector<f::ForgeFileChange>{{"a", "M", 3, 0, std::nullopt}}));
        EXPECT_EQ(d.comments, (std::vector<f::ForgeCommitComment>{{9, "ana", "nice", ""}}));
    }
    // No key of this record is required in the object form, so an empty object is a valid answer
    // and gives a detail equal to a default-built one.
    EXPECT_EQ(hv::to_commit_detail(read_ok<hv::HvCommitResp>("{}")), f::ForgeCommitDetail{});
}

// Answers decoded as the client decodes them: the messages without their " at line L column C".
template <class T>
std::string answer_error(std::string_view text) {
    auto r = http::decode<T>(text);
    if (r) return "<read>";
    // Cuts at the last " at line ", so a message that quotes those words itself keeps them. When
    // there is no position, rfind gives npos and substr returns the whole message.
    return r.error().substr(0, r.error().rfind(" at line "));
}

TEST(HalvaneWire, ArrayFormAndNestingAsAnswersAreRead) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The optional "commit" and "stats" of a commit answer (and a branch's "commit") may be null
    // but not left out of the array form; other optional and defaulted keys may.
    const Case commits[] = {
        {R"([null,null])", "<read>"},
        {R"([{"hash":"a"},{"additions":1},[],[]])", "<read>"},
        {R"([{"hash":"a"}])", "invalid length 1, expected struct HvCommitResp with 4 elements"},
        {R"([])", "invalid length 0, expected struct HvCommitResp with 4 elements"},
        {R"([null,null,[],[],5])", "trailing characters"},
    };
    for (const auto& c : commits) EXPECT_EQ(answer_error<hv::HvCommitResp>(c.text), c.error) << c.text;
    const Case others[] = {
        {R"(["main",null])", "<read>"},
        {R"(["main"])", "invalid length 1, expected struct GhBranch with 4 elements"},
        {R"(["main",{"sha":"s"},1,2,3])", "trailing characters"},
    };
    for (const auto& c : others) EXPECT_EQ(answer_error<hv::GhBranch>(c.text), c.error) << c.text;
    // A record inside a list may use the array form too, so the inner [] is read as a collaborator
    // with no values and not as an empty list.
    EXPECT_EQ(answer_error<hv::CollaboratorList>(R"({"collaborators":[[]]})"),
              "invalid length 0, expected struct HvCollaborator with 1 element");
    EXPECT_EQ(answer_error<hv::HvLabel>(R"(["bug","ff0000","extra"])"), "trailing characters");
    EXPECT_EQ(answer_error<hv::HvPull>("[]"), "invalid length 0, expected struct HvPull with 11 elements");
    EXPECT_EQ(answer_error<hv::HvCommitResp>(R"([null,[1,2]])"), "<read>");
    // Array forms nest: [1,2] stands for the stats record, whose first value is the additions.
    auto stats = http::decode<hv::HvCommitResp>(R"([null,[1,2]])");
    ASSERT_TRUE(stats);
    EXPECT_EQ(hv::to_commit_detail(std::move(*stats)).additions, 1u);

    // An unknown key may hold anything well formed, however deep; the pull still reads.
    const std::string deep = std::string(kPull).insert(1, R"("x":)" + std::string(20000, '[') + std::string(20000, ']') + ",");
    auto pull = http::decode<hv::HvPull>(deep);
    ASSERT_TRUE(pull) << pull.error().substr(0, 200);
    EXPECT_EQ(pull->number, 7u);
    // The value of an unknown key is skipped but still checked for syntax. With 200 brackets
    // opened and 199 closed, the outermost array goes on, takes "number" as its next element and
    // fails at the colon after it.
    EXPECT_EQ(answer_error<hv::HvPull>(std::string(kPull).insert(1, R"("x":)" + std::string(200, '[') + std::string(199, ']') + ",")),
              "expected `,` or `]`");
}

// Runs the real client over TLS against a local server that answers as git.example.com. The order
// of the members matters: the client is built from the server's CA file and connect-to entries,
// and the forge from the client. GoogleTest builds a new fixture for each test, so routes and
// recorded requests do not carry over.
class HalvaneClient : public ::testing::Test {
protected:
    TlsServer server{{.hosts = {"git.example.com"}}};
    http::Client client{http::hosting_limits(), {server.ca_file(), server.connect_to()}};
    hv::HalvaneForge halvane{client};
    // The two trailing slashes are deliberate input: the request targets checked below start
    // directly with kRoot, so they must be dropped when the address is built.
    const f::ForgeRepo repo{"https://git.example.com//", "team", "app"};
    static constexpr std::string_view token = "hv-token";
    static constexpr const char* kRoot = "/api/v1/repos/team/app";

    // Paths are given relative to the repository's root and in decoded form; the query is not part
    // of the route.
    void answer(std::string method, std::string_view path, int status, std::string body) {
        server.route(std::move(method), kRoot + std::string(path), HttpAnswer::json(status, std::move(body)));
    }
    // Hands over the requests recorded so far and clears the record, so each check sees only what
    // was sent since the previous call. Forgetting a call shifts the indexes used by the next
    // check.
    std::vector<HttpRequest> take() {
        auto r = server.requests();
        server.clear_requests();
        return r;
    }
};

TEST_F(HalvaneClient, ListsPagesWithItsOwnQuery) {
    answer("GET", "/pulls", 200, std::string(R"({"pulls":[)") + kPull + R"(],"open":5,"merged":2,"has_more":true})");
    struct Case {
        f::PullState state;
        const char* search;  // nullptr: none
        f::PullSort sort;
        f::SortDir direction;
        std::uint32_t page, per_page;
        std::string target;
        f::PullQuery query() const {
            f::PullQuery q;
            q.state = state;
            // A null search leaves the field unset, which is a different input from the blank
            // search in the second row, though both must end without a "q" parameter.
            if (search) q.search = std::string(search);
            q.sort = sort;
            q.direction = direction;
            q.page = page;
            q.perPage = per_page;
            return q;
        }
    };
    // The offset is (page - 1) * limit: page 3 with 20 per page gives 40. Page 0 is treated as
    // page 1, and the page size is held between 1 and 100, so 0 becomes 1 and 500 becomes 100. All
    // sends no "state". The search is trimmed, and dropped when nothing is left; it is encoded
    // byte by byte, so "é" becomes %C3%A9 and a space %20, while "-._~" stay as they are.
    const Case cases[] = {
        {f::PullState::All, " fix login ", f::PullSort::Updated, f::SortDir::Asc, 3, 20,
         "/pulls?limit=20&offset=40&sort=updated&direction=asc&q=fix%20login"},
        {f::PullState::Open, "   ", f::PullSort::Created, f::SortDir::Desc, 0, 0,
         "/pulls?limit=1&offset=0&state=open&sort=created&direction=desc"},
        {f::PullState::Closed, "a/b é-._~", f::PullSort::Created, f::SortDir::Desc, 1, 500,
         "/pulls?limit=100&offset=0&state=closed&sort=created&direction=desc&q=a%2Fb%20%C3%A9-._~"},
        {f::PullState::Open, nullptr, f::PullSort::Created, f::SortDir::Desc, 2, 10,
         "/pulls?limit=10&offset=10&state=open&sort=created&direction=desc"},
    };
    for (const auto& c : cases) {
        auto page = halvane.list_pulls_page(repo, token, c.query());
        ASSERT_TRUE(page) << page.error().to_string();
        EXPECT_EQ(page->items.size(), 1u);
        EXPECT_TRUE(page->hasMore);
        const auto seen = take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].target, kRoot + c.target);
        EXPECT_EQ(seen[0].header("Authorization"), "Bearer hv-token");
        EXPECT_EQ(seen[0].header("Accept"), "application/json");
        EXPECT_NE(seen[0].header("User-Agent"), "Tarnvik");
    }
    // The plain listing is the paged one with fixed values: open pulls, newest first, the first
    // 50, no search.
    auto first = halvane.list_pulls(repo, token);
    ASSERT_TRUE(first);
    EXPECT_EQ(take().at(0).target, std::string(kRoot) + "/pulls?limit=50&offset=0&state=open&sort=created&direction=desc");
}

// Details, checks and conversation are three readings of the same address. Nothing is kept between
// the calls, so each one fetches it again, which the count of three requests confirms.
TEST_F(HalvaneClient, OneResourceThreeViews) {
    answer("GET", "/pulls/7", 200, std::string(R"({"pull":)") + kPull +
                                       R"(,"mergeable":true,"merge_status":{"blocked":true,"reasons":["review"]},
        "requested_reviewers":[{"username":"bo"}],"checks":[{"context":"ci","state":"SUCCESS","target_url":"u"}],
        "reviews":[{"author":"bo","state":"changes_requested","body":"no"}],"inline_comments":[{"id":1,"side":"new"}],"can_write":true})");
    auto pull = halvane.get_pull(repo, token, 7);
    ASSERT_TRUE(pull) << pull.error().to_string();
    EXPECT_EQ(pull->mergeability, Mergeability::Blocked);
    EXPECT_EQ(pull->requestedReviewers, std::vector<std::string>{"bo"});
    EXPECT_EQ(halvane.list_checks(repo, token, 7).value(),
              (std::vector<f::ForgeCheck>{{"ci", "success", std::nullopt, "u"}}));
    auto conv = halvane.get_conversation(repo, token, 7);
    ASSERT_TRUE(conv);
    // The review state and the comment side pass through as sent; of the states in this answer
    // only the check's is lower-cased.
    EXPECT_EQ(conv->reviews.at(0).state, "changes_requested");
    EXPECT_EQ(conv->inlineComments.at(0).side, "new");
    EXPECT_EQ(take().size(), 3u);

    answer("GET", "/pulls/8", 200, R"({"pull":{"title":"t"}})");
    // A 200 answer that cannot be read becomes a network error. The position is that of the record
    // lacking the field: column 9 is the opening brace of the inner pull object, not the end of
    // the text.
    EXPECT_EQ(halvane.get_pull(repo, token, 8).error(), ForgeError::network("Failed to read JSON: missing field `number` at line 1 column 9"));
}

TEST_F(HalvaneClient, WritesWithTheirBodies) {
    answer("POST", "/pulls", 201, kPull);
    answer("POST", "/pulls/7/requested_reviewers", 204, "");
    answer("PUT", "/pulls/7/labels", 500, R"({"error":"label store down"})");
    answer("POST", "/pulls/7/reviews", 204, "");
    answer("POST", "/pulls/7/merge", 200, "{}");
    answer("PATCH", "/pulls/7", 204, "");
    answer("GET", "/pulls/7", 200, std::string(R"({"pull":)") + kPull + "}");
    answer("POST", "/pulls/7/comments", 201, R"({"id":11,"line":4,"side":"old","body":"\n x","pending":false})");
    answer("POST", "/pulls/7/comments/11/replies", 201, R"({"id":12,"parent_id":11,"body":"y"})");
    answer("PATCH", "/pulls/7/comments/-3", 204, "");
    answer("POST", "/commits/abc/comments", 201, R"({"id":2,"author":"ana","body":"","created_at":"t"})");

    // The capture spans create_pull alone and the text is compared whole, so any other line
    // written to standard error in between would fail the check.
    testing::internal::CaptureStderr();
    // Creating takes up to three requests: the pull, then its reviewers, then its labels. The
    // labels are answered with 500 here, yet the call succeeds, because the pull already exists by
    // then; the failure is only reported on standard error.
    auto created = halvane.create_pull(repo, token, {"T", "B", "main", "fix/x", true, {"bo"}, {"bug"}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "halvane: PR #7 created but labels not applied: forge rejected the request (500): label store down\n");
    ASSERT_TRUE(created);
    // The result comes from the creation answer, which says nothing on mergeability. No further
    // read is made to find it out, as the list of sent requests shows.
    EXPECT_EQ(created->mergeability, Mergeability::Unknown);
    ASSERT_TRUE(halvane.submit_review(repo, token, 7, f::ReviewState::RequestChanges, ""));
    ASSERT_TRUE(halvane.merge_pull(repo, token, 7, f::MergeMethod::Squash));
    // The PATCH is answered without a body, so the pull is read again with a GET, which is why the
    // route for it is set up above.
    ASSERT_TRUE(halvane.set_pull_draft(repo, token, 7, true));
    // Without a start line the request carries an explicit null, and the leading line break of the
    // text must arrive untouched.
    auto comment = halvane.comment_line(repo, token, 7, "src/a b.c", 4, std::nullopt, "old", "\n x");
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->side, "old");
    ASSERT_TRUE(halvane.comment_line(repo, token, 7, "a", 4, 2, "Right", "y"));
    EXPECT_EQ(halvane.reply_comment(repo, token, 7, 11, "y")->parentId, 11);
    // Comment ids are signed, so -3 goes into the path as it is. Reopening a thread sends
    // "resolved" as false; the key is not left out.
    ASSERT_TRUE(halvane.resolve_comment(repo, token, 7, -3, false));
    EXPECT_EQ(halvane.add_commit_comment(repo, token, "abc", "").value(), (f::ForgeCommitComment{2, "ana", "", "t"}));

    std::vector<std::string> sent;
    // Each request becomes "METHOD path body" with the common root cut off, so comparing the lists
    // checks number, order and content at once. Keys appear in ascending order because nlohmann
    // objects are sorted, and a request without a body leaves a trailing space, as in the GET
    // line.
    for (const auto& r : take()) sent.push_back(r.method + " " + r.path.substr(std::string_view(kRoot).size()) + " " + r.body);
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"(POST /pulls {"base":"main","body":"B","draft":true,"head":"fix/x","title":"T"})",
                        R"(POST /pulls/7/requested_reviewers {"reviewers":["bo"]})",
                        R"(PUT /pulls/7/labels {"labels":["bug"]})",
                        R"(POST /pulls/7/reviews {"body":"","state":"request_changes"})",
                        R"(POST /pulls/7/merge {"method":"squash"})",
                        R"(PATCH /pulls/7 {"draft":true})",
                        "GET /pulls/7 ",
                        R"(POST /pulls/7/comments {"body":"\n x","line":4,"path":"src/a b.c","pending":false,"side":"old","start_line":null})",
                        R"(POST /pulls/7/comments {"body":"y","line":4,"path":"a","pending":false,"side":"Right","start_line":2})",
                        R"(POST /pulls/7/comments/11/replies {"body":"y"})",
                        R"(PATCH /pulls/7/comments/-3 {"resolved":false})",
                        R"(POST /commits/abc/comments {"body":""})",
                    }));
}

TEST_F(HalvaneClient, ReadsBranchesMembersLabelsBlameAndComparisons) {
    answer("GET", "/branches", 200, R"([{"name":"main","commit":{"sha":"c1"},"ahead":0,"behind":3},{"name":"x"}])");
    answer("GET", "/collaborators", 200, R"({"collaborators":[{"username":"ana","role":"admin"}]})");
    answer("GET", "/labels", 200, R"({"labels":[{"name":"needs review","color":"ededed"}]})");
    answer("GET", "/blame", 200, R"({"lines":[{"sha":"c1","short":"c1","line_no":1,"content":"x","extra":1}]})");
    // The route is written with the decoded path. What goes over the wire is checked separately
    // through raw_path at the end of the test.
    answer("GET", "/compare/release/1...fix/#2", 200, R"({"status":"ahead","ahead_by":2})");
    answer("GET", "/commits/c1", 200, R"({"commit":{"hash":"c1","subject":"S"}})");

    // Branches come as a bare array, while members and labels are wrapped in an object. Branch "x"
    // has no "commit" key, which the object form allows although the array form does not.
    EXPECT_EQ(halvane.list_branches(repo, token).value(),
              (std::vector<f::ForgeBranch>{{"main", "c1", 0, 3}, {"x", "", std::nullopt, std::nullopt}}));
    EXPECT_EQ(halvane.list_members(repo, token).value(), (std::vector<f::ForgeMember>{{"ana", std::nullopt}}));
    EXPECT_EQ(halvane.list_labels(repo, token).value(), (std::vector<f::ForgeLabel>{{"needs review", "ededed"}}));
    auto blame = halvane.blame(repo, token, "release/1", "src/a b.c");
    ASSERT_TRUE(blame) << blame.error().to_string();
    // The field has a trailing underscore because "short" is a C++ keyword; the JSON key is the
    // plain word.
    EXPECT_EQ(blame->lines.at(0).short_, "c1");
    EXPECT_EQ(halvane.compare(repo, token, "release/1", "fix/#2").value(), (f::ForgeComparison{"ahead", 2, 0, 0}));
    EXPECT_EQ(halvane.commit_detail(repo, token, "c1")->message, "S");
    // The indexes below follow the order of the calls above: 0 is the branches, 3 the blame, 4 the
    // comparison. A call added in between moves them.
    const auto seen = take();
    EXPECT_EQ(seen[0].params(), (std::map<std::string, std::string>{{"per_page", "100"}}));
    EXPECT_EQ(seen[3].query, "path=src%2Fa%20b.c&ref=release%2F1");
    // Slashes inside a branch name must be encoded to stay within one path segment, and a bare "#"
    // would start a fragment and cut the address short there.
    EXPECT_EQ(seen[4].raw_path, std::string(kRoot) + "/compare/release%2F1...fix%2F%232");
}

TEST_F(HalvaneClient, RefusalsAndWhatIsNeverSent) {
    struct Case {
        int status;
        std::string body;
        ForgeError expected;
    };
    // A 401 or 403 gives the same result whatever its body says, even when it is not JSON. For the
    // other statuses only a string under "error" is taken as the message: the number 7 and the key
    // "message" both fall back to "request rejected".
    const Case cases[] = {
        {401, R"({"error":"expired"})", ForgeError::unauthenticated()},
        {403, R"({"error":"not a member"})", ForgeError::unauthenticated()},
        {403, "<html>", ForgeError::unauthenticated()},
        {404, R"({"error":"no such repository"})", ForgeError::rejected(404, "no such repository")},
        {409, R"({"error":7})", ForgeError::rejected(409, "request rejected")},
        {422, R"({"message":"x"})", ForgeError::rejected(422, "request rejected")},
    };
    for (const auto& c : cases) {
        answer("GET", "/labels", c.status, c.body);
        EXPECT_EQ(halvane.list_labels(repo, token).error(), c.expected) << c.status << " " << c.body;
    }
    // Drops the six label requests of the loop, so that the final check for an empty record covers
    // only the calls from here on.
    take();
    EXPECT_EQ(halvane.update_pull(repo, token, 1, "t", "b").error(), ForgeError::unsupported());
    EXPECT_EQ(halvane.retarget_pull(repo, token, 1, "main").error(), ForgeError::unsupported());
    // Each of these must be refused before sending: a base that is not https, an owner made of
    // dots, and a name whose slashes would climb out of the repository's path. They are reported
    // as network errors, unlike the two unsupported calls above.
    for (const f::ForgeRepo& bad : {f::ForgeRepo{"http://git.example.com", "team", "app"},
                                    f::ForgeRepo{"https://git.example.com", "..", "app"},
                                    f::ForgeRepo{"https://git.example.com", "team", "app/../../admin"}}) {
        auto got = halvane.list_labels(bad, token);
        ASSERT_FALSE(got) << bad.baseUrl << " " << bad.owner << "/" << bad.name;
        EXPECT_EQ(got.error().kind(), ForgeError::Kind::Network);
    }
    // Without a scheme the base is still https: nothing ever goes out in clear.
    EXPECT_EQ(hv::HalvaneForge::base({"git.example.com/", "team", "app"}).value(),
              "https://git.example.com/api/v1/repos/team/app");
    EXPECT_TRUE(take().empty());
}

}  // namespace
