// Worktrees, submodules, large-file storage, the ignore file and bisect on real repositories.
#include <gtest/gtest.h>

#include <fstream>

#include "support/isolated_env.hpp"
#include "tarnvik_core/quote.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

using tarnvik_core::Error;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
using tarnvik_testing::TempRepo;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

struct Modules : ::testing::Test {
    IsolatedRepo r;
    CliRepository repo{r.dir(), false};
};

TEST_F(Modules, WorktreesAddedOnNewExistingOrNoBranchAndRemoved) {
    r.commit_file("a.txt", "a\n", "first");
    r.git({"branch", "topic"});
    const auto base = r.root();
    ASSERT_TRUE(repo.worktree_add((base / "wt-new").string(), "feature", true));
    ASSERT_TRUE(repo.worktree_add((base / "wt-topic").string(), "topic", false));
    ASSERT_TRUE(repo.worktree_add((base / "wt-detached").string(), "", true)) << "an empty branch is detached";
    auto list = repo.worktrees();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0].branch, "main") << "the main worktree comes first";
    auto at = [&](const char* name) {
        for (const auto& w : *list)
            if (fs::path(w.path).filename() == name) return w;
        return tarnvik_core::worktree::Worktree{};
    };
    EXPECT_EQ(at("wt-new").branch, "feature");
    EXPECT_EQ(at("wt-topic").branch, "topic");
    EXPECT_TRUE(at("wt-detached").detached);
    EXPECT_EQ(at("wt-detached").head, r.head());

    auto taken = repo.worktree_add((base / "wt-again").string(), "topic", false);
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().to_string().find("git worktree"), std::string::npos) << taken.error().to_string();

    std::ofstream(base / "wt-topic" / "a.txt") << "changed\n";
    auto dirty = repo.worktree_remove((base / "wt-topic").string(), false);
    ASSERT_FALSE(dirty) << "local changes are not thrown away without force";
    EXPECT_TRUE(fs::exists(base / "wt-topic" / "a.txt"));
    EXPECT_TRUE(repo.worktree_remove((base / "wt-topic").string(), true));
    EXPECT_TRUE(repo.worktree_remove((base / "wt-new").string(), false));
    EXPECT_FALSE(fs::exists(base / "wt-topic"));
    EXPECT_EQ(repo.worktrees()->size(), 2u);
}

TEST_F(Modules, OptionShapedValuesAreRefusedBeforeGit) {
    r.commit_file("a.txt", "a\n", "first");
    auto refused_path = [](std::string v) {
        return std::unexpected(Error::git_failed("refusing option-shaped or empty path: " + tarnvik_core::quote::debug_literal(v)));
    };
    auto refused_ref = [](std::string v) {
        return std::unexpected(Error::git_failed("refusing option-shaped or empty ref/remote: " + tarnvik_core::quote::debug_literal(v)));
    };
    EXPECT_EQ(repo.worktree_add("", "b", true), refused_path(""));
    EXPECT_EQ(repo.worktree_add("-x", "b", true), refused_path("-x"));
    EXPECT_EQ(repo.worktree_add("wt", "--orphan", true), refused_ref("--orphan"));
    EXPECT_EQ(repo.worktree_remove("--force", false), refused_path("--force"));
    EXPECT_EQ(repo.submodule_update("", true, true), refused_ref(""));
    EXPECT_EQ(repo.submodule_update("-q", false, false), refused_ref("-q"));
    EXPECT_EQ(repo.bisect_start("", "-x"), refused_ref("")) << "good is checked first";
    EXPECT_EQ(repo.bisect_start("HEAD", "-x"), refused_ref("-x"));
    EXPECT_EQ(repo.worktrees()->size(), 1u);
}

TEST_F(Modules, SubmodulesListedInitialisedAndUpdatedRecursivelyOverFile) {
    // inner <- lib <- top, each a real repository; the clone of top starts with nothing checked out.
    TempRepo inner, lib;
    inner.commit_file("i.txt", "i\n", "inner");
    lib.commit_file("l.txt", "l\n", "lib");
    lib.git({"submodule", "add", "-q", "file://" + inner.dir().string(), "inner"});
    lib.git({"commit", "-q", "-m", "add inner"});
    r.commit_file("t.txt", "t\n", "top");
    r.git({"submodule", "add", "-q", "file://" + lib.dir().string(), "lib"});
    r.git({"commit", "-q", "-m", "add lib"});
    const auto clone = r.root() / "clone";
    r.git({"clone", "-q", "file://" + r.dir().string(), clone.string()});
    CliRepository cloned(clone, false);

    auto before = cloned.submodules();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 1u);
    EXPECT_EQ((*before)[0].path, "lib");
    EXPECT_EQ((*before)[0].status, "uninitialized");
    EXPECT_EQ((*before)[0].url, "file://" + lib.dir().string());

    ASSERT_TRUE(cloned.submodule_update(std::nullopt, true, true));
    auto after = cloned.submodules();
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[0].status, "uptodate");
    EXPECT_EQ((*after)[1].path, "lib/inner");
    EXPECT_EQ((*after)[1].url, "") << "nested submodules have no entry in the top .gitmodules";
    EXPECT_EQ(slurp(clone / "lib" / "inner" / "i.txt"), "i\n");

    std::ofstream(clone / "lib" / "l.txt") << "moved on\n";
    r.git_in(clone / "lib", {"commit", "-qam", "moved"});
    EXPECT_EQ(cloned.submodules()->front().status, "modified");

    r.git_in(clone, {"config", "-f", ".gitmodules", "submodule.lib.url", "https://ann:secret@host.example/lib.git"});
    EXPECT_EQ(cloned.submodules()->front().url, "https://\u2022\u2022\u2022@host.example/lib.git");
}

