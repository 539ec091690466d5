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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// The build folder: the benchmark programs live in build/bench.
inline std::filesystem::path build_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path().parent_path();
}

// The environment that keeps the benchmarks' git away from the user's and the system's settings.
inline std::vector<std::string> git_env(const std::filesystem::path& home) {
    return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(), "GIT_CONFIG_NOSYSTEM=1",
            "LC_ALL=C"};
}

// "NAME=value" texts as environment pairs.
inline spawn::EnvPairs env_pairs(const std::vector<std::string>& texts) {
    spawn::EnvPairs out;
    for (const auto& kv : texts) out.emplace_back(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
    return out;
}

// Sets "NAME=value" texts in this process's environment, which the command runners' git inherits.
inline void set_process_env(const std::vector<std::string>& texts) {
    for (const auto& [name, value] : env_pairs(texts)) setenv(name.c_str(), value.c_str(), 1);
}

// The argument vectors (the program first) of the git processes one call starts, in order, from
// git's trace2 "start" events of top-level processes. The call runs twice: once to warm the
// process-wide caches as in later calls, then traced into trace_file.
inline std::vector<std::vector<std::string>> traced_runs(const std::filesystem::path& trace_file,
                                                         const std::function<void()>& call) {
    call();
    std::filesystem::remove(trace_file);
    setenv("GIT_TRACE2_EVENT", trace_file.c_str(), 1);
    call();
    unsetenv("GIT_TRACE2_EVENT");
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(trace_file);
    for (std::string line; std::getline(in, line);) {
        auto e = nlohmann::json::parse(line);
        if (e.at("event") == "start" && e.at("sid").get<std::string>().find('/') == std::string::npos)
            runs.push_back(e.at("argv").get<std::vector<std::string>>());
    }
    return runs;
}

// A traced run as the runner starts it: in cwd, with env (the benchmark's isolation) and the
// settings the runner gives every git it runs.
inline spawn::Command replayed(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                               spawn::EnvPairs env) {
    spawn::Command cmd{"git", {argv.begin() + 1, argv.end()}, {}, std::move(env), cwd, std::nullopt};
    cmd.set_env.emplace_back("GIT_TERMINAL_PROMPT", "0");
    cmd.set_env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
    cmd.set_env.emplace_back("GIT_FLUSH", "0");
    cmd.set_env.emplace_back("PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    return cmd;
}

// traced_runs, each replayed.
inline std::vector<spawn::Command> recorded_commands(const std::filesystem::path& trace_file,
                                                     const std::function<void()>& call,
                                                     const std::filesystem::path& cwd, const spawn::EnvPairs& env) {
    std::vector<spawn::Command> commands;
    for (const auto& argv : traced_runs(trace_file, call)) commands.push_back(replayed(argv, cwd, env));
    return commands;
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
