// Transfers through the repository object: upstreams read from configuration, fast-forward of a
// branch that is not checked out, and forced pushes that always name the tip they replace.
#include <gtest/gtest.h>

#include "support/remote_fixture.hpp"

namespace {

using tarnvik_core::Error;
using tarnvik_git_cli_tests::RemoteRepo;

// A remote whose name holds "/" must not be cut at it: "team/origin/feature" is the branch
// "feature" of the remote "team/origin".
TEST(Upstream, RemoteNamesWithSlashesStayWhole) {
    RemoteRepo r;
    r.commit_file("a.txt", "a\n", "first");
    r.git({"remote", "rename", "origin", "team/origin"});
    r.git({"push", "-q", "-u", "team/origin", "main:team/feature"});
    r.git({"branch", "feature"});
    r.git({"branch", "-q", "--set-upstream-to=team/origin/team/feature", "feature"});
    auto other = r.clone_other();
    r.git_at(other, {"checkout", "-q", "team/feature"});
    const std::string theirs = r.push_from(other, "b.txt", "b\n");

    auto repo = r.open();
    ASSERT_TRUE(repo->fast_forward("feature")) << repo->fast_forward("feature").error().text();
    EXPECT_EQ(r.rev(r.dir(), "refs/heads/feature"), theirs);

    r.git({"checkout", "-q", "feature"});
    auto target = repo->force_target();
    ASSERT_TRUE(target) << target.error().text();
    EXPECT_EQ(target->remote, "team/origin");
    EXPECT_EQ(target->remote_branch, "team/feature");
}

TEST(FastForward, RefusalsAndGitsOwn) {
    RemoteRepo r;
    r.commit_file("a.txt", "a\n", "first");
    r.git({"push", "-q", "-u", "origin", "main"});
    r.git({"branch", "local-only"});
    r.git({"branch", "tracks-local"});
    r.git({"branch", "-q", "--set-upstream-to=main", "tracks-local"});
    auto repo = r.open();
    EXPECT_EQ(repo->fast_forward("local-only"),
              std::unexpected(Error::git_failed("local-only has no upstream to pull from")));
    EXPECT_EQ(repo->fast_forward("tracks-local"), std::unexpected(Error::git_failed("unexpected upstream \"main\"")));
    EXPECT_EQ(repo->fast_forward("--upload-pack=x"),
              std::unexpected(Error::git_failed("refusing option-shaped or empty ref/remote: \"--upload-pack=x\"")));
    EXPECT_EQ(repo->fetch("--upload-pack=touch /tmp/x"),
              std::unexpected(Error::git_failed("refusing option-shaped or empty ref/remote: \"--upload-pack=touch /tmp/x\"")));
    // git refuses to move the checked-out branch behind the work tree's back.
    r.push_from(r.clone_other(), "b.txt", "b\n");
    auto refused = repo->fast_forward("main");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("git fetch: ")) << refused.error().text();
}

TEST(ForcedPush, LeaseNamesTheTipLastSeenAndRefusesPlusRefspecs) {
    RemoteRepo r;
    r.commit_file("a.txt", "a\n", "first");
    r.git({"push", "-q", "-u", "origin", "main"});
    auto repo = r.open();
    auto lease = repo->force_target();
    ASSERT_TRUE(lease);

    r.git({"commit", "-q", "--amend", "-m", "rewritten"});
    // Someone else pushes; this repository has not seen it: the forced push is refused.
    const std::string theirs = r.push_from(r.clone_other(), "b.txt", "b\n");
    auto refused = repo->push("origin", "main", true);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("stale info"), std::string::npos) << refused.error().text();
    EXPECT_EQ(r.rev(r.bare(), "refs/heads/main"), theirs);

    // A "+" refspec would force with no lease at all.
    EXPECT_EQ(repo->push("origin", "+main", false),
              std::unexpected(Error::git_failed("refusing a forced refspec without a lease: \"+main\"")));
    EXPECT_EQ(r.rev(r.bare(), "refs/heads/main"), theirs);

    // Once seen, the forced push replaces exactly that tip.
    r.git({"fetch", "-q", "origin"});
    auto report = repo->push_report("origin", "HEAD", true);
    ASSERT_TRUE(report) << report.error().text();
    EXPECT_EQ(report->branch, "main");
    EXPECT_EQ(r.rev(r.bare(), "refs/heads/main"), r.head());
}

TEST(ForceTarget, FallsBackToOriginOrTheOnlyRemote) {
    RemoteRepo r;
    r.commit_file("a.txt", "a\n", "first");
    auto repo = r.open();
    auto target = [&] {
        auto t = repo->force_target();
        return t ? t->remote : t.error().text();
    };
    r.git({"remote", "add", "upstream", "/x"});
    EXPECT_EQ(target(), "origin");
    r.git({"remote", "remove", "origin"});
    EXPECT_EQ(target(), "upstream");
    r.git({"remote", "add", "fork", "/y"});
    EXPECT_EQ(target(), "No configured push destination.");
}

}  // namespace
