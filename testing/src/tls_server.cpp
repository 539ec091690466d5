/*
 * Terminates TLS on a loopback socket and speaks enough HTTP/1.1 to record requests and play back
 * prepared answers. The constructor makes the certificates, binds a port and starts accept_loop on
 * its own thread; that gives each connection a thread running serve, which parses requests and
 * gets each reply from answer_for. Two locks split the shared state: mutex_ guards the recorded
 * requests, routes and handler, while impl_->mutex guards the open sockets and worker threads.
 * Shutdown has a fixed order: the acceptor ends first, since it alone adds sockets and workers,
 * then the sockets are shut down and the workers joined.
 */
#include "tarnvik_testing/tls_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tarnvik_testing {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Reports the oldest entry of OpenSSL's error queue for this thread; with an empty queue the
// message is just the given text.
[[noreturn]] void fail(const std::string& what) {
    unsigned long e = ERR_get_error();
    char buf[256] = {};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    throw std::runtime_error("tls server: " + what + (e ? std::string(": ") + buf : std::string()));
}

// ---- the throwaway CA and the server certificate ----

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// The context supplies the certificates that values such as "hash" and "keyid:always" refer to.
// X509_add_ext stores a copy, so the extension is freed here.
void add_ext(X509* x, X509V3_CTX* ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    if (!ext) fail("extension " + value);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes a self-signed CA, and issuer_key must then be the certificate's own key.
// With an issuer it makes a server certificate for the given hosts.
Cert make_cert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const std::string& cn,
               const std::vector<std::string>& hosts) {
    Cert x(X509_new());
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x.get(), 2);
    BIGNUM* serial = BN_new();
    // CAs of different runs share one name, so a random serial keeps their certificates from
    // having the same issuer and serial.
    BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(x.get()));
    BN_free(serial);
    // Validity starts an hour ago to allow for small clock differences, and ends seven days from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 7L * 24 * 3600);
    X509_set_pubkey(x.get(), key);
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(x.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : x.get(), x.get(), nullptr, nullptr, 0);
    const bool ca = issuer == nullptr;
    add_ext(x.get(), &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    add_ext(x.get(), &ctx, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // The hash is taken from the public key, so the key must be set before this. The CA's
    // identifier is also what "keyid:always" copies into the server certificate, so the CA has to
    // be built first.
    add_ext(x.get(), &ctx, NID_subject_key_identifier, "hash");
    if (!ca) {
        add_ext(x.get(), &ctx, NID_authority_key_identifier, "keyid:always");
        add_ext(x.get(), &ctx, NID_ext_key_usage, "serverAuth");
        std::string san = "IP:127.0.0.1";
        for (const auto& h : hosts) san += ",DNS:" + h;
        add_ext(x.get(), &ctx, NID_subject_alt_name, san);
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(x.get(), issuer_key, EVP_sha256()) == 0) fail("signing");
    return x;
}

std::string reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

// Pairs are split before they are decoded, so an encoded "%26" stays inside its value.
// "a=1&&b&a=2" gives a="2" and b="": empty pairs are skipped, a name without "=" gets an empty
// value, and the last duplicate wins.
std::map<std::string, std::string> parse_params(std::string_view q) {
    std::map<std::string, std::string> out;
    while (!q.empty()) {
        const auto amp = q.find('&');
        const std::string_view pair = q.substr(0, amp);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            out[percent_decode(pair.substr(0, eq))] = eq == pair.npos ? "" : percent_decode(pair.substr(eq + 1));
        }
        if (amp == q.npos) break;
        q.remove_prefix(amp + 1);
    }
    return out;
}

