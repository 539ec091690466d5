// Declared commands: arguments read in the bound function's order and types, the first bad one
// answering before anything is opened, results and failures replied like a written body.
#include "tarnvik_desktop/commands/bind.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/stub_repository.hpp"
#include "tarnvik_testing/temp_repo.hpp"

using namespace tarnvik_desktop;
using nlohmann::json;

namespace {

// Records what the declared remote commands hand to the repository.
struct Seen {
    // Counts the repositories made by the factory. Zero after a refused call proves that the
    // arguments were rejected before anything was opened.
    int opened = 0;
    std::vector<std::string> calls;
};

// Each open makes a new RecordingRepo, so the log lives in the fixture's Seen and is held here by
// reference. The string views are copied into the log entries, which therefore outlive the
// arguments.
class RecordingRepo : public tarnvik_testing::StubRepository {
public:
    explicit RecordingRepo(Seen& seen) : seen_(seen) {}
    tarnvik_core::Result<void> restore_remote_branch(std::string_view remote, std::string_view branch,
                                                     std::string_view restore, std::string_view current) override {
        // The bars keep the four arguments apart, so two swapped parameters show up in a single
        // string comparison.
        seen_.calls.push_back(fmt::format("restore {}|{}|{}|{}", remote, branch, restore, current));
        return {};
    }
    tarnvik_core::Result<void> transport_ssh_set(std::optional<std::string_view> key) override {
        // An absent key gets an entry of its own, so the test can tell that the call was made
        // without one.
        seen_.calls.push_back(key ? "ssh " + std::string(*key) : "ssh none");
        return {};
    }
    tarnvik_core::Result<std::optional<std::string>> transport_ssh_get() override {
        return std::optional<std::string>("/k/id_ed25519");
    }
    tarnvik_core::Result<void> remote_remove(std::string_view name) override {
        return std::unexpected(tarnvik_core::Error::git_failed("git remote: error: No such remote: '" +
                                                               std::string(name) + "'"));
    }

private:
    Seen& seen_;
};

// The order of the members matters: the watch is built on the sink and the shell on both. The
// installed factory captures this, so a Fixture must stay where it was built.
struct Fixture {
    Seen seen;
    tarnvik_testing::TempDir dir;
    RecordingSink sink;
    watch::RepoWatch watch{sink};
    Shell shell{sink, watch};

    Fixture() {
        commands::set_backend_factory([this] {
            return std::make_unique<tarnvik_testing::StubBackend>(
                [this](std::string_view, bool) -> tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> {
                    ++seen.opened;
                    return std::make_unique<RecordingRepo>(seen);
                });
        });
    }
    // Runs before the members are destroyed, so no factory remains that points at a dead Seen.
    ~Fixture() { commands::set_backend_factory(nullptr); }

