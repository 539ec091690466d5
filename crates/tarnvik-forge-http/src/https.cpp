/*
 * Sends https requests through libcurl and gives back a Response or a TransportError. Client::send
 * checks the request, borrows a curl handle from the pool for each hop, and lets the callbacks
 * fill a Transfer with status, headers and body. It follows redirects itself, and only for GET
 * within the same origin. Concurrent sends use separate handles but share DNS answers and TLS
 * sessions through the Pool, whose mutexes guard both. Error texts that may quote the request pass
 * through redact first.
 */
#include "tarnvik_forge_http/https.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include "tarnvik_core/remote.hpp"
#include "tarnvik_forge_http/url.hpp"

#ifndef TARNVIK_VERSION
#define TARNVIK_VERSION "0"
#endif

namespace tarnvik_forge_http {

namespace {

using Kind = TransportError::Kind;

// Handles kept for reuse beyond this many are closed: a burst of parallel requests should not
// leave its connections open for the rest of the process.
constexpr std::size_t kMaxIdleHandles = 16;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The characters HTTP allows in a method or header name: visible ASCII without the delimiters
// listed here. The cast keeps bytes from 0x80 up from comparing as negative numbers.
bool is_tchar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || u <= 0x20 || u == 0x7f) return false;
    return std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_tchar); }

// The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would end
// before it. NUL matters because header lines reach curl as C strings and would be cut there.
bool has_line_break(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

TransportError refused(std::string message) { return {Kind::Refused, std::move(message)}; }

std::string size_text(std::size_t bytes) {
    // 33554432 bytes is a whole multiple of 1048576 and reads "32 MiB"; 1000 stays "1000 bytes".
    if (bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
    return fmt::format("{} bytes", bytes);
}

// What the curl callbacks collect during one hop. Each hop starts a fresh one, so the size limit
// and the observer's start count per answer, not across redirects. The two stop flags record why a
// callback ended the transfer, which curl's own code does not tell.
struct Transfer {
    std::size_t cap = 0;
    std::size_t received = 0;
    bool too_large = false;
    bool stopped = false;
    std::string body;
    std::vector<Header> headers;
    int status = 0;  // of the answer being read
    BodyObserver* observer = nullptr;
    bool observed = false;
};

// Gives the length to announce to an observer, or nothing if it is unknown. A value that is not
// entirely a number is passed over.
std::optional<std::uint64_t> content_length(const std::vector<Header>& headers) {
    for (const auto& h : headers)
        if (ascii_iequals(h.name, "Content-Encoding")) return std::nullopt;  // the length of other bytes
    for (const auto& h : headers) {
        if (!ascii_iequals(h.name, "Content-Length")) continue;
        std::uint64_t n = 0;
        auto [p, ec] = std::from_chars(h.value.data(), h.value.data() + h.value.size(), n);
        if (ec == std::errc() && p == h.value.data() + h.value.size()) return n;
    }
    return std::nullopt;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before anything is stored, so the body never grows past cap. The count also covers
    // bytes handed to an observer that keeps the body for itself.
    if (t->received + n > t->cap) {
        t->too_large = true;
        return 0;  // makes curl stop with a write error
    }
    t->received += n;
    // Only a 2xx body goes to the observer. An error answer is collected in body instead, so that
    // its message can still be read by the caller.
    if (t->observer && t->status >= 200 && t->status < 300) {
        if (!t->observed) t->observer->started(content_length(t->headers));
        t->observed = true;
        if (!t->observer->received(std::string_view(data, n))) {
            t->stopped = true;
            return 0;
        }
        if (t->observer->takes_body()) return n;
    }
    t->body.append(data, n);
    return n;
}

// curl calls this regularly even while no data arrives, so an observer can stop a stalled transfer
// that on_body would not notice.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->observer && !t->observer->proceed()) {
        t->stopped = true;
        return 1;  // makes curl stop with "aborted by callback"
    }
    return 0;
}

// curl passes one header line per call, in a buffer valid only during the call, hence the copies.
// Lines of no interest, such as the blank one that ends the headers, still return n, because any
// other count makes curl abort.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A new status line (an interim 1xx answer came first): only the last answer's headers count.
    if (line.starts_with("HTTP/")) {
        t->headers.clear();
        const auto sp = line.find(' ');
        t->status = 0;
        // Parsing stops at the first character that is no digit: "HTTP/1.1 404 Not Found" gives
        // 404, and "HTTP/2 200" works without a reason text.
        if (sp != line.npos) std::from_chars(line.data() + sp + 1, line.data() + line.size(), t->status);
        return n;
    }
    const auto colon = line.find(':');
    if (colon == line.npos || colon == 0) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->headers.push_back({std::string(line.substr(0, colon)), std::string(value), false});
    return n;
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Adds a copy of the line. On failure curl leaves the old list as it was, and the list still owns
// it.
bool append(Slist& list, const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return false;
    (void)list.release();
    // For a list that is not empty, next is the same head pointer as before. Without the release
    // above, reset would free the very list it is about to keep.
    list.reset(next);
    return true;
}

