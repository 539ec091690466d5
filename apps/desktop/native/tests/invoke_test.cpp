// tarnvik-invoke end to end: the same dispatcher, readers and error contract as the window.
#include <gtest/gtest.h>

#include "tarnvik_core/json.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace fs = std::filesystem;
using tarnvik_testing::run_process;

namespace {

// Runs tarnvik-invoke with an isolated data folder (and the fixture's git identity).
tarnvik_testing::RunResult invoke(const std::vector<std::string>& args, const fs::path& home,
                                  std::vector<std::string> env = {}) {
    std::vector<std::string> argv{TARNVIK_INVOKE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // Setting HOME alone would not isolate the run: by the XDG convention, a set XDG_DATA_HOME
    // wins over the default folder below HOME.
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    return run_process(argv, home, env);
}

// to_json adds the quotes and escapes the path, so none are written around it here.
std::string path_arg(const fs::path& p) { return "{\"path\":" + tarnvik_core::json::to_json(p.string()) + "}"; }

TEST(Invoke, StatusOfAFixtureRepository) {
    tarnvik_testing::TempRepo repo;
    repo.commit_file("tracked.txt", "one\n", "first");
    repo.write("tracked.txt", "two\n");
    repo.write("new.txt", "new\n");
    // The fixture's environment is passed on, so the git children of the tool run under the same
    // settings as those that built the repository.
    auto r = invoke({"repo_status", path_arg(repo.dir())}, repo.home(), repo.env());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tracked.txt"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("new.txt"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
}

TEST(Invoke, ErrorsAndUsage) {
    tarnvik_testing::TempDir tmp;
    // A file and a missing path both fail the directory check. The plain folder passes it and
    // fails later, when git finds no repository there.
    tarnvik_testing::TempRepo::write_file_abs(tmp.path() / "file", "x");
    fs::create_directories(tmp.path() / "plain");
    // The exit status tells three outcomes apart: 0 for a result, 1 for an error reply, which is
    // still JSON on standard output, and 2 for a wrong number of arguments, with nothing on
    // standard output.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // exact reply, or a prefix when it ends with "…"
    } cases[] = {
        {{"repo_status", path_arg(tmp.path() / "file")}, 1, R"({"code":"not_a_directory","message":"not_a_directory"})"},
        {{"repo_status", path_arg(tmp.path() / "missing")}, 1, R"({"code":"not_a_directory","message":"not_a_directory"})"},
        {{"repo_status", path_arg(tmp.path() / "plain")}, 1, R"({"code":"git_failed","message":"operation failed: git rev-parse…)"},
        {{"repo_status", "{}"}, 1,
         R"("invalid args `path` for command `repo_status`: command repo_status missing required key path")"},
        {{"repo_status", "{\"path\":"}, 1, "\"invalid args for command `repo_status`: …"},
        {{"repo_Status", "{}"}, 1, R"("Command repo_Status not found")"},
        {{"trust_list", R"({"ignored":1})"}, 0, "[]"},
        {{}, 2, ""},
        {{"a", "b", "c"}, 2, ""},
    };
    for (const auto& c : cases) {
        auto r = invoke(c.args, tmp.path());
        std::string shown;
        for (auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown << r.out << r.err;
        if (c.out.ends_with("…")) {
            // The ellipsis takes three bytes in UTF-8, so its string size is cut off, not one
            // character.
            auto prefix = c.out.substr(0, c.out.size() - std::string("…").size());
            EXPECT_TRUE(r.out.starts_with(prefix)) << shown << r.out;
        } else {
            // A reply is followed by one newline, while an empty expectation means no output at
            // all, not even that newline.
            EXPECT_EQ(r.out, c.out.empty() ? "" : c.out + "\n") << shown;
        }
    }
}

TEST(Invoke, WithoutADataFolderTheTrustListIsUnavailable) {
    tarnvik_testing::TempDir tmp;
    // Calls run_process directly because invoke() would supply a data folder. The arguments are
    // left out too, which the tool accepts: the exit status is 1, not the 2 of wrong usage.
    auto r = run_process({TARNVIK_INVOKE_PATH, "trust_list"}, tmp.path(), {"HOME=", "XDG_DATA_HOME="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"code\":\"error\",\"message\":\"trust list unavailable\"}\n");
}

}  // namespace