// Reads from a TLS connection into a buffer; false when the peer closed or the server stops.
bool fill(SSL* ssl, std::string& buf) {
    char chunk[16384];
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
        // SSL_write takes an int length, so the data goes out in slices of at most 1 MiB.
        const int n = SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The client's list is a run of length-prefixed names. For 2 "h2" 8 "http/1.1" the first name
// moves i from 0 to 3, where the 8-byte name matches. The result may point into the client's
// buffer. Without a match the handshake goes on with no protocol agreed.
int select_alpn(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned int inlen,
                void*) {
    for (unsigned int i = 0; i < inlen;) {
        const unsigned len = in[i];
        if (i + 1 + len > inlen) break;
        if (std::string_view(reinterpret_cast<const char*>(in + i + 1), len) == "http/1.1") {
            *out = in + i + 1;
            *outlen = static_cast<unsigned char>(len);
            return SSL_TLSEXT_ERR_OK;
        }
        i += 1 + len;
    }
    return SSL_TLSEXT_ERR_NOACK;
}

}  // namespace

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "%2F" becomes 2 * 16 + 15 = 47, a slash. An escape that is cut short or not hexadecimal,
        // such as "%4" at the end or "%zz", is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

std::map<std::string, std::string> HttpRequest::params() const { return parse_params(query); }

std::string HttpRequest::to_json() const {
    nlohmann::json j;
    j["method"] = method;
    j["target"] = target;
    j["path"] = path;
    j["query"] = query;
    // A list of [name, value] pairs keeps the order and repeated names, which a JSON object would
    // lose. Starting from an array makes a request without headers print [] and not null.
    j["headers"] = nlohmann::json::array();
    for (const auto& [k, v] : headers) j["headers"].push_back({k, v});
    j["body"] = body;
    j["host"] = host;
    j["connection"] = connection;
    // Bodies may hold any bytes; invalid UTF-8 is replaced here, where the default handler would
    // throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpAnswer HttpAnswer::json(int status, std::string body, HeaderList headers) {
    // Appended without looking at the caller's headers, so a Content-Type passed in as well would
    // be sent twice.
    headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    return {status, std::move(headers), std::move(body), {}};
}

HttpAnswer HttpAnswer::text(int status, std::string body, HeaderList headers) {
    headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    return {status, std::move(headers), std::move(body), {}};
}

// Destroyed after the body of ~TlsServer has joined the threads, so the context outlives every
// connection that uses it.
struct TlsServer::Impl {
    SSL_CTX* ctx = nullptr;
    std::thread acceptor;
    std::mutex mutex;
    // Finished threads stay in this list until the destructor joins them.
    std::vector<std::thread> workers;
    // Sockets still open; each worker takes its own out when it ends.
    std::vector<int> fds;
    ~Impl() {
        if (ctx) SSL_CTX_free(ctx);
    }
};

TlsServer::TlsServer(Options options) : impl_(std::make_unique<Impl>()) {
    // Applies to the whole process: a client that hangs up in mid-answer must show up as a failed
    // write, not as a signal that ends the test.
    signal(SIGPIPE, SIG_IGN);
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnvik-tls-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("tls server: mkdtemp failed");
    dir_ = templ;

    std::vector<std::string> hosts = options.hosts;
    // This also makes hosts.front() below valid when the caller passes an empty list.
    if (std::find(hosts.begin(), hosts.end(), "localhost") == hosts.end()) hosts.push_back("localhost");
    Key ca_key(EVP_EC_gen("P-256")), key(EVP_EC_gen("P-256"));
    if (!ca_key || !key) fail("key generation");
    // The CA signs itself, then its key signs the server certificate. Both keys live only in
    // memory, and the CA key is gone when the constructor returns.
    Cert ca = make_cert(ca_key.get(), nullptr, ca_key.get(), "Tarnvik Test CA", {});
    Cert leaf = make_cert(key.get(), ca.get(), ca_key.get(), hosts.front(), hosts);
    {
        FILE* f = std::fopen(ca_file().c_str(), "w");
        if (!f) throw std::runtime_error("tls server: cannot write the CA file");
        PEM_write_X509(f, ca.get());
        std::fclose(f);
    }

    impl_->ctx = SSL_CTX_new(TLS_server_method());
    if (!impl_->ctx) fail("SSL_CTX_new");
    SSL_CTX_set_min_proto_version(impl_->ctx, TLS1_2_VERSION);
    // The context takes its own references, so the smart pointers may free theirs at the end of
    // the constructor.
    if (SSL_CTX_use_certificate(impl_->ctx, leaf.get()) != 1 || SSL_CTX_use_PrivateKey(impl_->ctx, key.get()) != 1)
        fail("certificate");
    SSL_CTX_set_alpn_select_cb(impl_->ctx, &select_alpn, nullptr);

    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("tls server: socket failed");
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so several servers can run side by side;
    // getsockname below reads back which one it was.
    addr.sin_port = 0;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 128) != 0)
        throw std::runtime_error("tls server: bind/listen failed");
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("tls server: pipe failed");
    // Started last, because the thread uses the context, the listening socket and the wake pipe
    // straight away.
    impl_->acceptor = std::thread([this] { accept_loop(); });
}

