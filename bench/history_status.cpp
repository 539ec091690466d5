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

#include "bench_data.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_git_cli/log_status.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace spawn = tarnvik_git_cli::spawn;

// Runs the command exactly as the runner would describe it, standard output into a file.
void run_to_file(const spawn::Command& cmd, const std::string& out_file) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view kv = *e;
        const auto name = kv.substr(0, kv.find('='));
        bool drop = std::find(cmd.unset_env.begin(), cmd.unset_env.end(), name) != cmd.unset_env.end();
        for (const auto& [k, v] : cmd.set_env) drop = drop || k == name;
        if (!drop) env.emplace_back(kv);
    }
    std::string path_value;
    for (const auto& [k, v] : cmd.set_env) {
        env.push_back(k + "=" + v);
        if (k == "PATH") path_value = v;
    }
    std::string program = cmd.program;
    for (std::string_view rest = path_value; !rest.empty();) {
        const auto colon = rest.find(':');
        const std::string candidate = std::string(rest.substr(0, colon)) + "/" + cmd.program;
        if (access(candidate.c_str(), X_OK) == 0) {
            program = candidate;
            break;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    std::vector<char*> argv{program.data()}, envp;
    std::vector<std::string> args = cmd.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(&fa, cmd.cwd->c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start git");
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("git failed");
}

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

// Alternates our call and bare git so both see the same cache state; reports both and the ratio.
void compare(benchmark::State& state, const spawn::Args& args, const std::function<std::size_t()>& ours) {
    auto& f = fixture();
    const spawn::Command cmd = f.git.command(args);
    double ours_s = 0, git_s = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        run_to_file(cmd, f.out_file);
        auto t1 = Clock::now();
        items = ours();
        auto t2 = Clock::now();
        git_s += std::chrono::duration<double>(t1 - t0).count();
        ours_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours_s / n;
    state.counters["git_s"] = git_s / n;
    state.counters["ratio"] = ours_s / git_s;
    state.counters["records"] = static_cast<double>(items);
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
