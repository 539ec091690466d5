// The system commands against fake openers placed first on PATH: each records its working folder
// and arguments, so the tests see exactly what a browser, file manager or terminal would be given.
#include "tarnvik_desktop/commands/system.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/git_commands.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_testing/keyring_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarnvik_desktop_tests::GitCommands;
using tarnvik_testing::TempDir;

namespace {

// A file that is missing or can't be opened reads as an empty string, not as an error.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A folder of fake programs, PATH pointing at it alone (git is found on the runner's own path).
struct FakeOpeners {
    // Each fake is a shell script that writes its pid, working folder and arguments to name.part
    // and then renames that to name. A rename within one folder is atomic, so record() can take
    // the file's existence as proof that it is complete.
    explicit FakeOpeners(std::initializer_list<std::string> names) {
        // The private bus has no file manager: revealing falls back to the opener, and no real
        // desktop session is ever asked. Started while PATH still finds dbus.
        tarnvik_testing::KeyringSession::start();
        fs::create_directories(bin());
        fs::create_directories(log());
        for (const auto& name : names) {
            // The temporary stream closes at the end of this statement, so the script is whole and
            // no longer open for writing when a command starts it. It calls mv by its full path
            // because the PATH it inherits holds nothing but the fakes.
            std::ofstream(bin() / name) << "#!/bin/sh\n"
                                           "{ printf 'pid=%s\\ncwd=%s\\n' \"$$\" \"$PWD\"\n"
                                           "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } > \"" +
                                               (log() / (name + ".part")).string() + "\"\n"
                                               "/bin/mv \"" + (log() / (name + ".part")).string() + "\" \"" +
                                               (log() / name).string() + "\"\n";
            fs::permissions(bin() / name, fs::perms::owner_all);
        }
        env.set("PATH", bin().string());
        // A TERMINAL inherited from the runner could name a real program by its full path and so
        // get round the fake PATH.
        env.unset("TERMINAL");
    }
    fs::path bin() const { return dir.path() / "bin"; }
    fs::path log() const { return dir.path() / "log"; }

    // What `name` was given, once it has run; empty when it did not run within the time.
    std::string record(const std::string& name, std::chrono::milliseconds wait = 10s) const {
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (!fs::exists(log() / name)) {
            if (std::chrono::steady_clock::now() > deadline) return {};
            std::this_thread::sleep_for(10ms);
        }
        return slurp(log() / name);
    }
    // Any entry counts, an unfinished .part included, so a program that has only begun to write is
    // noticed too. Records of earlier runs have to be removed before this is asked.
    bool ran_any() const { return !fs::is_empty(log()); }

