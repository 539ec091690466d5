/*
 * Finds, downloads and installs a newer program, and offers this to the shell as named operations
 * answered in JSON. Proof starts at the configured minisign key: the manifest's signature is
 * verified before the manifest is parsed, and the SHA-256 inside it then decides whether
 * downloaded bytes are accepted. Downloaded carries the temporary file from download to install
 * and removes it unless it was renamed into place. Operations keeps the found manifest and the
 * download between calls, so a check comes before a download and a download before an install. One
 * mutex serialises these, while a cancel goes round it.
 */
#include "tarnvik_desktop/update.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/events.hpp"
#include "tarnvik_desktop/ipc_error.hpp"
#include "tarnvik_forge_http/https.hpp"

namespace tarnvik_desktop::update {

namespace {

namespace json = tarnvik_core::json;
namespace http = tarnvik_forge_http;

// A minisign key line: "Ed", the key id, the Ed25519 key.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
// A signature line: "Ed" or "ED", the key id, the Ed25519 signature.
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;
// A signature file is four short lines; anything much longer is not one.
constexpr std::size_t kMaxSignatureFile = 4096;
// A manifest is a few hundred bytes and read whole; a program is tens of MiB, streamed to disk.
constexpr std::size_t kMaxProgramBytes = 512u << 20;

// sodium_init answers 1 when the library was already initialised, so only a negative result is a
// failure. The static runs it once, even with several threads arriving together.
bool sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Four characters carry three bytes; the extra 3 cover a last incomplete group. A key line of
    // 56 characters gets 56 / 4 * 3 + 3 = 45 bytes of room for its 42.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    // No characters to ignore and no end pointer are passed, so a space, a line break or trailing
    // text makes the whole decoding fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
}

// The views point into the text, which must outlive them. Blank lines at the end are dropped but
// those in between are kept, because the callers demand an exact line count: "a\n\nb\n\n" gives
// three lines.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == text.npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Upper case is refused because the manifest's digest is later compared as text with the
// lower-case output of Sha256::hex.
bool is_hex64(std::string_view s) {
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Error refused(std::string message) { return {Error::Kind::Refused, std::move(message), {}}; }
Error unreachable(std::string message) { return {Error::Kind::Unreachable, std::move(message), {}}; }
std::string os_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// A parsed version. The pre-release identifiers are views into the parsed string, so that string
// must outlive this value. An empty list means a release.
struct Semver {
    std::array<std::uint64_t, 3> core{};
    std::vector<std::string_view> pre;
};

// Accepts three numbers with an optional leading "v", pre-release and build part. The build part
// is cut off first, so a dash inside it is not taken for a pre-release: "v1.2.3+a-b" reads as
// 1.2.3.
std::optional<Semver> parse_semver(std::string_view s) {
    if (!s.empty() && s.front() == 'v') s.remove_prefix(1);
    if (auto plus = s.find('+'); plus != s.npos) s = s.substr(0, plus);  // build data never orders
    Semver v;
    std::string_view pre;
    if (auto dash = s.find('-'); dash != s.npos) {
        pre = s.substr(dash + 1);
        s = s.substr(0, dash);
        if (pre.empty()) return std::nullopt;
    }
    for (int i = 0; i < 3; ++i) {
        auto dot = s.find('.');
        std::string_view part = s.substr(0, dot);
        if (part.empty() || (i < 2) == (dot == s.npos)) return std::nullopt;
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v.core[i]);
        // A number too large for 64 bits is an error, and so is a part with anything after its
        // digits, such as "3x".
        if (ec != std::errc() || p != part.data() + part.size()) return std::nullopt;
        s = dot == s.npos ? std::string_view() : s.substr(dot + 1);
    }
    while (!pre.empty()) {
        auto dot = pre.find('.');
        std::string_view id = pre.substr(0, dot);
        if (id.empty()) return std::nullopt;
        v.pre.push_back(id);
        pre = dot == pre.npos ? std::string_view() : pre.substr(dot + 1);
    }
    return v;
}

// True for an empty string as well, which does not arise here because parse_semver refuses empty
// identifiers.
bool numeric(std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); }

