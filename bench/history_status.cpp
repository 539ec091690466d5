// History and status on a 200,000-commit repository with 100,000 files, each timed against the
// bare git command line it runs (same arguments, same environment) writing to a file, in the
// same run. Counters: ours_s and git_s (mean seconds per call) and ratio = ours / git.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "bare_git.hpp"
#include "bench_data.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_git_cli/log_status.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace spawn = tarnvik_git_cli::spawn;

struct Fixture {
    std::filesystem::path dir = bench_data::repository();
    spawn::Git git{dir, true, false};
    std::unique_ptr<tarnvik_core::Repository> repo = [this] {
        auto r = tarnvik_git_cli::CliBackend().open(dir.string(), true);
        if (!r) throw std::runtime_error(r.error().to_string());
        return std::move(*r);
    }();
    std::string out_file = (dir.parent_path() / "bare-git.out").string();
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void compare(benchmark::State& state, const spawn::Args& args, const std::function<std::size_t()>& ours) {
    auto& f = fixture();
    bench_git::compare(state, f.git.command(args), f.out_file, "records", ours);
}

void BM_log_all(benchmark::State& state) {
    const auto max = static_cast<std::uint64_t>(state.range(0));
    compare(state, tarnvik_git_cli::log_all_args(max), [&] {
        auto commits = fixture().repo->log_all(max);
        if (!commits) throw std::runtime_error(commits.error().to_string());
        return commits->size();
    });
}

void BM_status(benchmark::State& state) {
    compare(state, tarnvik_git_cli::status_args(), [&] {
        auto st = fixture().repo->status();
        if (!st) throw std::runtime_error(st.error().to_string());
        return st->files.size();
    });
}

}  // namespace

BENCHMARK(BM_log_all)->Arg(2000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_status)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_MAIN();
