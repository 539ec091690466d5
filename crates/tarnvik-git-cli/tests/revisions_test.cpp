#include <gtest/gtest.h>
#include <unistd.h>

#include "support/isolated_env.hpp"
#include "tarnvik_git_cli/repository.hpp"

using tarnvik_core::Error;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;

namespace {

std::unique_ptr<CliRepository> open(IsolatedRepo& r, bool trusted = true) {
    return std::make_unique<CliRepository>(r.dir(), trusted);
}

}  // namespace

TEST(Revisions, BaseBranchFromOriginHead) {
    IsolatedRepo r;
    const auto c = r.commit_file("f", "1", "one");
    auto repo = open(r);
    EXPECT_EQ(*repo->base_branch(), std::nullopt);
    r.git({"update-ref", "refs/remotes/origin/release/2", c});
    r.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/release/2"});
    EXPECT_EQ(*repo->base_branch(), "release/2");
}

TEST(Revisions, ResolveAndParseRevisions) {
    IsolatedRepo r;
    const auto c1 = r.commit_file("f", "1", "one");
    const auto c2 = r.commit_file("f", "2", "two");
    r.git({"tag", "-a", "-m", "annotated", "v1", c1});
    r.git({"remote", "add", "origin", "https://example.invalid/r.git"});
    r.git({"update-ref", "refs/remotes/origin/feature", c1});
    auto repo = open(r);

    EXPECT_EQ(*repo->rev_parse_commit("v1"), c1);  // the tag's commit, not the tag object
    EXPECT_EQ(repo->rev_parse_commit("nope").error(), Error::git_failed("nope does not name a commit"));
    EXPECT_EQ(*repo->ref_oid("main"), c2);
    EXPECT_EQ(*repo->ref_oid("nope"), std::nullopt);
    EXPECT_EQ(*repo->resolve_rev("feature"), "origin/feature");
    EXPECT_EQ(*repo->resolve_rev(c2), c2);
    EXPECT_EQ(*repo->resolve_rev("missing"), std::nullopt);
    for (std::string_view bad : {"", "-x"}) {
        const auto want = Error::git_failed(fmt::format("refusing option-shaped or empty ref/remote: \"{}\"", bad));
        EXPECT_EQ(repo->ref_oid(bad).error(), want);
        EXPECT_EQ(repo->resolve_rev(bad).error(), want);
        EXPECT_EQ(repo->fork_base(bad, {"main"}).error(), want);
    }
    EXPECT_TRUE(repo->ref_exists("refs/remotes/origin/feature"));
    EXPECT_FALSE(repo->ref_exists("refs/remotes/origin/other"));
    EXPECT_EQ(*repo->remote_names(), (std::vector<std::string>{"origin"}));
}

TEST(Revisions, CountsAndAncestry) {
    IsolatedRepo r;
    const auto base = r.commit_file("f", "0", "base");
    for (int i = 1; i <= 3; ++i) r.commit_file("f", std::to_string(i), "main " + std::to_string(i));
    r.git({"checkout", "-q", "-b", "side", base});
    for (int i = 1; i <= 5; ++i) r.commit_file("g", std::to_string(i), "side " + std::to_string(i));
    auto repo = open(r);
    EXPECT_EQ(*repo->ahead_behind("main", "side"), std::pair(3u, 5u));
    EXPECT_EQ(repo->rev_count(base + "..main"), 3u);
    EXPECT_EQ(repo->commit_count("main..side"), 5u);
    EXPECT_EQ(repo->commit_count("no..such"), 0u);
    // A range from the page is never read as an option ("--all" would count every commit).
    EXPECT_EQ(repo->commit_count("--all"), 0u);
    EXPECT_TRUE(repo->is_ancestor(base, "main"));
    EXPECT_TRUE(repo->is_ancestor("main", "main"));
    EXPECT_FALSE(repo->is_ancestor("main", "side"));
    EXPECT_FALSE(repo->ahead_behind("main", "nope"));
    EXPECT_TRUE(repo->remote_names()->empty());
}

TEST(Revisions, ForkBase) {
    IsolatedRepo r;
    const auto root = r.commit_file("f", "0", "root");
    r.git({"checkout", "-q", "-b", "develop"});  // develop forks from main at root
    r.commit_file("d", "1", "develop work");
    r.git({"checkout", "-q", "main"});
    r.commit_file("f", "1", "main 1");
    const auto main_tip = r.commit_file("f", "2", "main 2");
    r.git({"checkout", "-q", "-b", "from-id", main_tip});  // creation record names an id: no help
    r.commit_file("t", "1", "topic");
    r.git({"branch", "from-main", "main"});  // creation record: "branch: Created from main"
    auto repo = open(r);

    // develop's fork point (root) is an ancestor of main, so develop is skipped.
    EXPECT_EQ(*repo->fork_base("from-id", {"main", "develop"}), "main");
    EXPECT_EQ(*repo->fork_base("from-id", {"develop"}), "develop");
    EXPECT_EQ(*repo->fork_base("from-id", {"from-id", "-x", "", "nope"}), std::nullopt);
    EXPECT_EQ(*repo->fork_base("from-id", {}), std::nullopt);
    std::vector<std::string> many(51, "main");
    EXPECT_EQ(*repo->fork_base("from-id", many), std::nullopt);
    many.pop_back();
    EXPECT_EQ(*repo->fork_base("from-id", many), "main");

    // The creation record answers when its name is a candidate or a branch of origin, even with
    // no candidates at all; otherwise the search runs.
    EXPECT_EQ(*repo->fork_base("from-main", {"develop", "main"}), "main");
    EXPECT_EQ(*repo->fork_base("from-main", {}), std::nullopt);
    r.git({"update-ref", "refs/remotes/origin/main", root});
    EXPECT_EQ(*repo->fork_base("from-main", {}), "main");
    EXPECT_EQ(*repo->fork_base("from-id", {}), std::nullopt);
}

TEST(Revisions, PathsInsideTheWorkTree) {
    IsolatedRepo r;
    r.commit_file("dir/file.txt", "x", "one");
    r.write_file_abs(r.root() / "outside" / "secret", "s");
    std::filesystem::create_symlink(r.root() / "outside", r.dir() / "link");
    auto repo = open(r);
    const auto root = std::filesystem::canonical(r.dir());
    EXPECT_EQ(*repo->resolve_in_workdir("dir/../dir/file.txt"), root / "dir" / "file.txt");
    EXPECT_EQ(*repo->resolve_in_workdir("."), root);
    for (std::string_view rel : {"../outside/secret", "link/secret", "link"})
        EXPECT_EQ(repo->resolve_in_workdir(rel).error(),
                  Error::git_failed(fmt::format("path escapes repository: {}", rel)));
    // A file deleted from the work tree still has a history to show.
    EXPECT_EQ(*repo->resolve_in_workdir("missing.txt"), root / "missing.txt");
    EXPECT_EQ(*repo->git_dir(), root / ".git");
}
