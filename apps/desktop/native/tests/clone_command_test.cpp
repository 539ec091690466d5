// "repo_clone" and "repo_clone_cancel" end to end: progress events, cancellation of git's whole
// process group, the destination afterwards, and the registry around git's end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/git_commands.hpp"
#include "tarnvik_testing/scoped_env.hpp"
#include "tarnvik_desktop/commands/clones.hpp"

namespace {

using tarnvik_desktop_tests::GitCommands;
namespace fs = std::filesystem;
namespace clones = tarnvik_desktop::commands::clones;

// Passes everything to the git backend and lets the test watch the clone's events.
class WatchedBackend final : public tarnvik_core::GitBackend {
public:
    using Hook = std::function<void(const tarnvik_core::CloneEvent&, bool after_forward)>;
    explicit WatchedBackend(Hook hook) : hook_(std::move(hook)) {}
    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> open(std::string_view p, bool t) override {
        return inner_.open(p, t);
    }
    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> init_repo(std::string_view p) override {
        return inner_.init_repo(p);
    }
    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> clone_repo_with_progress(
        std::string_view url, std::string_view dest, tarnvik_core::CloneProgressReceiver& progress) override {
        tarnvik_core::CloneProgressFunction watched([&](const tarnvik_core::CloneEvent& e) {
            hook_(e, false);
            progress.on_event(e);
            hook_(e, true);
        });
        return inner_.clone_repo_with_progress(url, dest, watched);
    }

private:
    tarnvik_git_cli::CliBackend inner_;
    Hook hook_;
};

std::string clone_args(const std::string& url, const fs::path& dest, const std::string& token) {
    return nlohmann::json{{"url", url}, {"dest", dest.string()}, {"token", token}}.dump();
}

// A remote big enough that its clone is still running when the first progress line arrives:
// incompressible blobs over many commits, written with fast-import.
void make_large_remote(GitCommands& g, const fs::path& bare) {
    g.git_in(g.root(), {"init", "-q", "--bare", bare.string()});
    std::string in;
    std::uint64_t seed = 88172645463325252ull;
    for (int c = 1; c <= 300; ++c) {
        std::string blob(32 * 1024, '\0');
        for (auto& ch : blob) {
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            ch = static_cast<char>(seed);
        }
        in += fmt::format("blob\nmark :{}\ndata {}\n", c, blob.size()) + blob + "\n";
        in += fmt::format("commit refs/heads/main\ncommitter T <t@e> {} +0000\ndata 4\nc{:03}\n", 1700000000 + c, c % 1000);
        in += fmt::format("M 100644 :{} f{}.bin\n\n", c, c);
    }
    g.git_in(bare, {"fast-import", "--quiet"}, in);
}

TEST(CloneCommand, ProgressEventsCarryTheTokenAndTheAnswerIsTheWorkdir) {
    GitCommands g;
    g.commit_file("a.txt", "a\n", "first");
    const fs::path dest = g.root() / "copy";
    auto [ok, json] = g.run("repo_clone", clone_args("file://" + g.dir().string(), dest, "t1"));
    ASSERT_TRUE(ok) << json;
    EXPECT_EQ(nlohmann::json::parse(json), fs::canonical(dest).string());

    std::vector<nlohmann::json> payloads;
    for (const auto& [name, payload] : g.sink.events()) {
        EXPECT_EQ(name, "clone-progress");
        payloads.push_back(nlohmann::json::parse(payload));
    }
    ASSERT_FALSE(payloads.empty());
    for (const auto& p : payloads) {
        ASSERT_EQ(p.size(), 3u) << p;
        EXPECT_EQ(p["token"], "t1");
        EXPECT_TRUE(p["percent"].is_null() || (p["percent"] >= 0 && p["percent"] <= 100)) << p;
    }
    EXPECT_EQ(g.sink.events().front().second.rfind(R"({"token":"t1","phase":)", 0), 0u);
    EXPECT_EQ(payloads.back()["phase"], "Receiving objects");
    EXPECT_EQ(payloads.back()["percent"], 100);
    // The registry forgot the clone.
    EXPECT_FALSE(clones::CLONES().cancel("t1"));
}

TEST(CloneCommand, FailuresAndRefusals) {
    GitCommands g;
    auto [ok, json] = g.run("repo_clone", clone_args((g.root() / "missing").string(), g.root() / "c", "t"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(nlohmann::json::parse(json)["message"],
              "operation failed: git clone: fatal: repository '" + (g.root() / "missing").string() + "' does not exist");
    EXPECT_FALSE(fs::exists(g.root() / "c"));

    auto [ok2, json2] = g.run("repo_clone", clone_args("ext::sh -c x", g.root() / "c", "t"));
    EXPECT_FALSE(ok2);
    EXPECT_EQ(nlohmann::json::parse(json2)["code"], "git_failed");
    EXPECT_TRUE(g.sink.events().empty());

    // A cancel for a clone nobody registered does nothing.
    auto [ok3, json3] = g.run("repo_clone_cancel", R"({"token":"nobody"})");
    EXPECT_TRUE(ok3);
    EXPECT_EQ(json3, "null");
}

TEST(CloneCommand, DestinationsUnderHomeAndOnesThatAlreadyHoldSomething) {
    GitCommands g;
    g.commit_file("a.txt", "a\n", "first");
    const std::string url = "file://" + g.dir().string();
    const fs::path home = g.root() / "home dir";
    fs::create_directories(home / "dev");
    tarnvik_testing::ScopedEnv env;
    env.set("HOME", home.string());

    // "~/dev/x" is the home folder's dev/x, not a folder named "~" in the working folder.
    auto [ok, json] = g.run("repo_clone", clone_args(url, "~/dev/copy", "h"));
    ASSERT_TRUE(ok) << json;
    EXPECT_EQ(nlohmann::json::parse(json), fs::canonical(home / "dev" / "copy").string());
    EXPECT_TRUE(fs::exists(home / "dev" / "copy" / "a.txt"));

    // An empty folder is a fine destination; one holding a file or a plain file is refused untouched.
    fs::create_directories(g.root() / "empty");
    auto [ok2, json2] = g.run("repo_clone", clone_args(url, g.root() / "empty", "e"));
    EXPECT_TRUE(ok2) << json2;
    for (const fs::path& taken : {home / "dev" / "copy", g.root() / "a-file"}) {
        if (!fs::exists(taken)) std::ofstream(taken) << "mine";
        auto [ok3, json3] = g.run("repo_clone", clone_args(url, taken, "x"));
        EXPECT_FALSE(ok3);
        const auto err = nlohmann::json::parse(json3);
        EXPECT_EQ(err["code"], "destination_exists");
        EXPECT_EQ(err["message"], taken.string() + " already exists and is not an empty folder. Choose another folder or name.");
    }
    std::string kept;
    std::getline(std::ifstream(g.root() / "a-file"), kept);
    EXPECT_EQ(kept, "mine");
}

// Cancels at the first progress event from another thread, and checks what is left.
struct CancelRun {
    std::mutex mu;
    std::condition_variable cv;
    bool progressed = false;
    pid_t pid = 0;
};

void cancel_midway(GitCommands& g, const std::string& url, const fs::path& dest, bool dest_existed) {
    CancelRun run;
    tarnvik_desktop::commands::set_backend_factory([&run] {
        return std::make_unique<WatchedBackend>([&run](const tarnvik_core::CloneEvent& e, bool after) {
            if (after) return;
            std::lock_guard lock(run.mu);
            if (auto* s = std::get_if<tarnvik_core::CloneEvent::Spawned>(&e.kind)) run.pid = static_cast<pid_t>(s->pid);
            if (std::holds_alternative<tarnvik_core::CloneEvent::Progress>(e.kind)) run.progressed = true;
            run.cv.notify_all();
        });
    });
    std::thread canceller([&] {
        {
            std::unique_lock lock(run.mu);
            run.cv.wait(lock, [&] { return run.progressed; });
        }
        auto [ok, json] = g.run("repo_clone_cancel", R"({"token":"big"})");
        EXPECT_TRUE(ok) << json;
    });
    auto [ok, json] = g.run("repo_clone", clone_args(url, dest, "big"));
    canceller.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(json, R"({"code":"error","message":"clone cancelled"})");
    EXPECT_EQ(fs::exists(dest), dest_existed);
    if (dest_existed) {
        EXPECT_TRUE(fs::is_empty(dest));
    }

    // git and everything it started are gone: no member of its process group remains (orphans come
    // to this process, a subreaper, and are reaped here).
    ASSERT_GT(run.pid, 0);
    bool group_gone = false;
    // Signalled processes end at once, but a loaded machine may take seconds to schedule them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!group_gone && std::chrono::steady_clock::now() < deadline) {
        while (waitpid(-run.pid, nullptr, WNOHANG) > 0) {
        }
        group_gone = kill(-run.pid, 0) != 0 && errno == ESRCH;
        if (!group_gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(group_gone);
}

TEST(CloneCommand, CancelEndsTheProcessGroupAndRemovesOnlyWhatItCreated) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    GitCommands g;
    const fs::path bare = g.root() / "big.git";
    make_large_remote(g, bare);
    // A local clone can be over before the cancel arrives (a loaded machine schedules the canceller
    // late): the serving side holds the pack back, its progress still flowing, so git is always
    // running when the cancel lands, and the hook's own processes must end with the group too.
    const fs::path hold = g.root() / "hold-pack";
    tarnvik_testing::TempRepo::write_file_abs(hold, "#!/bin/sh\n\"$@\" | { sleep 120; cat; }\n");
    fs::permissions(hold, fs::perms::owner_all);
    g.git({"config", "--global", "uploadpack.packObjectsHook", hold.string()});
    cancel_midway(g, "file://" + bare.string(), g.root() / "fresh", false);
    fs::create_directories(g.root() / "chosen");
    cancel_midway(g, "file://" + bare.string(), g.root() / "chosen", true);
}

// Once git has ended the clone's entry is gone before the process is reaped: a cancel arriving at
// that moment finds nothing, so it can never signal a process that later takes the same id.
TEST(CloneCommand, EntryLeavesTheRegistryBeforeGitIsReaped) {
    GitCommands g;
    g.commit_file("a.txt", "a\n", "first");
    bool checked = false;
    pid_t pid = 0;
    tarnvik_desktop::commands::set_backend_factory([&] {
        return std::make_unique<WatchedBackend>([&](const tarnvik_core::CloneEvent& e, bool after) {
            if (auto* s = std::get_if<tarnvik_core::CloneEvent::Spawned>(&e.kind)) pid = static_cast<pid_t>(s->pid);
            if (!after || !std::holds_alternative<tarnvik_core::CloneEvent::Exited>(e.kind)) return;
            EXPECT_EQ(kill(pid, 0), 0);  // still ours: ended, not yet reaped
            EXPECT_FALSE(clones::CLONES().cancel("late"));
            checked = true;
        });
    });
    auto [ok, json] = g.run("repo_clone", clone_args(g.dir().string(), g.root() / "c", "late"));
    EXPECT_TRUE(ok) << json;
    EXPECT_TRUE(checked);
}

TEST(CloneRegistry, SameTokenKeepsTheLaterProcess) {
    clones::Registry r;
    r.add("t", 0);  // an id of 0 is never signalled
    r.add("t", 0);
    EXPECT_TRUE(r.remove("t"));
    EXPECT_FALSE(r.remove("t"));
    EXPECT_FALSE(r.cancel("t"));
}

}  // namespace
