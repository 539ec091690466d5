// repo_diff of one file, timed against the git diff it runs (same arguments and environment, output
// to a file) in the same run. Three files: 100,000 short ASCII lines with a change every 100 lines;
// a translation file of long non-ASCII lines where every translated line changed (thousands of
// hunks); a 50,000-line file rewritten and staged. Counters: ours_s and git_s (mean seconds per
// call), ratio = ours / git, and the reply's bytes.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "bare_git.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/scoped_env.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace {

struct Fixture {
    tarnvik_testing::TempRepo repo;
    tarnvik_testing::ScopedEnv vars;
    std::string file;
    bool staged;
    std::string out_file;
    std::string args;
    tarnvik_desktop::RecordingSink sink;
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};

    Fixture(std::string name, const std::string& old_text, const std::string& new_text, bool stage)
        : file(std::move(name)), staged(stage) {
        vars.set_all(repo.env());
        repo.commit_file(file, old_text, "base");
        repo.write(file, new_text);
        if (staged) repo.git({"add", "--", file});
        out_file = (repo.root() / "bare-git.out").string();
        args = nlohmann::json{{"path", repo.dir().string()}, {"file", file}, {"staged", staged}, {"context", nullptr}}
                   .dump();
    }
};

// A change every 100 lines, alternating edits, insertions and deletions.
Fixture& short_lines() {
    static Fixture f = [] {
        std::string old_text, new_text;
        for (int i = 0; i < 100000; ++i) {
            std::string line = "line " + std::to_string(i) + " of a long file with some text on it\n";
            old_text += line;
            if (i % 100 == 50) {
                if (i % 300 == 50) new_text += "changed " + line;
                else if (i % 300 == 150) new_text += line + "inserted\n";
                continue;
            }
            new_text += line;
        }
        return Fixture("big file.txt", old_text, new_text, false);
    }();
    return f;
}

// A translation file: keys in ASCII, translated values of ~200 bytes of Cyrillic and CJK text; every
// tenth line is a translated entry, and each translation changed (one hunk each).
Fixture& long_utf8_lines() {
    static Fixture f = [] {
        const std::string ru = "\xd0\x9f\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb2\xd0\xbe\xd0\xb4 ";   // "Перевод "
        const std::string zh = "\xe7\xbf\xbb\xe8\xaf\x91\xe6\x96\x87\xe6\x9c\xac";              // "翻译文本"
        std::string old_text, new_text;
        for (int i = 0; i < 40000; ++i) {
            if (i % 10 != 5) {
                std::string line = "# context line " + std::to_string(i) + "\n";
                old_text += line;
                new_text += line;
                continue;
            }
            std::string value;
            for (int k = 0; k < 8; ++k) value += (k % 2 ? zh : ru);
            old_text += "key." + std::to_string(i) + " = \"" + value + "\"\n";
            new_text += "key." + std::to_string(i) + " = \"" + zh + value + ru + "\"\n";
        }
        return Fixture("messages.po", old_text, new_text, false);
    }();
    return f;
}

// Every line of a 50,000-line file rewritten, and the rewrite staged.
Fixture& staged_rewrite() {
    static Fixture f = [] {
        std::string old_text, new_text;
        for (int i = 0; i < 50000; ++i) {
            old_text += "int value_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
            new_text += "long renamed_value_" + std::to_string(i) + " = " + std::to_string(i * 7) + "L;\n";
        }
        return Fixture("generated.c", old_text, new_text, true);
    }();
    return f;
}

void run(benchmark::State& state, Fixture& f) {
    const auto* cmd = tarnvik_desktop::find_command("repo_diff");
    // What the repository runs for this call, exactly as the runner describes it.
    tarnvik_git_cli::spawn::Git git{f.repo.dir(), false, false};
    tarnvik_git_cli::spawn::Args args{"--literal-pathspecs", "diff", "--no-color", "-U3"};
    if (f.staged) args.emplace_back("--cached");
    args.emplace_back("--");
    args.push_back(f.file);
    const auto bare = git.command(args);
    bench_git::compare(state, bare, f.out_file, "reply_bytes", [&] {
        auto [ok, json] = tarnvik_desktop::run_command(*cmd, f.args, f.shell);
        if (!ok) throw std::runtime_error(json);
        return json.size();
    });
}

void BM_repo_diff(benchmark::State& state) { run(state, short_lines()); }
void BM_repo_diff_long_utf8_hunks(benchmark::State& state) { run(state, long_utf8_lines()); }
void BM_repo_diff_staged_rewrite(benchmark::State& state) { run(state, staged_rewrite()); }

}  // namespace

BENCHMARK(BM_repo_diff)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_repo_diff_long_utf8_hunks)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_repo_diff_staged_rewrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_MAIN();
