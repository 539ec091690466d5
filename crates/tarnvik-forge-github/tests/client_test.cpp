// The GitHub client against a loopback TLS server playing api.github.com with GitHub-shaped
// answers: what each operation sends (method, route, query, headers, body) and what it makes of
// the answers and refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "tarnvik_forge_github/github.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

namespace http = tarnvik_forge_http;
namespace gh = tarnvik_forge_github;
namespace f = tarnvik_core::forge;
using f::ForgeError;
using nlohmann::json;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::HttpRequest;
using tarnvik_testing::TlsServer;

// The stream is not checked after opening, so a name that matches no file yields an empty string.
// A mistyped fixture name therefore shows up later, as an answer with an empty body.
std::string fixture(std::string_view name) {
    std::ifstream in(std::string(TARNVIK_TESTING_DIR) + "/fixtures/github/" + std::string(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Has to agree with the owner and name in the fixture's repo member: serve and answer build routes
// from this string, while the client builds its URLs from repo.
constexpr const char* kRepoPath = "/repos/octo-org/tools";

// GoogleTest builds a new object for each test, so routes and recorded requests do not carry over
// from one test to the next. Member order matters: client is initialised from server and github
// from client, and destruction runs in the reverse order.
class GithubClient : public ::testing::Test {
protected:
    // elsewhere.test is listed for the paging test, which hands the client a link to that host and
    // then checks that no recorded request went there.
    TlsServer server{{.hosts = {"api.github.com", "ghe.example.com", "elsewhere.test"}}};
    http::Client client{http::hosting_limits(), {server.ca_file(), server.connect_to()}};
    gh::GithubForge github{client};
    const f::ForgeRepo repo{"https://github.com", "octo-org", "tools"};
    static constexpr std::string_view token = "ghp_secret";

    // Answers with a fixture file under the repository's own path, so an empty path stands for the
    // repository record itself. Tests register the same method and path a second time to change
    // the answer midway and count on the later one winning.
    void serve(std::string method, std::string_view path, std::string_view fixture_name, int status = 200,
               tarnvik_testing::HeaderList headers = {}) {
        server.route(std::move(method), std::string(kRepoPath) + std::string(path),
                     HttpAnswer::json(status, fixture(fixture_name), std::move(headers)));
    }
    // Counterpart of serve for a body written out in the test, with no extra headers. Error
    // answers and deliberately incomplete records come through here.
    void answer(std::string method, std::string_view path, int status, std::string body) {
        server.route(std::move(method), std::string(kRepoPath) + std::string(path), HttpAnswer::json(status, std::move(body)));
    }
    // Hands over what was recorded since the last call and empties the record, so indexes start
    // from 0 at each step. A step whose traffic is of no interest still has to call this, or its
    // requests shift the indexes and counts of the next one.
    std::vector<HttpRequest> take() {
        auto r = server.requests();
        server.clear_requests();
        return r;
    }
    // Comparing parsed values ignores key order and spacing. Tests that pin the exact bytes
    // compare the body string instead. A body that is not JSON throws, which fails the test.
    static json body_of(const HttpRequest& r) { return json::parse(r.body); }
};

TEST_F(GithubClient, EveryRequestCarriesTheProfileHeaders) {
    serve("GET", "/pulls/42", "pull.json");
    ASSERT_TRUE(github.get_pull(repo, token, 42));
    const auto seen = take();
    // Has to be an ASSERT: the lines below index into the list, which is undefined on an empty
    // vector, and EXPECT would carry on after a mismatch.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].host, "api.github.com");
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/repos/octo-org/tools/pulls/42");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer ghp_secret");
    EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(seen[0].header("X-GitHub-Api-Version"), "2022-11-28");
    EXPECT_EQ(seen[0].header("User-Agent"), "Tarnvik");
}

TEST_F(GithubClient, ApiRootsAndEndpoints) {
    struct Case {
        std::string base;
        std::string rest;
        std::string graphql;
    };
    // The public site is recognised despite capital letters, a www prefix, a trailing slash or
    // surrounding spaces, and maps to api.github.com. Another host keeps its name and port and
    // gets two different roots: port 8443 gives :8443/api/v3 for REST but :8443/api/graphql,
    // without the v3, for GraphQL.
    const Case cases[] = {
        {"https://github.com", "https://api.github.com/repos/o/n", "https://api.github.com/graphql"},
        {"https://GitHub.com/", "https://api.github.com/repos/o/n", "https://api.github.com/graphql"},
        {" https://www.github.com/ ", "https://api.github.com/repos/o/n", "https://api.github.com/graphql"},
        {"https://ghe.example.com", "https://ghe.example.com/api/v3/repos/o/n", "https://ghe.example.com/api/graphql"},
        {"https://ghe.example.com:8443/", "https://ghe.example.com:8443/api/v3/repos/o/n",
         "https://ghe.example.com:8443/api/graphql"},
    };
    for (const auto& c : cases) {
        const f::ForgeRepo r{c.base, "o", "n"};
        EXPECT_EQ(gh::GithubForge::base(r).value(), c.rest) << c.base;
        EXPECT_EQ(gh::GithubForge::graphql_endpoint(r), c.graphql) << c.base;
    }
    // Owner and name are one path segment each, encoded; what cannot be one is refused unsent.
    EXPECT_EQ(gh::GithubForge::base({"https://github.com", "octo org", "tools+x~y"}).value(),
              "https://api.github.com/repos/octo%20org/tools%2Bx~y");
    // The rows cover an empty segment, dot segments, the delimiters / ? and #, and dots that
    // arrive already percent-encoded. They go through get_pull rather than base so that the check
    // after the loop can prove nothing was sent.
    for (const auto& [owner, name] : std::vector<std::pair<std::string, std::string>>{
             {"", "n"}, {".", "n"}, {"o", ".."}, {"a/b", "n"}, {"o", "n?x=1"}, {"o", "n#x"}, {"%2e%2e", "n"}}) {
        auto got = github.get_pull({"https://github.com", owner, name}, token, 1);
        ASSERT_FALSE(got) << owner << "/" << name;
        // The refusal is reported as a network error although no connection was made, so callers
        // cannot take this kind as proof that a request went out. The text tells the two apart.
        EXPECT_EQ(got.error().kind(), ForgeError::Kind::Network) << owner << "/" << name;
        EXPECT_NE(got.error().text().find("refusing the repository"), std::string::npos) << got.error().text();
    }
    // Nothing calls take() earlier in this test, so this covers all the refused repositories at
    // once.
    EXPECT_TRUE(take().empty());
}

TEST_F(GithubClient, ListsAPageOfPullRequests) {
    struct Case {
        f::PullQuery query;
        std::map<std::string, std::string> params;
    };
    // The last two numbers of a query are the page and the page size. Both are brought into range
    // before sending: 0 and 0 go out as page 1 with 1 item, 250 items become 100, and page 3 stays
    // as it is. The second row also carries a search text.
    const Case cases[] = {
        {{f::PullState::Open, std::nullopt, f::PullSort::Created, f::SortDir::Desc, 1, 50},
         {{"state", "open"}, {"sort", "created"}, {"direction", "desc"}, {"per_page", "50"}, {"page", "1"}}},
        {{f::PullState::Closed, "needle", f::PullSort::Updated, f::SortDir::Asc, 0, 0},
         {{"state", "closed"}, {"sort", "updated"}, {"direction", "asc"}, {"per_page", "1"}, {"page", "1"}}},
        {{f::PullState::All, std::nullopt, f::PullSort::Created, f::SortDir::Desc, 3, 250},
         {{"state", "all"}, {"sort", "created"}, {"direction", "desc"}, {"per_page", "100"}, {"page", "3"}}},
    };
    serve("GET", "/pulls", "pulls.json");
    for (const auto& c : cases) {
        auto page = github.list_pulls_page(repo, token, c.query);
        ASSERT_TRUE(page) << page.error().to_string();
        EXPECT_EQ(page->items.size(), 3u);
        // The answer is a bare array without an overall count, so the total stays unset instead of
        // passing off the 3 items of this page as the whole.
        EXPECT_EQ(page->total, std::nullopt);
        const auto seen = take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].params(), c.params);  // no search text, whatever the query holds
    }

    struct LinkCase {
        std::optional<std::string> link;
        bool more;
    };
    // More pages exist when some entry of the header says rel="next", wherever it stands in the
    // list. A lone rel="last" does not count, and neither does rel=next without quotes. With no
    // header at all the page is taken as the last.
    const LinkCase links[] = {
        {std::nullopt, false},
        {R"(<https://api.github.com/repositories/1/pulls?page=9>; rel="last")", false},
        {R"(<https://api.github.com/repositories/1/pulls?page=1>; rel="prev", <https://api.github.com/repositories/1/pulls?page=3>; rel="next")",
         true},
        {R"(<https://api.github.com/x?page=2>; rel="next", <https://api.github.com/x?page=5>; rel="last")", true},
        {R"(<https://api.github.com/x?page=2>; rel=next)", false},
    };
    for (const auto& l : links) {
        tarnvik_testing::HeaderList headers;
        if (l.link) headers.push_back({"Link", *l.link});
        serve("GET", "/pulls", "pulls.json", 200, headers);
        auto page = github.list_pulls_page(repo, token, f::first_open_page());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->hasMore, l.more) << l.link.value_or("(none)");
    }
    // Drops the five requests of the loop above; otherwise at(0) further down would look at one of
    // those instead of the list_pulls request.
    take();

    // list_pulls: the first 50 open ones, newest first, items only.
    auto items = github.list_pulls(repo, token);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 3u);
    // GitHub's own state field knows only open and closed, so "merged" is a word the client works
    // out. It turns up in a list of open pull requests because the server plays the same fixture
    // whatever the query asks for.
    EXPECT_EQ((*items)[2].state, "merged");
    EXPECT_EQ(take().at(0).params(), (std::map<std::string, std::string>{
                                         {"state", "open"}, {"sort", "created"}, {"direction", "desc"},
                                         {"per_page", "50"}, {"page", "1"}}));

    answer("GET", "/pulls", 200, R"([{"number":1}])");
    auto bad = github.list_pulls_page(repo, token, f::first_open_page());
    ASSERT_FALSE(bad);
    // One incomplete item fails the whole page rather than being skipped. Column 2 is where the
    // object lacking the title starts, just after the opening bracket.
    EXPECT_EQ(bad.error(), ForgeError::network("Failed to read JSON: missing field `title` at line 1 column 2"));
}

