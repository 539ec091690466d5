// The ref listing and branch queries on real repositories.
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

using tarnvik_core::model::RefKind;
using tarnvik_core::model::RepoRef;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
namespace fs = std::filesystem;

const RepoRef* find(const std::vector<RepoRef>& list, std::string_view name) {
    for (const auto& r : list)
        if (r.name == name) return &r;
    return nullptr;
}

std::string line(std::string s) { return s.substr(0, s.find('\n')); }

// git's own count of (only in a, only in b).
std::pair<std::uint32_t, std::uint32_t> git_counts(IsolatedRepo& repo, const fs::path& dir, const std::string& a,
                                                   const std::string& b) {
    auto out = repo.git_in(dir, {"rev-list", "--left-right", "--count", a + "..." + b});
    auto tab = out.find('\t');
    return {static_cast<std::uint32_t>(std::stoul(out.substr(0, tab))),
            static_cast<std::uint32_t>(std::stoul(out.substr(tab + 1)))};
}

TEST(Refs, RepositoryWithoutCommits) {
    IsolatedRepo repo;
    CliRepository cli(repo.dir(), true);
    auto refs = cli.refs();
    ASSERT_TRUE(refs) << refs.error().to_string();
    EXPECT_TRUE(refs->empty());
    auto locals = cli.local_branches();
    ASSERT_TRUE(locals);
    EXPECT_TRUE(locals->empty());
    auto tips = cli.remote_tips();
    ASSERT_TRUE(tips);
    EXPECT_TRUE(tips->empty());
}

// A clone whose branches stand in every relation to their remote namesakes.
class Upstreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        up_ = new IsolatedRepo();
        auto& up = *up_;
        up.commit_file("a", "1\n", "base");
        for (const char* b : {"feature", "topic", "old", "x=y"}) up.git({"branch", b});
        up.git({"update-ref", "refs/heads/-D", "HEAD"});  // a remote can publish any name
        up.commit_file("a", "2\n", "second on main");
        up.git({"checkout", "-q", "feature"});
        up.commit_file("f", "1\n", "feature work");
        up.git({"checkout", "-q", "main"});
        up.git({"tag", "-a", "-m", "release", "v1"});
        up.git_in(up.root(), {"clone", "-q", up.dir().string(), "down"});
        git({"remote", "add", "origin-fork", up.dir().string()});
        git({"fetch", "-q", "origin-fork"});

        IsolatedRepo::write_file_abs(down() / "m", "local\n");
        git({"add", "m"});
        git({"commit", "-q", "-m", "ahead on main"});
        // Local branches made without tracking, each a commit ahead of its namesake.
        for (const char* b : {"feature", "-D", "x=y"}) {
            git({"update-ref", std::string("refs/heads/") + b, std::string("refs/remotes/origin/") + b});
            git({"checkout", "-q", std::string("refs/heads/") + b});
            git({"commit", "-q", "--allow-empty", "-m", std::string("local on ") + b});
            git({"update-ref", std::string("refs/heads/") + b, "HEAD"});
        }
        // topic tracks origin/main while origin/topic exists.
        git({"checkout", "-q", "-b", "topic", "--track", "origin/main"});
        git({"commit", "-q", "--allow-empty", "-m", "topic 1"});
        git({"commit", "-q", "--allow-empty", "-m", "topic 2"});
        git({"checkout", "-q", "-b", "old", "--track", "origin/old"});
        git({"update-ref", "-d", "refs/remotes/origin/old"});
        git({"checkout", "-q", "main"});
        git({"branch", "--no-track", "lonely", "HEAD~2"});
    }

    static void TearDownTestSuite() { delete up_; }

    static std::string git(std::initializer_list<std::string> args) { return up_->git_in(down(), args); }
    static fs::path down() { return up_->root() / "down"; }

    static IsolatedRepo* up_;
    IsolatedRepo& up = *up_;
};
IsolatedRepo* Upstreams::up_ = nullptr;