Kind kind_of(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return Kind::Connect;
    case CURLE_OPERATION_TIMEDOUT: return Kind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return Kind::Tls;
    case CURLE_FILESIZE_EXCEEDED: return Kind::TooLarge;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Kind::Refused;
    default: return Kind::Other;
    }
}

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// The first match wins. The view points into this Response and must not outlive it.
std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const auto& h : headers)
        if (ascii_iequals(h.name, name)) return std::string_view(h.value);
    return std::nullopt;
}

// Masks credentials inside addresses first, then each secret header value found in the text. For
// "Bearer abcd" the whole value is searched for and then "abcd" alone.
std::string redact(std::string_view text, const std::vector<Header>& headers) {
    std::string out = tarnvik_core::url::redact_credentials(text);
    for (const auto& h : headers) {
        if (!h.secret || h.value.empty()) continue;
        // The whole value, and also its last word ("Bearer x" shows up as "x" in some texts).
        for (std::string_view secret : {std::string_view(h.value), last_word(h.value)}) {
            // A very short secret would match by chance all over the text and leave it unreadable.
            if (secret.size() < 4) continue;
            for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at))
                out.replace(at, secret.size(), tarnvik_core::url::kMask), at += tarnvik_core::url::kMask.size();
        }
    }
    return out;
}

// Runs before a handle is borrowed, so a refused request causes no network traffic. Line breaks
// are refused because one inside a value would start a header of its own.
std::optional<TransportError> check_request(const Request& request) {
    if (!is_token(request.method)) return refused("refusing a request whose method is not a plain word");
    for (const auto& h : request.headers) {
        if (!is_token(h.name)) return refused("refusing a header whose name is not a plain word");
        if (has_line_break(h.value))
            return refused(fmt::format("refusing to send the {} header: its value holds a line break", h.name));
    }
    for (const auto& name : request.omitted)
        if (!is_token(name)) return refused("refusing a header whose name is not a plain word");
    auto origin = parse_origin(request.url);
    if (!origin) return refused(redact(origin.error(), request.headers));
    return std::nullopt;
}

// Idle handles plus the curl share object they use. Its address is registered with curl as the
// callbacks' user data, so it must stay put for as long as the share exists.
struct Client::Pool {
    std::mutex mutex;
    std::vector<CURL*> idle;
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, so a thread using the DNS cache does not hold up
    // another that needs TLS sessions.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Pool() {
        share = curl_share_init();
        // A constructor has no result to return, so the null share stays behind as the sign of
        // failure, and send checks it.
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Pool::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Pool() {
        // Handles go first: curl refuses to clean up a share that handles are still attached to.
        for (CURL* h : idle) curl_easy_cleanup(h);
        if (share) curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }

    // The most recently returned handle: its connection is the likeliest to be open still.
    CURL* acquire() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* h = idle.back();
                idle.pop_back();
                return h;
            }
        }
        // Created outside the lock, so that threads do not wait for each other here. The result
        // may be null, which the caller must check.
        return curl_easy_init();
    }
    void release(CURL* h) {
        // Options are cleared; open connections, DNS answers and TLS sessions stay with the handle.
        curl_easy_reset(h);
        std::lock_guard lock(mutex);
        if (idle.size() < kMaxIdleHandles) idle.push_back(h);
        else curl_easy_cleanup(h);
    }
};

// The comma expression makes global_init finish before Pool's constructor makes its first curl
// call.
Client::Client(Limits limits, TestRoute test_route)
    : limits_(limits), route_(std::move(test_route)), pool_((global_init(), std::make_unique<Pool>())) {}

// Defined here, where Pool is a complete type and can be destroyed.
Client::~Client() = default;

