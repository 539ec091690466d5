#pragma once
// The program's self-update: check, download and install, with no GUI code so tests drive it
// against a loopback service.
//
// Trust runs along one chain. The update service publishes a manifest (latest.json) and, beside it,
// its minisign signature (latest.json.minisig). The manifest is read only once that signature
// verifies with the public key built into the program; it names, per platform, the program's
// https address and SHA-256. A download is installed only when its hash matches the signed one, so
// neither the page nor the service's transport can choose what runs. The download streams into a
// temporary file beside the installed program while it is hashed (nothing the size of the program
// is held in memory); installing reads that file back, hashes it again and renames it over the
// program. A failed, cut-short or cancelled download removes its temporary file, and any failure
// leaves the installed program as it was.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnvik_forge_http {
class Client;
}

namespace tarnvik_desktop {
class EventSink;
namespace ipc_error {
class IpcError;
}
}  // namespace tarnvik_desktop

namespace tarnvik_desktop::update {

// ---- minisign (Ed25519 through libsodium) ----

struct PublicKey {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, 32> key{};

    // The build setting: the Base64 text of the two-line key file ("untrusted comment: ..." and the
    // key line). The key file's own text is taken as well.
    static std::expected<PublicKey, std::string> parse(std::string_view setting);
};

// Verifies a minisign signature file (four lines: untrusted comment, signature, trusted comment,
// global signature) over `message`. Legacy ("Ed") and prehashed ("ED", BLAKE2b-512) signatures are
// both taken; the key id must match and the trusted comment must verify too.
std::expected<void, std::string> verify(const PublicKey& key, std::string_view message, std::string_view signature_file);

// ---- the manifest ----

struct Manifest {
    std::string version;
    std::string notes;
    std::string pub_date;
    // The entry for this platform.
    std::string url;
    std::string sha256;  // 64 lower-case hex digits
    std::optional<std::uint64_t> size;
};

// "linux-x86_64", "linux-aarch64": the manifest key of the machine the program runs on.
std::string platform_key();

// Reads a verified manifest: {"version", "notes"?, "pub_date"?, "platforms": {key: {"url",
// "sha256", "size"?}}}. Nothing when the manifest has no entry for `platform`.
std::expected<std::optional<Manifest>, std::string> parse_manifest(std::string_view text, std::string_view platform);

// Semantic versions: negative, zero or positive as a is older than, equal to or newer than b
// (a leading "v" is allowed; pre-releases sort before their release). Nothing when either does
// not parse.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// The page where a person can download a release by hand: the release page of a
// ".../releases/latest/download/latest.json" endpoint, else the endpoint's origin.
std::string download_page(std::string_view endpoint);

// ---- the updater ----

struct Error {
    enum class Kind {
        Unreachable,  // the service gave no usable answer
        Refused,      // signature, hash, size, version or address failed a check
        NotWritable,  // the program's folder can't be written by this user
        Io,           // the install failed while writing (the program is unchanged)
        Cancelled,    // stopped on request (the program is unchanged)
    };
    Kind kind = Kind::Refused;
    std::string message;
    // For NotWritable: where to download the update by hand.
    std::string page;
};

struct Settings {
    std::string endpoint;    // https address of latest.json
    std::string public_key;  // the build setting (see PublicKey::parse)
    std::string token;       // optional bearer token for the check; never logged or shown
    std::string current_version;
    std::string platform = platform_key();
};

// Download progress, as the page's updater shows it.
struct Progress {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> chunk;
    std::function<void()> finished;
};

// A downloaded program: a temporary file beside the program it is to replace, its size and
// SHA-256 already checked against the signed manifest. The file is removed when this is dropped,
// unless it was installed.
class Downloaded {
public:
    Downloaded(Manifest manifest, std::filesystem::path file);
    Downloaded(Downloaded&& other) noexcept;
    Downloaded& operator=(Downloaded&& other) noexcept;
    ~Downloaded();

    const Manifest& manifest() const { return manifest_; }
    // Empty once installed.
    const std::filesystem::path& file() const { return file_; }

private:
    friend class Updater;
    Manifest manifest_;
    std::filesystem::path file_;
};

class Updater {
public:
    Updater(Settings settings, const tarnvik_forge_http::Client& client);

    // The newer release for this platform, or nothing (no entry for the platform, or not newer
    // than the running version: an older signed manifest never downgrades the program).
    std::expected<std::optional<Manifest>, Error> check() const;
    // Downloads the manifest's program into a temporary file beside `program`, checking its size
    // and SHA-256 as it arrives. A stop request ends it with Kind::Cancelled; on any failure the
    // temporary file is gone. A folder this user can't write answers NotWritable before anything
    // is downloaded.
    std::expected<Downloaded, Error> download(const Manifest& manifest, const std::filesystem::path& program,
                                              const Progress& progress = {}, std::stop_token stop = {}) const;
    // Replaces `program` with the download (see the header comment); refuses a download that is not
    // newer than the running version or whose file no longer matches its hash. A stop request that
    // comes before the rename cancels it.
    std::expected<void, Error> install(Downloaded& update, const std::filesystem::path& program,
                                       std::stop_token stop = {}) const;

    const Settings& settings() const { return settings_; }

private:
    Error not_writable(const std::filesystem::path& folder, int err) const;
    Settings settings_;
    const tarnvik_forge_http::Client& client_;
};

// The page's updater operations of the shell, as the window runs them on its task pool, one at a
// time. The page never names what to download or where: "updater:check" remembers the update it
// found, and the later operations use only that.
//   "updater:check"                 -> {"version","currentVersion","date","body","downloadPage"} or null
//   "updater:download"              -> null; "update-progress" events {"event":"Started","data":
//                                      {"contentLength"}}, {"event":"Progress","data":{"chunkLength"}},
//                                      {"event":"Finished"}
//   "updater:install"               -> null: the downloaded update replaced the program
//   "updater:download_and_install"  -> both
//   "updater:cancel"                -> null; a running download (or install not yet renamed) stops
//                                      and answers "update_cancelled", its temporary file removed
// Error codes: "update_unreachable", "update_refused", "update_not_writable" (the message names the
// download page), "update_failed", "update_cancelled", "update_none" (nothing found or downloaded
// yet).
class Operations {
public:
    // Without an endpoint every check answers null.
    Operations(Settings settings, const tarnvik_forge_http::Client& client, std::filesystem::path program,
               EventSink& sink);
    // The answer's JSON text, or the error. "updater:cancel" never waits for the running operation.
    std::expected<std::string, ipc_error::IpcError> run(std::string_view operation);

private:
    std::expected<void, ipc_error::IpcError> download_found(std::stop_token stop);
    std::stop_token fresh_stop();
    Updater updater_;
    std::filesystem::path program_;
    EventSink& sink_;
    std::mutex mutex_;  // one operation at a time
    std::mutex stop_mutex_;
    std::stop_source stop_;  // of the running download or install
    std::optional<Manifest> found_;
    std::optional<Downloaded> downloaded_;
};

// The HTTP client for update requests: the hosting layer's rules with room for a whole program.
const tarnvik_forge_http::Client& http_agent();

}  // namespace tarnvik_desktop::update
