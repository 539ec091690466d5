#pragma once
// Bare git for the benchmarks: the command exactly as the runner describes it (same arguments, same
// environment), standard output written to a file, so our call is compared with git alone.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_git_cli/spawn.hpp"

extern char** environ;

namespace bench_git {

namespace spawn = tarnvik_git_cli::spawn;

// Runs the command exactly as the runner would describe it, standard output into a file.
inline void run_to_file(const spawn::Command& cmd, const std::string& out_file) {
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

// Alternates bare git (`bare`: every git run of one call) and our call so both see the same cache
// state; reports both (ours_s, git_s: mean seconds per call), their ratio and `what`, the size our
// call answered.
inline void compare_runs(benchmark::State& state, const std::function<void()>& bare, const char* what,
                         const std::function<std::size_t()>& ours) {
    using Clock = std::chrono::steady_clock;
    double ours_s = 0, git_s = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bare();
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
    state.counters[what] = static_cast<double>(items);
}

// compare_runs for a call that runs one git command.
inline void compare(benchmark::State& state, const spawn::Command& cmd, const std::string& out_file,
                    const char* what, const std::function<std::size_t()>& ours) {
    compare_runs(state, [&] { run_to_file(cmd, out_file); }, what, ours);
}

}  // namespace bench_git
