// The history views as the page calls them (through the command table, on the git backend), each
// beside the very git command lines one call runs (recorded from git's own trace of a call, then
// replayed bare, output to a file), alternated in the same run. Counters: ours_s and git_s (mean
// seconds per call) and ratio = ours / git.
//
// Data: a file of 20,000 lines touched by 5,000 commits (blame, file history), a folder of
// 100,000 files (tree listing), a reflog of 200,000 entries, and the shared 200,000-commit
// repository with 100,000 files (code search, insights).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bare_git.hpp"
#include "bench_data.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 20'000;
constexpr int kFileCommits = 5'000;
constexpr int kTreeFiles = 100'000;
constexpr int kReflogEntries = 200'000;

using bench_git::build_dir;
using bench_git::git_env;

void run_git(const fs::path& repo, const fs::path& home, std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "git");
    auto r = tarnvik_testing::run_process(args, repo, git_env(home), input);
    if (r.status != 0) throw std::runtime_error("bench fixture: " + args[1] + ": " + r.err);
}

// Writes the fast-import stream to git as it is made: all versions of the big file together are
// far larger than what git keeps of them.
void fast_import(const fs::path& repo, const fs::path& home) {
    const std::string cmd = fmt::format("cd '{}' && HOME='{}' GIT_CONFIG_NOSYSTEM=1 LC_ALL=C git fast-import --quiet",
                                        repo.string(), home.string());
    FILE* git = popen(cmd.c_str(), "w");
    if (!git) throw std::runtime_error("cannot start git fast-import");
    std::vector<int> version(kLines, 0);
    std::string s;
    auto flush = [&] {
        if (fwrite(s.data(), 1, s.size(), git) != s.size()) throw std::runtime_error("fast-import write failed");
        s.clear();
    };
    long when = 1'500'000'000;
    for (int c = 0; c < kFileCommits; ++c) {
        // Four lines a commit, spread over the file, so blame finds many small groups.
        for (int k = 0; k < 4 && c > 0; ++k) ++version[(c * 7919 + k * 4999) % kLines];
        std::string body;
        body.reserve(kLines * 24);
        for (int i = 0; i < kLines; ++i) fmt::format_to(std::back_inserter(body), "line {} version {}\n", i, version[i]);
        const std::string msg = fmt::format("Change {} of the big file", c);
        fmt::format_to(std::back_inserter(s),
                       "commit refs/heads/main\nmark :{}\nauthor Dev {} <dev{}@example.com> {} +0000\n"
                       "committer Dev {} <dev{}@example.com> {} +0000\ndata {}\n{}\n",
                       c + 1, c % 23, c % 23, when + c * 60, c % 23, c % 23, when + c * 60, msg.size(), msg);
        if (c > 0) fmt::format_to(std::back_inserter(s), "from :{}\n", c);
        fmt::format_to(std::back_inserter(s), "M 100644 inline big.txt\ndata {}\n", body.size());
        s += body;
        s += '\n';
        if (c == 0)
            for (int f = 0; f < kTreeFiles; ++f) {
                const std::string content = fmt::format("file {}\n", f);
                fmt::format_to(std::back_inserter(s), "M 100644 inline flat/File {:06}.txt\ndata {}\n{}\n", f,
                               content.size(), content);
            }
        flush();
    }
    if (pclose(git) != 0) throw std::runtime_error("git fast-import failed");
}

