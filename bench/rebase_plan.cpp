// The interactive rebase from a plan: 1,000 commits, every one reworded, against git's own
// "rebase -i" running the same instruction list (the same exec lines amending from message files),
// in the same run. Before each timed run the branch is put back at its original tip. Counters:
// ours_s and git_s (mean seconds per rebase) and ratio = ours / git.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_git.hpp"
#include "tarnvik_core/rebase_plan.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times the same rewords twice per iteration, first by git and then by CliRepository::rebase, on
// one repository kept on disk between runs. The fixture makes or reuses that repository and reads
// the base, the tip and the commit ids from it; the benchmark turns those ids into both the plan
// and git's instruction list. Each side rewrites main, so each must start from reset(), which puts
// the commits named in the plan back on the branch.
constexpr int kCommits = 1'000;

std::vector<std::string> git_env(const fs::path& home) {
    return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(), "GIT_CONFIG_NOSYSTEM=1",
            "LC_ALL=C", "GIT_AUTHOR_NAME=Dev", "GIT_AUTHOR_EMAIL=dev@example.com", "GIT_COMMITTER_NAME=Dev",
            "GIT_COMMITTER_EMAIL=dev@example.com"};
}

struct Fixture {
    fs::path dir;
    std::string base, tip;
    std::vector<std::string> ids;

    Fixture() {
        const char* env = std::getenv("TARNVIK_BENCH_DATA");
        dir = fs::absolute(fs::path(env ? env : "build/bench-data") / "rebase-1k-v2");
        bench_git::set_process_env(git_env(dir / "home"));
        // The marker is written last, so a build that was cut short is wiped and started again.
        // While it exists the history is reused as it stands: a change to the commits made below
        // needs another folder name to take effect.
        if (!fs::exists(dir / ".git" / "bench-ready")) {
            fs::remove_all(dir);
            fs::create_directories(dir / "home");
            std::string s;
            // One commit more than is rebased: with 1,001 on main, main~1000 is the first commit
            // and serves as the base.
            for (int i = 1; i <= kCommits + 1; ++i) {
                const std::string msg = fmt::format("Change {}\n", i);
                fmt::format_to(std::back_inserter(s),
                               "commit refs/heads/main\nmark :{}\nauthor Dev <dev@example.com> {} +0000\n"
                               "committer Dev <dev@example.com> {} +0000\ndata {}\n{}\n",
                               i, 1'600'000'000 + i, 1'600'000'000 + i, msg.size(), msg);
                if (i > 1) fmt::format_to(std::back_inserter(s), "from :{}\n", i - 1);
                // Every commit changes its file, so none becomes empty when replayed.
                const std::string content = fmt::format("{}\n", i);
                // Files f0 to f99 are used in turn: commit 101 changes f1 from 1 to 101.
                fmt::format_to(std::back_inserter(s), "M 100644 inline f{}\ndata {}\n{}\n", i % 100, content.size(),
                               content);
            }
            git({"init", "-q", "-b", "main"});
            git({"fast-import", "--quiet"}, s);
            // fast-import writes only objects and refs; this fills the index and work tree.
            git({"checkout", "-q", "-f", "main"});
            tarnvik_testing::TempRepo::write_file_abs(dir / ".git" / "bench-ready", "");
        }
        tip = out({"rev-parse", "main"});
        base = out({"rev-parse", "main~" + std::to_string(kCommits)});
        // Oldest first, the order in which the pick lines are applied.
        std::string list = tarnvik_testing::run_process({"git", "rev-list", "--reverse", base + "..main"}, dir).out;
        for (std::size_t at = 0; at < list.size();) {
            const auto nl = list.find('\n', at);
            ids.push_back(list.substr(at, nl - at));
            at = nl + 1;
        }
    }
    void git(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), "git");
        auto r = tarnvik_testing::run_process(args, dir, {}, input);
        if (r.status != 0) throw std::runtime_error("bench data: " + args[1] + ": " + r.err);
    }
    std::string out(std::vector<std::string> args) {
        args.insert(args.begin(), "git");
        auto r = tarnvik_testing::run_process(args, dir);
        if (r.status != 0) throw std::runtime_error("bench data: " + args[1] + ": " + r.err);
        return r.out.substr(0, r.out.find('\n'));
    }
    // main is the checked-out branch, so this moves it along with the index and work tree. tip is
    // a hash, not a branch name, so it still means the old commits after a rebase has moved main.
    void reset() { git({"reset", "-q", "--hard", tip}); }
};

// Quotes a path for the shell. A single quote can't be escaped inside single quotes, so it's
// becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

void BM_RebasePlanRewords(benchmark::State& state) {
    Fixture f;
    tarnvik_core::rebase::RebasePlan plan{f.base, {}};
    for (std::size_t i = 0; i < f.ids.size(); ++i)
        plan.steps.push_back({f.ids[i], tarnvik_core::rebase::RebaseAction::Reword, fmt::format("Reworded {}\n", i)});

    // git's own run: the same instruction list, its message files in a folder of their own.
    const fs::path msgs = f.dir / ".git" / "bench-msgs";
    // Files inside .git aren't part of the work tree, so the hard resets leave them alone.
    fs::create_directories(msgs);
    std::string todo;
    for (std::size_t i = 0; i < f.ids.size(); ++i) {
        tarnvik_testing::TempRepo::write_file_abs(msgs / std::to_string(i), *plan.steps[i].newMessage);
        todo += fmt::format("pick {}\nexec git commit --amend -F {}\n", f.ids[i], quote((msgs / std::to_string(i)).string()));
    }
    const fs::path todo_file = f.dir / ".git" / "bench-todo";
    tarnvik_testing::TempRepo::write_file_abs(todo_file, todo);
    const tarnvik_git_cli::spawn::Git git{f.dir, true, false};
    auto cmd = git.command({"rebase", "-i", "--end-of-options", f.base});
    cmd.set_env.emplace_back("GIT_SEQUENCE_EDITOR", "cp " + quote(todo_file.string()));
    // true exits at once with success, so a message git would open in an editor is taken
    // unchanged.
    cmd.set_env.emplace_back("GIT_EDITOR", "true");
    const std::string out_file = (f.dir.parent_path() / "bare-git.out").string();

    tarnvik_git_cli::CliRepository repo(f.dir, true);
    double ours_s = 0, git_s = 0;
    for (auto _ : state) {
        f.reset();
        auto t0 = Clock::now();
        bench_git::run_to_file(cmd, out_file);
        auto t1 = Clock::now();
        f.reset();
        auto t2 = Clock::now();
        auto done = repo.rebase(plan);
        auto t3 = Clock::now();
        if (!done || !std::holds_alternative<tarnvik_core::rebase::RebaseOutcome::Completed>(done->kind))
            throw std::runtime_error("rebase did not complete");
        git_s += std::chrono::duration<double>(t1 - t0).count();
        ours_s += std::chrono::duration<double>(t3 - t2).count();
        // Only our seconds become the reported time; git's show up in the counters alone.
        state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
    }
    // The next process reads tip from main, so main has to be left on the original commits.
    f.reset();
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours_s / n;
    state.counters["git_s"] = git_s / n;
    state.counters["ratio"] = ours_s / git_s;
}

}  // namespace

BENCHMARK(BM_RebasePlanRewords)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