    // Members are destroyed in reverse order, so env goes first, while the folder that PATH names
    // still exists.
    TempDir dir;
    tarnvik_testing::ScopedEnv env;
};

// Key and value are both escaped as JSON strings, quotes included, so a URL or path with odd
// characters reaches the command unchanged: args("path", "-R") gives {"path":"-R"}.
std::string args(std::string_view key, std::string_view value) {
    std::string out = "{";
    tarnvik_core::json::append_escaped(out, key);
    out += ":";
    tarnvik_core::json::append_escaped(out, value);
    return out + "}";
}

// A plain text search that relies on the reply being compact JSON, with no space after the colon.
bool has_code(const std::string& reply, std::string_view code) {
    return reply.find(fmt::format("\"code\":\"{}\"", code)) != std::string::npos;
}

TEST(OpenExternal, OnlyWebAndPlainMailAddressesReachTheOpenerAsItsOneArgument) {
    GitCommands repo;
    FakeOpeners fake({"xdg-open"});
    for (std::string url : {"https://example.com/a b?q=1&r=-x", "http://", "mailto:a.b@example.com"}) {
        // Without this, record() would return at once with what the previous URL left behind.
        fs::remove(fake.log() / "xdg-open");
        auto [ok, reply] = repo.run("open_external", args("url", url));
        ASSERT_TRUE(ok) << url << reply;
        auto rec = fake.record("xdg-open");
        // The cwd line comes before the arguments, so even the first argument has a newline in
        // front of it. Matching both newlines rules out a URL that was cut short or extended.
        EXPECT_NE(rec.find("\narg=" + url + "\n"), std::string::npos) << rec;
        // Searches again from just past the first "arg=". The URL with a space in it would show up
        // here as two arguments if it had been split.
        EXPECT_EQ(rec.find("arg=", rec.find("arg=") + 1), std::string::npos) << "one argument only: " << rec;
    }
    fs::remove(fake.log() / "xdg-open");
    for (std::string url : {"HTTPS://example.com", "ftp://example.com", "file:///etc/passwd", "mailto:", "MAILTO:a@b.c",
                            "mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c&attach=x",
                            "-x", "--help", "", " https://example.com", "javascript:alert(1)"}) {
        auto [ok, reply] = repo.run("open_external", args("url", url));
        EXPECT_FALSE(ok) << url;
        EXPECT_EQ(reply, R"({"code":"error","message":"only http(s) URLs are allowed"})") << url;
    }
    // Openers run on their own after the reply, so one started by mistake gets a moment to leave
    // its record.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fake.ran_any());
}

TEST(OpenExternal, AnOpenerThatCannotStartIsAnIoError) {
    GitCommands repo;
    // With no fakes the only folder on PATH is empty, so xdg-open can't be found. The URL itself
    // is acceptable, which makes the code "io" and not the "error" of a refused URL.
    FakeOpeners fake({});
    auto [ok, reply] = repo.run("open_external", args("url", "https://example.com"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(has_code(reply, "io")) << reply;
}

TEST(RepoFolderCommands, RevealAndTerminalGetTheTopLevelFolderOfASubfolder) {
    GitCommands repo;
    repo.write("sub/deeper/f.txt", "x");
    FakeOpeners fake({"xdg-open", "x-terminal-emulator"});
    const std::string sub = (repo.dir() / "sub" / "deeper").string();

    // Nothing owns the file manager's name on the private bus here, so the command falls through
    // to xdg-open.
    ASSERT_TRUE(repo.run("repo_reveal", args("path", sub)).first);
    EXPECT_NE(fake.record("xdg-open").find("\narg=" + repo.dir().string() + "\n"), std::string::npos);

    ASSERT_TRUE(repo.run("repo_open_terminal", args("path", sub)).first);
    auto rec = fake.record("x-terminal-emulator");
    // The terminal learns the folder from its working directory alone, while the opener above got
    // it as an argument.
    EXPECT_NE(rec.find("\ncwd=" + repo.dir().string() + "\n"), std::string::npos) << rec;
    EXPECT_EQ(rec.find("arg="), std::string::npos) << "the folder is never an argument: " << rec;
}

TEST(RepoFolderCommands, TerminalFallsBackToTheTerminalVariable) {
    GitCommands repo;
    FakeOpeners fake({"my-term"});
    // A bare name, looked up on PATH like the others. It is needed because this test makes no
    // x-terminal-emulator.
    fake.env.set("TERMINAL", "my-term");
    ASSERT_TRUE(repo.run("repo_open_terminal", repo.path_arg()).first);
    EXPECT_NE(fake.record("my-term").find("\ncwd=" + repo.dir().string() + "\n"), std::string::npos);

    // my-term is still on PATH, but nothing names it any more, so the command runs out of
    // terminals to try.
    fake.env.unset("TERMINAL");
    auto [ok, reply] = repo.run("repo_open_terminal", repo.path_arg());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(has_code(reply, "io")) << reply;
}

TEST(RepoFolderCommands, PathsOutsideARepositoryOrOptionShapedNeverReachAProgram) {
    GitCommands repo;
    TempDir plain;
    FakeOpeners fake({"xdg-open", "x-terminal-emulator"});
    // Makes the fallback terminal a recording fake as well, so a bad path that got as far as the
    // fallback would still be seen.
    fake.env.set("TERMINAL", "xdg-open");
    for (auto name : {"repo_reveal", "repo_open_terminal"}) {
        for (std::string path : {plain.path().string(), std::string("-R"), std::string("--help"),
                                 (plain.path() / "missing").string(), std::string()}) {
            auto [ok, reply] = repo.run(name, args("path", path));
            EXPECT_FALSE(ok) << name << " " << path;
            // The paths fail at different stages, some as folders and some in git, so either code
            // is accepted.
            EXPECT_TRUE(has_code(reply, "not_a_directory") || has_code(reply, "git_failed")) << reply;
        }
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fake.ran_any());
}

TEST(RepoFolderCommands, StartedProgramsAreReapedWhenTheyEnd) {
    GitCommands repo;
    FakeOpeners fake({"xdg-open"});
    ASSERT_TRUE(repo.run("open_external", args("url", "https://example.com")).first);
    auto rec = fake.record("xdg-open");
    // The record starts with the pid line: for "pid=4242\n" the newline is at 8, so 8 - 4 = 4
    // characters are taken from position 4, giving "4242".
    auto pid = rec.substr(4, rec.find('\n') - 4);
    ASSERT_FALSE(pid.empty());
    // A child nobody waits for stays in the process table as a zombie; a reaped one leaves it.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fs::exists("/proc/" + pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists("/proc/" + pid)) << slurp("/proc/" + pid + "/stat");
}

// A file manager on the private session bus: owns org.freedesktop.FileManager1 and records what
// ShowItems is given.
class FakeFileManager {
public:
    // The thread starts in the body, not in an initialiser, because ready_ is declared before the
    // mutex, condition and state that serve() uses. Waiting for the state to leave Starting means
    // that no test runs before the name is owned or the attempt has failed.
    FakeFileManager() {
        ready_ = std::thread([this] { serve(); });
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return state_ != State::Starting; });
    }
    ~FakeFileManager() {
        if (loop_) g_main_loop_quit(loop_);
        // The ShowItems handler writes to shown_ under mu_ on this thread, so it has to end before
        // the members are destroyed.
        ready_.join();
    }
    bool serving() {
        std::lock_guard lock(mu_);
        return state_ == State::Serving;
    }
    // Returns a copy made under the lock, since the handler may append from the other thread.
    std::vector<std::string> shown() {
        std::lock_guard lock(mu_);
        return shown_;
    }

private:
    enum class State { Starting, Serving, Failed };
    // Runs the service's whole life on one thread: connect, register the object, claim the name,
    // report the outcome, then dispatch calls until the destructor quits the loop.
    void serve() {
        GMainContext* ctx = g_main_context_new();
        // GDBus delivers method calls in the context that is the thread's default when the object
        // is registered. It has to be this one, as it is the one loop_ runs.
        g_main_context_push_thread_default(ctx);
        loop_ = g_main_loop_new(ctx, FALSE);
        const auto& session = tarnvik_testing::KeyringSession::start();
        GError* err = nullptr;
        // Opens a connection of its own instead of the shared session one, so closing it below
        // disturbs nobody else. The message bus flag makes GDBus greet the bus, without which no
        // name could be requested.
        GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
            session.bus_address().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
            "</method></interface></node>",
            nullptr);
        // C callbacks can't capture, so the object arrives as the user data given at registration.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
               GDBusMethodInvocation* call, gpointer self) {
                auto* me = static_cast<FakeFileManager*>(self);
                GVariantIter* it = nullptr;
                const gchar* startup = nullptr;
                // The array comes back as an iterator that has to be freed, while the & leaves
                // startup pointing into params.
                g_variant_get(params, "(as&s)", &it, &startup);
                const gchar* uri = nullptr;
                while (g_variant_iter_loop(it, "&s", &uri)) {
                    std::lock_guard lock(me->mu_);
                    me->shown_.push_back(uri);
                }
                g_variant_iter_free(it);
                // The reply goes out after shown_ is filled, so a caller that has its answer will
                // find the list complete.
                g_dbus_method_invocation_return_value(call, nullptr);
            },
            nullptr, nullptr, {}};
        // The object is registered before the name is claimed, so whoever sees the name can
        // already call ShowItems. A failed connection skips the registration, and an id of 0 means
        // that it failed.
        bool ok = conn && g_dbus_connection_register_object(conn, "/org/freedesktop/FileManager1",
                                                            node->interfaces[0], &vtable, this, nullptr, nullptr) > 0;
        if (ok) {
            GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            // Stays 0 when the call fails or times out, which counts as not owning the name.
            guint32 answer = 0;
            if (r) {
                g_variant_get(r, "(u)", &answer);
                g_variant_unref(r);
            }
            // In the D-Bus protocol, 1 is the answer for having become the name's primary owner.
            ok = answer == 1;
        }
        {
            std::lock_guard lock(mu_);
            state_ = ok ? State::Serving : State::Failed;
        }
        cv_.notify_all();
        if (ok) g_main_loop_run(loop_);
        if (conn) {
            // Leaving the bus releases the name, so later tests again find no file manager and
            // reach the fake opener.
            g_dbus_connection_close_sync(conn, nullptr, nullptr);
            g_object_unref(conn);
        }
        g_clear_error(&err);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(ctx);
        g_main_context_unref(ctx);
    }

    std::thread ready_;
    // Set by the thread before it changes state_ under mu_, so it is visible once the
    // constructor's wait is over.
    GMainLoop* loop_ = nullptr;
    std::mutex mu_;
    std::condition_variable cv_;
    State state_ = State::Starting;
    std::vector<std::string> shown_;
};