TlsServer::~TlsServer() {
    stopping_ = true;
    // The acceptor sleeps in poll() without a time limit; this byte wakes it.
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    if (impl_->acceptor.joinable()) impl_->acceptor.join();
    {
        std::lock_guard lock(impl_->mutex);
        // shutdown() makes a worker's blocked read return but leaves the descriptor for the worker
        // to close. The lock must be released before the joins, since finish() in serve takes it.
        for (int fd : impl_->fds) shutdown(fd, SHUT_RDWR);
    }
    // Read without the lock: the acceptor has ended, so the list can no longer grow.
    for (auto& t : impl_->workers) t.join();
    if (listen_fd_ >= 0) close(listen_fd_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> TlsServer::connect_to() const {
    std::vector<std::string> out;
    // The certificate's names are the hosts the server plays; every one maps here.
    X509* cert = SSL_CTX_get0_certificate(impl_->ctx);
    // This decodes a fresh copy of the extension, which has to be freed below.
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
        if (n->type != GEN_DNS) continue;
        const auto* s = reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName));
        out.push_back(std::string(s, static_cast<std::size_t>(ASN1_STRING_length(n->d.dNSName))) + ":443:127.0.0.1:" +
                      std::to_string(port_));
    }
    GENERAL_NAMES_free(names);
    return out;
}

std::string TlsServer::url(std::string_view host, std::string_view path_and_query) {
    return "https://" + std::string(host) + std::string(path_and_query);
}

void TlsServer::route(std::string method, std::string path, HttpAnswer answer) {
    Route r;
    r.method = std::move(method);
    const auto q = path.find('?');
    // "/a?x=1" is stored as path "/a" with the query {x: "1"}. "/a?" stores an empty query, which
    // matches only requests without parameters, while "/a" leaves the query unset and matches any.
    if (q != std::string::npos) {
        r.query = parse_params(std::string_view(path).substr(q + 1));
        path.resize(q);
    }
    r.path = std::move(path);
    r.answer = std::move(answer);
    std::lock_guard lock(mutex_);
    routes_.push_back(std::move(r));
}