// Numbers are compared as digit strings, so their length cannot overflow an integer. The longer
// one is larger, which puts "9" before "10"; at equal length, text order is number order. A
// numeric identifier sorts before one with letters.
int compare_identifier(std::string_view a, std::string_view b) {
    const bool na = numeric(a), nb = numeric(b);
    if (na && nb) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    }
    if (na != nb) return na ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Closes the descriptor when the scope ends. It is used as a local and not copied, since a second
// copy would close the same number again.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// write may take only part of the bytes, so the loop goes on with the rest. A call interrupted by
// a signal is repeated; any other failure returns its errno, with earlier pieces already in the
// file.
std::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// SHA-256 fed piece by piece.
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(std::string_view bytes) { EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()); }
    // Ends the digest, so it is called once, after the last add.
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx_, digest, &len);
        std::string out;
        for (unsigned i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
        return out;
    }

private:
    EVP_MD_CTX* ctx_;
};

// The SHA-256 of what the file holds from its start.
std::expected<std::string, int> hash_file(int fd) {
    Sha256 hash;
    std::vector<char> buf(1 << 20);
    // pread takes its own offset, so the result does not depend on where the descriptor stands and
    // does not move it. A read of zero bytes is the end of the file.
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) return hash.hex();
        hash.add(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        at += n;
    }
}

bool permission_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Streams a download into the temporary file while hashing it, with its progress; stops on a
// stop request, on more bytes than the manifest says, or when the file can't be written.
class Sink final : public http::BodyObserver {
public:
    // The descriptor and the progress callbacks are borrowed and must outlive the sink. Without a
    // size, the sink itself sets no limit on the bytes.
    Sink(int fd, const Progress& p, std::optional<std::uint64_t> size, std::stop_token stop)
        : fd_(fd), p_(p), size_(size), stop_(std::move(stop)) {}
    void started(std::optional<std::uint64_t> length) override {
        if (p_.started) p_.started(length);
    }
    bool received(std::string_view bytes) override {
        if (stop_.stop_requested()) return false;
        written_ += bytes.size();
        // Counted before writing, so the piece that crosses the limit never reaches the disk. With
        // a size of 100 and 90 bytes written, a piece of 20 makes 110 and ends the download.
        if (size_ && written_ > *size_) {
            too_long_ = true;
            return false;
        }
        if (auto w = write_all(fd_, bytes); !w) {
            write_error_ = w.error();
            return false;
        }
        // Hashed only once the piece is written in full, so the digest covers the same bytes as
        // the file.
        hash_.add(bytes);
        if (p_.chunk) p_.chunk(bytes.size());
        return true;
    }
    bool proceed() override { return !stop_.stop_requested(); }
    bool takes_body() const override { return true; }

    std::uint64_t written() const { return written_; }
    bool too_long() const { return too_long_; }
    int write_error() const { return write_error_; }
    std::string hex() { return hash_.hex(); }

private:
    int fd_;
    const Progress& p_;
    std::optional<std::uint64_t> size_;
    std::stop_token stop_;
    Sha256 hash_;
    std::uint64_t written_ = 0;
    bool too_long_ = false;
    int write_error_ = 0;
};

Error cancelled() { return {Error::Kind::Cancelled, "the update was cancelled", {}}; }

}  // namespace

// ---- minisign ----

std::expected<PublicKey, std::string> PublicKey::parse(std::string_view setting) {
    // The setting may be the key file's own text or that whole text encoded once more in Base64;
    // the opening comment line tells them apart. Trailing spaces and line feeds are removed first,
    // because the decoder would refuse them.
    if (!sodium_ready()) return std::unexpected("the signature library could not start");
    while (!setting.empty() && (setting.back() == '\n' || setting.back() == ' ')) setting.remove_suffix(1);
    std::string file(setting);
    if (!setting.starts_with("untrusted comment:")) {
        auto decoded = base64_decode(setting);
        if (!decoded) return std::unexpected("the update public key is not Base64");
        file = std::move(*decoded);
    }
    auto lines = lines_of(file);
    if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
        return std::unexpected("the update public key is not a minisign key file");
    auto raw = base64_decode(lines[1]);
    if (!raw || raw->size() != kKeyBytes || raw->substr(0, 2) != "Ed")
        return std::unexpected("the update public key is not an Ed25519 minisign key");
    PublicKey k;
    // The layout is two bytes of algorithm, eight of key id from offset 2, and 32 of key from
    // offset 10. The length check above makes these copies stay in range.
    std::copy_n(raw->data() + 2, 8, k.id.begin());
    std::copy_n(raw->data() + 10, 32, k.key.begin());
    return k;
}

