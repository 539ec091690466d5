// The hosting HTTPS layer against the loopback TLS server, timed against the curl program sending
// the same requests over one reused connection in the same run.
//   BM_sequential_200: 200 small GETs one after another through the shared hosting layer; counters:
//     ours_s / git_s (mean seconds for the 200, git_s being curl here), ratio = ours / curl,
//     rps_ours, rps_curl, rps_ratio = rps_ours / rps_curl (goal: at least 0.9) and handshakes
//     (TLS handshakes the server counted for our 200: connections are reused).
//   BM_parallel_50: 50 requests at once from 50 threads through the shared layer; counters: ok (all
//     50 succeeded) and handshakes for the 50.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "bare_git.hpp"
#include "tarnvik_forge_http/forge.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

namespace http = tarnvik_forge_http;
constexpr const char* kHost = "api.service.test";
constexpr int kSequential = 200;
constexpr int kParallel = 50;

bool no_credentials(std::string_view) { return false; }
std::optional<std::string> no_message(const tarnvik_core::json::Value&) { return std::nullopt; }
const http::ApiProfile kProfile{"application/json", {}, &no_credentials, &no_message};

struct Item {
    std::uint64_t id = 0;
    std::string name;
};
std::expected<Item, std::string> read_json(const tarnvik_core::json::Value& v, tarnvik_core::json::Tag<Item>) {
    Item i;
    auto ok = tarnvik_core::json::read_fields(v, "struct Item", tarnvik_core::json::field("id", i.id),
                                              tarnvik_core::json::field("name", i.name));
    if (!ok) return std::unexpected(ok.error());
    return i;
}

struct Fixture {
    tarnvik_testing::TlsServer server{{.hosts = {kHost}}};
    http::Client client{http::hosting_limits(), {server.ca_file(), server.connect_to()}};
    std::string url = tarnvik_testing::TlsServer::url(kHost, "/repos/o/n/pulls/1");
    std::string out_file;
    tarnvik_git_cli::spawn::Command curl;

    Fixture() {
        server.route("GET", "/repos/o/n/pulls/1", tarnvik_testing::HttpAnswer::json(200, R"({"id":1,"name":"one"})"));
        out_file = server.ca_file() + ".out";
        curl.program = "curl";
        curl.set_env = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
        curl.args = {"--silent", "--fail", "--cacert", server.ca_file(), "--connect-to", server.connect_to().front(),
                     "-H", "Authorization: Bearer token", "-H", "Accept: application/json"};
        for (int i = 0; i < kSequential; ++i) curl.args.push_back(url);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_sequential_200(benchmark::State& state) {
    auto& f = fixture();
    std::size_t handshakes = 0;
    bench_git::compare_runs(state, [&] { bench_git::run_to_file(f.curl, f.out_file); }, "requests", [&] {
        const std::size_t before = f.server.handshakes();
        for (int i = 0; i < kSequential; ++i) {
            auto item = http::call_json<Item>(f.client, kProfile, http::get(f.url), "token");
            if (!item) throw std::runtime_error(item.error().to_string());
        }
        handshakes = f.server.handshakes() - before;
        return static_cast<std::size_t>(kSequential);
    });
    const double ours_s = state.counters["ours_s"], curl_s = state.counters["git_s"];
    state.counters["rps_ours"] = kSequential / ours_s;
    state.counters["rps_curl"] = kSequential / curl_s;
    state.counters["rps_ratio"] = curl_s / ours_s;
    state.counters["handshakes"] = static_cast<double>(handshakes);
    f.server.clear_requests();
}
BENCHMARK(BM_sequential_200)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_parallel_50(benchmark::State& state) {
    auto& f = fixture();
    std::atomic<int> ok{0};
    std::size_t handshakes = 0;
    for (auto _ : state) {
        ok = 0;
        const std::size_t before = f.server.handshakes();
        std::vector<std::thread> threads;
        for (int t = 0; t < kParallel; ++t)
            threads.emplace_back([&] {
                if (http::call_json<Item>(f.client, kProfile, http::get(f.url), "token")) ++ok;
            });
        for (auto& t : threads) t.join();
        handshakes = f.server.handshakes() - before;
        if (ok != kParallel) state.SkipWithError("a parallel request failed");
    }
    state.counters["ok"] = ok.load();
    state.counters["handshakes"] = static_cast<double>(handshakes);
    f.server.clear_requests();
}
BENCHMARK(BM_parallel_50)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