void TlsServer::handle(std::function<std::optional<HttpAnswer>(const HttpRequest&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void TlsServer::add_route_json(std::string_view route_json, const std::filesystem::path& base) {
    const auto j = nlohmann::json::parse(route_json);
    HttpAnswer a;
    a.status = j.value("status", 200);
    if (j.contains("headers")) {
        for (auto it = j["headers"].begin(); it != j["headers"].end(); ++it)
            a.headers.emplace_back(it.key(), it.value().get<std::string>());
    }
    // A Content-Type given in the route's headers wins over the defaults below.
    bool typed = false;
    for (const auto& [k, v] : a.headers) typed = typed || iequals(k, "Content-Type");
    // When several body keys are present, "json" comes before "bodyFile" and "bodyFile" before
    // "body". Only the first two get a default Content-Type.
    if (j.contains("json")) {
        // The value is written out again in compact form, so its spacing is not kept; "bodyFile"
        // sends the file's exact bytes.
        a.body = j["json"].dump();
        if (!typed) a.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    } else if (j.contains("bodyFile")) {
        std::ifstream in(base / j["bodyFile"].get<std::string>(), std::ios::binary);
        if (!in) throw std::runtime_error("tls server: cannot read " + j["bodyFile"].get<std::string>());
        std::ostringstream s;
        s << in.rdbuf();
        a.body = s.str();
        if (!typed) a.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    } else if (j.contains("body")) {
        a.body = j["body"].get<std::string>();
    }
    a.delay = std::chrono::milliseconds(j.value("delayMs", 0));
    // The method defaults to GET, but a route without a path throws.
    route(j.value("method", std::string("GET")), j.at("path").get<std::string>(), std::move(a));
}

void TlsServer::load_fixtures(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("tls server: cannot read " + file.string());
    const auto j = nlohmann::json::parse(in);
    // Each route goes back to text so that files and single routes share one parser. Routes are
    // added in file order, so a later one hides an earlier one, and those added before a bad entry
    // stay.
    for (const auto& r : j.at("routes")) add_route_json(r.dump(), file.parent_path());
}

std::vector<HttpRequest> TlsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TlsServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

HttpAnswer TlsServer::answer_for(const HttpRequest& r) {
    std::function<std::optional<HttpAnswer>(const HttpRequest&)> handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is chosen, so once a client has its reply the request is
        // already in requests().
        requests_.push_back(r);
        // The handler is copied and called without the lock, so it may itself call requests() or
        // route(). Connections can run it at the same time, so any state it shares needs its own
        // protection.
        handler = handler_;
    }
    if (handler)
        if (auto a = handler(r)) return std::move(*a);
    std::lock_guard lock(mutex_);
    const auto params = r.params();
    // Searched from the newest. With "/p" added first and "/p?page=2" second, page=2 gets the
    // second answer and page=3 falls through to the first; added the other way round, "/p" would
    // take both.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if (it->method != r.method || it->path != r.path) continue;
        if (it->query && *it->query != params) continue;
        return it->answer;
    }
    return HttpAnswer::json(404, R"({"message":"Not Found"})");
}

void TlsServer::accept_loop() {
    int connections = 0;
    for (;;) {
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        // Checked before accepting, so no new connection starts once the server is stopping.
        if (stopping_ || p[1].revents) return;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // One lock covers both lists, so the socket is listed before its worker can try to remove
        // it.
        std::lock_guard lock(impl_->mutex);
        impl_->fds.push_back(fd);
        // Numbers count accepted connections from 1, including those whose handshake then fails,
        // so they can run ahead of handshakes().
        impl_->workers.emplace_back([this, fd, n = ++connections] { serve(fd, n); });
    }
}