TEST_F(GithubClient, ListsFollowTheLinkHeaderWithinTheApiHost) {
    const std::string page2 = std::string(kRepoPath) + "/labels?per_page=100&page=2";
    // The query string is part of this route, which lets page one and page two have different
    // answers although their paths are equal. The link is an absolute URL on the API host, so the
    // client may follow it.
    server.route("GET", std::string(kRepoPath) + "/labels?per_page=100",
                 HttpAnswer::json(200, fixture("labels.json"),
                                  {{"Link", "<https://api.github.com" + page2 + R"(>; rel="next")"}}));
    // The unknown key "extra" must not disturb reading the label. The next link of this page
    // leaves the API host; paging ends there and the call still succeeds with what both pages
    // held, in page order.
    server.route("GET", page2,
                 HttpAnswer::json(200, R"([{"name":"page two","color":"000000","extra":1}])",
                                  {{"Link", R"(<https://elsewhere.test/steal?page=3>; rel="next")"}}));
    auto labels = github.list_labels(repo, token);
    ASSERT_TRUE(labels) << labels.error().to_string();
    EXPECT_EQ(*labels, (std::vector<f::ForgeLabel>{{"bug", "d73a4a"}, {"good first issue", "7057ff"},
                                                   {"needs review", "ededed"}, {"page two", "000000"}}));
    const auto seen = take();
    ASSERT_EQ(seen.size(), 2u);  // the link to another host is not followed with the token
    for (const auto& r : seen) EXPECT_EQ(r.host, "api.github.com");

    // A list that always has a next page stops after the page bound.
    server.route("GET", std::string(kRepoPath) + "/branches",
                 HttpAnswer::json(200, fixture("branches.json"),
                                  {{"Link", std::string("<https://api.github.com") + kRepoPath +
                                                R"(/branches?per_page=100&page=2>; rel="next")"}}));
    // The route above has no query string, so it answers the first request and the page=2 request
    // alike, and each answer points to page 2 again. Without a bound this call would not return.
    auto branches = github.list_branches(repo, token);
    ASSERT_TRUE(branches);
    // Each answer holds 2 branches, so the bound on requests shows up as 2 * kMaxPages items.
    // Reaching the bound counts as success with a list cut short, not as an error.
    EXPECT_EQ(branches->size(), 2u * gh::kMaxPages);
    EXPECT_EQ(take().size(), static_cast<std::size_t>(gh::kMaxPages));
    EXPECT_EQ((*branches)[1], (f::ForgeBranch{"feature/x", "6dcb09b5b57875f334f61aebed695e2e4193db5e", std::nullopt,
                                              std::nullopt}));

    serve("GET", "/collaborators", "collaborators.json");
    auto members = github.list_members(repo, token);
    ASSERT_TRUE(members);
    EXPECT_EQ(*members, (std::vector<f::ForgeMember>{{"octocat", std::nullopt}, {"hubot", std::nullopt},
                                                     {"monalisa", "Mona Lisa"}}));
    // The whole parameter map is compared: the first request asks for 100 items and names no page,
    // since later pages come from the Link header.
    EXPECT_EQ(take().at(0).params(), (std::map<std::string, std::string>{{"per_page", "100"}}));

    // An error on a later page is the answer, not the items so far.
    server.route("GET", std::string(kRepoPath) + "/labels?per_page=100",
                 HttpAnswer::json(200, fixture("labels.json"),
                                  {{"Link", "<https://api.github.com" + page2 + R"(>; rel="next")"}}));
    server.route("GET", page2, HttpAnswer::json(502, R"({"message":"Server Error"})"));
    // The first page was read without trouble, but returning its labels alone would look like a
    // complete list to the caller.
    EXPECT_EQ(github.list_labels(repo, token).error(), ForgeError::rejected(502, "Server Error"));
}