TEST_F(Modules, NoSubmodulesIsAnEmptyList) {
    r.commit_file("a.txt", "a\n", "first");
    auto list = repo.submodules();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
}

TEST_F(Modules, LfsTrackedFilesAndPatterns) {
    r.git({"lfs", "install", "--local"});
    r.write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n# *.zip filter=lfs\n");
    r.write("big file.bin", std::string(4096, 'x'));
    r.git({"add", "-A"});
    r.git({"commit", "-q", "-m", "lfs"});
    auto s = repo.lfs_status();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->installed);
    EXPECT_EQ(s->patterns, std::vector<std::string>{"*.bin"});
    ASSERT_EQ(s->files.size(), 1u);
    EXPECT_EQ(s->files[0].path, "big file.bin");
    EXPECT_EQ(s->files[0].oid.size(), 64u);
    EXPECT_TRUE(s->files[0].downloaded);

    r.write(".gitattributes", "\xff\xfe *.bin filter=lfs\n");
    EXPECT_TRUE(repo.lfs_status()->patterns.empty()) << "an attributes file that is not UTF-8 has no patterns";
}

TEST_F(Modules, IgnoreFileReadWrittenAndAddedThroughARegularFileOnly) {
    EXPECT_EQ(repo.gitignore_read(), std::string());
    EXPECT_EQ(repo.gitignore_add("  dist  "), true);
    EXPECT_EQ(slurp(r.dir() / ".gitignore"), "dist\n");
    EXPECT_EQ(repo.gitignore_add("dist"), false);
    EXPECT_EQ(repo.gitignore_add(" \t"), false);
    EXPECT_TRUE(repo.gitignore_write("a"));
    EXPECT_EQ(repo.gitignore_add("b"), true);
    EXPECT_EQ(repo.gitignore_read(), std::string("a\nb\n"));
    EXPECT_FALSE(repo.gitignore_add("c\n!important"));
    EXPECT_FALSE(repo.gitignore_add("c\r"));
    EXPECT_EQ(repo.gitignore_read(), std::string("a\nb\n"));
    EXPECT_TRUE(repo.gitignore_write(""));
    EXPECT_TRUE(fs::exists(r.dir() / ".gitignore"));
    EXPECT_EQ(repo.gitignore_read(), std::string());

    r.write(".gitignore", "\xff\n");
    auto bad = repo.gitignore_read();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), Error::git_failed("stream did not contain valid UTF-8"));
}

TEST_F(Modules, IgnoreFileThatIsALinkIsNeverFollowed) {
    // A clone makes a committed link; writing through it would write wherever it points.
    const auto outside = r.root() / "outside.txt";
    std::ofstream(outside) << "precious\n";
    fs::create_symlink(outside, r.dir() / ".gitignore");
    EXPECT_FALSE(repo.gitignore_read());
    EXPECT_FALSE(repo.gitignore_write("pwned\n"));
    EXPECT_FALSE(repo.gitignore_add("pwned"));
    EXPECT_EQ(slurp(outside), "precious\n");
    EXPECT_TRUE(fs::is_symlink(r.dir() / ".gitignore"));

    fs::remove(r.dir() / ".gitignore");
    fs::create_directory(r.dir() / ".gitignore");
    EXPECT_FALSE(repo.gitignore_read());
    EXPECT_FALSE(repo.gitignore_write("x"));

    // Large-file patterns are not read through a linked attributes file either.
    std::ofstream(outside) << "*.psd filter=lfs\n";
    fs::create_symlink(outside, r.dir() / ".gitattributes");
    EXPECT_TRUE(repo.lfs_status()->patterns.empty());
}

TEST_F(Modules, BisectSessionFindsTheFirstBadCommitAndResets) {
    std::vector<std::string> ids;
    for (int i = 0; i < 9; ++i) {
        r.write("n.txt", std::to_string(i));
        ids.push_back(r.commit_file("state.txt", i < 5 ? "good\n" : "bad\n", "change " + std::to_string(i)));
    }
    EXPECT_EQ(repo.bisect_status(), tarnvik_core::Result<tarnvik_core::bisect::BisectState>{}) << "inactive";

    auto s = repo.bisect_start(ids[0], ids[8]);
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_TRUE(s->active);
    EXPECT_TRUE(s->revsLeft.has_value());
    EXPECT_EQ(s->current, r.head());

    auto during = repo.bisect_status();
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->active);
    EXPECT_FALSE(during->revsLeft.has_value()) << "the log has no progress lines";
    EXPECT_EQ(during->current, r.head());

    for (int step = 0; step < 10 && s && s->badCommit.empty(); ++step) s = repo.bisect_mark(r.read("state.txt") == "bad\n");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->active) << "finding the culprit does not end the bisect";
    EXPECT_EQ(s->badCommit, ids[5]);
    EXPECT_EQ(s->badSummary, "change 5");
    EXPECT_EQ(repo.bisect_status()->badCommit, ids[5]);

    ASSERT_TRUE(repo.bisect_reset());
    EXPECT_FALSE(repo.bisect_status()->active);
    EXPECT_EQ(r.head(), ids[8]);

    auto refused = repo.bisect_start("no-such-commit", ids[8]);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("git bisect"), std::string::npos) << refused.error().to_string();
}

}  // namespace
