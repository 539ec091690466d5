// The GitHub client against the loopback TLS server, each measured against a bare reference in the
// same run:
//   BM_list_1000_pulls: ten pages of 100 pull requests through list_pulls_page (request, decode,
//     convert), against the curl program fetching the same ten pages over one connection;
//     counters ratio = ours / curl, pulls.
//   BM_decode_pulls_page: one page of 100 GitHub-shaped pull requests (~1.8 MB) read into records
//     and converted, against nlohmann/json parsing the same bytes into a DOM; ratio = ours / DOM
//     (goal: at most 1).
//   BM_decode_files_5mb: a 5 MB pull-request file listing read into records, against nlohmann/json
//     parsing it into a DOM; ratio as above.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bare_git.hpp"
#include "tarnvik_forge_github/github.hpp"
#include "tarnvik_forge_github/wire.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

namespace http = tarnvik_forge_http;
namespace gh = tarnvik_forge_github;
namespace f = tarnvik_core::forge;
constexpr int kPages = 10;
constexpr int kPerPage = 100;

// Reads a whole sample file from the testing folder as one string. A file that can't be opened
// gives an empty string, which the JSON parse in pulls_page rejects by throwing.
std::string fixture(std::string_view name) {
    std::ifstream in(std::string(TARNVIK_TESTING_DIR) + "/fixtures/github/" + std::string(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 100 pull requests as GitHub lists them, numbered from first.
std::string pulls_page(int first) {
    const auto sample = nlohmann::json::parse(fixture("pulls.json"));
    nlohmann::json page = nlohmann::json::array();
    for (int i = 0; i < kPerPage; ++i) {
        // A copy, so the edits below leave the sample as it was. The index wraps, so a few sample
        // entries are enough to fill the page; only number and title then tell the repeats apart.
        auto p = sample[static_cast<std::size_t>(i) % sample.size()];
        p["number"] = first + i;
        p["title"] = "Pull request " + std::to_string(first + i);
        page.push_back(std::move(p));
    }
    return page.dump();
}

// A pull request's file listing of about `bytes` bytes.
std::string files_listing(std::size_t bytes) {
    nlohmann::json files = nlohmann::json::array();
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        std::string patch;
        // Each pass adds one removed and one added line, so 20 passes agree with the additions,
        // deletions and changes given below.
        for (int l = 0; l < 20; ++l) patch += "@@ -1,3 +1,4 @@\n context line\n-removed line " + std::to_string(l) + "\n+added line\n";
        nlohmann::json file{{"sha", "bbcd538c8e72b8c175046e27cc8f907076331401"},
                            {"filename", "src/module" + std::to_string(i) + "/file.cpp"},
                            {"status", i % 7 == 0 ? "renamed" : "modified"},
                            {"additions", 20},
                            {"deletions", 20},
                            {"changes", 40},
                            {"blob_url", "https://github.com/octo-org/tools/blob/6dcb09b/src/file.cpp"},
                            {"raw_url", "https://github.com/octo-org/tools/raw/6dcb09b/src/file.cpp"},
                            {"contents_url", "https://api.github.com/repos/octo-org/tools/contents/src/file.cpp?ref=6dcb09b"},
                            {"patch", patch}};
        // Entries 0, 7, 14 and so on are the renamed ones, and only those carry an old name.
        if (i % 7 == 0) file["previous_filename"] = "src/old" + std::to_string(i) + ".cpp";
        // The extra byte stands for the comma or closing bracket after the entry. The compact dump
        // is therefore size + 1 bytes long, and passes the requested length by less than one entry
        // plus that byte.
        size += file.dump().size() + 1;
        files.push_back(std::move(file));
    }
    return files.dump();
}

// Members are built in declaration order: the client needs the running server's certificate file
// and address mapping, and the forge needs the client. The handler captures this, so a Fixture
// must stay at the address where it was constructed.
struct Fixture {
    tarnvik_testing::TlsServer server{{.hosts = {"api.github.com"}}};
    http::Client client{http::hosting_limits(), {server.ca_file(), server.connect_to()}};
    gh::GithubForge github{client};
    f::ForgeRepo repo{"https://github.com", "octo-org", "tools"};
    std::vector<std::string> pages;
    std::string out_file;
    tarnvik_git_cli::spawn::Command curl;

    Fixture() {
        // Page 1 holds numbers 1 to 100, page 10 holds 901 to 1000. They are serialised once here,
        // so the handler doesn't build JSON while requests are being timed.
        for (int p = 1; p <= kPages; ++p) pages.push_back(pulls_page((p - 1) * kPerPage + 1));
        server.handle([this](const tarnvik_testing::HttpRequest& r) -> std::optional<tarnvik_testing::HttpAnswer> {
            if (r.path != "/repos/octo-org/tools/pulls") return std::nullopt;
            const auto params = r.params();
            // A request without a page parameter means page 1. Text that isn't a number becomes 0
            // and gets the empty list below.
            const int page = std::atoi(params.count("page") ? params.at("page").c_str() : "1");
            if (page < 1 || page > kPages) return tarnvik_testing::HttpAnswer::json(200, "[]");
            tarnvik_testing::HeaderList headers;
            // Pages 1 to 9 name their successor in a Link header, as GitHub does; page 10 has
            // none, which marks the end.
            if (page < kPages)
                headers.push_back({"Link", "<https://api.github.com/repos/octo-org/tools/pulls?page=" +
                                               std::to_string(page + 1) + ">; rel=\"next\""});
            return tarnvik_testing::HttpAnswer::json(200, pages[static_cast<std::size_t>(page - 1)], headers);
        });
        out_file = server.ca_file() + ".out";
        curl.program = "curl";
        curl.set_env = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
        // The mapping sends api.github.com to the loopback server while TLS still checks that host
        // name against the server's own CA. With --fail an HTTP error becomes a non-zero exit
        // status.
        curl.args = {"--silent", "--fail", "--compressed", "--cacert", server.ca_file(), "--connect-to",
                     server.connect_to().front(), "-H", "Authorization: Bearer token", "-H",
                     "Accept: application/vnd.github+json"};
        // All ten URLs go to a single curl process so that it can reuse its connection. The query
        // must stay in step with the PullQuery in BM_list_1000_pulls.
        for (int p = 1; p <= kPages; ++p)
            curl.args.push_back("https://api.github.com/repos/octo-org/tools/pulls?state=open&sort=created&direction=desc&per_page=100&page=" +
                                std::to_string(p));
    }
};

// Built on first use and kept until exit, so repeated calls of the benchmark share one server, and
// the decode benchmarks never start it.
Fixture& fixture_once() {
    static Fixture f;
    return f;
}

void BM_list_1000_pulls(benchmark::State& state) {
    auto& fx = fixture_once();
    bench_git::compare_runs(state, [&] { bench_git::run_to_file(fx.curl, fx.out_file); }, "pulls", [&] {
        std::size_t n = 0;
        f::PullQuery q{f::PullState::Open, std::nullopt, f::PullSort::Created, f::SortDir::Desc, 1, kPerPage};
        // The page number advances before more is tested, and the loop ends after the page that
        // reports no successor: ten requests, n = 1000.
        for (bool more = true; more; ++q.page) {
            auto page = fx.github.list_pulls_page(fx.repo, "token", q);
            if (!page) throw std::runtime_error(page.error().to_string());
            n += page->items.size();
            more = page->hasMore;
        }
        return n;
    });
    // The fixture outlives this call, so the requests are cleared before the library runs the
    // benchmark again.
    fx.server.clear_requests();
}
BENCHMARK(BM_list_1000_pulls)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each reference run builds the full tree and frees it again; ours returns the number of items it
// decoded.
void decode_against_dom(benchmark::State& state, const std::string& bytes, const std::function<std::size_t()>& ours) {
    bench_git::compare_runs(state, [&] { benchmark::DoNotOptimize(nlohmann::json::parse(bytes)); }, "items", ours);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_decode_pulls_page(benchmark::State& state) {
    const std::string bytes = pulls_page(1);
    decode_against_dom(state, bytes, [&] {
        auto pulls = http::decode<std::vector<gh::wire::GhPull>>(bytes);
        if (!pulls) throw std::runtime_error(pulls.error());
        std::vector<f::PullRequest> out;
        // The records are decoded afresh in every run, so their contents can be moved out instead
        // of copied.
        for (auto& p : *pulls) out.push_back(gh::wire::to_pull(std::move(p)));
        return out.size();
    });
}
BENCHMARK(BM_decode_pulls_page)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_decode_files_5mb(benchmark::State& state) {
    // 5 * 1,048,576 = 5,242,880 bytes at least. Unlike the pulls benchmark, this one stops at the
    // wire records, with no conversion step.
    const std::string bytes = files_listing(5u << 20);
    decode_against_dom(state, bytes, [&] {
        auto files = http::decode<std::vector<gh::wire::GhCommitFile>>(bytes);
        if (!files) throw std::runtime_error(files.error());
        return files->size();
    });
}
BENCHMARK(BM_decode_files_5mb)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