// Checks a minisign signature file of four lines: a free comment, the signature, the trusted
// comment, and a global signature over the two before it. Both signatures must verify. The first
// comment is not covered by either, so nothing may be concluded from its text.
std::expected<void, std::string> verify(const PublicKey& key, std::string_view message, std::string_view signature_file) {
    if (!sodium_ready()) return std::unexpected("the signature library could not start");
    if (signature_file.size() > kMaxSignatureFile) return std::unexpected("the signature file is too long");
    auto lines = lines_of(signature_file);
    constexpr std::string_view kTrusted = "trusted comment: ";
    if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
        return std::unexpected("the signature is not a minisign signature file");
    auto sig = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    if (!sig || sig->size() != kSignatureBytes || !global || global->size() != crypto_sign_BYTES)
        return std::unexpected("the signature is not a minisign signature file");
    const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") return std::unexpected("the signature uses an unknown algorithm");
    // The key id is not a proof; comparing it first lets a signature from another key be reported
    // as that and not as a damaged file.
    if (!std::equal(key.id.begin(), key.id.end(), reinterpret_cast<const unsigned char*>(sig->data() + 2)))
        return std::unexpected("the signature was made with another key");

    const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
    int rc;
    // "ED" signs the 64-byte BLAKE2b hash of the message, "Ed" the message itself. Checking one
    // form as the other would fail for a good signature.
    if (algorithm == "ED") {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                           nullptr, 0);
        rc = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data());
    } else {
        rc = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                         key.key.data());
    }
    if (rc != 0) return std::unexpected("the signature does not verify");
    // The trusted comment is signed together with the signature itself.
    std::string signed_comment(sig->data() + 10, crypto_sign_BYTES);
    // The signed text starts after the "trusted comment: " prefix; including the prefix would make
    // the check fail.
    signed_comment += lines[2].substr(kTrusted.size());
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                    key.key.data()) != 0)
        return std::unexpected("the signature's trusted comment does not verify");
    return {};
}

// ---- manifest and versions ----

std::string platform_key() {
    // Gives for example "linux-x86_64", the name looked up under the manifest's platforms. If
    // uname fails it is "linux-unknown".
    utsname u{};
    std::string machine = ::uname(&u) == 0 ? u.machine : "unknown";
    return "linux-" + machine;
}

// Has three outcomes: an error for a malformed manifest, an empty optional when the manifest is
// well formed but does not list this platform, and a filled manifest. The caller must have
// verified the text's signature already, since nothing here does.
std::expected<std::optional<Manifest>, std::string> parse_manifest(std::string_view text, std::string_view platform) {
    auto doc = json::parse(text);
    if (!doc) return std::unexpected("the update manifest is not JSON: " + doc.error());
    auto top = json::ObjectReader::of(*doc);
    if (!top) return std::unexpected("the update manifest: " + top.error());
    Manifest m;
    auto version = top->required<std::string>("version");
    if (!version) return std::unexpected("the update manifest: " + version.error());
    m.version = *version;
    if (!parse_semver(m.version)) return std::unexpected("the update manifest's version is not a version: " + m.version);
    auto notes = top->optional<std::string>("notes");
    auto date = top->optional<std::string>("pub_date");
    // Both fields may be absent and then become empty text; a present field that can't be read as
    // a string is an error.
    if (!notes || !date) return std::unexpected("the update manifest: " + (!notes ? notes.error() : date.error()));
    m.notes = notes->value_or("");
    m.pub_date = date->value_or("");
    auto platforms = top->find("platforms");
    if (!platforms) return std::unexpected("the update manifest: " + platforms.error());
    if (!*platforms || !(*platforms)->is_object()) return std::unexpected("the update manifest: missing field `platforms`");
    const json::Value* entry = nullptr;
    // The loop does not stop at a match, so if a key were repeated the last entry would count.
    for (std::size_t i = 0; i < (*platforms)->keys().size(); ++i)
        if ((*platforms)->keys()[i] == platform) entry = &(*platforms)->items()[i];
    if (!entry) return std::optional<Manifest>();
    auto e = json::ObjectReader::of(*entry);
    if (!e) return std::unexpected(fmt::format("the update manifest's {}: {}", platform, e.error()));
    auto url = e->required<std::string>("url");
    // Each read runs only if the one before it succeeded and otherwise hands on its error, so
    // testing the last result covers all three and reports the first failure.
    auto sha = url ? e->required<std::string>("sha256") : std::unexpected(url.error());
    auto size = sha ? e->optional<std::uint64_t>("size") : std::unexpected(sha.error());
    if (!size) return std::unexpected(fmt::format("the update manifest's {}: {}", platform, size.error()));
    m.url = *url;
    m.sha256 = *sha;
    // The size is optional. When absent, the length checks of the download are skipped and the
    // SHA-256 alone decides.
    m.size = *size;
    if (!m.url.starts_with("https://")) return std::unexpected("the update's address is not https");
    if (!is_hex64(m.sha256)) return std::unexpected("the update manifest's sha256 is not 64 lower-case hex digits");
    return m;
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
    auto va = parse_semver(a), vb = parse_semver(b);
    if (!va || !vb) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (va->core[i] != vb->core[i]) return va->core[i] < vb->core[i] ? -1 : 1;
    if (va->pre.empty() || vb->pre.empty()) return va->pre.empty() == vb->pre.empty() ? 0 : va->pre.empty() ? 1 : -1;
    for (std::size_t i = 0; i < std::min(va->pre.size(), vb->pre.size()); ++i)
        if (int c = compare_identifier(va->pre[i], vb->pre[i])) return c;
    return va->pre.size() == vb->pre.size() ? 0 : va->pre.size() < vb->pre.size() ? -1 : 1;
}