TEST_F(GithubClient, OpensAPullRequestThenRequestsReviewersAndLabels) {
    // The fixture describes pull request 42. The client takes the number from this answer, which
    // is why the follow-up routes below are registered under 42.
    serve("POST", "/pulls", "pull.json", 201);
    answer("POST", "/pulls/42/requested_reviewers", 201, fixture("pull.json"));
    answer("PUT", "/issues/42/labels", 200, "[]");
    // The spaces and line breaks around title and body are there to show that the text is sent
    // untrimmed; the exact body is checked below.
    const f::NewPull pull{" Title ", "\nBody  ", "main", "feature/x", true, {"hubot", "mona"}, {"bug", "needs review"}};
    // Failed follow-ups are reported on standard error only, so it is captured around the call.
    // GoogleTest allows one capture at a time, so each one has to be fetched before the next
    // starts.
    testing::internal::CaptureStderr();
    auto created = github.create_pull(repo, token, pull);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(created) << created.error().to_string();
    EXPECT_EQ(created->number, 42u);
    const auto seen = take();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body, R"({"base":"main","body":"\nBody  ","draft":true,"head":"feature/x","title":" Title "})");
    EXPECT_EQ(seen[1].path, "/repos/octo-org/tools/pulls/42/requested_reviewers");
    EXPECT_EQ(body_of(seen[1]), json({{"reviewers", {"hubot", "mona"}}}));
    // On GitHub PUT replaces the label set, where POST would add to it. Labels are addressed under
    // issues because a pull request is also an issue there, with the same number.
    EXPECT_EQ(seen[2].method, "PUT");
    EXPECT_EQ(seen[2].path, "/repos/octo-org/tools/issues/42/labels");
    EXPECT_EQ(body_of(seen[2]), json({{"labels", {"bug", "needs review"}}}));

    // The follow-ups failing leave the pull request opened, one line each on standard error.
    answer("POST", "/pulls/42/requested_reviewers", 422, R"({"message":"Reviews may only be requested from collaborators."})");
    // With both follow-ups failing, the two lines expected below also show that labels are still
    // tried after the reviewers were refused.
    answer("PUT", "/issues/42/labels", 401, "");
    testing::internal::CaptureStderr();
    created = github.create_pull(repo, token, pull);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "github: PR #42 created but reviewers not requested: forge rejected the request (422): Reviews may only "
              "be requested from collaborators.\n"
              "github: PR #42 created but labels not applied: not authenticated with the forge\n");
    ASSERT_TRUE(created);
    // These names come from the service's answer to the opening request, not from the request
    // itself: the caller asked for mona and gets monalisa back.
    EXPECT_EQ(created->requestedReviewers, (std::vector<std::string>{"hubot", "monalisa"}));
    take();

    // Without reviewers and labels nothing follows; a refused opening sends nothing else.
    answer("POST", "/pulls", 422, R"({"message":"Validation Failed","errors":[{"resource":"PullRequest","code":"custom","message":"A pull request already exists for octocat:feature/x."}]})");
    auto refused = github.create_pull(repo, token, pull);
    EXPECT_EQ(refused.error(), ForgeError::rejected(422, "A pull request already exists for octocat:feature/x."));
    // The pull value still names reviewers and labels, but a refused opening gives no number to
    // address them to, so one request is all there is.
    EXPECT_EQ(take().size(), 1u);
}

