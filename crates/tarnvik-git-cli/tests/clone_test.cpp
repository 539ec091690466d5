// Cloning with progress through the backend, against local and loopback HTTP remotes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <variant>

#include "support/remote_fixture.hpp"
#include "tarnvik_testing/git_http_server.hpp"

namespace {

using tarnvik_core::CloneEvent;
using tarnvik_core::Error;
using tarnvik_git_cli::CliBackend;
using tarnvik_git_cli_tests::RemoteRepo;
namespace fs = std::filesystem;

// Keeps the events in arrival order and probes the process at the moment Exited arrives. The
// receiver captures this object's address, so a Recorder must stay in place while a clone is using
// it.
struct Recorder {
    std::vector<CloneEvent> events;
    bool alive_at_exit = false;  // the git process still held its id when Exited came
    // Signal 0 delivers nothing and only tests whether the id exists; a child that has ended but
    // has not been waited for still counts. The empty check guards front(), and the probe happens
    // only if the first event was Spawned.
    tarnvik_core::CloneProgressFunction receiver{[this](const CloneEvent& e) {
        if (std::holds_alternative<CloneEvent::Exited>(e.kind) && !events.empty())
            if (auto* s = std::get_if<CloneEvent::Spawned>(&events.front().kind))
                alive_at_exit = kill(static_cast<pid_t>(s->pid), 0) == 0;
        events.push_back(e);
    }};
};

TEST(Clone, EventsInOrderAndTheCloneOpenedUntrusted) {
    RemoteRepo r;
    r.commit_file("a.txt", "a\n", "first");
    r.git({"push", "-q", "origin", "main"});
    Recorder rec;
    const std::string dest = (r.root() / "copy").string();
    auto repo = CliBackend().clone_repo_with_progress("file://" + r.bare().string(), dest, rec.receiver);
    ASSERT_TRUE(repo) << repo.error().to_string();
    // canonical resolves symbolic links, so the comparison also holds where the temporary folder
    // is reached through one.
    EXPECT_EQ((*repo)->workdir(), fs::canonical(dest).string());
    EXPECT_FALSE((*repo)->trust());
    EXPECT_EQ(r.rev(dest, "HEAD"), r.head());

    // The least that can pass is Spawned, one Progress and Exited.
    ASSERT_GE(rec.events.size(), 3u);
    auto* spawned = std::get_if<CloneEvent::Spawned>(&rec.events.front().kind);
    ASSERT_NE(spawned, nullptr);
    EXPECT_TRUE(std::holds_alternative<CloneEvent::Exited>(rec.events.back().kind));
    std::vector<CloneEvent::Progress> progress;
    // Covers everything between the first and last event, and nothing but Progress may stand
    // there: with five events it checks indexes 1 to 3.
    for (std::size_t i = 1; i + 1 < rec.events.size(); ++i) {
        auto* p = std::get_if<CloneEvent::Progress>(&rec.events[i].kind);
        ASSERT_NE(p, nullptr) << i;
        progress.push_back(*p);
    }
    EXPECT_NE(std::find(progress.begin(), progress.end(), CloneEvent::Progress{"Counting objects", 100}),
              progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), CloneEvent::Progress{"Receiving objects", 100}),
              progress.end());
    // The id stayed reserved until the receiver had been told, and is released after.
    EXPECT_TRUE(rec.alive_at_exit);
    // A result of -1 with ECHILD means this process has no such child left to wait for, so it was
    // already reaped. WNOHANG keeps the test from hanging if the child were still running.
    EXPECT_EQ(waitpid(static_cast<pid_t>(spawned->pid), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The error is git's own final line behind a "git clone: " prefix.
TEST(Clone, FailuresReportGitsLastLine) {
    RemoteRepo r;
    Recorder rec;
    const std::string missing = (r.root() / "nope.git").string();
    auto failed = CliBackend().clone_repo_with_progress(missing, (r.root() / "c").string(), rec.receiver);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              Error::git_failed("git clone: fatal: repository '" + missing + "' does not exist"));
    // Git did start, so Spawned and Exited still come as a pair, with no progress between them.
    ASSERT_EQ(rec.events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CloneEvent::Spawned>(rec.events[0].kind));
    EXPECT_TRUE(std::holds_alternative<CloneEvent::Exited>(rec.events[1].kind));
    EXPECT_FALSE(fs::exists(r.root() / "c"));
}

// These checks come before the process is created, which is why even Spawned must be absent.
TEST(Clone, RefusedBeforeGitStartsWithoutEvents) {
    RemoteRepo r;
    // The first two rows vary the URL and the others the destination, each with a usable value on
    // the other side, so the message can come only from the value under test. The byte \xff cannot
    // occur in valid UTF-8.
    struct Case {
        std::string url, dest, message;
    } cases[] = {
        {"ext::sh -c touch% /tmp/x", (r.root() / "a").string(),
         std::string(tarnvik_core::url::message(tarnvik_core::url::UrlError::UnsafeScheme))},
        {"--upload-pack=touch /tmp/x", (r.root() / "a").string(),
         std::string(tarnvik_core::url::message(tarnvik_core::url::UrlError::LeadingDash))},
        {r.bare().string(), (r.root() / "bad\xff").string(), "destination path is not valid UTF-8"},
        // A relative folder would be resolved against wherever the application was started.
        {r.bare().string(), "tarnvik-relative-clone", "the destination folder must be an absolute path"},
        {r.bare().string(), "./tarnvik-relative-clone", "the destination folder must be an absolute path"},
        {r.bare().string(), "", "the destination folder must be an absolute path"},
    };
    for (const auto& c : cases) {
        Recorder rec;
        auto got = CliBackend().clone_repo_with_progress(c.url, c.dest, rec.receiver);
        EXPECT_EQ(got.error(), Error::git_failed(c.message)) << c.url << " " << c.dest;
        EXPECT_TRUE(rec.events.empty()) << c.url;
    }
    std::error_code ec;
    // A non-fatal check, so the clean-up below still runs if a clone did land in the test's
    // working folder.
    EXPECT_FALSE(fs::exists("tarnvik-relative-clone", ec));
    fs::remove_all("tarnvik-relative-clone", ec);
}

// The first URL names a user but no password, so git needs just the password, and with prompts
// disabled it gives up. The three bullets in the expected text stand where the user name was.
TEST(Clone, SignInFailureOverHttpGivesHelpWithTheUserMasked) {
    RemoteRepo r;
    r.git_in(r.root(), {"init", "-q", "--bare", "srv/r.git"});
    tarnvik_testing::GitHttpServer server(r.root() / "srv", "alice", "pw");
    Recorder rec;
    auto failed = CliBackend().clone_repo_with_progress(server.url("r.git", "alice"), (r.root() / "c").string(),
                                                        rec.receiver);
    ASSERT_FALSE(failed);
    const std::string& text = failed.error().text();
    EXPECT_TRUE(text.starts_with("Authentication failed. For an SSH remote")) << text;
    EXPECT_NE(text.find(fmt::format("[git: git clone: fatal: could not read Password for "
                                    "'http://\u2022\u2022\u2022@127.0.0.1:{}': terminal prompts disabled]",
                                    server.port())),
              std::string::npos)
        << text;
    // Searches the whole text, so the name must not appear outside the quoted git line either.
    EXPECT_EQ(text.find("alice"), std::string::npos);

    // With the user's credential helper the same clone signs in: clone is a network run.
    r.git({"config", "--global", "credential.helper", "!f() { echo username=alice; echo password=pw; }; f"});
    Recorder ok;
    // This URL carries no user, so both the name and the password have to come from the helper.
    // The served repository has no commits, so success here speaks for the sign-in, not for any
    // content.
    auto cloned = CliBackend().clone_repo_with_progress(server.url("r.git"), (r.root() / "d").string(), ok.receiver);
    EXPECT_TRUE(cloned) << cloned.error().to_string();
}

}  // namespace