// Finds a page for a person to open. An endpoint ending in "/releases/latest/download/latest.json"
// is cut back to "/releases/latest"; any other is reduced to its scheme and host with a slash.
std::string download_page(std::string_view endpoint) {
    constexpr std::string_view kTail = "/download/latest.json";
    if (endpoint.ends_with(kTail) && endpoint.substr(0, endpoint.size() - kTail.size()).ends_with("/releases/latest"))
        return std::string(endpoint.substr(0, endpoint.size() - kTail.size()));
    auto scheme = endpoint.find("://");
    auto slash = scheme == endpoint.npos ? endpoint.npos : endpoint.find('/', scheme + 3);
    return std::string(endpoint.substr(0, slash)) + "/";
}

// ---- the updater ----

Updater::Updater(Settings settings, const http::Client& client) : settings_(std::move(settings)), client_(client) {}

// An empty optional means there is nothing to install: the platform is not listed, or its version
// is the same or older. Failing to get either file is reported as unreachable, while a file that
// arrives but does not pass a check is refused.
std::expected<std::optional<Manifest>, Error> Updater::check() const {
    auto key = PublicKey::parse(settings_.public_key);
    if (!key) return std::unexpected(refused(key.error()));
    auto fetch = [&](const std::string& url) -> std::expected<std::string, Error> {
        http::Request r;
        r.url = url;
        if (!settings_.token.empty()) r.header("Authorization", "Bearer " + settings_.token, true);
        auto answer = client_.send(r);
        if (!answer) return std::unexpected(unreachable(answer.error().message));
        if (answer->status != 200)
            return std::unexpected(unreachable(fmt::format("the update service answered {}", answer->status)));
        return std::move(answer->body);
    };
    auto manifest_text = fetch(settings_.endpoint);
    if (!manifest_text) return std::unexpected(manifest_text.error());
    auto signature = fetch(settings_.endpoint + ".minisig");
    if (!signature) return std::unexpected(signature.error());
    // Verified on the exact bytes received, before any field is read, so an unsigned manifest
    // never supplies an address or a digest.
    if (auto ok = verify(*key, *manifest_text, *signature); !ok)
        return std::unexpected(refused("the update manifest was refused: " + ok.error()));
    auto manifest = parse_manifest(*manifest_text, settings_.platform);
    if (!manifest) return std::unexpected(refused(manifest.error()));
    if (!*manifest) return std::optional<Manifest>();
    auto order = compare_versions((*manifest)->version, settings_.current_version);
    // The manifest's version already parsed in parse_manifest, so a missing result can only come
    // from the running version.
    if (!order) return std::unexpected(refused("the running version is not a version: " + settings_.current_version));
    if (*order <= 0) return std::optional<Manifest>();  // the same or older: nothing to install
    return std::move(*manifest);
}

