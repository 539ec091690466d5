// Opening and creating repositories through the backend.
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

using tarnvik_core::Error;
using tarnvik_git_cli::CliBackend;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
namespace fs = std::filesystem;

TEST(Open, SubfolderOpensTopLevelAndLaterOpeningsUseTheCache) {
    IsolatedRepo repo;
    repo.commit_file("a/b/file.txt", "x\n", "first");
    auto sub = (repo.dir() / "a" / "b").string();
    CliBackend backend;
    auto first = backend.open(sub, false);
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ((*first)->workdir(), repo.dir().string());
    EXPECT_FALSE((*first)->trust());

    // With the folder gone git could not even start there: only the cache can answer.
    fs::remove_all(repo.dir() / "a");
    auto again = backend.open(sub, true);
    ASSERT_TRUE(again) << again.error().to_string();
    EXPECT_EQ((*again)->workdir(), repo.dir().string());
    // The trusted flag comes from each caller, and shapes the runs.
    EXPECT_TRUE((*again)->trust());
    auto trusted_env = static_cast<CliRepository&>(**again).git().command({"status"}).set_env;
    auto untrusted_env = static_cast<CliRepository&>(**first).git().command({"status"}).set_env;
    const std::pair<std::string, std::string> hooks_off{"GIT_CONFIG_KEY_0", "core.hooksPath"};
    EXPECT_EQ(std::count(trusted_env.begin(), trusted_env.end(), hooks_off), 0);
    EXPECT_EQ(std::count(untrusted_env.begin(), untrusted_env.end(), hooks_off), 1);

    // A cached folder that lost its ".git" is resolved again, and git then refuses it.
    fs::create_directories(repo.dir() / "a" / "b");
    fs::remove_all(repo.dir() / ".git");
    auto gone = backend.open(sub, false);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind(), Error::Kind::GitFailed);
}

TEST(Open, FoldersOutsideRepositoriesAndMissingFolders) {
    IsolatedRepo home_only(false);
    tarnvik_testing::TempDir outside;
    CliBackend backend;
    auto r = backend.open(outside.path().string(), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Error::Kind::GitFailed);
    EXPECT_TRUE(r.error().text().starts_with("git rev-parse: fatal: not a git repository")) << r.error().text();

    auto missing = backend.open((outside.path() / "nope").string(), false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), Error::Kind::GitUnavailable);
}

TEST(Open, InitCreatesMissingParentsAndOpensUntrustedOnMain) {
    IsolatedRepo env(false);
    auto target = env.root() / "new" / "deeper" / "repo";
    CliBackend backend;
    auto r = backend.init_repo(target.string());
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_FALSE((*r)->trust());
    EXPECT_EQ((*r)->workdir(), target.string());
    EXPECT_EQ(env.git_in(target, {"symbolic-ref", "HEAD"}), "refs/heads/main\n");

    // A file where the folder should go cannot be created.
    tarnvik_testing::TempRepo::write_file_abs(env.root() / "file", "x");
    auto bad = backend.init_repo((env.root() / "file" / "sub").string());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), Error::Kind::Io);
}

TEST(Open, GitVersionAndCapabilities) {
    auto v = CliBackend::git_version();
    ASSERT_TRUE(v) << v.error().to_string();
    EXPECT_TRUE(v->starts_with("git version ")) << *v;
    EXPECT_EQ(CliBackend().capabilities().size(), 37u);
}

}  // namespace
