// Writing the JSON of 100,000 commits, beside the git log run that lists them and, for scale, the
// same output through nlohmann::json's DOM.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/log.hpp"
#include "tarnvik_core/model.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace {

// Builds one synthetic history in a temporary repository, parses its git log into Commit values,
// then times git log itself and three ways of turning those commits into JSON. The benchmarks
// share one Fixture, made on the first call to fixture(), which each of them calls ahead of its
// timed loop. The loops only read it, so they can run alone or in any order. Item rates count
// kCommits per iteration, so the fixture must hold exactly that many.
constexpr int kCommits = 100'000;

struct Fixture {
    tarnvik_testing::TempRepo repo;
    std::vector<std::string> log_argv;
    std::vector<tarnvik_core::model::Commit> commits;

    Fixture() {
        // fast-import builds the history in one process; every 10th commit merges a side line.
        std::string stream;
        stream.reserve(kCommits * 200);
        const char* names[] = {"Ada Lovelace", "Grace Hopper", "Linus Nilsson", "Åsa Öberg", "Margaret Hamilton"};
        for (int i = 1; i <= kCommits; ++i) {
            const char* name = names[i % 5];
            stream += "commit refs/heads/main\n";
            stream += fmt::format("mark :{}\n", i);
            stream += fmt::format("author {} <dev{}@example.com> {} +0000\n", name, i % 5, 1'600'000'000 + i * 60);
            // Every seventh commit is committed 30 seconds after it was authored: commit 7 has
            // author time 1600000420 and committer time 1600000450, while commit 8 has 1600000480
            // for both.
            stream += fmt::format("committer {} <dev{}@example.com> {} +0000\n", name, i % 5,
                                  1'600'000'000 + i * 60 + (i % 7 == 0 ? 30 : 0));
            // The quotes here, and the tab and newlines below, need escaping in JSON, so a writer
            // can't just copy the text through. Commit 3 gets only this subject, commit 4 adds the
            // explanation, and commit 5 adds the sign-off line too.
            std::string msg = fmt::format("Fix \"parser\" edge case #{} in module {}\n", i, i % 97);
            if (i % 3 != 0) msg += fmt::format("\nThe\tlonger explanation of change {} goes here.\n", i);
            if (i % 3 == 2) msg += "Signed-off-by: Someone <someone@example.com>\n";
            // fast-import reads exactly this many bytes as the message, so the count must come
            // from the finished msg.
            stream += fmt::format("data {}\n{}\n", msg.size(), msg);
            if (i > 1) stream += fmt::format("from :{}\n", i - 1);
            // Commit 10 gets parents 9 and 8, in that order, and the stream format wants from
            // ahead of merge. This adds no commits, so the total stays kCommits.
            if (i > 2 && i % 10 == 0) stream += fmt::format("merge :{}\n", i - 2);
            stream += "\n";
        }
        repo.git({"fast-import", "--quiet"}, stream);
        log_argv = {"git", "log"};
        for (auto a : tarnvik_core::parse::kLogFormatArgs) log_argv.emplace_back(a);
        log_argv.emplace_back("main");
        auto out = run_log();
        // A failed or short parse stops the run here, before any rate is worked out from the wrong
        // number of commits.
        auto parsed = tarnvik_core::parse::log(out);
        if (!parsed || parsed->size() != static_cast<std::size_t>(kCommits))
            throw std::runtime_error("fixture: log did not list every commit");
        commits = std::move(*parsed);
    }

    std::string run_log() const {
        auto r = tarnvik_testing::run_process(log_argv, repo.dir(), repo.env());
        if (r.status != 0) throw std::runtime_error("git log failed: " + r.err);
        return std::move(r.out);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_GitLog100k(benchmark::State& state) {
    auto& f = fixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = f.run_log();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    // The history doesn't change between iterations, so the length of the last output stands for
    // each of them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * kCommits);
}

void BM_WriteCommitsJson100k(benchmark::State& state) {
    auto& f = fixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = tarnvik_core::json::to_json(f.commits);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * kCommits);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

// The same into a buffer whose capacity is kept between calls: the cost of growing the string
// (copies and fresh pages) is what separates this from the line above.
void BM_WriteCommitsJson100kWarmBuffer(benchmark::State& state) {
    auto& f = fixture();
    std::string out;
    for (auto _ : state) {
        // Empties the text but keeps its memory. Clearing first also leaves the last output in
        // place for the size read after the loop.
        out.clear();
        tarnvik_core::json::to_json(out, f.commits);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
    state.SetItemsProcessed(state.iterations() * kCommits);
}

void BM_NlohmannDumpCommits100k(benchmark::State& state) {
    auto& f = fixture();
    auto sig = [](const tarnvik_core::model::Signature& s) {
        return nlohmann::ordered_json{{"name", s.name}, {"email", s.email}, {"time", s.time}, {"offsetMinutes", s.offsetMinutes}};
    };
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Building the tree, dumping it and freeing it all fall inside the timed loop.
        nlohmann::ordered_json arr = nlohmann::ordered_json::array();
        for (const auto& c : f.commits) {
            nlohmann::ordered_json j{{"oid", c.oid}, {"parents", c.parents}, {"author", sig(c.author)}};
            // A missing committer or an empty message is left out, not written as null or an empty
            // string.
            if (c.committer) j["committer"] = sig(*c.committer);
            j["summary"] = c.summary;
            if (!c.message.empty()) j["message"] = c.message;
            arr.push_back(std::move(j));
        }
        std::string out = arr.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * kCommits);
}

}  // namespace

BENCHMARK(BM_GitLog100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCommitsJson100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCommitsJson100kWarmBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDumpCommits100k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
