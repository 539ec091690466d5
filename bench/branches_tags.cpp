// Tags and the branch listing on a repository with 10,000 branches and 10,000 tags (half of them
// annotated), each timed against the git runs of one call (recorded from git's trace2 events, run
// alone with their output written to a file), alternated in the same run. Counters: ours_s and
// git_s (mean seconds per call) and ratio = ours / git.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bare_git.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kCommits = 2'000;
constexpr int kBranches = 10'000;
constexpr int kTags = 10'000;

using bench_git::git_env;

// One line of commits; branches and tags spread over it. Tag messages vary, some non-ASCII.
std::string stream() {
    std::string s;
    long when = 1'600'000'000;
    for (int i = 1; i <= kCommits; ++i) {
        const std::string msg = fmt::format("Change {}", i);
        fmt::format_to(std::back_inserter(s),
                       "commit refs/heads/main\nmark :{}\nauthor Dev <dev@example.com> {} +0000\n"
                       "committer Dev <dev@example.com> {} +0000\ndata {}\n{}\n",
                       i, when + i, when + i, msg.size(), msg);
        if (i > 1) fmt::format_to(std::back_inserter(s), "from :{}\n", i - 1);
        fmt::format_to(std::back_inserter(s), "M 100644 inline f{}\ndata 2\n{}\n\n", i % 50, i % 10);
    }
    for (int b = 0; b < kBranches; ++b)
        fmt::format_to(std::back_inserter(s), "reset refs/heads/topic/{:05}\nfrom :{}\n\n", b, 1 + b % kCommits);
    for (int t = 0; t < kTags; ++t) {
        const int at = 1 + (t * 7) % kCommits;
        if (t % 2) {
            fmt::format_to(std::back_inserter(s), "reset refs/tags/light-{:05}\nfrom :{}\n\n", t, at);
        } else {
            const std::string msg = t % 6 == 0 ? fmt::format("Release {} \xe2\x80\x94 caf\xc3\xa9\n\nNotes.\n", t)
                                               : fmt::format("Release {}\n", t);
            fmt::format_to(std::back_inserter(s), "tag v{:05}\nfrom :{}\ntagger Rel <rel@example.com> {} +0000\ndata {}\n{}\n",
                           t, at, when + kCommits + t, msg.size(), msg);
        }
    }
    return s;
}

fs::path repository() {
    const char* env = std::getenv("TARNVIK_BENCH_DATA");
    const fs::path root = env ? env : "build/bench-data";
    const auto dir = fs::absolute(root / "branches-tags");
    if (fs::exists(dir / ".git" / "bench-ready")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    const auto git = [&](std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), "git");
        auto r = tarnvik_testing::run_process(args, dir, git_env(dir / "home"), input);
        if (r.status != 0) throw std::runtime_error("bench data: " + args[1] + ": " + r.err);
    };
    git({"init", "-q", "-b", "main"});
    git({"fast-import", "--quiet"}, stream());
    git({"checkout", "-q", "-f", "main"});
    git({"pack-refs", "--all"});
    tarnvik_testing::TempRepo::write_file_abs(dir / ".git" / "bench-ready", "");
    return dir;
}

// Commands through the table, as the page calls them, on the git backend.
struct Runner {
    fs::path dir = repository();
    tarnvik_desktop::RecordingSink sink;
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};
    Runner() {
        bench_git::set_process_env(git_env(dir / "home"));
        tarnvik_desktop::commands::set_backend_factory([] { return std::make_unique<tarnvik_git_cli::CliBackend>(); });
    }
    std::string command(const char* name) {
        nlohmann::json args{{"path", dir.string()}};
        auto [ok, text] = tarnvik_desktop::run_command(*tarnvik_desktop::find_command(name), args.dump(), shell);
        if (!ok) throw std::runtime_error(std::string(name) + " failed: " + text);
        return text;
    }
    // The branch listing of the repository interface (no command of its own: the graph and the
    // overview read it).
    std::size_t refs() {
        auto repo = tarnvik_git_cli::CliBackend().open(dir.string(), true);
        if (!repo) throw std::runtime_error(repo.error().to_string());
        auto list = (*repo)->refs();
        if (!list) throw std::runtime_error(list.error().to_string());
        return list->size();
    }
};

Runner& runner() {
    static Runner r;
    return r;
}

// The git runs of one call, ready to run alone with the runner's environment.
std::vector<tarnvik_git_cli::spawn::Command> recorded(const char* what, const std::function<void()>& call) {
    auto& r = runner();
    return bench_git::recorded_commands(r.dir.parent_path() / fmt::format("trace-{}.json", what), call, r.dir,
                                        bench_git::env_pairs(git_env(r.dir / "home")));
}

void compare_with_recorded(benchmark::State& state, const char* what, const char* counter,
                           const std::function<std::size_t()>& ours) {
    const auto commands = recorded(what, [&] { ours(); });
    const auto out_file = (runner().dir.parent_path() / "bare-git.out").string();
    // Some runs of a call fail by design (no origin/HEAD to read): their time counts all the same.
    const auto bare = [&] {
        for (const auto& cmd : commands) {
            try {
                bench_git::run_to_file(cmd, out_file);
            } catch (const std::runtime_error&) {
            }
        }
    };
    bench_git::compare_runs(state, bare, counter, ours);
    state.counters["git_runs"] = static_cast<double>(commands.size());
}

void BM_RepoTags(benchmark::State& state) {
    compare_with_recorded(state, "repo_tags", "reply_bytes", [] { return runner().command("repo_tags").size(); });
}

void BM_BranchListing(benchmark::State& state) {
    compare_with_recorded(state, "refs", "refs", [] { return runner().refs(); });
}

}  // namespace

BENCHMARK(BM_RepoTags)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BranchListing)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
