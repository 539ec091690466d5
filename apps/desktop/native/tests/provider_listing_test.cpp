// The clone dialog's repository listing against a loopback TLS server playing GitHub (public and
// enterprise), GitLab and Halvane, with the tokens in the real keyring.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/git_commands.hpp"
#include "tarnvik_desktop/commands/forge.hpp"
#include "tarnvik_desktop/providers.hpp"
#include "tarnvik_forge_http/forge.hpp"
#include "tarnvik_testing/keyring_session.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

using nlohmann::json;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::HttpRequest;
using tarnvik_testing::TlsServer;
namespace http = tarnvik_forge_http;

// n GitHub-shaped repositories numbered from first.
std::string github_page(int first, int n) {
    json page = json::array();
    for (int i = first; i < first + n; ++i)
        page.push_back({{"id", i}, {"name", "r" + std::to_string(i)}, {"full_name", "octo/r" + std::to_string(i)},
                        {"private", i % 2 == 0}, {"owner", {{"login", "octo"}}}, {"description", nullptr},
                        {"clone_url", "https://github.com/octo/r" + std::to_string(i) + ".git"}, {"fork", false}});
    return page.dump();
}

class ProviderListing : public ::testing::Test {
protected:
    ProviderListing() {
        tarnvik_testing::KeyringSession::start();
        t.shell.hosting = &client;
        for (const char* host : {"github.com", "www.github.com", "ghe.example.com", "gitlab.example.com", "git.example.com"})
            EXPECT_TRUE(tarnvik_desktop::commands::forge::set_token(host, std::string("tok-") + host));
    }
    ~ProviderListing() override {
        for (const char* host : {"github.com", "www.github.com", "ghe.example.com", "gitlab.example.com", "git.example.com"})
            (void)tarnvik_desktop::commands::forge::clear_token(host);
    }
    json list(std::string_view provider, std::string_view host, bool expect_ok = true) {
        auto [good, reply] = t.run("provider_list_repos", json{{"provider", provider}, {"host", host}}.dump());
        EXPECT_EQ(good, expect_ok) << provider << " " << host << ": " << reply;
        return json::parse(reply);
    }
    std::vector<HttpRequest> take() {
        auto r = server.requests();
        server.clear_requests();
        return r;
    }
    static json error(std::string message) { return {{"code", "error"}, {"message", std::move(message)}}; }

    TlsServer server{{.hosts = {"api.github.com", "ghe.example.com", "www.github.com", "gitlab.example.com", "git.example.com"}}};
    http::Client client{http::hosting_limits(), {server.ca_file(), server.connect_to()}};
    tarnvik_desktop_tests::GitCommands t{false};
};

TEST_F(ProviderListing, GithubPagesUntilAShortPageAndAtMostTen) {
    int full_pages = 0;
    server.handle([&](const HttpRequest& r) -> std::optional<HttpAnswer> {
        if (r.path != "/user/repos" && r.path != "/api/v3/user/repos") return std::nullopt;
        const int page = std::stoi(r.params().at("page"));
        return HttpAnswer::json(200, github_page((page - 1) * 100 + 1, page <= full_pages ? 100 : 37));
    });
    full_pages = 0;
    json repos = list("github", "https://github.com/");
    ASSERT_EQ(repos.size(), 37u);
    EXPECT_EQ(repos[1], json({{"fullName", "octo/r2"}, {"name", "r2"}, {"cloneUrl", "https://github.com/octo/r2.git"},
                              {"description", ""}, {"private", true}}));
    auto seen = take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].host, "api.github.com");
    EXPECT_EQ(seen[0].params(), (std::map<std::string, std::string>{
                                    {"per_page", "100"}, {"sort", "updated"},
                                    {"affiliation", "owner,collaborator,organization_member"}, {"page", "1"}}));
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok-github.com");
    EXPECT_EQ(seen[0].header("User-Agent"), "Tarnvik");
    EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");

    full_pages = 1;  // exactly 100 on the first page costs a second request
    EXPECT_EQ(list("github", "github.com").size(), 137u);
    EXPECT_EQ(take().size(), 2u);
    full_pages = 99;  // ten full pages and no eleventh request
    EXPECT_EQ(list("github", "github.com").size(), 1000u);
    EXPECT_EQ(take().size(), 10u);

    // Any other host, the "www." form of the public one included, goes through its /api/v3 root.
    full_pages = 0;
    list("github", "ghe.example.com");
    list("github", "www.github.com");
    seen = take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].host, "ghe.example.com");
    EXPECT_EQ(seen[0].path, "/api/v3/user/repos");
    EXPECT_EQ(seen[1].host, "www.github.com");
    EXPECT_EQ(seen[1].path, "/api/v3/user/repos");
}