Downloaded::Downloaded(Manifest manifest, std::filesystem::path file)
    : manifest_(std::move(manifest)), file_(std::move(file)) {}

// A moved-from path has no guaranteed value, so exchange empties it explicitly. Otherwise the old
// object could delete the file that now belongs to the new one.
Downloaded::Downloaded(Downloaded&& other) noexcept
    : manifest_(std::move(other.manifest_)), file_(std::exchange(other.file_, {})) {}

Downloaded& Downloaded::operator=(Downloaded&& other) noexcept {
    if (this != &other) {
        // The file held so far goes first, since its path is about to be overwritten and nothing
        // else would remove it.
        if (!file_.empty()) ::unlink(file_.c_str());
        manifest_ = std::move(other.manifest_);
        file_ = std::exchange(other.file_, {});
    }
    return *this;
}

Downloaded::~Downloaded() {
    if (!file_.empty()) ::unlink(file_.c_str());
}

// Streams the program into a new file beside the installed one and returns it once length and
// digest match. An error on any path after the file's creation deletes it again. The installed
// program is not touched here.
std::expected<Downloaded, Error> Updater::download(const Manifest& manifest, const std::filesystem::path& program,
                                                   const Progress& progress, std::stop_token stop) const {
    if (!is_hex64(manifest.sha256)) return std::unexpected(refused("the update has no SHA-256 to check"));
    const auto folder = program.parent_path();
    auto io = [&](std::string_view step, int err) {
        return Error{Error::Kind::Io, fmt::format("the update could not be downloaded ({}: {})", step, os_text(err)), {}};
    };
    struct stat st{};
    if (::stat(program.c_str(), &st) != 0) return std::unexpected(io("reading the installed program", errno));

    // Written beside the program so that the install's rename stays on one file system.
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Process id, counter and random number keep parallel downloads apart, in one process or
    // several.
    auto tmp = folder / fmt::format(".{}.update-{}-{}-{:016x}", program.filename().string(), ::getpid(),
                                    counter.fetch_add(1), random());
    // O_EXCL makes an existing name an error, so no other file is overwritten. Mode 0700 keeps the
    // unfinished program to its owner until install sets the final permissions.
    Fd out{::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700)};
    if (out.fd < 0) {
        // Saved at once, because the access call below may change errno.
        const int err = errno;
        if (permission_error(err) || ::access(folder.c_str(), W_OK) != 0) return std::unexpected(not_writable(folder, err));
        return std::unexpected(io("creating the new program", err));
    }
    // Owns the file from here: any failure below removes it.
    Downloaded got(manifest, tmp);

    Sink sink(out.fd, progress, manifest.size, stop);
    http::Request r;
    r.url = manifest.url;
    r.observer = &sink;
    auto answer = client_.send(r);
    // The sink's own reasons are asked before the client's answer. A stop, a full disk or an
    // overlong body also ends the transfer, and would otherwise be reported as a failed
    // connection.
    if (stop.stop_requested()) return std::unexpected(cancelled());
    if (sink.write_error()) return std::unexpected(io("writing the new program", sink.write_error()));
    if (sink.too_long())
        return std::unexpected(refused(fmt::format("the download has more than the {} bytes the manifest says", *manifest.size)));
    if (!answer) return std::unexpected(unreachable("the download failed: " + answer.error().message));
    if (answer->status != 200)
        return std::unexpected(unreachable(fmt::format("the download failed: the server answered {}", answer->status)));
    // The sink catches too many bytes while they arrive; this catches too few, such as a
    // connection that ended early.
    if (manifest.size && sink.written() != *manifest.size)
        return std::unexpected(refused(fmt::format("the download has {} bytes, the manifest says {}", sink.written(), *manifest.size)));
    if (sink.hex() != manifest.sha256)
        return std::unexpected(refused("the download's SHA-256 does not match the signed manifest"));
    // The content is forced to disk before the file is handed on, so a later rename does not put a
    // name in place whose data could be lost in a crash.
    if (::fsync(out.fd) != 0) return std::unexpected(io("syncing the new program", errno));
    if (progress.finished) progress.finished();
    return got;
}