TEST_F(Upstreams, ListingFillsUpstreamsAndCounts) {
    CliRepository cli(down(), false);
    auto refs = cli.refs();
    ASSERT_TRUE(refs) << refs.error().to_string();
    const auto& v = *refs;

    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].name, "HEAD");
    EXPECT_EQ(v[0].kind, RefKind::Head);
    EXPECT_EQ(v[0].target, line(git({"rev-parse", "main"})));
    EXPECT_EQ(v[0].symbolicTarget, "refs/heads/main");
    EXPECT_EQ(v[1].name, "refs/heads/-D") << "local branches first, in byte order";

    const auto* main = find(v, "refs/heads/main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->upstream, "origin/main");
    EXPECT_EQ(main->ahead, 1u);
    EXPECT_EQ(main->behind, 0u);

    // Inferred from the first remote with a namesake (origin before origin-fork), counted
    // against it; an option-shaped and an "="-holding name included.
    for (const char* b : {"feature", "-D", "x=y"}) {
        SCOPED_TRACE(b);
        const auto* r = find(v, std::string("refs/heads/") + b);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->upstream, std::string("origin/") + b);
        auto [ahead, behind] = git_counts(up, down(), std::string("refs/heads/") + b, std::string("refs/remotes/origin/") + b);
        EXPECT_EQ(r->ahead, ahead);
        EXPECT_EQ(r->behind, behind);
        EXPECT_EQ(ahead, 1u);
        EXPECT_FALSE(r->upstreamGone);
    }

    const auto* topic = find(v, "refs/heads/topic");
    ASSERT_TRUE(topic);
    EXPECT_EQ(topic->upstream, "origin/main");
    EXPECT_EQ(topic->ahead, git_counts(up, down(), "topic", "refs/remotes/origin/topic").first);
    EXPECT_EQ(topic->ahead, 3u) << "the commits not yet on origin/topic";
    EXPECT_EQ(topic->behind, git_counts(up, down(), "topic", "origin/main").second);

    const auto* old = find(v, "refs/heads/old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->upstream, "origin/old");
    EXPECT_TRUE(old->upstreamGone);
    EXPECT_EQ(old->ahead, 0u);
    EXPECT_EQ(old->behind, 0u);

    const auto* lonely = find(v, "refs/heads/lonely");
    ASSERT_TRUE(lonely);
    EXPECT_EQ(lonely->upstream, std::nullopt);
    EXPECT_EQ(lonely->ahead, std::nullopt);

    const auto* remote_head = find(v, "refs/remotes/origin/HEAD");
    ASSERT_TRUE(remote_head) << "a remote's HEAD is listed like any other remote branch";
    EXPECT_EQ(remote_head->kind, RefKind::RemoteBranch);
    EXPECT_FALSE(remote_head->merged);

    const auto* tag = find(v, "refs/tags/v1");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->kind, RefKind::Tag);
    EXPECT_EQ(tag->target, line(git({"rev-parse", "v1^{commit}"}))) << "the tagged commit, not the tag object";

    // Base is origin/main (the remote's default): lonely sits behind it and is merged; main,
    // ahead of it, is not.
    EXPECT_TRUE(lonely->merged);
    EXPECT_FALSE(main->merged);
}

TEST_F(Upstreams, SmallQueries) {
    CliRepository cli(down(), true);
    // Tags named like branches: git would shorten those branch names to "heads/...".
    git({"tag", "lonely"});
    git({"tag", "main"});
    auto locals = cli.local_branches();
    ASSERT_TRUE(locals);
    EXPECT_EQ(*locals, (std::vector<std::string>{"-D", "feature", "lonely", "main", "old", "topic", "x=y"}));

    auto tips = cli.remote_tips();
    ASSERT_TRUE(tips);
    ASSERT_FALSE(tips->empty());
    EXPECT_EQ(tips->front().first, "refs/remotes/origin-fork/-D");
    EXPECT_EQ(tips->front().second, line(git({"rev-parse", "refs/remotes/origin-fork/-D"})));

    EXPECT_EQ(cli.current_branch().value(), "main");
    EXPECT_EQ(cli.branch_merged("lonely").value(), true);
    EXPECT_EQ(cli.branch_merged("topic").value(), false);
    EXPECT_EQ(cli.branch_merged("no-such-branch").value(), false);
    auto refused = cli.branch_merged("-D");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "refusing option-shaped or empty ref/remote: \"-D\"");
    EXPECT_FALSE(cli.branch_merged(""));

    git({"checkout", "-q", "--detach", "HEAD"});
    EXPECT_EQ(cli.current_branch().value(), std::nullopt);
    auto refs = cli.refs();
    git({"checkout", "-q", "main"});
    ASSERT_TRUE(refs);
    EXPECT_EQ(refs->front().name, "HEAD");
    EXPECT_EQ(refs->front().symbolicTarget, std::nullopt);
}

TEST(Refs, MergedAgainstTheLocalBase) {
    IsolatedRepo repo;
    repo.commit_file("a", "1\n", "one");
    repo.git({"branch", "behind"});
    repo.commit_file("a", "2\n", "two");
    repo.git({"branch", "fresh"});
    // Squashed work: a branch whose change reached main as a different commit.
    repo.git({"checkout", "-q", "-b", "squashed"});
    repo.commit_file("b", "s\n", "work to squash");
    repo.git({"checkout", "-q", "main"});
    repo.git({"merge", "-q", "--squash", "squashed"});
    repo.git({"commit", "-q", "-m", "squashed work"});
    repo.git({"branch", "at-base"});
    repo.git({"checkout", "-q", "-b", "ahead"});
    repo.commit_file("c", "x\n", "unmerged work");
    repo.git({"checkout", "-q", "main"});
    repo.git({"tag", "main", "HEAD~2"});  // a tag of the same name must not stand in for the branch

    CliRepository cli(repo.dir(), true);
    auto refs = cli.refs();
    ASSERT_TRUE(refs) << refs.error().to_string();
    std::set<std::string> merged;
    for (const auto& r : *refs)
        if (r.merged) merged.insert(r.name);
    EXPECT_EQ(merged, (std::set<std::string>{"refs/heads/behind", "refs/heads/fresh", "refs/heads/squashed"}))
        << "main, a branch at its tip and unmerged work are not merged";

    // No origin/HEAD, no main, no master: nothing is merged.
    repo.git({"tag", "-d", "main"});
    repo.git({"branch", "-m", "main", "trunk"});
    auto again = cli.refs();
    ASSERT_TRUE(again);
    for (const auto& r : *again) EXPECT_FALSE(r.merged) << r.name;
}

}  // namespace
