// Remote configuration and the pinned SSH key, against real repositories; pruning over a
// loopback HTTP remote that asks for sign-in.
#include <gtest/gtest.h>

#include "support/remote_fixture.hpp"
#include "tarnvik_testing/git_http_server.hpp"

namespace {

using tarnvik_core::Error;
using tarnvik_core::remote::Remote;
using tarnvik_git_cli_tests::RemoteRepo;
namespace fs = std::filesystem;

using OptText = tarnvik_core::Result<std::optional<std::string>>;
OptText some(std::string s) { return std::optional<std::string>(std::move(s)); }
OptText none() { return std::optional<std::string>(); }

const std::string kMaskRefusal =
    "This URL still contains the hidden credential (\u2022\u2022\u2022). Type the full URL, or drop the credential "
    "and let your credential helper sign in.";

TEST(Remotes, ListMasksCredentialsAndEditsRefuseTheMask) {
    tarnvik_git_cli_tests::IsolatedRepo bare_repo;
    auto repo = std::make_unique<tarnvik_git_cli::CliRepository>(bare_repo.dir(), false);
    EXPECT_EQ(repo->remotes(), tarnvik_core::Result<std::vector<Remote>>());

    ASSERT_TRUE(repo->remote_add("origin", "https://alice:s3cret@example.com/o/r.git"));
    EXPECT_EQ(repo->remote_url("origin"), some("https://alice:s3cret@example.com/o/r.git"));
    EXPECT_EQ(repo->remote_url("nope"), none());
    const std::string masked = "https://\u2022\u2022\u2022@example.com/o/r.git";
    EXPECT_EQ(repo->remotes(), tarnvik_core::Result<std::vector<Remote>>(std::vector<Remote>{{"origin", masked, masked}}));

    // Sending the listed address back would store the mask in place of the password.
    EXPECT_EQ(repo->remote_set_url("origin", masked), std::unexpected(Error::git_failed(kMaskRefusal)));
    EXPECT_EQ(repo->remote_add("copy", masked), std::unexpected(Error::git_failed(kMaskRefusal)));
    EXPECT_EQ(repo->remote_url("origin"), some("https://alice:s3cret@example.com/o/r.git"));

    ASSERT_TRUE(repo->remote_set_url("origin", "git@example.com:o/r.git"));
    ASSERT_TRUE(repo->remote_rename("origin", "upstream"));
    ASSERT_TRUE(repo->remote_add("fork", "/srv/fork.git"));
    EXPECT_EQ(repo->remotes(), tarnvik_core::Result<std::vector<Remote>>(std::vector<Remote>{{"fork", "/srv/fork.git", "/srv/fork.git"},
                                                    {"upstream", "git@example.com:o/r.git", "git@example.com:o/r.git"}}));
    ASSERT_TRUE(repo->remote_remove("fork"));
    auto gone = repo->remote_remove("fork");
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().text().find("git remote:"), std::string::npos) << gone.error().text();
}

