// The history graph on a generated history with merges and a few hundred branches: the lane layout
// over 2,000 and 200,000 commits, and the whole "repo_graph" command beside the very git command
// lines it runs (recorded from git's own trace of one call, then replayed bare).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "bare_git.hpp"
#include "tarnvik_core/graph.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_core/log.hpp"
#include "tarnvik_core/model.hpp"
#include "tarnvik_core/refs.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kCommits = 200'000;

using bench_git::build_dir;
using bench_git::git_env;

// A main line with topic branches that fork from it, grow, and are merged back (some keep going
// after their merge); a few hundred local branches, remote-tracking branches and tags at the end.
std::string history_stream() {
    std::mt19937 rng(42);
    std::string s;
    s.reserve(static_cast<std::size_t>(kCommits) * 220);
    int mark = 0, main_tip = 0, next_topic = 0;
    struct Topic {
        int id, tip;
    };
    std::vector<Topic> active, finished;
    const char* names[] = {"Ada Lovelace", "Grace Hopper", "Linus Nilsson", "\xc3\x85sa \xc3\x96" "berg"};
    auto commit = [&](const char* ref, int first, int second, const std::string& subject) {
        ++mark;
        const char* name = names[mark % 4];
        std::string msg = subject + "\n";
        if (mark % 3) msg += fmt::format("\nLonger explanation of change {}.\n", mark);
        s += fmt::format("commit {}\nmark :{}\n", ref, mark);
        s += fmt::format("author {} <dev{}@example.com> {} +0000\n", name, mark % 4, 1'600'000'000 + mark * 60);
        s += fmt::format("committer {} <dev{}@example.com> {} +0000\n", name, mark % 4, 1'600'000'000 + mark * 60);
        s += fmt::format("data {}\n{}\n", msg.size(), msg);
        if (first) s += fmt::format("from :{}\n", first);
        if (second) s += fmt::format("merge :{}\n", second);
        s += "\n";
        return mark;
    };
    while (mark < kCommits) {
        auto roll = rng() % 100;
        if (!main_tip || roll < 35 || active.empty()) {
            main_tip = commit("refs/heads/main", main_tip, 0, fmt::format("Change {} on main", mark + 1));
            if (active.size() < 60 && rng() % 4 == 0) active.push_back({next_topic++, main_tip});
        } else if (roll < 94) {
            auto& t = active[rng() % active.size()];
            t.tip = commit("refs/gen/topic", t.tip, 0, fmt::format("Work {} on topic-{}", mark + 1, t.id));
        } else {
            auto i = rng() % active.size();
            auto t = active[i];
            main_tip = commit("refs/heads/main", main_tip, t.tip,
                              fmt::format("Merge branch 'topic-{}' into main", t.id));
            finished.push_back(t);
            if (rng() % 5) active.erase(active.begin() + static_cast<long>(i));  // most stop after the merge
        }
    }
    // Branch refs: every active topic, and the last finished ones, up to a few hundred.
    int refs = 0;
    auto reset = [&](const std::string& ref, int at) { s += fmt::format("reset {}\nfrom :{}\n\n", ref, at); };
    for (const auto& t : active) reset(fmt::format("refs/heads/topic-{}", t.id), t.tip), ++refs;
    for (auto it = finished.rbegin(); it != finished.rend() && refs < 300; ++it, ++refs) {
        reset(fmt::format("refs/heads/topic-{}", it->id), it->tip);
        if (refs % 3 == 0) reset(fmt::format("refs/remotes/origin/topic-{}", it->id), it->tip);
    }
    reset("refs/remotes/origin/main", main_tip);
    for (int t = 0; t < 40; ++t) reset(fmt::format("refs/tags/v{}", t), kCommits / 40 * (t + 1) - 7);
    return s;
}

// The generated repository, kept under build/bench-data between runs.
const fs::path& bench_repo() {
    static const fs::path dir = [] {
        auto root = build_dir() / "bench-data" / "graph-200k-v2";
        auto repo = root / "repo";
        auto env = git_env(root / "home");
        if (!fs::exists(root / "done")) {
            fs::remove_all(root);
            fs::create_directories(repo);
            fs::create_directories(root / "home");
            auto run = [&](std::vector<std::string> args, const std::string& input = {}) {
                auto r = tarnvik_testing::run_process(args, repo, env, input);
                if (r.status != 0) throw std::runtime_error("bench fixture: " + args[1] + ": " + r.err);
            };
            run({"git", "init", "-q", "-b", "main"});
            run({"git", "fast-import", "--quiet"}, history_stream());
            run({"git", "update-ref", "-d", "refs/gen/topic"});
            run({"git", "symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
            // A configured origin, so branches without upstream find their namesakes there.
            run({"git", "config", "remote.origin.url", (root / "nowhere").string()});
            run({"git", "config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
            run({"git", "commit-graph", "write", "--reachable"});
            tarnvik_testing::TempRepo::write_file_abs(root / "done", "");
        }
        return repo;
    }();
    return dir;
}

tarnvik_testing::RunResult git(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = tarnvik_testing::run_process(argv, bench_repo(), git_env(bench_repo().parent_path() / "home"));
    if (r.status != 0) throw std::runtime_error("git failed: " + r.err);
    return r;
}

std::vector<std::string> log_all_args(std::int64_t limit) {
    std::vector<std::string> a{"log", "--all", "--topo-order"};
    for (auto f : tarnvik_core::parse::kLogFormatArgs) a.emplace_back(f);
    a.push_back(fmt::format("--max-count={}", limit));
    return a;
}

struct Loaded {
    std::vector<tarnvik_core::model::Commit> commits;
    std::vector<tarnvik_core::model::RepoRef> refs;
};

const Loaded& loaded(std::int64_t limit) {
    static std::map<std::int64_t, Loaded> cache;
    auto& l = cache[limit];
    if (l.commits.empty()) {
        l.commits = tarnvik_core::parse::log(git(log_all_args(limit)).out).value();
        l.refs = tarnvik_core::parse::refs(git({"for-each-ref", std::string(tarnvik_core::parse::kRefsFormat),
                                                "refs/heads", "refs/remotes", "refs/tags"})
                                               .out)
                     .value();
    }
    return l;
}

// The layout as records, then serialised: what a reply built from the Layout costs.
void BM_LayoutWith(benchmark::State& state) {
    const auto& l = loaded(state.range(0));
    std::uint64_t lanes = 0, folds = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto layout = tarnvik_core::graph::layout_with(l.commits, l.refs, "main", {});
        auto text = tarnvik_core::json::to_json(layout);
        lanes = layout.laneCount;
        folds = layout.foldable.size();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["commits"] = static_cast<double>(l.commits.size());
    state.counters["lanes"] = static_cast<double>(lanes);
    state.counters["foldable"] = static_cast<double>(folds);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

// The same JSON written straight from the commits into a fresh string.
void BM_WriteLayout(benchmark::State& state) {
    const auto& l = loaded(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text;
        tarnvik_core::json::Writer w(text);
        tarnvik_core::graph::write_layout_with(w, l.commits, l.refs, "main", {});
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["commits"] = static_cast<double>(l.commits.size());
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

void BM_GitLogAll(benchmark::State& state) {
    bench_repo();
    auto args = log_all_args(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(git(args));
}

// The command through the table, as the page calls it, on the git backend.
struct CommandRunner {
    tarnvik_desktop::RecordingSink sink;
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};
    CommandRunner() {
        bench_repo();
        bench_git::set_process_env(git_env(bench_repo().parent_path() / "home"));
        tarnvik_desktop::commands::set_backend_factory([] { return std::make_unique<tarnvik_git_cli::CliBackend>(); });
    }
    std::string graph(std::int64_t limit) {
        nlohmann::json args{{"path", bench_repo().string()}, {"limit", limit}};
        auto [ok, text] = tarnvik_desktop::run_command(*tarnvik_desktop::find_command("repo_graph"), args.dump(), shell);
        if (!ok) throw std::runtime_error("repo_graph failed: " + text);
        return text;
    }
};

CommandRunner& runner() {
    static CommandRunner r;
    return r;
}

// The argument vectors of every git run of one call, from git's trace2 "start" events (top-level
// processes only), in the order they started.
const std::vector<std::vector<std::string>>& recorded_runs(std::int64_t limit) {
    static std::map<std::int64_t, std::vector<std::vector<std::string>>> cache;
    auto& runs = cache[limit];
    // The first call caches the repository's folder, as in later calls.
    if (runs.empty())
        runs = bench_git::traced_runs(bench_repo().parent_path() / fmt::format("trace-{}.json", limit),
                                      [&] { runner().graph(limit); });
    return runs;
}

// The command through the command table and the git runs of one call (each recorded run alone,
// its output written to a file), alternated. Counters: ours_s and git_s (mean seconds per call),
// ratio = ours / git.
void BM_RepoGraph(benchmark::State& state) {
    auto& r = runner();
    const auto& runs = recorded_runs(state.range(0));
    std::vector<tarnvik_git_cli::spawn::Command> commands;
    const auto env = bench_git::env_pairs(git_env(bench_repo().parent_path() / "home"));
    for (const auto& argv : runs) commands.push_back(bench_git::replayed(argv, bench_repo(), env));
    const auto out_file = (bench_repo().parent_path() / "bare-git.out").string();
    bench_git::compare_runs(
        state, [&] { for (const auto& cmd : commands) bench_git::run_to_file(cmd, out_file); }, "reply_bytes",
        [&] { return r.graph(state.range(0)).size(); });
    state.counters["git_runs"] = static_cast<double>(runs.size());
}

BENCHMARK(BM_RepoGraph)->Arg(2'000)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepoGraph)->Arg(200'000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutWith)->Arg(2'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLayout)->Arg(2'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitLogAll)->Arg(2'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
