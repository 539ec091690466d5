/*
 * Follows a command from its name and JSON argument text to its reply, a success flag plus JSON
 * text. Names are looked up in the command table, and the dispatcher then runs the command as a
 * pool task that answers through a callback. The tests of argument and watch errors call
 * run_command directly, so they need no waiting. Failures here arrive as quoted JSON strings, not
 * objects.
 */
#include "tarnvik_desktop/dispatcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <nlohmann/json.hpp>
#include <set>

#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/temp_repo.hpp"

using namespace tarnvik_desktop;

namespace {

// Declaration order matters: watch is built from sink, and shell from both, so each must exist
// before the next.
struct Fixture {
    RecordingSink sink;
    watch::RepoWatch watch{sink};
    Shell shell{sink, watch};
};

TEST(CommandTable, NamesAreUniqueLowerCaseAndEachIsFound) {
    std::set<std::string_view> seen;
    for (const auto& c : command_table()) {
        EXPECT_TRUE(seen.insert(c.name).second) << c.name;
        EXPECT_FALSE(c.name.empty());
        // An empty name would pass this search too, hence the separate check above.
        EXPECT_EQ(c.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << c.name;
        // Compares addresses, so the lookup has to return the table's own entry and not a copy.
        EXPECT_EQ(find_command(c.name), &c);
    }
}

TEST(CommandTable, LookupIsExact) {
    ASSERT_NE(find_command("trust_list"), nullptr);
    for (auto name : {"Trust_list", "trust_list ", " trust_list", "trust_lis", "trust_listt", "", "repo_resolve_conflict_sidex"})
        EXPECT_EQ(find_command(name), nullptr) << name;
    EXPECT_EQ(not_found_text("Trust_list"), "Command Trust_list not found");
}

TEST(Dispatcher, UnknownNameIsRefusedWithoutStartingATask) {
    Fixture f;
    TaskPool pool;
    Dispatcher d(f.shell, pool);
    bool called = false;
    EXPECT_FALSE(d.dispatch("no_such_command", "{}", [&](bool, std::string) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(Dispatcher, RepliesExactlyOnceFromATask) {
    Fixture f;
    TaskPool pool;
    Dispatcher d(f.shell, pool);
    std::promise<std::pair<bool, std::string>> done;
    // Dispatch returns true although the path is missing: only an unknown name is refused by
    // return value, while bad arguments are reported through the callback. A second reply would
    // make set_value throw.
    ASSERT_TRUE(d.dispatch("repo_watch", "{}", [&](bool ok, std::string json) { done.set_value({ok, json}); }));
    auto [ok, json] = done.get_future().get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(json, R"("invalid args `path` for command `repo_watch`: command repo_watch missing required key path")");
}

TEST(Dispatcher, ArgumentsThatAreNotAnObjectAreRefused) {
    Fixture f;
    auto [ok, json] = run_command(*find_command("repo_unwatch"), "[1]", f.shell);
    EXPECT_FALSE(ok);
    EXPECT_EQ(json, R"("invalid args for command `repo_unwatch`: invalid type: sequence, expected a map")");
    // A negative token is refused, whereas the null token in the next test is accepted.
    auto [ok2, json2] = run_command(*find_command("repo_unwatch"), R"({"token":-3})", f.shell);
    EXPECT_FALSE(ok2);
    EXPECT_EQ(json2, R"("invalid args `token` for command `repo_unwatch`: invalid value: integer `-3`, expected u64")");
}

TEST(Dispatcher, WatchFailuresArePlainTexts) {
    Fixture f;
    auto [ok, json] = run_command(*find_command("repo_watch"), R"({"path":"/no/such/folder"})", f.shell);
    EXPECT_FALSE(ok);
    EXPECT_EQ(json, R"("/no/such/folder: No such file or directory")");
    // Only a repository's work tree is watched: not "/", a git folder or a folder inside the tree.
    tarnvik_testing::TempRepo repo;
    std::filesystem::create_directories(repo.dir() / "src");
    for (auto path : {std::filesystem::path("/"), repo.dir() / ".git", repo.dir() / "src"}) {
        auto [refused, text] = run_command(*find_command("repo_watch"), nlohmann::json{{"path", path}}.dump(), f.shell);
        EXPECT_FALSE(refused) << path;
        // Dumping the expected text adds the same quotes and escapes that the reply carries.
        EXPECT_EQ(text, nlohmann::json("not a repository's work tree: " + path.string()).dump());
    }
    auto [watched, token] = run_command(*find_command("repo_watch"), nlohmann::json{{"path", repo.dir()}}.dump(), f.shell);
    EXPECT_TRUE(watched) << token;
    auto [ok2, json2] = run_command(*find_command("repo_unwatch"), R"({"token":null})", f.shell);
    EXPECT_TRUE(ok2);
    EXPECT_EQ(json2, "null");
}

TEST(TaskPool, BlockedTasksNeverHoldBackANewOne) {
    TaskPool pool(1);
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    // Six tasks block in a pool built with 1, so the seventh can run only if the pool doesn't wait
    // for one of them to finish.
    for (int i = 0; i < 6; ++i)
        pool.spawn([&] {
            std::unique_lock lock(mu);
            cv.wait(lock, [&] { return release; });
        });
    std::promise<void> ran;
    pool.spawn([&] { ran.set_value(); });
    // The time limit turns a stuck pool into a failure, and EXPECT lets the test go on to release
    // the blocked tasks.
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    {
        // Setting the flag under the mutex keeps a task from missing the wake-up between testing
        // it and going to sleep.
        std::lock_guard lock(mu);
        release = true;
    }
    cv.notify_all();
}

}  // namespace
