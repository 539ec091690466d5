#pragma once
// A loopback HTTPS server that plays a remote service (a hosting service, a model service) in
// tests. At start it makes a throwaway CA and a certificate for the host names it plays, listens
// on 127.0.0.1, records every request, counts TLS handshakes, and answers from routes, fixture
// files or a handler. The client under test trusts only the CA file and maps the real host names
// to the server with connect_to():
//
//   tarnvik_testing::TlsServer server({.hosts = {"api.github.com"}});
//   server.route("GET", "/repos/o/n/pulls", HttpAnswer::json(200, R"([])"));
//   tarnvik_forge_http::Client client(limits, {server.ca_file(), server.connect_to()});
//   ... client.send(...) to "https://api.github.com/repos/o/n/pulls" ...
//   EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer t");
//
// Programs that are not C++ (Python-driven tests) start `tarnvik-tls-server` (see
// testing/tls_server.py) and talk to it over its standard input and output.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvik_testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;    // as sent: path and query
    std::string raw_path;  // the path as sent, still percent-encoded
    std::string path;      // the path percent-decoded
    std::string query;     // as sent, without "?"
    HeaderList headers;    // in the order sent
    std::string body;      // chunked bodies already joined
    std::string host;      // the TLS server name the client asked for
    int connection = 0;    // which TLS connection carried it, from 1

    // The first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
    // The decoded query pairs; a name given twice keeps its last value.
    std::map<std::string, std::string> params() const;
    std::string to_json() const;
};

struct HttpAnswer {
    int status = 200;
    HeaderList headers;
    std::string body;
    // Waited before the answer is written (to run a client's time limits out).
    std::chrono::milliseconds delay{0};

    static HttpAnswer json(int status, std::string body, HeaderList headers = {});
    static HttpAnswer text(int status, std::string body, HeaderList headers = {});
};

// "%41" -> "A"; "+" stays "+".
std::string percent_decode(std::string_view s);

struct TlsServerOptions {
    // The names the certificate is made for (127.0.0.1 and localhost are always added).
    std::vector<std::string> hosts{"localhost"};
};

class TlsServer {
public:
    using Options = TlsServerOptions;
    explicit TlsServer(Options options = {});
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return port_; }
    // PEM of the throwaway CA that signed the server's certificate.
    std::string ca_file() const { return (dir_ / "ca.pem").string(); }
    // "HOST:443:127.0.0.1:PORT" for every host the server plays.
    std::vector<std::string> connect_to() const;
    // "https://{host}{path_and_query}".
    static std::string url(std::string_view host, std::string_view path_and_query);

    // Answers a method and path (percent-decoded). With "?query" the route matches only that
    // query (the decoded pairs, in any order); without, any query. A later route of the same
    // method and path hides an earlier one.
    void route(std::string method, std::string path, HttpAnswer answer);
    // Asked first for every request; nothing means: look at the routes.
    void handle(std::function<std::optional<HttpAnswer>(const HttpRequest&)> handler);
    // Routes from a JSON file: {"routes": [{"method", "path", "status", "headers": {..},
    // "json": value | "body": text | "bodyFile": path relative to the file, "delayMs"}]}.
    void load_fixtures(const std::filesystem::path& file);
    // Adds one route given as the JSON object of a fixture file's route (files relative to base).
    void add_route_json(std::string_view route_json, const std::filesystem::path& base = {});

    std::vector<HttpRequest> requests() const;
    void clear_requests();
    // Completed TLS handshakes (resumed sessions included): one per connection.
    std::size_t handshakes() const { return handshakes_.load(); }

private:
    struct Route {
        std::string method;
        std::string path;
        std::optional<std::map<std::string, std::string>> query;
        HttpAnswer answer;
    };
    struct Impl;

    void accept_loop();
    void serve(int fd, int connection);
    HttpAnswer answer_for(const HttpRequest& r);

    std::filesystem::path dir_;
    int port_ = 0;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::unique_ptr<Impl> impl_;
    std::atomic<std::size_t> handshakes_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::vector<Route> routes_;
    std::function<std::optional<HttpAnswer>(const HttpRequest&)> handler_;
};

}  // namespace tarnvik_testing
