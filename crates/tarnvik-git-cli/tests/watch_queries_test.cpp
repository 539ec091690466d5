/*
 * Checks all_ignored and git_folders against real temporary Git repositories, so the answers come
 * from actual ignore rules and worktree layouts.
 */
#include "tarnvik_git_cli/watch_queries.hpp"

#include <gtest/gtest.h>

#include "tarnvik_testing/temp_repo.hpp"

namespace {

TEST(AllIgnored, AnswersForARealIgnoreFile) {
    tarnvik_testing::TempRepo repo;
    repo.commit_file(".gitignore", "build/\n*.o\n", "ignore");
    // One unignored path makes the whole list false, as does an empty list, an empty path or an
    // embedded NUL. The explicit length 9 keeps the NUL and the b after it; without it the string
    // would end after 7 characters.
    struct Case {
        std::vector<std::string> paths;
        bool ignored;
    } cases[] = {
        {{"build/"}, true},
        {{"build/out.bin", "src/x.o"}, true},
        {{"build/out.bin", "src/main.cpp"}, false},
        {{"src/main.cpp"}, false},
        {{"build/out.bin", "build/out.bin"}, true},
        {{}, false},
        {{"build/a", ""}, false},
        {{std::string("build/a\0b", 9)}, false},
        {{"-n"}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (auto& p : c.paths) shown += p + ",";
        EXPECT_EQ(tarnvik_git_cli::all_ignored(repo.dir(), c.paths), c.ignored) << shown;
    }
    // A folder that is no repository yields false, even for a path ignored above.
    EXPECT_FALSE(tarnvik_git_cli::all_ignored(repo.root() / "not-a-repo", {"build/"}));
}

TEST(GitFolders, LinkedWorktreeHasItsOwnAndTheCommonFolder) {
    tarnvik_testing::TempRepo repo;
    repo.commit_file("a", "a\n", "first");
    EXPECT_EQ(tarnvik_git_cli::git_folders(repo.dir()), std::vector<std::filesystem::path>{repo.dir() / ".git"});
    repo.git({"worktree", "add", "-q", "-b", "topic", (repo.root() / "wt").string()});
    // Vector equality fixes the order: the worktree's own folder first, then the common one.
    EXPECT_EQ(tarnvik_git_cli::git_folders(repo.root() / "wt"),
              (std::vector<std::filesystem::path>{repo.dir() / ".git" / "worktrees" / "wt", repo.dir() / ".git"}));
    EXPECT_TRUE(tarnvik_git_cli::git_folders(repo.root()).empty());
}

}  // namespace