// HEAD's reflog: 200,000 entries over the file's commits, with the messages git writes.
void write_reflog(const fs::path& repo, const fs::path& home) {
    auto r = tarnvik_testing::run_process({"git", "rev-list", "--reverse", "main"}, repo, git_env(home));
    if (r.status != 0) throw std::runtime_error("rev-list failed");
    std::vector<std::string> oids;
    for (std::size_t pos = 0; pos < r.out.size();) {
        auto nl = r.out.find('\n', pos);
        oids.push_back(r.out.substr(pos, nl - pos));
        pos = nl + 1;
    }
    const char* messages[] = {"commit: Change the thing", "checkout: moving from main to topic",
                              "rebase -i (finish): returning to refs/heads/topic", "reset: moving to HEAD~1",
                              "commit (amend): Change the thing again", "merge topic: Fast-forward",
                              "cherry-pick: Port the fix", "pull: Fast-forward"};
    std::string log;
    std::string prev(40, '0');
    for (int i = 0; i < kReflogEntries; ++i) {
        const std::string& oid = oids[static_cast<std::size_t>(i) % oids.size()];
        fmt::format_to(std::back_inserter(log), "{} {} Dev <dev@example.com> {} +0000\t{}\n", prev, oid,
                       1'500'000'000 + i, messages[i % 8]);
        prev = oid;
    }
    tarnvik_testing::TempRepo::write_file_abs(repo / ".git" / "logs" / "HEAD", log);
}

const fs::path& views_repo() {
    static const fs::path dir = [] {
        auto root = build_dir() / "bench-data" / "history-views-v1";
        auto repo = root / "repo";
        if (!fs::exists(root / "done")) {
            fs::remove_all(root);
            fs::create_directories(repo);
            fs::create_directories(root / "home");
            run_git(repo, root / "home", {"init", "-q", "-b", "main"});
            fast_import(repo, root / "home");
            run_git(repo, root / "home", {"checkout", "-q", "-f", "main"});
            run_git(repo, root / "home", {"commit-graph", "write", "--reachable"});
            write_reflog(repo, root / "home");
            tarnvik_testing::TempRepo::write_file_abs(root / "done", "");
        }
        return repo;
    }();
    return dir;
}

// The shared 200,000-commit repository, under the build folder whatever the working folder.
const fs::path& big_repo() {
    static const fs::path dir = [] {
        setenv("TARNVIK_BENCH_DATA", (build_dir() / "bench-data").c_str(), 0);
        return bench_data::repository();
    }();
    return dir;
}

// Commands through the table, as the page calls them, on the git backend.
struct CommandRunner {
    tarnvik_desktop::RecordingSink sink;
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};
    fs::path home = build_dir() / "bench-data" / "history-views-v1" / "home";
    CommandRunner() {
        views_repo();
        bench_git::set_process_env(git_env(home));
        tarnvik_desktop::commands::set_backend_factory([] { return std::make_unique<tarnvik_git_cli::CliBackend>(); });
    }
    std::string call(const std::string& name, const nlohmann::json& args) {
        auto [ok, text] = tarnvik_desktop::run_command(*tarnvik_desktop::find_command(name), args.dump(), shell);
        if (!ok) throw std::runtime_error(name + " failed: " + text);
        return text;
    }
};

CommandRunner& runner() {
    static CommandRunner r;
    return r;
}

// The git runs of one call, each made into a command with the environment the runner gives git.
std::vector<tarnvik_git_cli::spawn::Command> recorded(const std::string& name, const nlohmann::json& args,
                                                      const fs::path& repo) {
    auto& r = runner();
    // The first call caches the repository's folder, as in later calls.
    return bench_git::recorded_commands(build_dir() / "bench-data" / fmt::format("trace-{}.json", name),
                                        [&] { r.call(name, args); }, repo, bench_git::env_pairs(git_env(r.home)));
}

// One command against its recorded git runs.
void compare_command(benchmark::State& state, const std::string& name, nlohmann::json args, const fs::path& repo) {
    args["path"] = repo.string();
    auto& r = runner();
    const auto commands = recorded(name, args, repo);
    const auto out_file = (build_dir() / "bench-data" / "bare-git.out").string();
    bench_git::compare_runs(
        state, [&] { for (const auto& cmd : commands) bench_git::run_to_file(cmd, out_file); }, "reply_bytes",
        [&] { return r.call(name, args).size(); });
    state.counters["git_runs"] = static_cast<double>(commands.size());
}

void BM_RepoBlame(benchmark::State& state) {
    compare_command(state, "repo_blame", {{"file", "big.txt"}}, views_repo());
}

void BM_RepoFileHistory(benchmark::State& state) {
    compare_command(state, "repo_file_history", {{"file", "big.txt"}, {"limit", state.range(0)}}, views_repo());
}

void BM_RepoListTree(benchmark::State& state) {
    compare_command(state, "repo_list_tree", {{"rev", "HEAD"}, {"treePath", "flat"}}, views_repo());
}

void BM_RepoReflog(benchmark::State& state) {
    compare_command(state, "repo_reflog", {{"limit", state.range(0)}}, views_repo());
}

// A query in every file of the tree, and one in few.
void BM_RepoSearchCode(benchmark::State& state) {
    const char* query = state.range(0) == 0 ? "line two" : "file 4242";
    compare_command(state, "repo_search_code", {{"query", query}, {"rev", "HEAD"}, {"limit", 1000}}, big_repo());
}

void BM_RepoInsights(benchmark::State& state) { compare_command(state, "repo_insights", nlohmann::json::object(), big_repo()); }

}  // namespace

BENCHMARK(BM_RepoBlame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepoFileHistory)->Arg(100)->Arg(5'000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepoListTree)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepoSearchCode)->Arg(0)->Arg(1)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepoReflog)->Arg(100)->Arg(200'000)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepoInsights)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