TEST(Remotes, GuardsComeBeforeAddressChecksAndGit) {
    tarnvik_git_cli_tests::IsolatedRepo r;
    tarnvik_git_cli::CliRepository repo(r.dir(), false);
    struct Case {
        const char* what;
        tarnvik_core::Result<void> got;
        std::string message;
    } cases[] = {
        {"dash name", repo.remote_add("-x", "-y"), "refusing option-shaped or empty ref/remote: \"-x\""},
        {"dash url", repo.remote_add("origin", "--upload-pack=touch /tmp/p"),
         std::string(tarnvik_core::url::message(tarnvik_core::url::UrlError::LeadingDash))},
        {"empty new name", repo.remote_rename("origin", ""), "refusing option-shaped or empty ref/remote: \"\""},
        {"dash prune", repo.remote_prune("--dry-run"), "refusing option-shaped or empty ref/remote: \"--dry-run\""},
        {"dash set-url", repo.remote_set_url("-o", "/x"), "refusing option-shaped or empty ref/remote: \"-o\""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, std::unexpected(Error::git_failed(c.message))) << c.what;
    EXPECT_EQ(repo.remote_url("-v"),
              std::unexpected(Error::git_failed("refusing option-shaped or empty ref/remote: \"-v\"")));
    EXPECT_EQ(repo.remotes(), tarnvik_core::Result<std::vector<Remote>>());
}

TEST(SshIdentity, SetReadAndClear) {
    tarnvik_git_cli_tests::IsolatedRepo r;
    tarnvik_git_cli::CliRepository repo(r.dir(), false);
    const fs::path keys = r.root() / "my keys";
    tarnvik_testing::TempRepo::write_file_abs(keys / "id_ed25519", "private");
    tarnvik_testing::TempRepo::write_file_abs(keys / "id_ed25519.pub", "public");
    tarnvik_testing::TempRepo::write_file_abs(keys / "lonely", "private");
    const std::string key = (keys / "id_ed25519").string();

    // Clearing what is not set succeeds, twice.
    EXPECT_TRUE(repo.transport_ssh_set(std::nullopt));
    EXPECT_TRUE(repo.transport_ssh_set(std::nullopt));
    EXPECT_EQ(repo.transport_ssh_get(), none());

    ASSERT_TRUE(repo.transport_ssh_set(key));
    EXPECT_EQ(repo.transport_ssh_get(), some(key));  // the space survives

    struct Refusal {
        std::string path, message;
    } refusals[] = {
        {(keys / "lonely").string(), "not an SSH key pair (no matching .pub)"},
        {(keys / "missing").string(), "SSH key file not found"},
        {keys.string(), "SSH key file not found"},
        {key + "\"; touch /tmp/x", "refusing unsafe key path"},
        {"$HOME/.ssh/id", "refusing unsafe key path"},
        {"/k`id`", "refusing unsafe key path"},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(repo.transport_ssh_set(c.path), std::unexpected(Error::git_failed(c.message))) << c.path;
    // A refusal leaves the setting as it was.
    EXPECT_EQ(repo.transport_ssh_get(), some(key));

    // A command set by hand without "-i" names no key.
    r.git({"config", "core.sshCommand", "ssh -o StrictHostKeyChecking=no"});
    EXPECT_EQ(repo.transport_ssh_get(), none());
    ASSERT_TRUE(repo.transport_ssh_set(std::nullopt));
    EXPECT_EQ(r.git_in(r.dir(), {"config", "--local", "--list"}).find("sshcommand"), std::string::npos);
}

// Pruning asks the remote for its branches: like fetch it needs the user's credential helper, and
// without one it answers with the sign-in help.
TEST(RemotePrune, RunsWithTheCredentialHelperOverHttp) {
    RemoteRepo r;
    r.git_in(r.root(), {"init", "-q", "--bare", "srv/r.git"});
    tarnvik_testing::GitHttpServer server(r.root() / "srv", "alice", "pw");
    r.commit_file("a.txt", "a\n", "first");
    r.git({"branch", "gone"});
    const std::string helper = "!f() { echo username=alice; echo password=pw; }; f";
    r.git({"-c", "credential.helper=" + helper, "push", "-q", server.url("r.git"), "main", "gone"});
    r.git({"remote", "set-url", "origin", server.url("r.git")});
    r.git({"-c", "credential.helper=" + helper, "fetch", "-q", "origin"});
    r.git_in(r.root() / "srv" / "r.git", {"branch", "-D", "gone"});
    auto repo = r.open();

    auto refused = repo->remote_prune("origin");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("Authentication failed.")) << refused.error().text();
    EXPECT_NE(refused.error().text().find("[git: git remote: "), std::string::npos) << refused.error().text();

    r.git({"config", "--global", "credential.helper", helper});
    ASSERT_TRUE(repo->remote_prune("origin")) << repo->remote_prune("origin").error().text();
    EXPECT_EQ(r.git({"for-each-ref", "--format=%(refname)", "refs/remotes/origin/gone"}), "");
    EXPECT_NE(r.git({"for-each-ref", "--format=%(refname)", "refs/remotes/origin/main"}), "");
}

}  // namespace