TEST_F(GithubClient, ChangesAPullRequest) {
    answer("POST", "/pulls/7/reviews", 200, R"({"id":80})");
    answer("PUT", "/pulls/7/merge", 200, R"({"sha":"abc","merged":true,"message":"Pull Request successfully merged"})");
    serve("PATCH", "/pulls/7", "pull.json");
    for (auto [state, event] : {std::pair{f::ReviewState::Comment, "COMMENT"}, std::pair{f::ReviewState::Approve, "APPROVE"},
                                std::pair{f::ReviewState::RequestChanges, "REQUEST_CHANGES"}})
        ASSERT_TRUE(github.submit_review(repo, token, 7, state, ""));
    for (auto method : {f::MergeMethod::Merge, f::MergeMethod::Squash, f::MergeMethod::Rebase})
        ASSERT_TRUE(github.merge_pull(repo, token, 7, method));
    // An empty title is sent as an empty string rather than left out; the client does not read it
    // as "leave unchanged".
    ASSERT_TRUE(github.update_pull(repo, token, 7, "", "new body"));
    auto retargeted = github.retarget_pull(repo, token, 7, "release/1.0");
    ASSERT_TRUE(retargeted);
    // The call was for 7 but the fixture says 42, which proves the result is built from the answer
    // and not from the arguments.
    EXPECT_EQ(retargeted->number, 42u);  // as the service answered
    answer("POST", "/pulls/7/requested_reviewers", 201, "{}");
    // Duplicates and the leading space are deliberate: the list has to reach the service as given,
    // without being trimmed or made unique.
    ASSERT_TRUE(github.request_reviewers(repo, token, 7, {"a", "a", " b"}));
    answer("PUT", "/issues/7/labels", 200, "[]");
    // An empty list is still sent, as {"labels":[]}. Since PUT replaces the set, this is how
    // labels are cleared, so skipping the request for an empty list would break clearing.
    ASSERT_TRUE(github.set_pull_labels(repo, token, 7, {}));

    const auto seen = take();
    std::vector<std::string> bodies;
    // Joining method, path and body into one string checks the order of the calls, their routes
    // and the exact bytes together. The later PATCH carries only the base, so retargeting leaves
    // title and body alone.
    for (const auto& r : seen) bodies.push_back(r.method + " " + r.path + " " + r.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{
                          R"(POST /repos/octo-org/tools/pulls/7/reviews {"body":"","event":"COMMENT"})",
                          R"(POST /repos/octo-org/tools/pulls/7/reviews {"body":"","event":"APPROVE"})",
                          R"(POST /repos/octo-org/tools/pulls/7/reviews {"body":"","event":"REQUEST_CHANGES"})",
                          R"(PUT /repos/octo-org/tools/pulls/7/merge {"merge_method":"merge"})",
                          R"(PUT /repos/octo-org/tools/pulls/7/merge {"merge_method":"squash"})",
                          R"(PUT /repos/octo-org/tools/pulls/7/merge {"merge_method":"rebase"})",
                          R"(PATCH /repos/octo-org/tools/pulls/7 {"body":"new body","title":""})",
                          R"(PATCH /repos/octo-org/tools/pulls/7 {"base":"release/1.0"})",
                          R"(POST /repos/octo-org/tools/pulls/7/requested_reviewers {"reviewers":["a","a"," b"]})",
                          R"(PUT /repos/octo-org/tools/issues/7/labels {"labels":[]})",
                      }));

    answer("PUT", "/pulls/7/merge", 405, R"({"message":"Pull Request is not mergeable","documentation_url":"https://docs.github.com/rest"})");
    EXPECT_EQ(github.merge_pull(repo, token, 7, f::MergeMethod::Merge).error(),
              ForgeError::rejected(405, "Pull Request is not mergeable"));
}

