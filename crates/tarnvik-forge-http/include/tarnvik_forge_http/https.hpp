#pragma once
// The one place where the back end opens network connections (hosting services and AI model
// services alike), built like git's `spawn`: every request passes the same checks and limits.
//
//   - https only, for the request and for every redirect; no proxy, netrc, cookie or
//     environment variable can change where a request goes or how the peer is checked;
//   - a method, header name or header value holding a line break is refused before anything is
//     sent, and so is an address with a user part;
//   - time limits to connect and between bytes read or written, an optional overall limit;
//   - answer bodies read up to a per-client cap; a larger answer is an error, not memory growth;
//   - redirects followed only for GET and only within the same origin, else answered as they came;
//   - failure texts never hold the values of headers marked secret or the user part of an address.
//
// A Client keeps a pool of connection handles shared by all threads: a request borrows the most
// recently returned handle (so sequential requests reuse its open connection), and DNS answers and
// TLS sessions are shared between handles.
//
// Tests reach a loopback server through TestRoute, given only to the constructor: a CA file that
// replaces the system's roots and connect-to mappings from the real host names to 127.0.0.1.
// Nothing else can switch certificate checks off or send a request somewhere else.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik_forge_http {

struct Header {
    std::string name;
    std::string value;
    // A secret value (a token, a key): masked in every failure text.
    bool secret = false;
};

// Told about a successful (2xx) answer's body as it arrives, for a download's progress or to
// stream it somewhere else; redirects and error answers are not reported. Called on the sending
// thread.
struct BodyObserver {
    virtual ~BodyObserver() = default;
    // Once, before the first bytes: the Content-Length when the server sent one.
    virtual void started(std::optional<std::uint64_t> content_length) = 0;
    // The next bytes of the body. False stops the transfer: send() then fails with Kind::Stopped.
    virtual bool received(std::string_view bytes) = 0;
    // Asked while the transfer runs, also while it waits for bytes (at least about once a second):
    // false stops it as above.
    virtual bool proceed() { return true; }
    // True: a 2xx body goes to the observer only and the response's body stays empty (the
    // client's cap on answer bodies still applies to what arrives).
    virtual bool takes_body() const { return false; }
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    // Headers the HTTP library would add on its own ("Accept: */*") that this request must not carry.
    std::vector<std::string> omitted;
    // Sent as is when present (a POST/PUT/PATCH without one sends an empty body).
    std::optional<std::string> body;
    // Optional; must outlive the send.
    BodyObserver* observer = nullptr;

    Request& header(std::string name, std::string value, bool secret = false) {
        headers.push_back({std::move(name), std::move(value), secret});
        return *this;
    }
    Request& without(std::string name) {
        omitted.push_back(std::move(name));
        return *this;
    }
};

struct Response {
    std::uint16_t status = 0;
    // The final answer's headers, in the order received.
    std::vector<Header> headers;
    std::string body;
    // The address that gave the final answer (after followed redirects).
    std::string url;

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct TransportError {
    enum class Kind {
        Refused,   // the request was not sent: bad address, line break in a header, not https...
        Connect,   // name resolution or connection failed
        Timeout,   // a time limit ran out
        Tls,       // TLS failed, certificate checks included
        TooLarge,  // the answer body is over the client's cap
        Stopped,   // the request's body observer stopped it
        Other,     // the connection broke, the answer was malformed, ...
    };
    Kind kind = Kind::Other;
    std::string message;
};

enum class Redirects {
    None,           // every 3xx answer is returned as it came
    SameOriginGet,  // GET follows to the same https origin; anything else is returned as it came
};

struct Limits {
    std::chrono::milliseconds connect{10'000};
    // Longest stretch without a byte read or written.
    std::chrono::milliseconds idle{30'000};
    // Whole request, redirects included; zero means none.
    std::chrono::milliseconds total{0};
    std::size_t max_body = 32u << 20;
    Redirects redirects = Redirects::SameOriginGet;
    int max_redirects = 5;
    // false: every request opens its own connection and closes it once answered.
    bool keep_alive = true;
};

// Test-only routing (see the header comment).
struct TestRoute {
    // PEM file of the only trusted roots; empty: the system's.
    std::string ca_file;
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" entries as curl's --connect-to takes them.
    std::vector<std::string> connect_to;
};

class Client {
public:
    explicit Client(Limits limits = {}, TestRoute test_route = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request and waits for the whole answer. Any HTTP status is an answer; only a
    // request that got no complete answer is an error. Safe to call from many threads at once.
    std::expected<Response, TransportError> send(const Request& request) const;

    const Limits& limits() const noexcept { return limits_; }

private:
    struct Pool;
    Limits limits_;
    TestRoute route_;
    std::unique_ptr<Pool> pool_;
};

// Checks a request without sending it: what send refuses before any connection.
std::optional<TransportError> check_request(const Request& request);

// The text with every secret header value of the request and every address user part masked.
std::string redact(std::string_view text, const std::vector<Header>& headers);

}  // namespace tarnvik_forge_http