// The page is given twice, in the message for reading and as a field of its own for the caller.
Error Updater::not_writable(const std::filesystem::path& folder, int err) const {
    return Error{Error::Kind::NotWritable,
                 fmt::format("Tarnvik can't update itself: its folder {} is not writable for you ({}). "
                             "Download the update from {}",
                             folder.string(), os_text(err), download_page(settings_.endpoint)),
                 download_page(settings_.endpoint)};
}

// Replaces the installed program with the downloaded one by a rename. Until that call, a failure
// or a cancel leaves the installed program as it was; the downloaded file then stays with the
// caller's object.
std::expected<void, Error> Updater::install(Downloaded& update, const std::filesystem::path& program,
                                            std::stop_token stop) const {
    auto order = compare_versions(update.manifest_.version, settings_.current_version);
    // Compared again here, so a Downloaded object can't bring in the same or an older version,
    // whichever way it was obtained.
    if (!order || *order <= 0) return std::unexpected(refused("the update is not newer than the running version"));
    if (update.file_.empty()) return std::unexpected(refused("the update was already installed"));
    const auto folder = program.parent_path();
    auto io = [&](std::string_view step, int err) {
        return Error{Error::Kind::Io, fmt::format("the update could not be installed ({}: {})", step, os_text(err)), {}};
    };
    struct stat st{};
    if (::stat(program.c_str(), &st) != 0) return std::unexpected(io("reading the installed program", errno));
    Fd file{::open(update.file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0) return std::unexpected(io("opening the downloaded program", errno));
    // What is on disk is what runs: hash it again before it replaces anything.
    auto hash = hash_file(file.fd);
    if (!hash) return std::unexpected(io("reading the downloaded program", hash.error()));
    if (*hash != update.manifest_.sha256)
        return std::unexpected(refused("the written program does not match the signed manifest"));
    // Takes over the installed program's permission bits and adds read and execute for the owner:
    // 0755 stays 0755, 0644 becomes 0744.
    if (::fchmod(file.fd, (st.st_mode & 07777) | S_IRUSR | S_IXUSR) != 0) {
        const int err = errno;
        if (permission_error(err)) return std::unexpected(not_writable(folder, err));
        return std::unexpected(io("making the new program executable", err));
    }
    // The last point where a cancel counts; after the rename the update is done.
    if (stop.stop_requested()) return std::unexpected(cancelled());
    // The name switches from the old file to the new in one step. A process running the old
    // program keeps its open file, so the new one takes effect at the next start.
    if (::rename(update.file_.c_str(), program.c_str()) != 0) {
        const int err = errno;
        if (permission_error(err)) return std::unexpected(not_writable(folder, err));
        return std::unexpected(io("replacing the program", err));
    }
    // The temporary name no longer exists. Emptying the path keeps the destructor from unlinking
    // it and makes a second install of this object be refused.
    update.file_.clear();
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);  // the new program is in place; a failed sync only delays it on disk
    return {};
}

// ---- the shell's operations ----

namespace {

// The codes are what the receiving side can tell failures apart by. Io has no code of its own and
// falls through to the general "update_failed".
IpcError ipc_of(const Error& e) {
    switch (e.kind) {
    case Error::Kind::Unreachable: return IpcError::make("update_unreachable", e.message);
    case Error::Kind::Refused: return IpcError::make("update_refused", e.message);
    case Error::Kind::NotWritable: return IpcError::make("update_not_writable", e.message);
    case Error::Kind::Cancelled: return IpcError::make("update_cancelled", e.message);
    case Error::Kind::Io: break;
    }
    return IpcError::make("update_failed", e.message);
}

}  // namespace

Operations::Operations(Settings settings, const http::Client& client, std::filesystem::path program, EventSink& sink)
    : updater_(std::move(settings), client), program_(std::move(program)), sink_(sink) {}

// Tokens handed out earlier stay tied to the old source, so replacing it leaves a past cancel
// behind. The lock is needed because a cancel may arrive on another thread at the same moment.
std::stop_token Operations::fresh_stop() {
    std::lock_guard lock(stop_mutex_);
    stop_ = std::stop_source();
    return stop_.get_token();
}

