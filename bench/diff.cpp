// repo_diff of one 100,000-line file with changes spread through it, timed against the git diff it
// runs (same arguments and environment, output to a file) in the same run. Counters: ours_s and
// git_s (mean seconds per call), ratio = ours / git, and the hunks parsed.
#include <benchmark/benchmark.h>

#include "bare_git.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace {

struct Fixture {
    tarnvik_testing::TempRepo repo;
    std::string out_file;
    std::string args;
    tarnvik_desktop::RecordingSink sink;
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};

    Fixture() {
        for (const auto& kv : repo.env()) {
            auto eq = kv.find('=');
            setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
        }
        std::string old_text, new_text;
        for (int i = 0; i < 100000; ++i) {
            std::string line = "line " + std::to_string(i) + " of a long file with some text on it\n";
            old_text += line;
            // one change in every 100 lines, alternating edits, insertions and deletions
            if (i % 100 == 50) {
                if (i % 300 == 50) new_text += "changed " + line;
                else if (i % 300 == 150) new_text += line + "inserted\n";
                continue;
            }
            new_text += line;
        }
        repo.commit_file("big file.txt", old_text, "base");
        repo.write("big file.txt", new_text);
        out_file = (repo.root() / "bare-git.out").string();
        args = "{\"path\":" + tarnvik_core::json::to_json(repo.dir().string()) +
               ",\"file\":\"big file.txt\",\"staged\":false,\"context\":null}";
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_repo_diff(benchmark::State& state) {
    auto& f = fixture();
    const auto* cmd = tarnvik_desktop::find_command("repo_diff");
    // What the repository runs for this call, exactly as the runner describes it.
    tarnvik_git_cli::spawn::Git git{f.repo.dir(), false, false};
    const auto bare = git.command({"--literal-pathspecs", "diff", "--no-color", "-U3", "--", "big file.txt"});
    bench_git::compare(state, bare, f.out_file, "reply_bytes", [&] {
        auto [ok, json] = tarnvik_desktop::run_command(*cmd, f.args, f.shell);
        if (!ok) throw std::runtime_error(json);
        return json.size();
    });
}

}  // namespace

BENCHMARK(BM_repo_diff)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_MAIN();