    std::pair<bool, std::string> run(std::string_view name, json args) {
        // The lookup result is dereferenced directly, so the name must be that of a registered
        // command.
        return run_command(*find_command(name), args.dump(), shell);
    }
};

// Each case breaks one or more keys, and the reply must be about the first bad one in parameter
// order. With only remote = 7 the answer is that path is missing, although remote has the wrong
// type.
TEST(DeclaredCommand, KeysAreReadInOrderAndTheFirstBadOneAnswersBeforeOpening) {
    Fixture f;
    const std::string path = f.dir.path().string();
    const std::string cmd = "repo_restore_remote_branch";
    // A refused argument is answered with a JSON string and not an object, hence the dump that
    // adds the quotes and escapes.
    auto bad = [&](std::string key, std::string detail) {
        return json(fmt::format("invalid args `{}` for command `{}`: {}", key, cmd, detail)).dump();
    };
    auto missing = [&](std::string key) { return bad(key, "command " + cmd + " missing required key " + key); };
    struct Case {
        json args;
        std::string reply;
    } cases[] = {
        {json::object(), missing("path")},
        {{{"remote", 7}}, missing("path")},
        {{{"path", path}}, missing("remote")},
        {{{"path", path}, {"remote", 7}}, bad("remote", "invalid type: integer `7`, expected a string")},
        // remoteBranch is missing and restoreOid is wrong: the earlier key answers.
        {{{"path", path}, {"remote", "origin"}, {"restoreOid", nullptr}}, missing("remoteBranch")},
        {{{"path", path}, {"remote", "origin"}, {"remoteBranch", "main"}, {"restoreOid", nullptr}},
         bad("restoreOid", "invalid type: null, expected a string")},
        {{{"path", "/no/such/folder"}, {"remote", "origin"}, {"remoteBranch", "main"}, {"restoreOid", "a"}},
         missing("expectedCurrentOid")},
    };
    for (const auto& c : cases) {
        auto [ok, reply] = f.run(cmd, c.args);
        EXPECT_FALSE(ok) << c.args;
        EXPECT_EQ(reply, c.reply) << c.args;
    }
    // Covers all the cases together, including the one whose folder does not exist: its missing
    // last key answers before the folder is looked at.
    EXPECT_EQ(f.seen.opened, 0);

    // The keys are listed in a different order from the parameters. The recorded call still reads
    // up, main, c, d, so values are matched by name and not by position.
    json good = {{"expectedCurrentOid", "d"}, {"restoreOid", "c"}, {"remoteBranch", "main"},
                 {"remote", "up"}, {"path", path}};
    // A function that returns no value answers with the text null.
    EXPECT_EQ(f.run(cmd, good), std::make_pair(true, std::string("null")));
    EXPECT_EQ(f.seen.calls, std::vector<std::string>{"restore up|main|c|d"});
    EXPECT_EQ(f.seen.opened, 1);
}

TEST(DeclaredCommand, OptionalKeysResultsAndFailures) {
    Fixture f;
    const std::string path = f.dir.path().string();
    EXPECT_TRUE(f.run("repo_transport_ssh_set", {{"path", path}}).first);
    EXPECT_TRUE(f.run("repo_transport_ssh_set", {{"path", path}, {"keyPath", nullptr}}).first);
    EXPECT_TRUE(f.run("repo_transport_ssh_set", {{"path", path}, {"keyPath", "/k/a b"}}).first);
    // The absent key and the null key both arrive as an empty optional, so the first two entries
    // are equal.
    EXPECT_EQ(f.seen.calls, (std::vector<std::string>{"ssh none", "ssh none", "ssh /k/a b"}));
    // false is a wrong type and must not pass for "no key".
    EXPECT_EQ(f.run("repo_transport_ssh_set", {{"path", path}, {"keyPath", false}}).second,
              json("invalid args `keyPath` for command `repo_transport_ssh_set`: invalid type: boolean `false`, "
                   "expected a string")
                  .dump());

    EXPECT_EQ(f.run("repo_transport_ssh_get", {{"path", path}}), std::make_pair(true, std::string("\"/k/id_ed25519\"")));
    auto [ok, reply] = f.run("repo_remote_remove", {{"path", path}, {"name", "up"}});
    EXPECT_FALSE(ok);
    // The replies are compared as parsed JSON, so the order of the keys does not count. The stub
    // supplies the text from "git remote" onwards; the prefix comes from the error itself.
    EXPECT_EQ(json::parse(reply), json({{"code", "git_failed"},
                                        {"message", "operation failed: git remote: error: No such remote: 'up'"}}));
    auto [ok2, reply2] = f.run("repo_remotes", {{"path", (f.dir.path() / "missing").string()}});
    EXPECT_FALSE(ok2);
    EXPECT_EQ(json::parse(reply2)["code"], "not_a_directory");
}

// Functions without a repository: every parameter is a key; a Shell& first gets the shell.
std::expected<std::string, IpcError> join(std::string_view a, std::optional<std::uint32_t> n,
                                          const std::vector<std::string>& rest) {
    // A missing number becomes a dash and each list element brings its own comma, so x, no number
    // and y, z give "x:-,y,z".
    std::string out(a);
    out += ":" + (n ? std::to_string(*n) : std::string("-"));
    for (const auto& r : rest) out += "," + r;
    return out;
}
Reply announce(Shell& shell, std::string_view what) {
    // The event goes out before the reply is chosen, so both kinds of reply leave one behind.
    shell.events.emit("said", json(what).dump());
    if (what.empty()) return Reply::text("nothing to say");
    return Reply::null();
}

TEST(DeclaredCommand, FunctionsWithoutARepositoryAndWithTheShell) {
    Fixture f;
    // Skips the command table and calls the instantiated function itself, so functions that are
    // not registered can be tried. "cmd" is the name that the error texts then show.
    auto run = [&](CommandFn fn, std::string_view args) {
        auto parsed = Args::parse(args);
        Call call{"cmd", *parsed, f.shell};
        return fn(call).finish("cmd");
    };
    // The key names are template arguments and pair up with the parameters in order: a, n, rest.
    auto joined = &commands::bind::command<&join, "a", "n", "rest">;
    EXPECT_EQ(run(joined, R"({"a":"x","rest":["y","z"]})"), R"("x:-,y,z")");
    EXPECT_EQ(run(joined, R"({"a":"x","n":3,"rest":[]})"), R"("x:3")");
    EXPECT_EQ(run(joined, R"({"a":"x","n":-1,"rest":[]})"),
              R"("invalid args `n` for command `cmd`: invalid value: integer `-1`, expected u32")");

    // Two parameters but one key: the Shell& is filled from the call and takes no key of its own.
    auto said = &commands::bind::command<&announce, "what">;
    EXPECT_EQ(run(said, R"({"what":"hi"})"), "null");
    EXPECT_EQ(run(said, R"({"what":""})"), R"("nothing to say")");
    // One event for each of the two calls, whichever reply they gave.
    EXPECT_EQ(f.sink.events().size(), 2u);
    EXPECT_EQ(f.seen.opened, 0);
}

}  // namespace