TEST_F(GithubClient, OutsideValuesStayOneSegmentOfThePath) {
    // Routes are matched on the decoded path, so this one is written in plain characters. What
    // went over the wire is in raw_path, checked below.
    server.route("GET", std::string(kRepoPath) + "/compare/release/1.0...feature/#12 ü",
                 HttpAnswer::json(200, fixture("compare.json")));
    auto cmp = github.compare(repo, token, "release/1.0", "feature/#12 ü");
    ASSERT_TRUE(cmp) << cmp.error().to_string();
    EXPECT_EQ(*cmp, (f::ForgeComparison{"diverged", 2, 1, 2}));
    // The slash inside a branch name becomes %2F, # becomes %23, the space %20 and ü its two UTF-8
    // bytes C3 BC. The three dots between the names are the service's own separator and stay
    // plain.
    EXPECT_EQ(take().at(0).raw_path, "/repos/octo-org/tools/compare/release%2F1.0...feature%2F%2312%20%C3%BC");

    serve("GET", "/commits/..", "commit.json");
    auto commit = github.commit_detail(repo, token, "..");
    ASSERT_TRUE(commit) << commit.error().to_string();
    // Sent as plain dots, this segment could be resolved as "go up one level" and reach another
    // route. Unlike an owner or repository name, which is refused for this value, a revision is
    // encoded and sent.
    EXPECT_EQ(take().at(0).raw_path, "/repos/octo-org/tools/commits/%2E%2E");

    answer("GET", "/compare/main...nope", 404, R"({"message":"Not Found","documentation_url":"https://docs.github.com"})");
    EXPECT_EQ(github.compare(repo, token, "main", "nope").error(), ForgeError::rejected(404, "Not Found"));
}

TEST_F(GithubClient, ChecksOfThePullRequestHead) {
    serve("GET", "/pulls/42", "pull.json");
    // The head commit named in pull.json. list_checks reads the pull request first and puts this
    // hash into both of the paths that follow, so changing the fixture means changing it here too.
    const std::string commit = "/commits/6dcb09b5b57875f334f61aebed695e2e4193db5e";
    serve("GET", commit + "/status", "combined_status.json");
    serve("GET", commit + "/check-runs", "check_runs.json");
    auto checks = github.list_checks(repo, token, 42);
    ASSERT_TRUE(checks) << checks.error().to_string();
    // Two sources are merged into one list with a fixed order: commit statuses first, check runs
    // after them. A missing description or link stays unset rather than becoming an empty string.
    EXPECT_EQ(*checks, (std::vector<f::ForgeCheck>{
                           {"continuous-integration/jenkins", "success", "Build has completed successfully",
                            "https://ci.example.com/1000/output"},
                           {"security/brakeman", "failure", std::nullopt, std::nullopt},
                           {"build", "success", std::nullopt, "https://github.com/octo-org/tools/runs/4"},
                           {"lint", "pending", std::nullopt, "https://github.com/octo-org/tools/runs/5"},
                           {"docs", "neutral", std::nullopt, "https://github.com/octo-org/tools/runs/6"},
                       }));
    const auto seen = take();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].params().at("per_page"), "100");
    EXPECT_EQ(seen[2].params().at("per_page"), "100");

    // One list refused leaves the other; the state word is lower-cased.
    answer("GET", commit + "/check-runs", 403, R"({"message":"Resource not accessible by integration"})");
    answer("GET", commit + "/status", 200, R"({"statuses":[{"context":"ci","state":"FAILURE"}]})");
    EXPECT_EQ(github.list_checks(repo, token, 42).value(),
              (std::vector<f::ForgeCheck>{{"ci", "failure", std::nullopt, std::nullopt}}));

    answer("GET", "/pulls/9", 200, R"({"number":9,"title":"t","state":"open","base":{"ref":"m"},"head":{"ref":"x"}})");
    // A record without a head hash is still a readable pull request, so the failure arises in
    // list_checks itself, which has no commit to ask about.
    EXPECT_EQ(github.list_checks(repo, token, 9).error(), ForgeError::network("pull head sha missing"));
}

// Answers the GraphQL endpoint: the review threads for the query, {"data":...} for mutations.
struct GraphqlPlay {
    // Tests assign to these two strings between calls to change later answers.
    std::string threads = fixture("review_threads.json");
    std::string mutation = R"({"data":{"x":{"pullRequest":{"isDraft":true}}}})";
    // Returning nothing leaves the request to the registered routes, so REST answers and this
    // handler can work side by side in one test.
    std::optional<HttpAnswer> operator()(const HttpRequest& r) const {
        if (r.path != "/graphql") return std::nullopt;
        // Query and mutation share one URL and are told apart by their text. The match is
        // case-sensitive and the mutations spell it resolveReviewThread, so they fall through to
        // the line below.
        if (r.body.find("reviewThreads") != std::string::npos) return HttpAnswer::json(200, threads);
        return HttpAnswer::json(200, mutation);
    }
};

