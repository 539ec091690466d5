// Opening a repository: `repo_overview` as the page calls it (through the command table, on the git
// backend) on the shared 200,000-commit repository with 100,000 files, beside the very git command
// lines one call runs (recorded from git's own trace of a call, then replayed bare, output to a
// file), alternated in the same run. Counters: ours_s and git_s (mean seconds per call) and
// ratio = ours / git.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bare_git.hpp"
#include "bench_data.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

namespace fs = std::filesystem;

using bench_git::build_dir;
// The isolated environment as pairs: set in this process and given to the replayed git runs.
tarnvik_git_cli::spawn::EnvPairs git_env(const fs::path& home) {
    return bench_git::env_pairs(bench_git::git_env(home));
}

struct Runner {
    fs::path repo;
    fs::path home = build_dir() / "bench-data" / "repo-overview-home";
    tarnvik_desktop::RecordingSink sink;
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};
    Runner() {
        setenv("TARNVIK_BENCH_DATA", (build_dir() / "bench-data").c_str(), 0);
        repo = bench_data::repository();
        fs::create_directories(home);
        bench_git::set_process_env(bench_git::git_env(home));
        tarnvik_desktop::commands::set_backend_factory([] { return std::make_unique<tarnvik_git_cli::CliBackend>(); });
    }
    std::string overview() {
        const nlohmann::json args{{"path", repo.string()}};
        auto [ok, text] = tarnvik_desktop::run_command(*tarnvik_desktop::find_command("repo_overview"), args.dump(), shell);
        if (!ok) throw std::runtime_error("repo_overview failed: " + text);
        return text;
    }
};

Runner& runner() {
    static Runner r;
    return r;
}

// The git runs of one call, each made into a command with the environment the runner gives git.
std::vector<tarnvik_git_cli::spawn::Command> recorded() {
    auto& r = runner();
    // The first call caches git's version, as in every later call.
    auto commands = bench_git::recorded_commands(build_dir() / "bench-data" / "trace-repo_overview.json",
                                                 [&] { r.overview(); }, r.repo, git_env(r.home));
    if (commands.empty()) throw std::runtime_error("no git run recorded for repo_overview");
    return commands;
}

void BM_RepoOverview(benchmark::State& state) {
    auto& r = runner();
    const auto commands = recorded();
    const auto out_file = (build_dir() / "bench-data" / "bare-git.out").string();
    bench_git::compare_runs(
        state, [&] { for (const auto& cmd : commands) bench_git::run_to_file(cmd, out_file); }, "reply_bytes",
        [&] { return r.overview().size(); });
    state.counters["git_runs"] = static_cast<double>(commands.size());
}

}  // namespace

BENCHMARK(BM_RepoOverview)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
