#pragma once
// A large generated repository for the benchmarks: 200,000 commits with merges over a tree of
// 100,000 files, made once with git fast-import and kept under build/bench-data. Every run after
// the first reuses it.
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarnvik_testing/temp_repo.hpp"

namespace bench_data {

inline constexpr int kCommits = 200'000;
inline constexpr int kFiles = 100'000;

inline std::string file_path(long i) { return fmt::format("src/d{:04}/file_{:02}.txt", i / 100, i % 100); }

// The fast-import stream: one root commit adding every file, then blocks of ten commits: seven on
// main, two on a side branch forked from main at the block's start, and a merge of the side into
// main. Messages vary in length, some hold non-ASCII text.
inline std::string fast_import_stream() {
    std::string s;
    s.reserve(96u << 20);
    long mark = 0, when = 1'600'000'000;
    auto commit = [&](const char* ref, long from, long merge, const std::string& msg, long file) {
        ++mark;
        ++when;
        fmt::format_to(std::back_inserter(s),
                       "commit {}\nmark :{}\nauthor Dev {} <dev{}@example.com> {} +0000\n"
                       "committer Dev {} <dev{}@example.com> {} +0000\ndata {}\n{}\n",
                       ref, mark, mark % 37, mark % 37, when, mark % 29, mark % 29, when + mark % 3, msg.size(), msg);
        if (from > 0) fmt::format_to(std::back_inserter(s), "from :{}\n", from);
        if (merge > 0) fmt::format_to(std::back_inserter(s), "merge :{}\n", merge);
        if (file >= 0) {
            const std::string content = fmt::format("content {} of {}\n", mark, file);
            fmt::format_to(std::back_inserter(s), "M 100644 inline {}\ndata {}\n{}\n", file_path(file),
                           content.size(), content);
        }
        return mark;
    };
    auto message = [](long n) {
        std::string m = fmt::format("Change {}: adjust the thing", n);
        if (n % 3 == 0) m += "\n\nA longer body explaining the change in some detail, the way people write them.\n";
        if (n % 11 == 0) m += "\nR\xC3\xA9sum\xC3\xA9 of the caf\xC3\xA9 work \xE6\x97\xA5\xE6\x9C\xAC\n";
        return m;
    };
    // Root commit with the whole tree.
    ++mark;
    fmt::format_to(std::back_inserter(s),
                   "commit refs/heads/main\nmark :{}\nauthor Dev <dev@example.com> {} +0000\n"
                   "committer Dev <dev@example.com> {} +0000\ndata 7\nInitial\n",
                   mark, when, when);
    for (long f = 0; f < kFiles; ++f) {
        const std::string content = fmt::format("file {}\nline two\n", f);
        fmt::format_to(std::back_inserter(s), "M 100644 inline {}\ndata {}\n{}\n", file_path(f), content.size(), content);
    }
    long main_tip = mark, made = 1, n = 0;
    while (made < kCommits) {
        const long fork = main_tip;
        for (int k = 0; k < 7 && made < kCommits; ++k, ++made, ++n)
            main_tip = commit("refs/heads/main", main_tip, 0, message(n), (n * 7919) % kFiles);
        long side = fork;
        for (int k = 0; k < 2 && made < kCommits; ++k, ++made, ++n)
            side = commit("refs/heads/side", side, 0, message(n), (n * 104729) % kFiles);
        if (made < kCommits) {
            main_tip = commit("refs/heads/main", main_tip, side, fmt::format("Merge branch 'side' ({})", n), -1);
            ++made;
            ++n;
        }
    }
    return s;
}

inline void git(const std::filesystem::path& dir, std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "git");
    auto r = tarnvik_testing::run_process(args, dir, {"GIT_CONFIG_NOSYSTEM=1", "LC_ALL=C"}, input);
    if (r.status != 0) throw std::runtime_error("bench data: " + args[1] + ": " + r.err);
}

// The repository's work tree, made on first use: main checked out, 100 files modified and 100
// untracked files added so status has something to report.
inline std::filesystem::path repository() {
    const char* env = std::getenv("TARNVIK_BENCH_DATA");
    const std::filesystem::path root = env ? env : "build/bench-data";
    const auto dir = std::filesystem::absolute(root / "history-200k");
    if (std::filesystem::exists(dir / ".git" / "bench-ready")) return dir;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"fast-import", "--quiet"}, fast_import_stream());
    git(dir, {"checkout", "-q", "-f", "main"});
    git(dir, {"commit-graph", "write", "--reachable"});
    for (long f = 0; f < 100; ++f) {
        tarnvik_testing::TempRepo::write_file_abs(dir / file_path(f * 997), "modified\n");
        tarnvik_testing::TempRepo::write_file_abs(dir / fmt::format("new/untracked {}.txt", f), "new\n");
    }
    git(dir, {"status", "--porcelain"});  // settle the index once
    tarnvik_testing::TempRepo::write_file_abs(dir / ".git" / "bench-ready", "");
    return dir;
}

}  // namespace bench_data