TEST_F(GithubClient, ConversationWithResolvedThreadsAndWriteAccess) {
    serve("GET", "/pulls/42/reviews", "reviews.json");
    serve("GET", "/pulls/42/comments", "review_comments.json");
    serve("GET", "", "repo.json");
    GraphqlPlay play;
    // Captured by reference so that later changes to play take effect; a copy would keep the first
    // answers. play therefore has to live until the last request of the test.
    server.handle([&play](const HttpRequest& r) { return play(r); });

    auto conv = github.get_conversation(repo, token, 42);
    ASSERT_TRUE(conv) << conv.error().to_string();
    ASSERT_EQ(conv->reviews.size(), 4u);
    // GitHub's word for this state is APPROVED; callers get the client's own vocabulary instead.
    EXPECT_EQ(conv->reviews[1].state, "approve");
    ASSERT_EQ(conv->inlineComments.size(), 4u);
    std::vector<bool> resolved;
    for (const auto& c : conv->inlineComments) resolved.push_back(c.resolved);
    // GitHub's REST comments do not say whether they are resolved. The flags are joined in from
    // the GraphQL threads by comment id, and a comment without a resolved thread stays false.
    EXPECT_EQ(resolved, (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(conv->canWrite);
    const auto seen = take();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].params().at("per_page"), "100");
    EXPECT_EQ(seen[2].path, "/graphql");
    const json query = body_of(seen[2]);
    // Owner, name and number travel as variables, apart from the query text, so they need no
    // quoting inside it.
    EXPECT_EQ(query["variables"], json({{"owner", "octo-org"}, {"name", "tools"}, {"number", 42}}));
    // Pins the query text by its length, so an edit that changes the length has to change this
    // number too.
    EXPECT_EQ(query["query"].get<std::string>().size(), 233u);
    EXPECT_EQ(seen[2].body.substr(0, 9), R"({"query":)");  // keys in ascending order

    // Threads that cannot be read leave every comment open; a repository record without
    // permissions (or refused) means no write access. Neither fails the conversation.
    play.threads = R"({"errors":[{"type":"FORBIDDEN","message":"Resource not accessible"}],"data":null})";
    answer("GET", "", 403, R"({"message":"Must have admin rights"})");
    conv = github.get_conversation(repo, token, 42);
    ASSERT_TRUE(conv);
    for (const auto& c : conv->inlineComments) EXPECT_FALSE(c.resolved);
    EXPECT_FALSE(conv->canWrite);

    answer("GET", "/pulls/42/comments", 401, "");
    // The tolerance shown above stops at the comment list itself: when that is refused, the whole
    // conversation fails with the same error.
    EXPECT_EQ(github.get_conversation(repo, token, 42).error(), ForgeError::unauthenticated());
}

TEST_F(GithubClient, CommentsOnLinesAndReplies) {
    serve("GET", "/pulls/42", "pull.json");
    serve("POST", "/pulls/42/comments", "review_comment_created.json", 201);
    serve("POST", "/pulls/42/comments/10/replies", "review_comment_reply.json", 201);
    struct Case {
        std::string side;
        std::optional<std::int64_t> start;
        json body;
    };
    const std::string sha = "6dcb09b5b57875f334f61aebed695e2e4193db5e";
    // "old" in any letter case means LEFT and the other words used here mean RIGHT, even "left". A
    // start line adds start_line and start_side, the latter equal to side, and even -1 passes
    // through unchecked. Without a start line both keys are left out, not sent as null.
    const Case cases[] = {
        {"old", std::nullopt, {{"body", "\n b "}, {"commit_id", sha}, {"path", "a b/c.cpp"}, {"line", 20}, {"side", "LEFT"}}},
        {"OLD", 18, {{"body", "\n b "}, {"commit_id", sha}, {"path", "a b/c.cpp"}, {"line", 20}, {"side", "LEFT"},
                     {"start_line", 18}, {"start_side", "LEFT"}}},
        {"new", std::nullopt, {{"body", "\n b "}, {"commit_id", sha}, {"path", "a b/c.cpp"}, {"line", 20}, {"side", "RIGHT"}}},
        {"left", -1, {{"body", "\n b "}, {"commit_id", sha}, {"path", "a b/c.cpp"}, {"line", 20}, {"side", "RIGHT"},
                      {"start_line", -1}, {"start_side", "RIGHT"}}},
    };
    for (const auto& c : cases) {
        // Each call reads the pull request first, because the comment has to name the head commit
        // as commit_id. That accounts for the two requests below.
        auto comment = github.comment_line(repo, token, 42, "a b/c.cpp", 20, c.start, c.side, "\n b ");
        ASSERT_TRUE(comment) << comment.error().to_string();
        EXPECT_EQ(comment->id, 14);
        // Holds for the "new" cases as well, since the comment returned is read from the service's
        // answer, here one fixed fixture.
        EXPECT_EQ(comment->side, "old");
        const auto seen = take();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].path, "/repos/octo-org/tools/pulls/42");
        EXPECT_EQ(body_of(seen[1]), c.body) << c.side;
    }
    auto reply = github.reply_comment(repo, token, 42, 10, "thanks");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->parentId, 10);
    // The parent comment's id, 10, is in the path, so the body holds just the text. A reply needs
    // no commit and starts with the POST, without reading the pull request.
    EXPECT_EQ(take().at(0).body, R"({"body":"thanks"})");
}

