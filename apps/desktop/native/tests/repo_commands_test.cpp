// The repository-as-a-whole commands (overview, root, init, trust) and the settings commands, as
// the page calls them, against real repositories.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/git_commands.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_desktop/trust.hpp"

namespace fs = std::filesystem;
using tarnvik_desktop_tests::GitCommands;
using tarnvik_testing::TempDir;

namespace {

std::string arg(std::string_view key, std::string_view value) {
    std::string out = "{";
    tarnvik_core::json::append_escaped(out, key);
    out += ":";
    tarnvik_core::json::append_escaped(out, value);
    return out + "}";
}
std::string path_and(const fs::path& p, std::string_view more) {
    std::string out = "{\"path\":";
    tarnvik_core::json::append_escaped(out, p.string());
    return out + (more.empty() ? "" : ",") + std::string(more) + "}";
}
bool has(const std::string& reply, std::string_view part) { return reply.find(part) != std::string::npos; }

// The process's trust store, in a folder of its own for this test program.
void ensure_trust_store() {
    static TempDir data;
    tarnvik_desktop::trust::init(data.path());
}

TEST(RepoOverview, StatusAndAtMostTwentyCommitsOrNoneOnAnUnbornBranch) {
    GitCommands repo;
    auto [ok, fresh] = repo.run("repo_overview", repo.path_arg());
    ASSERT_TRUE(ok) << fresh;
    EXPECT_TRUE(fresh.starts_with("{\"gitVersion\":\"git version ")) << fresh;
    EXPECT_TRUE(has(fresh, "\"commits\":[]}")) << fresh;

    for (int i = 0; i < 23; ++i) repo.commit_file("f.txt", std::to_string(i), "c" + std::to_string(i));
    auto [ok2, full] = repo.run("repo_overview", repo.path_arg());
    ASSERT_TRUE(ok2) << full;
    auto list = nlohmann::json::parse(full);
    EXPECT_EQ(list["commits"].size(), 20u);
    EXPECT_EQ(list["commits"][0]["summary"].get<std::string>(), "c22");

    TempDir plain;
    std::ofstream(plain.path() / "file") << "x";
    EXPECT_EQ(repo.run("repo_overview", arg("path", (plain.path() / "file").string())).second,
              R"({"code":"not_a_directory","message":"not_a_directory"})");
    EXPECT_FALSE(repo.run("repo_overview", arg("path", plain.path().string())).first);
}

// A machine without git-lfs, on this one where it sits beside git: a folder holding only git is
// the whole PATH, and HOME holds a ":" so that the product keeps that PATH as it is rather than
// putting the usual program folders first.
TEST(RepoOverview, WithoutGitLfsOverviewAndLfsStatusAnswerNotInstalled) {
    GitCommands repo;
    repo.write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
    repo.write("big.bin", "large content\n");
    // Stored as an LFS pointer by the real git-lfs, with no filter left in the configuration.
    repo.git({"-c", "filter.lfs.clean=git-lfs clean -- %f", "-c", "filter.lfs.required=true", "add", "."});
    repo.git({"commit", "-q", "-m", "Track binaries with LFS"});
    repo.write("big.bin", "changed\n");
    auto lfs = [&] {
        auto [ok, reply] = repo.run("repo_lfs_status", repo.path_arg());
        EXPECT_TRUE(ok) << reply;
        return nlohmann::json::parse(reply);
    };
    const auto installed = lfs();
    ASSERT_EQ(installed["installed"], true) << "git-lfs is a dependency of the build";
    ASSERT_EQ(installed["files"].size(), 1u) << installed;

    std::string git;
    for (std::string_view rest = std::getenv("PATH"); git.empty() && !rest.empty();) {
        const auto colon = rest.find(':');
        const auto candidate = fs::path(rest.substr(0, colon)) / "git";
        if (::access(candidate.c_str(), X_OK) == 0) git = candidate.string();
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    ASSERT_FALSE(git.empty());
    TempDir machine;
    fs::create_directories(machine.path() / "bin");
    fs::create_directories(machine.path() / "home:1");
    fs::create_symlink(git, machine.path() / "bin" / "git");
    repo.vars.set("PATH", (machine.path() / "bin").string());
    repo.vars.set("HOME", (machine.path() / "home:1").string());

    EXPECT_EQ(lfs(), nlohmann::json::parse(R"({"installed":false,"patterns":["*.bin"],"files":[]})"));
    auto [ok, reply] = repo.run("repo_overview", repo.path_arg());
    ASSERT_TRUE(ok) << reply;
    const auto overview = nlohmann::json::parse(reply);
    EXPECT_EQ(overview["commits"].size(), 1u);
    EXPECT_TRUE(has(overview["status"].dump(), "big.bin")) << overview["status"];
}

TEST(RepoWhole, RootHeadAndInit) {
    GitCommands repo;
    repo.write("sub/x.txt", "x");
    std::string top;
    tarnvik_core::json::append_escaped(top, repo.dir().string());
    EXPECT_EQ(repo.run("repo_root", arg("path", (repo.dir() / "sub").string())).second, top);
    EXPECT_EQ(repo.run("repo_head_oid", repo.path_arg()), std::make_pair(true, std::string("null")));
    const auto id = repo.commit_file("a.txt", "a", "first");
    EXPECT_EQ(repo.run("repo_head_oid", repo.path_arg()).second, "\"" + id + "\"");

    TempDir where;
    const auto dest = where.path() / "deep" / "er" / "new";
    auto [ok, made] = repo.run("repo_init", arg("dest", dest.string()));
    ASSERT_TRUE(ok) << made;
    EXPECT_EQ(made, "\"" + dest.string() + "\"");
    EXPECT_TRUE(fs::is_directory(dest / ".git"));
}

TEST(RepoTrust, TrustIsKeptForTheTopLevelAndReportedWithTheHooks) {
    ensure_trust_store();
    GitCommands repo;
    repo.commit_file("a.txt", "a", "first");
    repo.write("sub/b.txt", "b");
    const auto hook = repo.dir() / ".git" / "hooks" / "pre-commit";
    std::ofstream(hook) << "#!/bin/sh\n";
    fs::permissions(hook, fs::perms::owner_all);

    auto [ok, info] = repo.run("repo_trust_info", repo.path_arg());
    ASSERT_TRUE(ok) << info;
    EXPECT_EQ(info, R"({"trusted":false,"hooks":["pre-commit"],"config":[]})");

    ASSERT_EQ(repo.run("repo_set_trust", path_and(repo.dir() / "sub", "\"trusted\":true")).second, "null");
    EXPECT_TRUE(has(repo.run("repo_trust_info", arg("path", (repo.dir() / "sub").string())).second, "\"trusted\":true"));
    EXPECT_TRUE(has(repo.run("trust_list", "{}").second, repo.dir().string()));
    ASSERT_EQ(repo.run("repo_set_trust", path_and(repo.dir(), "\"trusted\":true")).second, "null") << "no change";

    // A folder in no repository is refused and trusts nothing.
    TempDir plain;
    auto [ok2, refused] = repo.run("repo_set_trust", path_and(plain.path(), "\"trusted\":true"));
    EXPECT_FALSE(ok2);
    EXPECT_FALSE(tarnvik_desktop::trust::level(plain.path().string()));

    ASSERT_EQ(repo.run("repo_set_trust", path_and(repo.dir(), "\"trusted\":false")).second, "null");
    EXPECT_TRUE(has(repo.run("repo_trust_info", repo.path_arg()).second, "\"trusted\":false"));
}

TEST(RepoSettings, TheSixKeysSetReadAndUnsetAndNoOther) {
    GitCommands repo;
    for (std::string key : {"user.name", "user.email", "user.signingkey", "gpg.format", "commit.gpgsign", "tag.gpgsign"}) {
        if (key.starts_with("user.name") || key == "user.email") repo.git({"config", "--global", "--unset", key});
        EXPECT_EQ(repo.run("repo_config_get", path_and(repo.dir(), "\"key\":\"" + key + "\"")).second, "null") << key;
        ASSERT_EQ(repo.run("repo_config_set", path_and(repo.dir(), "\"key\":\"" + key + "\",\"value\":\"v 1\"")).second, "null");
        EXPECT_EQ(repo.run("repo_config_get", path_and(repo.dir(), "\"key\":\"" + key + "\"")).second, "\"v 1\"") << key;
        ASSERT_EQ(repo.run("repo_config_unset", path_and(repo.dir(), "\"key\":\"" + key + "\"")).second, "null");
        EXPECT_EQ(repo.run("repo_config_unset", path_and(repo.dir(), "\"key\":\"" + key + "\"")).second, "null")
            << "unsetting a key that is not set succeeds";
    }
    EXPECT_EQ(repo.run("repo_config_get", path_and(repo.dir(), R"("key":"core.editor")")).second,
              R"({"code":"git_failed","message":"operation failed: config key not permitted: \"core.editor\""})");
    EXPECT_FALSE(repo.run("repo_config_set", path_and(repo.dir(), R"("key":"core.hooksPath","value":"x")")).first);
    EXPECT_FALSE(repo.run("repo_config_set", path_and(repo.dir(), R"("key":"user.name","value":"-x")")).first);
}

TEST(RepoSettings, MaintenanceCommandsPassTheirArgumentsThrough) {
    GitCommands repo;
    repo.commit_file("a.txt", "a", "first");
    TempDir where;
    const auto wt = (where.path() / "wt").string();
    ASSERT_EQ(repo.run("repo_worktree_add", path_and(repo.dir(), "\"wtPath\":" + [&] {
                           std::string s;
                           tarnvik_core::json::append_escaped(s, wt);
                           return s;
                       }() + ",\"branch\":\"\",\"create\":true")).second,
              "null");
    EXPECT_TRUE(has(repo.run("repo_worktrees", repo.path_arg()).second, "\"detached\":true"));
    EXPECT_FALSE(repo.run("repo_worktree_remove", path_and(repo.dir(), R"("wtPath":"","force":false)")).first);

    EXPECT_EQ(repo.run("repo_submodule_update", path_and(repo.dir(), R"("init":true,"recursive":true)")).second, "null");
    EXPECT_EQ(repo.run("repo_submodule_update", path_and(repo.dir(), R"("sub":null,"init":true,"recursive":false)")).second, "null");
    EXPECT_FALSE(repo.run("repo_submodule_update", path_and(repo.dir(), R"("sub":"","init":true,"recursive":false)")).first);
    EXPECT_EQ(repo.run("repo_submodules", repo.path_arg()).second, "[]");

    EXPECT_EQ(repo.run("repo_gitignore_add", path_and(repo.dir(), R"("pattern":" dist ")")).second, "true");
    EXPECT_EQ(repo.run("repo_gitignore_read", repo.path_arg()).second, R"("dist\n")");
    EXPECT_EQ(repo.run("repo_gitignore_write", path_and(repo.dir(), R"("content":"")")).second, "null");

    EXPECT_EQ(repo.run("repo_bisect_status", repo.path_arg()).second,
              R"({"active":false,"current":"","currentSummary":"","revsLeft":null,"stepsLeft":null,"badCommit":"","badSummary":""})");
    EXPECT_TRUE(has(repo.run("repo_lfs_status", repo.path_arg()).second, "\"patterns\":[]"));
}

}  // namespace
