// The pull-request and review commands end to end: through the dispatcher, with the token in the
// real keyring, against a loopback TLS server playing GitHub's API with GitHub-shaped answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "support/git_commands.hpp"
#include "tarnvik_desktop/commands/forge.hpp"
#include "tarnvik_forge_http/forge.hpp"
#include "tarnvik_testing/keyring_session.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

using nlohmann::json;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::HttpRequest;
using tarnvik_testing::TlsServer;
namespace http = tarnvik_forge_http;

// serve() puts this in front of its paths, so it has to match the owner and name in `repo`; if one
// changes without the other, the commands ask for routes the server does not know.
constexpr const char* kRepoPath = "/repos/octo-org/tools";
// Ties the fixtures together: the checks test serves its status and check-run routes under this
// hash and the line-comment test expects it as commit_id, so pull.json has to name the same head
// commit.
constexpr const char* kSha = "6dcb09b5b57875f334f61aebed695e2e4193db5e";

// A file that cannot be opened gives an empty string, not an error, so a misspelt fixture name
// shows up later, when the command tries to read the empty answer as JSON.
std::string fixture(std::string_view name) {
    std::ifstream in(std::string(TARNVIK_TESTING_DIR) + "/fixtures/github/" + std::string(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a new server, a client bound to it and a stored token. Commands go in as JSON
// text and come back as a success flag and JSON text, while the server records what it received. A
// test can therefore check both sides: the reply through ok() or fails(), and the requests through
// take().
class HostingCommands : public ::testing::Test {
protected:
    // The keyring session has to run before the token command, which writes to it. The token is
    // stored through the command itself, so the later requests also prove that what was stored is
    // what gets looked up.
    HostingCommands() {
        tarnvik_testing::KeyringSession::start();
        t.shell.hosting = &client;
        ok("forge_set_token", {{"baseUrl", "https://github.com"}, {"token", "ghp_from_keyring"}});
    }
    // The bare host name reduces to the same keyring key as the https address used in the
    // constructor, so this removes that very entry. The body of a destructor runs before the
    // members are destroyed, so the command still has what it needs.
    ~HostingCommands() override { (void)t.run("forge_clear_token", json{{"baseUrl", "github.com"}}.dump()); }

    // Uses EXPECT because gtest's ASSERT macros cannot return from a function that yields a value.
    // After an unexpected failure the test goes on with the parsed error object. A command without
    // a result replies `null`, which is why callers compare with json(nullptr).
    json ok(std::string_view command, const json& args) {
        auto [good, reply] = t.run(command, args.dump());
        EXPECT_TRUE(good) << command << ": " << reply;
        return json::parse(reply);
    }
    // The mirror of ok(): the parsed reply is normally an object with `code` and `message`, and
    // tests compare it whole so that a changed wording is noticed too.
    json fails(std::string_view command, const json& args) {
        auto [good, reply] = t.run(command, args.dump());
        EXPECT_FALSE(good) << command << ": " << reply;
        return json::parse(reply);
    }
    // Takes the arguments by value, so adding `repo` leaves the caller's object alone.
    json with_repo(json args = json::object()) const {
        args["repo"] = repo;
        return args;
    }
    // An empty path addresses the repository itself. Serving the same method and path again
    // replaces the earlier answer, which tests use to turn a success into a refusal halfway
    // through.
    void serve(std::string method, std::string_view path, std::string body, int status = 200) {
        server.route(std::move(method), std::string(kRepoPath) + std::string(path), HttpAnswer::json(status, std::move(body)));
    }
    // Hands out the requests recorded since the last call and empties the record. Calls that
    // ignore the result are there for the emptying: without them the counts and indexes checked
    // next would include requests of earlier commands.
    std::vector<HttpRequest> take() {
        auto r = server.requests();
        server.clear_requests();
        return r;
    }

    // Has to stay above `client`: members are initialised in order of declaration, and the
    // client's initialiser reads the certificate file and the connection mapping from this server.
    // The name is GitHub's API host, so the commands build their usual addresses and only the
    // connection is led to loopback.
    TlsServer server{{.hosts = {"api.github.com"}}};
    http::Client client{http::hosting_limits(), {server.ca_file(), server.connect_to()}};
    tarnvik_desktop_tests::GitCommands t{false};
    // The web address, not the API address: the token is looked up under github.com while the
    // requests go to api.github.com.
    json repo = {{"baseUrl", "https://github.com"}, {"owner", "octo-org"}, {"name", "tools"}};
};

// Follows a pull request from the list to the merge. The steps share one request record, so the
// take() calls between them decide what each check sees.
TEST_F(HostingCommands, ListsReadsOpensAndMergesPullRequests) {
    serve("GET", "/pulls", fixture("pulls.json"));
    serve("GET", "/pulls/42", fixture("pull.json"));
    serve("POST", "/pulls", fixture("pull.json"), 201);
    serve("PUT", "/pulls/42/merge", R"({"sha":"abc","merged":true,"message":"Pull Request successfully merged"})");

    const json pulls = ok("forge_list_pulls", with_repo());
    ASSERT_EQ(pulls.size(), 3u);
    // Comparing the whole object pins the field names the caller gets as well as the values. The
    // body is expected unchanged, with its tag and ampersand neither escaped nor rendered.
    // Mergeability is `unknown` in the list, whereas reading number 42 singly further down gives
    // `blocked`.
    EXPECT_EQ(pulls[0], json({{"number", 42},
                              {"title", "Add a dry-run flag"},
                              {"body", "## What\n\nAdds the `--dry-run` flag.\n\n- [x] tests\n- [ ] docs\n\n<b>not html</b> & *markdown*"},
                              {"state", "open"},
                              {"author", "octocat"},
                              {"baseBranch", "main"},
                              {"headBranch", "feature/x"},
                              {"draft", false},
                              {"merged", false},
                              {"createdAt", "2026-12-15T09:15:00Z"},
                              {"mergeability", "unknown"},
                              {"mergeBlockers", json::array()},
                              {"labels", {{{"name", "bug"}, {"color", "d73a4a"}}}},
                              {"requestedReviewers", {"hubot"}}}));
    // GitHub's own state field says only open or closed; a merged pull request is told apart from
    // a closed one before it reaches the caller.
    EXPECT_EQ(pulls[2]["state"], "merged");
    const auto listed = take();
    // One list command costs one request, and that request carries the token from the keyring.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].header("Authorization"), "Bearer ghp_from_keyring");

    // The query never names a direction, yet `desc` is sent with the sort, and perPage becomes
    // per_page. GitHub's list answer is a bare array without a count, hence a null total.
    // Parameters are compared as a map, so their order in the address does not matter.
    const json page = ok("forge_list_pulls_page",
                         with_repo({{"query", {{"state", "closed"}, {"sort", "updated"}, {"page", 2}, {"perPage", 10}}}}));
    EXPECT_EQ(page["hasMore"], false);
    EXPECT_EQ(page["total"], nullptr);
    EXPECT_EQ(take().at(0).params(), (std::map<std::string, std::string>{
                                         {"state", "closed"}, {"sort", "updated"}, {"direction", "desc"},
                                         {"per_page", "10"}, {"page", "2"}}));

    // The detail answer knows more than the list: a merge verdict and, here, a second reviewer.
    const json pull = ok("forge_get_pull", with_repo({{"number", 42}}));
    EXPECT_EQ(pull["mergeability"], "blocked");
    EXPECT_EQ(pull["requestedReviewers"], json({"hubot", "monalisa"}));

    // The returned number comes from the 201 answer, since the arguments contain none.
    const json created = ok("forge_create_pull", with_repo({{"new",
                                                              {{"title", " Dry run "},
                                                               {"body", ""},
                                                               {"base", "main"},
                                                               {"head", "feature/x"},
                                                               {"draft", false}}}}));
    EXPECT_EQ(created["number"], 42);
    // Needed before the loop: the reads and the creation are still on record, and the GET has an
    // empty body, on which json::parse below would throw.
    take();

    // The service answers with an object holding sha and message, but the command passes none of
    // it on and replies null.
    for (const char* method : {"merge", "squash", "rebase"})
        EXPECT_EQ(ok("forge_merge_pull", with_repo({{"number", 42}, {"method", method}})), json(nullptr));
    // The three words are the same on both sides, so the bodies must show them unchanged and in
    // the order of the calls.
    std::vector<std::string> methods;
    for (const auto& r : take()) methods.push_back(json::parse(r.body)["merge_method"]);
    EXPECT_EQ(methods, (std::vector<std::string>{"merge", "squash", "rebase"}));

    // From here the merge route refuses. The service's message is kept and set behind the status:
    // "forge rejected the request (409): " and then its text.
    serve("PUT", "/pulls/42/merge", R"({"message":"Head branch was modified. Review and try the merge again."})", 409);
    EXPECT_EQ(fails("forge_merge_pull", with_repo({{"number", 42}, {"method", "squash"}})),
              json({{"code", "forge_rejected"},
                    {"message", "forge rejected the request (409): Head branch was modified. Review and try the merge again."}}));
}

// Submitting a review is a single request with a null reply. Changing reviewers or labels is two:
// the change, then a read of the pull request whose result is returned.
TEST_F(HostingCommands, ReviewsReviewersAndLabels) {
    serve("GET", "/pulls/42", fixture("pull.json"));
    serve("POST", "/pulls/42/reviews", R"({"id":80,"state":"APPROVED"})");
    serve("POST", "/pulls/42/requested_reviewers", fixture("pull.json"), 201);
    serve("PUT", "/issues/42/labels", "[]");

    EXPECT_EQ(ok("forge_submit_review", with_repo({{"number", 42}, {"state", "approve"}, {"body", ""}})), json(nullptr));
    // Compared as text, which works because nlohmann::json writes object keys in alphabetical
    // order: body before event. The caller's `approve` becomes GitHub's `APPROVE`, and an empty
    // body is still sent.
    EXPECT_EQ(take().at(0).body, R"({"body":"","event":"APPROVE"})");

    // Names trimmed, blanks dropped, order and repeats kept; then the pull request is read again.
    const json after = ok("forge_request_reviewers",
                          with_repo({{"number", 42}, {"reviewers", {"  hubot\t", "", "mona", "hubot"}}}));
    EXPECT_EQ(after["number"], 42);
    auto seen = take();
    // The change comes first and the read second; reading first would return the reviewers as they
    // were before. Of the four names given, the empty one is dropped and three are sent.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, R"({"reviewers":["hubot","mona","hubot"]})");
    EXPECT_EQ(seen[1].method, "GET");

    // An empty list is a valid request here, because the PUT replaces the whole set and so clears
    // the labels. For reviewers an empty list is refused locally, as a later test shows.
    EXPECT_EQ(ok("forge_set_pull_labels", with_repo({{"number", 42}, {"labels", json::array()}}))["number"], 42);
    seen = take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, R"({"labels":[]})");

    // A refused change is the answer; the pull request is not read again.
    serve("PUT", "/issues/42/labels", R"({"message":"Validation Failed","errors":[{"field":"labels","code":"invalid"}]})", 422);
    // The entry under `errors` is preferred to the general "Validation Failed": field `labels` and
    // code `invalid` become "labels is invalid".
    EXPECT_EQ(fails("forge_set_pull_labels", with_repo({{"number", 42}, {"labels", {"needs review"}}})),
              json({{"code", "forge_rejected"}, {"message", "forge rejected the request (422): labels is invalid"}}));
    EXPECT_EQ(take().size(), 1u);

    serve("PATCH", "/pulls/42", fixture("pull.json"));
    // The branch name is trimmed before it is sent.
    ok("forge_retarget_pull", with_repo({{"number", 42}, {"base", "  release/2\t"}}));
    EXPECT_EQ(take().at(0).body, R"({"base":"release/2"})");
    // Uses the same PATCH route as the retargeting, but nothing is trimmed or refused: the empty
    // title and the blanks around the body reach the service as given.
    ok("forge_update_pull", with_repo({{"number", 42}, {"title", ""}, {"body", " b "}}));
    EXPECT_EQ(take().at(0).body, R"({"body":" b ","title":""})");
}

// Reading a conversation joins several answers, and resolving goes through GraphQL because
// GitHub's REST routes have no call for it. Comments and replies use REST.
TEST_F(HostingCommands, ConversationCommentsRepliesAndThreads) {
    serve("GET", "/pulls/42", fixture("pull.json"));
    serve("GET", "/pulls/42/reviews", fixture("reviews.json"));
    serve("GET", "/pulls/42/comments", fixture("review_comments.json"));
    serve("GET", "", fixture("repo.json"));
    serve("POST", "/pulls/42/comments", fixture("review_comment_created.json"), 201);
    serve("POST", "/pulls/42/comments/10/replies", fixture("review_comment_reply.json"), 201);
    // One answer serves both mutations, so the direction, resolve or unresolve, shows only in the
    // recorded requests.
    std::string mutation_answer = R"({"data":{"resolveReviewThread":{"thread":{"id":"x"}}}})";
    // GraphQL has a single address, so the body decides the answer. The thread query contains
    // `reviewThreads`; the mutations contain `ReviewThread`, with a capital and no final s, and
    // fall through to the mutation answer. Returning nullopt leaves other paths to the routes
    // above.
    server.handle([&](const HttpRequest& r) -> std::optional<HttpAnswer> {
        if (r.path != "/graphql") return std::nullopt;
        if (r.body.find("reviewThreads") != std::string::npos) return HttpAnswer::json(200, fixture("review_threads.json"));
        return HttpAnswer::json(200, mutation_answer);
    });

    const json conv = ok("forge_get_conversation", with_repo({{"number", 42}}));
    EXPECT_EQ(conv["canWrite"], true);
    ASSERT_EQ(conv["reviews"].size(), 4u);
    // GitHub's own word for this state is CHANGES_REQUESTED; callers see the lower-case form.
    EXPECT_EQ(conv["reviews"][0], json({{"author", "hubot"}, {"state", "request_changes"}, {"body", "Please add a test."},
                                        {"createdAt", "2026-12-11T10:00:00Z"}}));
    ASSERT_EQ(conv["inlineComments"].size(), 4u);
    // Comment 11 answers comment 10, hence the parentId. GitHub's REST comments do not say whether
    // they are resolved, so that flag has to come from the thread query. The fenced block in the
    // body is ordinary cpp code, so `suggestion` stays empty. A comment on one line has a null
    // startLine, not a missing one.
    EXPECT_EQ(conv["inlineComments"][1], json({{"id", 11},
                                               {"author", "octocat"},
                                               {"file", "src/main.cpp"},
                                               {"line", 12},
                                               {"startLine", nullptr},
                                               {"side", "new"},
                                               {"body", "Fixed.\n\n```cpp\nlong n;\n```"},
                                               {"resolved", true},
                                               {"pending", false},
                                               {"parentId", 10},
                                               {"suggestion", ""},
                                               {"createdAt", "2026-12-11T10:00:00Z"}}));
    // Reading the conversation took several requests; they are dropped so that the next count
    // covers the line comment alone.
    take();

    const json comment = ok("forge_comment_line", with_repo({{"number", 42}, {"path", "src/main.cpp"}, {"line", 20},
                                                             {"startLine", 18}, {"side", "old"}, {"body", "\nmore  "}}));
    EXPECT_EQ(comment["id"], 14);
    EXPECT_EQ(comment["startLine"], 18);
    auto seen = take();
    // The pull request is read first, since GitHub wants the commit a line comment belongs to; the
    // POST is therefore the second request.
    ASSERT_EQ(seen.size(), 2u);
    // `old` becomes LEFT for both ends of the range, and the hash is the one learnt from the read
    // before.
    EXPECT_EQ(json::parse(seen[1].body), json({{"body", "\nmore  "}, {"commit_id", kSha}, {"path", "src/main.cpp"},
                                               {"line", 20}, {"side", "LEFT"}, {"start_line", 18}, {"start_side", "LEFT"}}));
    // With a null startLine the key is left out of the body altogether, not sent as null.
    ok("forge_comment_line", with_repo({{"number", 42}, {"path", "a"}, {"line", 3}, {"startLine", nullptr},
                                        {"side", "new"}, {"body", "x"}}));
    EXPECT_FALSE(json::parse(take().at(1).body).contains("start_line"));

    const json reply = ok("forge_reply_comment", with_repo({{"number", 42}, {"commentId", 10}, {"body", "thanks"}}));
    EXPECT_EQ(reply["parentId"], 10);
    take();

    // Callers know comment ids, GitHub resolves threads. Each command therefore sends two
    // requests, the thread query and then the mutation, which makes four here with the mutations
    // at 1 and 3. Comment 12 leads to thread2 and comment 10 to thread1.
    EXPECT_EQ(ok("forge_resolve_comment", with_repo({{"number", 42}, {"commentId", 12}, {"resolved", true}})), json(nullptr));
    EXPECT_EQ(ok("forge_resolve_comment", with_repo({{"number", 42}, {"commentId", 10}, {"resolved", false}})), json(nullptr));
    seen = take();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[1].body.find("resolveReviewThread"), std::string::npos);
    EXPECT_NE(seen[1].body.find("PRRT_kwDOthread2"), std::string::npos);
    EXPECT_NE(seen[3].body.find("unresolveReviewThread"), std::string::npos);
    EXPECT_NE(seen[3].body.find("PRRT_kwDOthread1"), std::string::npos);

    // Number 77 is in none of the threads returned, so there is no thread id to send. The service
    // itself refused nothing, which is why the code is not `forge_rejected`.
    EXPECT_EQ(fails("forge_resolve_comment", with_repo({{"number", 42}, {"commentId", 77}, {"resolved", true}})),
              json({{"code", "forge_unreachable"}, {"message", "forge request failed: comment has no review thread"}}));
}

// Reads that mostly map one answer to one reply. The record is not emptied until the comparison at
// the end, so that check takes the last request.
TEST_F(HostingCommands, ChecksLabelsMembersBranchesCommitsAndComparisons) {
    serve("GET", "/pulls/42", fixture("pull.json"));
    // The checks hang on a commit, not on the pull request: number 42 is read to learn its head
    // commit, and the hash in these two routes has to be that commit.
    serve("GET", std::string("/commits/") + kSha + "/status", fixture("combined_status.json"));
    serve("GET", std::string("/commits/") + kSha + "/check-runs", fixture("check_runs.json"));
    serve("GET", "/labels", fixture("labels.json"));
    serve("GET", "/collaborators", fixture("collaborators.json"));
    serve("GET", "/branches", fixture("branches.json"));
    serve("GET", std::string("/commits/") + kSha, fixture("commit.json"));
    serve("GET", "/compare/main...feature/x", fixture("compare.json"));

    const json checks = ok("forge_list_checks", with_repo({{"number", 42}}));
    // Commit statuses and check runs are separate lists at GitHub and come back as one list of
    // five. Missing descriptions and addresses are null, so the keys are there for callers.
    ASSERT_EQ(checks.size(), 5u);
    EXPECT_EQ(checks[1], json({{"name", "security/brakeman"}, {"status", "failure"}, {"description", nullptr}, {"url", nullptr}}));
    EXPECT_EQ(ok("forge_list_labels", with_repo())[2], json({{"name", "needs review"}, {"color", "ededed"}}));
    EXPECT_EQ(ok("forge_list_members", with_repo())[2], json({{"login", "monalisa"}, {"name", "Mona Lisa"}}));
    // GitHub's branch list has no ahead and behind counts; null keeps "not known" apart from zero.
    EXPECT_EQ(ok("forge_list_branches", with_repo())[1],
              json({{"name", "feature/x"}, {"sha", kSha}, {"ahead", nullptr}, {"behind", nullptr}}));
    const json commit = ok("forge_commit_detail", with_repo({{"sha", kSha}}));
    // A pure rename has no added or deleted lines, so previousPath is what tells the caller what
    // happened.
    EXPECT_EQ(commit["files"][1], json({{"path", "src/new_name.cpp"}, {"status", "renamed"}, {"additions", 0},
                                       {"deletions", 0}, {"previousPath", "src/old_name.cpp"}}));
    EXPECT_EQ(commit["comments"], json::array());
    // This reply keeps the underscore names, unlike the camel-case fields of the other commands.
    EXPECT_EQ(ok("forge_compare", with_repo({{"base", "main"}, {"head", "feature/x"}})),
              json({{"status", "diverged"}, {"ahead_by", 2}, {"behind_by", 1}, {"total_commits", 2}}));
    // The slash in the branch name has to be encoded, or it would split the path into one more
    // segment. raw_path shows the request as sent; the route above was registered with the plain
    // slash and still matches.
    EXPECT_EQ(take().back().raw_path, "/repos/octo-org/tools/compare/main...feature%2Fx");

    // GitHub offers neither: the token is still needed first, then nothing is sent.
    const json unsupported = {{"code", "unsupported"}, {"message", "this forge does not support that operation"}};
    EXPECT_EQ(fails("forge_blame", with_repo({{"reference", "main"}, {"path", "a"}})), unsupported);
    EXPECT_EQ(fails("forge_add_commit_comment", with_repo({{"sha", kSha}, {"body", ""}})), unsupported);
    EXPECT_TRUE(take().empty());
}

// Pins the order of the checks: the arguments are decoded, then blank input is refused, then the
// token is looked up, and only then would a request go out.
TEST_F(HostingCommands, LocalChecksComeFirstAndNoTokenMeansNoRequest) {
    struct Case {
        std::string command;
        json args;
        std::string message;
    };
    // Blank is meant in the Unicode sense: the no-break space U+00A0 and the em space U+2003 count
    // as well as tabs and line breaks. The line comment leaves out startLine and still gets as far
    // as the body check, so that argument may be missing.
    const Case local[] = {
        {"forge_request_reviewers", {{"number", 1}, {"reviewers", {" ", "", "\u00a0\t"}}}, "choose at least one reviewer"},
        {"forge_request_reviewers", {{"number", 1}, {"reviewers", json::array()}}, "choose at least one reviewer"},
        {"forge_retarget_pull", {{"number", 1}, {"base", " \t\n"}}, "choose a target branch"},
        {"forge_comment_line", {{"number", 1}, {"path", "a"}, {"line", 1}, {"side", "new"}, {"body", " \n\u2003"}},
         "write a comment"},
        {"forge_reply_comment", {{"number", 1}, {"commentId", 1}, {"body", "\r\n"}}, "write a reply"},
    };
    // Reported also for a host that has no token.
    for (const json& r : {repo, json{{"baseUrl", "https://tokenless.example"}, {"owner", "o"}, {"name", "n"}}})
        for (const auto& c : local) {
            // Copied because the table is const and each case runs twice, once for each host.
            json args = c.args;
            args["repo"] = r;
            EXPECT_EQ(fails(c.command, args), json({{"code", "error"}, {"message", c.message}})) << c.command;
        }

    const json nowhere = {{"baseUrl", "https://tokenless.example"}, {"owner", "o"}, {"name", "n"}};
    const json none = {{"code", "not_authenticated"}, {"message", "not_authenticated"}};
    EXPECT_EQ(fails("forge_list_pulls", {{"repo", nowhere}}), none);
    EXPECT_EQ(fails("forge_update_pull", {{"repo", nowhere}, {"number", 1}, {"title", "t"}, {"body", "b"}}), none);
    EXPECT_EQ(fails("forge_blame", {{"repo", nowhere}, {"reference", "main"}, {"path", "a"}}), none);
    // A token for github.com is stored at this point, yet the http address is refused before it
    // can be used.
    EXPECT_EQ(fails("forge_get_pull", {{"repo", {{"baseUrl", "http://github.com"}, {"owner", "o"}, {"name", "n"}}}, {"number", 1}}),
              json({{"code", "error"}, {"message", "Refusing to send a token over plain http to github.com. Use the https address."}}));
    // Covers the whole test so far: not one of the failures above led to a request.
    EXPECT_TRUE(take().empty());

    // Scheme, letter case and closing slash fall away, which leaves the github.com key the
    // constructor stored under.
    EXPECT_EQ(ok("forge_has_token", {{"baseUrl", "https://GitHub.com/"}}), json(true));
    EXPECT_EQ(ok("forge_has_token", {{"baseUrl", "tokenless.example"}}), json(false));

    // Argument errors come before anything else.
    auto [good, reply] = t.run("forge_reply_comment", with_repo({{"number", 1}, {"commentId", 1.5}, {"body", "x"}}).dump());
    // Calls run() itself because this reply is a plain JSON string, not an object with code and
    // message, and its exact text is compared.
    EXPECT_FALSE(good);
    EXPECT_EQ(reply, R"("invalid args `commentId` for command `forge_reply_comment`: invalid type: floating point `1.5`, expected i64")");
}

// Shows which failures share a code, since callers act on the code and show the message.
TEST_F(HostingCommands, ServiceRefusalsBecomeCommandErrors) {
    struct Case {
        int status;
        std::string body;
        json expected;
    };
    // A 401 gets a fixed text and loses the service's message; a 403 has the same code but keeps
    // status and message; a 404 is an ordinary refusal. A 200 with a wrong type counts as a failed
    // request. Column 11 in that message is the quote before 42 in {"number":"42"}.
    const Case cases[] = {
        {401, R"({"message":"Bad credentials"})", {{"code", "forge_unauthenticated"}, {"message", "not authenticated with the forge"}}},
        {403, R"({"message":"Resource not accessible by personal access token"})",
         {{"code", "forge_unauthenticated"}, {"message", "forge rejected the request (403): Resource not accessible by personal access token"}}},
        {404, R"({"message":"Not Found"})", {{"code", "forge_rejected"}, {"message", "forge rejected the request (404): Not Found"}}},
        {200, R"({"number":"42"})",
         {{"code", "forge_unreachable"}, {"message", "forge request failed: Failed to read JSON: invalid type: string \"42\", expected u64 at line 1 column 11"}}},
    };
    for (const auto& c : cases) {
        serve("GET", "/pulls/42", c.body, c.status);
        EXPECT_EQ(fails("forge_get_pull", with_repo({{"number", 42}})), c.expected) << c.status;
    }
    // A server that is not there.
    http::Client nowhere{http::hosting_limits(), {server.ca_file(), {"api.github.com:443:127.0.0.1:1"}}};
    // Exchanging the client is enough: token and route stay in place, so the failure comes from
    // the connection, which is led to port 1 on loopback.
    t.shell.hosting = &nowhere;
    const json down = fails("forge_get_pull", with_repo({{"number", 42}}));
    EXPECT_EQ(down["code"], "forge_unreachable");
    // Only the beginning is fixed; the rest depends on how the connection failed.
    EXPECT_TRUE(down["message"].get<std::string>().starts_with("forge request failed: ")) << down;
}

// The same commands with a Halvane host behind them: one request per read, the service's own
// routes and words, and the operations Halvane does not offer.
TEST_F(HostingCommands, HalvaneBehindTheSameCommands) {
    TlsServer halvane{{.hosts = {"git.example.com"}}};
    http::Client to_halvane{http::hosting_limits(), {halvane.ca_file(), halvane.connect_to()}};
    // From here the commands use the second client. The fixture's GitHub server stays up but plays
    // no part.
    t.shell.hosting = &to_halvane;
    // Stored under the bare host name, while the repository below writes it with capitals, https
    // and a closing slash. Both reduce to git.example.com, so the lookup finds it.
    ok("forge_set_token", {{"baseUrl", "git.example.com"}, {"token", "hv-token"}});
    const json hv_repo = {{"baseUrl", "https://Git.Example.com/"}, {"owner", "team"}, {"name", "app"}};
    const std::string root = "/api/v1/repos/team/app";
    const std::string pull = R"({"number":7,"title":"Fix","state":"open","author":"ana","base_branch":"main","head_branch":"fix/x","created_at":"c"})";
    halvane.route("GET", root + "/pulls", HttpAnswer::json(200, R"({"pulls":[)" + pull + R"(],"open":1,"has_more":false})"));
    // This one answer holds the pull request, its checks, its reviews and its comments, so three
    // different commands below are served by it.
    halvane.route("GET", root + "/pulls/7",
                  HttpAnswer::json(200, R"({"pull":)" + pull + R"(,"mergeable":false,"merge_status":{"blocked":true,"reasons":["conflicts"]},
                      "checks":[{"context":"ci","state":"PENDING"}],"reviews":[],"inline_comments":[{"id":3,"side":"new","resolved":true}],"can_write":true})"));
    // A 204 has no body; the commands must take that as success and reply null without trying to
    // parse it.
    halvane.route("POST", root + "/pulls/7/merge", HttpAnswer::json(204, ""));
    halvane.route("POST", root + "/pulls/7/reviews", HttpAnswer::json(204, ""));
    halvane.route("PATCH", root + "/pulls/7/comments/3", HttpAnswer::json(204, ""));
    halvane.route("POST", root + "/pulls/7/comments", HttpAnswer::json(201, R"({"id":4,"line":2,"side":"new","body":"x"})"));
    halvane.route("GET", root + "/blame", HttpAnswer::json(200, R"({"lines":[{"sha":"c1","short":"c1","line_no":1,"content":"x"}]})"));
    halvane.route("POST", root + "/commits/c1/comments", HttpAnswer::json(201, R"({"id":2,"author":"ana","body":""})"));

    // Page 1 of 25 goes out as limit=25 and offset=0. The query names no sort, and `created` with
    // `desc` is filled in.
    const json page = ok("forge_list_pulls_page", {{"repo", hv_repo}, {"query", {{"state", "open"}, {"search", "fix"}, {"page", 1}, {"perPage", 25}}}});
    // The answer has no field called total; the count it offers is `open`.
    EXPECT_EQ(page["total"], 1);
    EXPECT_EQ(page["items"][0]["author"], "ana");
    const json got = ok("forge_get_pull", {{"repo", hv_repo}, {"number", 7}});
    // The reason `conflicts` appears twice in the result: as the verdict and in the list of
    // blockers.
    EXPECT_EQ(got["mergeability"], "conflicts");
    EXPECT_EQ(got["mergeBlockers"], json({"conflicts"}));
    // `context` becomes the name and PENDING is put in lower case, so both services give the
    // caller the same words.
    EXPECT_EQ(ok("forge_list_checks", {{"repo", hv_repo}, {"number", 7}}),
              json::parse(R"([{"name":"ci","status":"pending","description":null,"url":null}])"));
    // The flag comes with the comment itself, so no thread query is needed as it is for GitHub.
    EXPECT_EQ(ok("forge_get_conversation", {{"repo", hv_repo}, {"number", 7}})["inlineComments"][0]["resolved"], true);
    EXPECT_EQ(ok("forge_merge_pull", {{"repo", hv_repo}, {"number", 7}, {"method", "rebase"}}), json(nullptr));
    EXPECT_EQ(ok("forge_submit_review", {{"repo", hv_repo}, {"number", 7}, {"state", "comment"}, {"body", ""}}), json(nullptr));
    // The comment is addressed directly by its id, in one request instead of two.
    EXPECT_EQ(ok("forge_resolve_comment", {{"repo", hv_repo}, {"number", 7}, {"commentId", 3}, {"resolved", false}}), json(nullptr));
    EXPECT_EQ(ok("forge_comment_line", {{"repo", hv_repo}, {"number", 7}, {"path", "a"}, {"line", 2}, {"side", "new"}, {"body", "x"}})["id"], 4);
    EXPECT_EQ(ok("forge_blame", {{"repo", hv_repo}, {"reference", "main"}, {"path", "a"}})["lines"][0]["short"], "c1");
    // A time the service leaves out becomes an empty string, not null. The empty body is accepted
    // here, whereas a blank line comment is refused before sending.
    EXPECT_EQ(ok("forge_add_commit_comment", {{"repo", hv_repo}, {"sha", "c1"}, {"body", ""}}),
              json({{"id", 2}, {"author", "ana"}, {"body", ""}, {"createdAt", ""}}));

    // Writes each request as one line: method, target without the common root, body. The target
    // includes the query, and a GET ends in a blank because its body is empty.
    std::vector<std::string> sent;
    for (const auto& r : halvane.requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer hv-token");
        sent.push_back(r.method + " " + r.target.substr(root.size()) + " " + r.body);
    }
    // Ten commands, ten requests, in order. The line comment needs no read of the pull request
    // first and sends start_line as null, where the GitHub request omits the key.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "GET /pulls?limit=25&offset=0&state=open&sort=created&direction=desc&q=fix ",
                        "GET /pulls/7 ", "GET /pulls/7 ", "GET /pulls/7 ",
                        R"(POST /pulls/7/merge {"method":"rebase"})",
                        R"(POST /pulls/7/reviews {"body":"","state":"comment"})",
                        R"(PATCH /pulls/7/comments/3 {"resolved":false})",
                        R"(POST /pulls/7/comments {"body":"x","line":2,"path":"a","pending":false,"side":"new","start_line":null})",
                        "GET /blame?path=a&ref=main ",
                        R"(POST /commits/c1/comments {"body":""})",
                    }));
    const json unsupported = {{"code", "unsupported"}, {"message", "this forge does not support that operation"}};
    EXPECT_EQ(fails("forge_update_pull", {{"repo", hv_repo}, {"number", 7}, {"title", "t"}, {"body", "b"}}), unsupported);
    EXPECT_EQ(fails("forge_retarget_pull", {{"repo", hv_repo}, {"number", 7}, {"base", "main"}}), unsupported);
    halvane.route("GET", root + "/labels", HttpAnswer::json(403, R"({"error":"not a member"})"));
    // Here a 403 gets the fixed text and "not a member" is dropped, unlike GitHub's 403, which
    // keeps status and message.
    EXPECT_EQ(fails("forge_list_labels", {{"repo", hv_repo}}),
              json({{"code", "forge_unauthenticated"}, {"message", "not authenticated with the forge"}}));
    (void)t.run("forge_clear_token", json{{"baseUrl", "git.example.com"}}.dump());
}

}  // namespace