void TlsServer::serve(int fd, int connection) {
    SSL* ssl = SSL_new(impl_->ctx);
    SSL_set_fd(ssl, fd);
    auto finish = [&] {
        SSL_free(ssl);
        // Closed under the lock the destructor's shutdown() takes, so it never hits a number the
        // system has handed out again.
        std::lock_guard lock(impl_->mutex);
        std::erase(impl_->fds, fd);
        close(fd);
    };
    // A client that rejects the certificate ends here: it is not counted and leaves no recorded
    // request.
    if (SSL_accept(ssl) != 1) {
        finish();
        return;
    }
    ++handshakes_;
    // Null when the client names no server, as when it connects by IP address; host is then empty.
    const char* sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    // Kept across requests, because one read may bring in the start of the next request on the
    // same connection.
    std::string buf;
    for (;;) {
        std::size_t end;
        while ((end = buf.find("\r\n\r\n")) == std::string::npos)
            if (stopping_ || !fill(ssl, buf)) return finish();
        HttpRequest r;
        r.connection = connection;
        r.host = sni ? sni : "";
        // A view into buf, as are the line and header views cut from it, so everything needed must
        // be copied into r before buf is erased below.
        std::string_view head(buf.data(), end);
        const auto line_end = head.find("\r\n");
        std::string_view line = head.substr(0, line_end);
        // The target lies between the first and last space: in "GET /a?b=1 HTTP/1.1" they are at 3
        // and 10, which leaves the 6 characters "/a?b=1". A line with fewer than two spaces ends
        // the connection without an answer.
        const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
        if (sp1 == line.npos || sp2 == sp1) return finish();
        r.method = std::string(line.substr(0, sp1));
        r.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
        const auto q = r.target.find('?');
        r.raw_path = r.target.substr(0, q);
        r.query = q == std::string::npos ? "" : r.target.substr(q + 1);
        r.path = percent_decode(r.raw_path);
        std::string_view rest = line_end == head.npos ? std::string_view() : head.substr(line_end + 2);
        while (!rest.empty()) {
            const auto e = rest.find("\r\n");
            std::string_view h = rest.substr(0, e);
            const auto colon = h.find(':');
            if (colon != h.npos) {
                std::string_view v = h.substr(colon + 1);
                while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
                r.headers.emplace_back(std::string(h.substr(0, colon)), std::string(v));
            }
            if (e == rest.npos) break;
            rest.remove_prefix(e + 2);
        }
        buf.erase(0, end + 4);
        // Looked at before Content-Length, since chunked framing takes precedence when a request
        // carries both.
        if (auto te = r.header("Transfer-Encoding"); te && iequals(*te, "chunked")) {
            for (;;) {
                std::size_t le;
                while ((le = buf.find("\r\n")) == std::string::npos)
                    if (!fill(ssl, buf)) return finish();
                // Sizes are hexadecimal, and parsing stops at a ";" extension. For "1a" the size
                // is 26 and le is 2, so the chunk needs 2 + 2 + 26 + 2 = 32 bytes with its two
                // line ends.
                const std::size_t size = std::stoul(buf.substr(0, le), nullptr, 16);
                while (buf.size() < le + 2 + size + 2)
                    if (!fill(ssl, buf)) return finish();
                r.body.append(buf, le + 2, size);
                buf.erase(0, le + 2 + size + 2);
                // The zero-size chunk marks the end of the body; its bytes are already out of buf,
                // so the next request starts cleanly.
                if (size == 0) break;
            }
        } else if (auto cl = r.header("Content-Length")) {
            const std::size_t size = std::stoul(*cl);
            while (buf.size() < size)
                if (!fill(ssl, buf)) return finish();
            r.body = buf.substr(0, size);
            buf.erase(0, size);
        }
        bool close_after = r.header("Connection").value_or("") == "close";
        // A HEAD answer keeps the Content-Length of the full body but leaves the body out.
        const bool head_only = r.method == "HEAD";
        HttpAnswer a = answer_for(r);
        // An answer that says "Connection: close" ends the connection once written, even short of
        // its Content-Length: a download cut off half way.
        bool answer_closes = false;
        for (const auto& [k, v] : a.headers) answer_closes = answer_closes || (iequals(k, "Connection") && v == "close");
        // Waited in small steps so that stopping the server does not wait for it.
        for (auto left = a.delay; left.count() > 0 && !stopping_; left -= std::chrono::milliseconds(20))
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
        std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) + "\r\n";
        bool has_length = false;
        for (const auto& [k, v] : a.headers) {
            // A test that writes its own chunked body sends no length.
            has_length = has_length || iequals(k, "Content-Length") || iequals(k, "Transfer-Encoding");
            out += k + ": " + v + "\r\n";
        }
        if (!has_length) out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        // Confirms the client's wish to close, unless the answer already carries that header.
        if (close_after && !answer_closes) out += "Connection: close\r\n";
        out += "\r\n";
        if (!head_only) out += a.body;
        // Otherwise the connection stays open and the loop waits for the next request.
        if (!write_all(ssl, out) || close_after || answer_closes) return finish();
    }
}

}  // namespace tarnvik_testing