// Each pass of the loop is one complete transfer with a fully configured handle, because release
// clears the options. The loop ends only by returning: an answer, a redirect left to the caller,
// or an error.
std::expected<Response, TransportError> Client::send(const Request& request) const {
    if (auto bad = check_request(request)) return std::unexpected(*bad);
    if (!pool_->share) return std::unexpected(TransportError{Kind::Other, "the HTTP client could not start"});

    using Clock = std::chrono::steady_clock;
    const bool bounded = limits_.total.count() > 0;
    // Set once before the loop, so all redirects together share a single time budget. It is read
    // only when bounded is true.
    const auto deadline = Clock::now() + limits_.total;

    // These methods send a body even without one given, in which case it has length zero.
    const bool sends_body = request.body || request.method == "POST" || request.method == "PUT" ||
                            request.method == "PATCH";
    Slist headers;
    bool has_type = false;
    for (const auto& h : request.headers) {
        has_type = has_type || ascii_iequals(h.name, "Content-Type");
        // curl reads "Name:" as an order to drop the header, so one with an empty value has to be
        // written "Name;" to be sent at all. The omitted names below use the first form on
        // purpose.
        if (!append(headers, h.value.empty() ? h.name + ";" : h.name + ": " + h.value))
            return std::unexpected(TransportError{Kind::Other, "out of memory"});
    }
    for (const auto& name : request.omitted) append(headers, name + ":");
    // No waiting for "100 Continue" before a body; no form content type the caller did not ask.
    append(headers, "Expect:");
    if (sends_body && !has_type) append(headers, "Content-Type:");
    Slist connect_to;
    for (const auto& c : route_.connect_to) append(connect_to, c);

    std::string url = request.url;
    // hop counts the redirects already followed: with max_redirects at 3, three are followed and
    // the fourth is an error.
    for (int hop = 0;; ++hop) {
        // Returns the handle on every way out of the loop body, errors included. On a redirect it
        // is back in the pool before the next hop asks for one, which can then reuse the open
        // connection.
        struct Borrowed {
            Pool* pool;
            CURL* handle;
            ~Borrowed() {
                if (handle) pool->release(handle);
            }
        } borrowed{pool_.get(), pool_->acquire()};
        CURL* h = borrowed.handle;
        if (!h) return std::unexpected(TransportError{Kind::Other, "the HTTP client could not start"});

        Transfer t;
        t.cap = limits_.max_body;
        t.observer = request.observer;
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Redirects are handled at the end of the loop, where the origin is compared first; this
        // keeps headers such as Authorization from following a redirect to another host.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
        // Keeps curl from using signals for timeouts, which does not work reliably with several
        // threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate names the requested host. The peer check alone
        // would accept a valid certificate issued for a different one.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!route_.ca_file.empty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, route_.ca_file.c_str());
            curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
        }
        if (connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
        curl_easy_setopt(h, CURLOPT_SHARE, pool_->share);
        if (!limits_.keep_alive) curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        // With this option set, curl decodes compressed answers itself. on_body therefore counts
        // decoded bytes, and a small compressed answer that unpacks beyond cap is stopped too.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Tarnvik/" TARNVIK_VERSION);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
        // curl takes whole seconds here, so milliseconds are rounded up: 1500 becomes 2. At least
        // 1 is kept because 0 would switch the check off. A transfer slower than one byte per
        // second for this long ends as a timeout.
        const long idle_s = std::max<long>(1, static_cast<long>((limits_.idle.count() + 999) / 1000));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, idle_s);
        if (bounded) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A remainder of 0 must not reach curl, which would take it as no limit at all.
            if (left.count() <= 0)
                return std::unexpected(TransportError{Kind::Timeout, "the request took too long"});
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        }
        // Lets curl refuse early when the announced length is too large; on_body covers answers
        // that announce none.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.max_body));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        if (t.observer) {
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        } else {
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);  // a pooled handle may have had it on
        }
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

        if (request.method == "GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            // HEAD set merely as a custom method would leave curl waiting for a body that never
            // comes.
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            if (sends_body) {
                // Not copied: the request outlives the transfer.
                const char* body = request.body ? request.body->data() : "";
                const std::size_t size = request.body ? request.body->size() : 0;
                // The explicit size lets a body contain NUL bytes; without it curl would measure
                // the text as a C string.
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, body);
            }
        }

        const CURLcode rc = curl_easy_perform(h);
        // The flags are looked at before rc, since a stop by a callback shows up there only as a
        // general write or abort error.
        if (t.stopped) return std::unexpected(TransportError{Kind::Stopped, "the transfer was stopped"});
        if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
            return std::unexpected(TransportError{
                Kind::TooLarge, fmt::format("the answer is larger than the limit of {}", size_text(t.cap))});
        if (rc != CURLE_OK) {
            std::string text = curl_easy_strerror(rc);
            // errbuf often holds the detail, such as the host that failed, but may be empty or
            // repeat the general text.
            if (errbuf[0] != '\0' && text != errbuf) text = fmt::format("{}: {}", text, errbuf);
            return std::unexpected(TransportError{kind_of(rc), redact(text, request.headers)});
        }
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

        Response r;
        r.status = static_cast<std::uint16_t>(status);
        r.headers = std::move(t.headers);
        r.body = std::move(t.body);
        r.url = url;
        if (!is_redirect(r.status) || limits_.redirects != Redirects::SameOriginGet || request.method != "GET")
            return r;
        const auto location = r.header("Location");
        if (!location) return r;
        auto next = resolve_same_origin(url, *location);
        if (!next) return r;  // another origin, or not https: the caller sees the redirect itself
        if (hop >= limits_.max_redirects)
            return std::unexpected(TransportError{Kind::Other, "too many redirects"});
        url = std::move(*next);
    }
}

}  // namespace tarnvik_forge_http