// Needs the manifest of an earlier check, and runs with mutex_ held by its caller. The callbacks
// refer to local state, which is enough because the download finishes before this returns.
std::expected<void, IpcError> Operations::download_found(std::stop_token stop) {
    if (!found_) return std::unexpected(IpcError::make("update_none", "no update was found to download"));
    Progress progress;
    progress.started = [&](std::optional<std::uint64_t> length) {
        std::string p;
        json::Writer w(p);
        w.begin_object();
        w.field("event", "Started");
        w.key("data");
        w.begin_object();
        // With an unknown length the field is left out, so the receiver sees an empty data object
        // and not a zero.
        if (length) w.field("contentLength", *length);
        w.end_object();
        w.end_object();
        sink_.emit("update-progress", p);
    };
    progress.chunk = [&](std::uint64_t n) {
        // Carries the length of this piece, not a running total: pieces of 1000 and 500 bytes are
        // sent as 1000 and 500, and the receiver adds them up. Doubled braces are single ones in
        // the output.
        sink_.emit("update-progress", fmt::format(R"({{"event":"Progress","data":{{"chunkLength":{}}}}})", n));
    };
    // Sent only after the digest matched and the file was synced; a failed download ends without
    // it.
    progress.finished = [&] { sink_.emit("update-progress", R"({"event":"Finished"})"); };
    downloaded_.reset();  // a new download replaces the one kept (and its file)
    auto got = updater_.download(*found_, program_, progress, stop);
    if (!got) return std::unexpected(ipc_of(got.error()));
    downloaded_.emplace(std::move(*got));
    return {};
}

// Runs one operation by name and returns its answer as JSON text, where "null" means there is
// nothing to report. Calls wait for one another on mutex_, so found_ and downloaded_ do not change
// under a running operation.
std::expected<std::string, IpcError> Operations::run(std::string_view operation) {
    // Handled before mutex_ is taken, because a running download holds that lock until it ends and
    // the cancel would come too late.
    if (operation == "updater:cancel") {
        std::lock_guard lock(stop_mutex_);
        stop_.request_stop();
        return std::string("null");
    }
    std::lock_guard lock(mutex_);
    if (operation == "updater:check") {
        if (updater_.settings().endpoint.empty()) return std::string("null");
        auto found = updater_.check();
        if (!found) return std::unexpected(ipc_of(found.error()));
        if (!*found) return std::string("null");
        // A download is kept only while it belongs to the manifest found now. Checking again with
        // the same version and digest therefore does not cost a second download.
        if (!found_ || found_->version != (*found)->version || found_->sha256 != (*found)->sha256) downloaded_.reset();
        found_ = std::move(**found);
        std::string out;
        json::Writer w(out);
        w.begin_object();
        w.field("version", found_->version);
        w.field("currentVersion", updater_.settings().current_version);
        w.field("date", found_->pub_date);
        w.field("body", found_->notes);
        w.field("downloadPage", download_page(updater_.settings().endpoint));
        w.end_object();
        return out;
    }
    const bool download = operation == "updater:download" || operation == "updater:download_and_install";
    const bool install = operation == "updater:install" || operation == "updater:download_and_install";
    if (!download && !install) return std::unexpected(IpcError::shell(fmt::format("unknown updater operation `{}`", operation)));
    // A cancel asked before this operation began is not this operation's.
    const auto stop = fresh_stop();
    // The combined operation sets both flags and goes through both steps with one stop token, so a
    // single cancel covers it. A failed download returns here and nothing is installed.
    if (download)
        if (auto ok = download_found(stop); !ok) return std::unexpected(ok.error());
    if (install) {
        if (!downloaded_) return std::unexpected(IpcError::make("update_none", "no update was downloaded to install"));
        auto ok = updater_.install(*downloaded_, program_, stop);
        if (!ok) {
            // found_ stays, so the download can be asked for again without a new check.
            downloaded_.reset();  // refused or cancelled: its file goes
            return std::unexpected(ipc_of(ok.error()));
        }
        downloaded_.reset();
        // Both are cleared after success, so another download or install answers "update_none"
        // until a check finds something.
        found_.reset();
    }
    return std::string("null");
}

// One client for the process, built on first use. Its body limit has to fit a whole program, since
// the manifest may give no size for the sink to enforce.
const http::Client& http_agent() {
    static const http::Client client([] {
        http::Limits l;
        l.connect = std::chrono::seconds(15);
        l.idle = std::chrono::seconds(60);
        l.max_body = kMaxProgramBytes;
        return l;
    }());
    return client;
}

}  // namespace tarnvik_desktop::update
