// Which host a base address names, and which of them are GitHub's own.
#include <gtest/gtest.h>

#include "tarnvik_forge_github/github.hpp"

namespace {

using tarnvik_forge_github::host_of;
using tarnvik_forge_github::is_public_host;

TEST(GithubHost, HostOfABaseAddress) {
    struct Case {
        const char* base;
        const char* host;
    };
    const Case cases[] = {
        {"https://github.com", "github.com"},
        {"  https://GitHub.COM///  ", "github.com"},
        {"https://https://github.com/octo/tools", "github.com"},
        {"https://http://git.example.com", "git.example.com"},
        {"http://git.example.com:8443/sub/path", "git.example.com:8443"},
        {"www.GitHub.com", "www.github.com"},
        {"ghe.example.com/", "ghe.example.com"},
        {"HTTPS://github.com", "https:"},  // the scheme is only recognised in small letters
        {"https://BÜCHER.example", "bÜcher.example"},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(host_of(c.base), c.host) << c.base;
}

TEST(GithubHost, PublicHostBareOrWithWww) {
    for (const char* h : {"github.com", "www.github.com"}) EXPECT_TRUE(is_public_host(h)) << h;
    for (const char* h : {"github.com:443", "api.github.com", "wwwgithub.com", "www.github.com.evil", "GitHub.com", ""})
        EXPECT_FALSE(is_public_host(h)) << h;
    // Through host_of, any letter case of the public host is the public host.
    EXPECT_TRUE(is_public_host(host_of("https://WWW.GitHub.com/")));
}

TEST(GithubHost, DescribesTheServiceWithoutRequests) {
    const tarnvik_forge_github::GithubForge github;
    EXPECT_EQ(tarnvik_core::json::to_json(github.capabilities()), R"(["Refs","Log","Diff"])");
    EXPECT_EQ(github.pull_query_support(), (tarnvik_core::forge::PullQuerySupport{true, false}));
}

}  // namespace
