#pragma once
// A private desktop session for tests that need the keychain or the session bus: its own
// dbus-run-session, and in it a gnome-keyring whose "login" keyring is created and unlocked with a
// throwaway password, all under a scratch HOME. One per test program (GIO keeps one session-bus
// connection per process), started on first use and gone when the program ends.
//
//   TEST(Tokens, RoundTrip) {
//       tarnvik_testing::KeyringSession::start();   // throws with the reason: the test fails
//       ... Secret::make(...)->store(...) ...       // this process now talks to the private keyring
//   }
//
// From then on DBUS_SESSION_BUS_ADDRESS of this process names the private bus, so children it starts
// (tarnvik-invoke, for example) share the keyring; `env()` gives the pair for explicit environments.
// Nothing skips: a machine without dbus-run-session or gnome-keyring-daemon fails the test.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarnvik_testing {

class KeyringSession {
public:
    // The session, started on the first call.
    static const KeyringSession& start() {
        static std::once_flag once;
        static KeyringSession* session = nullptr;  // lives until exit: the bus must outlast every GIO user
        std::call_once(once, [] { session = new KeyringSession(); });
        return *session;
    }

    const std::string& bus_address() const { return address_; }
    std::string env() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }
    // The session's HOME (the keyrings live under its .local/share).
    const std::filesystem::path& home() const { return home_; }

    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

private:
    KeyringSession() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarnvik-keyring-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("keyring session: mkdtemp failed");
        std::filesystem::path scratch = tmpl;
        home_ = scratch / "home";
        auto runtime = scratch / "run";
        for (const auto& d : {home_ / ".local/share", home_ / ".config", home_ / ".cache", runtime})
            std::filesystem::create_directories(d);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        // The outer script removes the scratch folder once the bus is gone; the inner one unlocks
        // the keyring (an empty password would leave it locked), reports the bus and then lives as
        // long as its standard input, which this process holds open until it exits.
        write(scratch / "session.sh",
              "dbus-run-session -- sh \"$1/inner.sh\"\n"
              "rm -rf \"$1\"\n");
        write(scratch / "inner.sh",
              "printf '%s' 'throwaway-keyring-password' |"
              " gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1\n"
              "echo \"address=$DBUS_SESSION_BUS_ADDRESS\"\n"
              "exec cat >/dev/null\n");

        std::vector<std::string> env;
        for (char** e = environ; e && *e; ++e) {
            std::string kv = *e;
            auto name = kv.substr(0, kv.find('='));
            if (name == "HOME" || name.starts_with("XDG_") || name.starts_with("DBUS_") ||
                name.starts_with("GNOME_KEYRING"))
                continue;
            env.push_back(kv);
        }
        env.push_back("HOME=" + home_.string());
        env.push_back("XDG_DATA_HOME=" + (home_ / ".local/share").string());
        env.push_back("XDG_CONFIG_HOME=" + (home_ / ".config").string());
        env.push_back("XDG_CACHE_HOME=" + (home_ / ".cache").string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());

        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("keyring session: pipe failed");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::string log = (scratch / "session.log").string();
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<std::string> argv = {"sh", (scratch / "session.sh").string(), scratch.string()};
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, "sh", &fa, nullptr, cargv.data(), cenv.data());
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        if (rc != 0) throw std::runtime_error("keyring session: cannot start sh");
        // in[1] stays open (and close-on-exec) for the life of this process.

        std::string text;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (text.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[512];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        constexpr std::string_view kPrefix = "address=";
        auto line = text.substr(0, text.find('\n'));
        if (!line.starts_with(kPrefix) || line.size() == kPrefix.size()) {
            std::ifstream f(log);
            std::string why((std::istreambuf_iterator<char>(f)), {});
            close(in[1]);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error("keyring session did not start (dbus-run-session and gnome-keyring-daemon "
                                     "are needed): " + why);
        }
        address_ = line.substr(kPrefix.size());
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }

    static void write(const std::filesystem::path& p, const std::string& text) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f) throw std::runtime_error("keyring session: cannot write " + p.string());
    }

    std::string address_;
    std::filesystem::path home_;
};

}  // namespace tarnvik_testing