TEST_F(GithubClient, DraftStateAndThreadResolutionThroughGraphql) {
    serve("GET", "/pulls/42", "pull.json");
    GraphqlPlay play;
    server.handle([&play](const HttpRequest& r) { return play(r); });

    // GraphQL addresses a pull request by its node id, not its number. The first read supplies
    // that id, and the second read after the mutation supplies the record returned.
    auto pull = github.set_pull_draft(repo, token, 42, true);
    ASSERT_TRUE(pull) << pull.error().to_string();
    auto seen = take();
    ASSERT_EQ(seen.size(), 3u);  // read, mutation, read again
    EXPECT_EQ(body_of(seen[1]), json({{"query", "mutation($id:ID!){convertPullRequestToDraft(input:{pullRequestId:$id}){pullRequest{isDraft}}}"},
                                      {"variables", {{"id", "PR_kwDOAAABc42"}}}}));
    ASSERT_TRUE(github.set_pull_draft(repo, token, 42, false));
    EXPECT_EQ(body_of(take().at(1))["query"],
              "mutation($id:ID!){markPullRequestReadyForReview(input:{pullRequestId:$id}){pullRequest{isDraft}}}");

    answer("GET", "/pulls/5", 200, R"({"number":5,"title":"t","state":"open","base":{"ref":"m"},"head":{"ref":"x"}})");
    EXPECT_EQ(github.set_pull_draft(repo, token, 5, true).error(), ForgeError::network("pull node id missing"));
    // The record lacks a node id, so the call ends after the first read and the draft state is not
    // touched.
    EXPECT_EQ(take().size(), 1u);  // no GraphQL request

    // Callers know the comment id, but the mutation wants a thread id. The first request fetches
    // the thread map, where comment 12 belongs to PRRT_kwDOthread2, and the second acts on that
    // thread as a whole.
    ASSERT_TRUE(github.resolve_comment(repo, token, 42, 12, true));
    seen = take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(body_of(seen[1]), json({{"query", "mutation($id:ID!){ resolveReviewThread(input:{threadId:$id}){ thread{ id } } }"},
                                      {"variables", {{"id", "PRRT_kwDOthread2"}}}}));
    ASSERT_TRUE(github.resolve_comment(repo, token, 42, 11, false));
    EXPECT_EQ(body_of(take().at(1)), json({{"query", "mutation($id:ID!){ unresolveReviewThread(input:{threadId:$id}){ thread{ id } } }"},
                                           {"variables", {{"id", "PRRT_kwDOthread1"}}}}));
    EXPECT_EQ(github.resolve_comment(repo, token, 42, 99, true).error(), ForgeError::network("comment has no review thread"));
    EXPECT_EQ(take().size(), 1u);

    // Errors inside a successful answer are failures: the first error's message, else a fixed text.
    play.mutation = R"({"errors":[{"type":"NOT_FOUND"},{"message":"later"}]})";
    // Only the first error is looked at: it has no message, so the fixed text is used and "later"
    // does not appear. The thread query still succeeds here, so the failure comes from the
    // mutation.
    EXPECT_EQ(github.resolve_comment(repo, token, 42, 12, true).error(), ForgeError::network("GraphQL error"));
    play.mutation = R"({"data":null,"errors":[{"message":"Could not resolve to a node with the global id"}]})";
    EXPECT_EQ(github.set_pull_draft(repo, token, 42, true).error(),
              ForgeError::network("Could not resolve to a node with the global id"));
    play.mutation = R"({"errors":[],"data":{"x":1}})";
    // An empty error list counts as success, and the unfamiliar content of data does not matter.
    EXPECT_TRUE(github.resolve_comment(repo, token, 42, 12, true));
}

TEST_F(GithubClient, ReviewThreadMapReadsOnlyWhatIsThere) {
    struct Case {
        std::string answer;
        std::vector<std::pair<std::int64_t, std::pair<std::string, bool>>> entries;
    };
    // A missing level or nodes of the wrong type gives an empty map, not an error. In the last row
    // comment 1 is dropped because its thread has no id; 2.5, "3" and 9223372036854775808, one
    // past the largest signed 64-bit value, are no usable ids. Comment 2 is listed under T2 and
    // again under T3, and the later thread wins.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"data":{"repository":null}})", {}},
        {R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"nodes":{}}}}}})", {}},
        {R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"nodes":[
            {"isResolved":true,"comments":{"nodes":[{"databaseId":1}]}},
            {"id":"T2","comments":{"nodes":[{"databaseId":2},{"databaseId":2.5},{"databaseId":9223372036854775808},{"databaseId":"3"}]}},
            {"id":"T3","isResolved":true,"comments":{"nodes":[{"databaseId":-4},{"databaseId":2}]}}]}}}}})",
         {{2, {"T3", true}}, {-4, {"T3", true}}}},
    };
    for (const auto& c : cases) {
        server.route("POST", "/graphql", HttpAnswer::json(200, c.answer));
        auto map = github.review_thread_map(repo, token, 1);
        ASSERT_TRUE(map) << c.answer;
        EXPECT_EQ(*map, (gh::ThreadMap(c.entries.begin(), c.entries.end()))) << c.answer;
    }
    server.route("POST", "/graphql", HttpAnswer::json(401, R"({"message":"Bad credentials"})"));
    // Called directly, the map passes failures on. get_conversation is the one that turns a failed
    // thread query into unresolved comments.
    EXPECT_EQ(github.review_thread_map(repo, token, 1).error(), ForgeError::unauthenticated());
    server.route("POST", "/graphql", HttpAnswer::text(200, "<html>"));
    EXPECT_EQ(github.review_thread_map(repo, token, 1).error().kind(), ForgeError::Kind::Network);
}