TEST_F(ProviderListing, GitlabAndHalvane) {
    server.route("GET", "/api/v4/projects",
                 HttpAnswer::json(200, R"([{"path_with_namespace":"grp/sub/app","name":"app","http_url_to_repo":"https://gitlab.example.com/grp/sub/app.git","description":"d","visibility":"public"},
                                            {"path_with_namespace":"grp/x","name":"x","visibility":"internal","description":null},{"name":5}])"));
    EXPECT_EQ(list("gitlab", "gitlab.example.com"),
              json::parse(R"([{"fullName":"grp/sub/app","name":"app","cloneUrl":"https://gitlab.example.com/grp/sub/app.git","description":"d","private":false},
                              {"fullName":"grp/x","name":"x","cloneUrl":"","description":"","private":true},
                              {"fullName":"","name":"","cloneUrl":"","description":"","private":true}])"));
    const auto seen = take();
    EXPECT_EQ(seen[0].params(), (std::map<std::string, std::string>{{"membership", "true"}, {"per_page", "100"},
                                                                    {"order_by", "last_activity_at"}, {"simple", "true"},
                                                                    {"page", "1"}}));
    // GitLab and Halvane get no Accept header at all: not even the HTTP library's "*/*".
    EXPECT_EQ(seen[0].header("Accept"), std::nullopt);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok-gitlab.example.com");

    server.route("GET", "/api/v1/repos",
                 HttpAnswer::json(200, R"({"repos":[{"owner":"team","name":"app","description":"x","visibility":"public"},{"owner":"team","name":"secret"}]})"));
    EXPECT_EQ(list("halvane", "git.example.com"),
              json::parse(R"([{"fullName":"team/app","name":"app","cloneUrl":"https://git.example.com/team/app.git","description":"x","private":false},
                              {"fullName":"team/secret","name":"secret","cloneUrl":"https://git.example.com/team/secret.git","description":"","private":true}])"));
    const auto halvane = take();
    ASSERT_EQ(halvane.size(), 1u);
    EXPECT_EQ(halvane[0].header("Accept"), std::nullopt);
    EXPECT_EQ(halvane[0].header("User-Agent"), "Tarnvik");
    server.route("GET", "/api/v1/repos", HttpAnswer::json(200, R"({"repos":{}})"));
    EXPECT_EQ(list("halvane", "git.example.com", false), error("Unexpected Halvane response."));
}

TEST_F(ProviderListing, ErrorTexts) {
    struct Case {
        int status;
        std::string body;
        json expected;
    };
    const Case cases[] = {
        {401, "", error("The provider rejected the access token (forge rejected the request (401))")},
        {403, "", error("The provider rejected the access token (forge rejected the request (401))")},
        {404, "", error("The provider API wasn't found at that host.")},
        {500, "", error("The provider returned HTTP 500.")},
        {200, R"({"message":"not a list"})", error("Unexpected provider response.")},
        {200, "<html>", error("expected value at line 1 column 1")},
    };
    for (const auto& c : cases) {
        server.route("GET", "/api/v4/projects", HttpAnswer::json(c.status, c.body));
        EXPECT_EQ(list("gitlab", "gitlab.example.com", false), c.expected) << c.status << " " << c.body;
    }
    // An error on a later page is the answer, not the items so far.
    server.handle([](const HttpRequest& r) -> std::optional<HttpAnswer> {
        if (r.params().at("page") == "1") return HttpAnswer::json(200, github_page(1, 100));
        return HttpAnswer::json(502, "");
    });
    EXPECT_EQ(list("github", "github.com", false), error("The provider returned HTTP 502."));

    EXPECT_EQ(list("GitHub", "github.com", false), error("Unknown provider: GitHub"));
    EXPECT_EQ(list("github", "nobody.example", false), json({{"code", "not_authenticated"}, {"message", "not_authenticated"}}));
    EXPECT_EQ(list("gitlab", "http://gitlab.example.com", false),
              error("Refusing to send a token over plain http to gitlab.example.com. Use the https address."));

    http::Client nowhere{http::hosting_limits(), {server.ca_file(), {"gitlab.example.com:443:127.0.0.1:1"}}};
    t.shell.hosting = &nowhere;
    const json down = list("gitlab", "gitlab.example.com", false);
    EXPECT_TRUE(down["message"].get<std::string>().starts_with("Couldn't reach the provider: ")) << down;
}

}  // namespace