TEST(RepoFolderCommands, RevealAsksTheFileManagerOverTheSessionBusFirst) {
    GitCommands repo;
    repo.write("sp ace/\xc3\xa9.txt", "x");
    FakeOpeners fake({"xdg-open"});
    // Built last and so destroyed first: its thread has ended before fake and repo are torn down.
    FakeFileManager manager;
    ASSERT_TRUE(manager.serving());
    ASSERT_TRUE(repo.run("repo_reveal", args("path", (repo.dir() / "sp ace").string())).first);
    auto uri = std::unique_ptr<gchar, decltype(&g_free)>(g_filename_to_uri(repo.dir().c_str(), nullptr, nullptr), &g_free);
    // A single URI, for the top-level folder, although the command was given a subfolder.
    EXPECT_EQ(manager.shown(), std::vector<std::string>{uri.get()});
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fake.ran_any()) << "no second window from the opener";
}

TEST(Identity, CommandsAnswerThePairAndRefuseOptionShapedValues) {
    GitCommands repo;
    // Starts from no identity at all; HOME is the test's folder, so --global changes only the
    // configuration there.
    repo.git({"config", "--global", "--unset", "user.name"});
    repo.git({"config", "--global", "--unset", "user.email"});
    EXPECT_EQ(repo.run("identity_get", "{}"), std::make_pair(true, std::string("[null,null]")));
    // An empty value is stored as unset, so it reads back as null and not as "".
    ASSERT_EQ(repo.run("identity_set", R"({"name":"Ann Example","email":""})").second, "null");
    EXPECT_EQ(repo.run("identity_get", "{}").second, R"(["Ann Example",null])");

    // The name alone would be acceptable. Both values have to be checked before either is written,
    // or Bob would be left behind.
    auto [ok, reply] = repo.run("identity_set", R"({"name":"Bob","email":"-x"})");
    EXPECT_FALSE(ok);
    EXPECT_EQ(reply, R"({"code":"git_failed","message":"operation failed: git identity email can't start with '-': \"-x\""})");
    EXPECT_EQ(repo.run("identity_get", "{}").second, R"(["Ann Example",null])") << "nothing written";
}

TEST(SshKeys, CommandListsThePairsOfTheUsersFolder) {
    GitCommands repo;
    EXPECT_EQ(repo.run("ssh_keys", "{}"), std::make_pair(true, std::string("[]")));
    const auto ssh = repo.home() / ".ssh";
    fs::create_directories(ssh);
    // This test makes no FakeOpeners, because ssh-keygen has to be found on the runner's PATH.
    auto made = tarnvik_testing::run_process(
        {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "t", "-f", (ssh / "id_ed25519").string()}, repo.home(), {});
    ASSERT_EQ(made.status, 0) << made.err;
    std::ofstream(ssh / "lonely") << "no public half";
    // The path given is that of the private half, and "lonely" is left out because no .pub file
    // lies beside it.
    EXPECT_EQ(repo.run("ssh_keys", "{}").second,
              fmt::format(R"([{{"name":"id_ed25519","path":"{}"}}])", (ssh / "id_ed25519").string()));
}

}  // namespace