TEST_F(GithubClient, RefusalsThroughTheErrorModel) {
    struct Case {
        int status;
        std::string body;
        tarnvik_testing::HeaderList headers;
        ForgeError expected;
    };
    // A 403 means missing authentication only when its message is "Bad credentials" in some letter
    // case; otherwise it stays a rejection with its status. For 422 an entry of errors is
    // preferred to the general message, and {"code":"missing"} is passed over for lack of a field,
    // giving "head is invalid". Waiting times come from the headers: 60 reads as seconds, 600 as
    // 10 minutes, and a secondary limit without a header as a minute.
    const Case cases[] = {
        {401, R"({"message":"Requires authentication"})", {}, ForgeError::unauthenticated()},
        {403, R"({"message":"Bad credentials"})", {}, ForgeError::unauthenticated()},
        {403, R"({"message":"BAD CREDENTIALS"})", {}, ForgeError::unauthenticated()},
        {403, "forbidden", {}, ForgeError::rejected(403, "request rejected")},
        {404, R"({"message":"Not Found"})", {}, ForgeError::rejected(404, "Not Found")},
        {422, R"({"message":"Validation Failed","errors":[{"code":"missing"},{"field":"head","code":"invalid"}]})", {},
         ForgeError::rejected(422, "head is invalid")},
        {422, R"({"message":"Validation Failed","errors":[{"code":"custom","message":"No commits between main and x"}]})", {},
         ForgeError::rejected(422, "No commits between main and x")},
        {422, R"({"message":"Validation Failed","errors":["text",{"code":"x"}]})", {},
         ForgeError::rejected(422, "Validation Failed")},
        {422, R"({"errors":[]})", {}, ForgeError::rejected(422, "request rejected")},
        {403, R"({"message":"API rate limit exceeded for user ID 1."})",
         {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "4102444800"}},
         ForgeError::rejected(403, "API rate limit exceeded for user ID 1. (rate limited: try again after 2100-01-01 "
                                   "00:00:00 UTC (in ")},
        {403, R"({"message":"You have exceeded a secondary rate limit. Please wait a few minutes before you try again."})",
         {{"Retry-After", "60"}},
         ForgeError::rejected(403, "You have exceeded a secondary rate limit. Please wait a few minutes before you try "
                                   "again. (rate limited: try again in 60 seconds)")},
        {403, R"({"message":"You have exceeded a secondary rate limit."})", {},
         ForgeError::rejected(403, "You have exceeded a secondary rate limit. (rate limited: try again in a minute)")},
        {429, "", {{"Retry-After", "600"}}, ForgeError::rejected(429, "request rejected (rate limited: try again in 10 minutes)")},
    };
    for (const auto& c : cases) {
        server.route("GET", std::string(kRepoPath) + "/pulls/1", HttpAnswer::json(c.status, c.body, c.headers));
        auto got = github.get_pull(repo, token, 1);
        ASSERT_FALSE(got) << c.body;
        // The 4102444800 row ends in the time left until 2100, which depends on the clock. Its
        // expected text stops at "(in ", and that ending selects a prefix comparison in place of
        // equality.
        if (c.expected.text().ends_with("(in ")) {
            EXPECT_EQ(got.error().status(), c.expected.status());
            EXPECT_TRUE(got.error().text().starts_with(c.expected.text())) << got.error().text();
        } else {
            EXPECT_EQ(got.error(), c.expected) << c.status << " " << c.body << ": " << got.error().to_string();
        }
    }
    // The record is not emptied inside the loop, so one request per row adds up to the table's
    // size. Even an answer with Retry-After goes straight back to the caller.
    EXPECT_EQ(take().size(), std::size(cases));  // one request each: nothing is retried
}

// Uses TEST rather than the fixture because these are plain functions on a parsed body or a
// message, with no server involved.
TEST(GithubProfile, RejectMessageOfErrorBodies) {
    struct Case {
        const char* body;
        std::optional<std::string> message;
    };
    // The first entry that can be turned into text wins: its own message, or else field and code
    // together as in "f is c". A field and a code in separate entries are not combined. Values of
    // the wrong type are treated as absent, and when the top message is missing as well the result
    // is empty.
    const Case cases[] = {
        {R"({"message":"top","errors":[{"code":"a"},{"field":"f","code":"c"}]})", "f is c"},
        {R"({"message":"top","errors":[{"field":"f","code":"c","message":"own"}]})", "own"},
        {R"({"message":"top","errors":[{"field":"f"},{"code":"c"}]})", "top"},
        {R"({"message":"top","errors":"not a list"})", "top"},
        {R"({"errors":[{"field":1,"code":"c"}]})", std::nullopt},
        {R"({"message":5})", std::nullopt},
        {R"([])", std::nullopt},
    };
    // The parse result is dereferenced without a check, so each body in the table has to be valid
    // JSON. The qualified name matters: plain json in this file is the nlohmann type.
    for (const auto& c : cases) EXPECT_EQ(gh::reject_message(*tarnvik_core::json::parse(c.body)), c.message) << c.body;
    EXPECT_TRUE(gh::gh_is_auth_403("Bad Credentials"));
    EXPECT_TRUE(gh::gh_is_auth_403("BAD CREDENTIALS"));
    EXPECT_FALSE(gh::gh_is_auth_403("API rate limit exceeded"));
    // Letter case is ignored but spacing is not, so a second space between the words already
    // prevents the match.
    EXPECT_FALSE(gh::gh_is_auth_403("bad  credentials"));
}

TEST_F(GithubClient, OperationsGitHubDoesNotOfferSendNothing) {
    EXPECT_EQ(github.blame(repo, token, "main", "a.txt").error(), ForgeError::unsupported());
    EXPECT_EQ(github.add_commit_comment(repo, token, "abc", "x").error(), ForgeError::unsupported());
    EXPECT_EQ(github.blame(repo, token, "main", "a.txt").error().to_string(), "this forge does not support that operation");
    // The calls above go through the same client and server as the other tests, so an empty record
    // shows that the refusal is decided locally, before any request.
    EXPECT_TRUE(take().empty());
}

}  // namespace
