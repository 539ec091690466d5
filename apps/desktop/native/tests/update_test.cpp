// The self-update against a loopback HTTPS update service. Keys and signatures are made at test
// time by the minisign program (an implementation independent of ours); the "installed program" is
// a file in a scratch install folder, and every refused update must leave it byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "tarnvik_desktop/events.hpp"
#include "tarnvik_desktop/ipc_error.hpp"
#include "tarnvik_desktop/update.hpp"
#include "tarnvik_forge_http/https.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace update = tarnvik_desktop::update;
namespace http = tarnvik_forge_http;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::TlsServer;

// The server's certificate, the endpoint and the program's address all use this host, so a change
// here has to be made in the two full addresses as well.
constexpr const char* kHost = "updates.example.test";
constexpr const char* kEndpoint = "https://updates.example.test/brelloc/vorrel/releases/latest/download/latest.json";
// The path part of the endpoint, as the server sees it. The two must stay in step, or a check
// would ask for a route that was never set.
constexpr const char* kManifestPath = "/brelloc/vorrel/releases/latest/download/latest.json";
constexpr const char* kProgramPath = "/brelloc/vorrel/releases/download/v0.2.0/tarnvik";

// A file that cannot be opened reads as an empty string, so a program that went missing shows up
// as a failed comparison with its old content.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
// Truncates an existing file in place, which keeps its permissions. Binary mode and an explicit
// length let zero bytes through unchanged.
void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// Gives the 64 lower-case hex digits used in the manifests, two for each of the 32 digest bytes.
std::string sha256_hex(std::string_view bytes) {
    unsigned char d[32];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned i = 0; i < n; ++i) out += fmt::format("{:02x}", d[i]);
    return out;
}
std::string base64(std::string_view bytes) {
    // Base64 turns each started group of three bytes into four characters, and EVP_EncodeBlock
    // also writes a closing zero byte, hence the one extra. For 4 input bytes that is 4 * 2 + 1 =
    // 9.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned length leaves out the closing zero, so this cuts the string back to the text
    // alone: 8 characters in the example of 4 bytes.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Polls until `ready` (or gives up after ten seconds, and the test then fails on what it sees).
void wait_for(const std::function<bool()>& ready) {
    // The condition runs on the waiting thread while another thread changes what it looks at, so
    // callers pass something that may be read across threads, such as an atomic or the recording
    // sink.
    for (int i = 0; i < 2000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Builds a manifest by hand for tests that call download or install directly. No check and no
// signature are involved, and no size is set, so the hash is the only statement about the content.
update::Manifest manifest_of(std::string version, std::string sha256) {
    update::Manifest m;
    m.version = std::move(version);
    m.url = std::string("https://updates.example.test") + kProgramPath;
    m.sha256 = std::move(sha256);
    return m;
}

// A throwaway minisign key pair in a scratch folder; signs files with the minisign program.
struct KeyPair {
    fs::path dir;
    explicit KeyPair(const fs::path& d) : dir(d) {
        fs::create_directories(dir);
        // The -W option makes a key without a password, so that signing later can run unattended,
        // and -f overwrites a key pair left in the folder.
        run(fmt::format("minisign -G -W -f -p '{}' -s '{}'", (dir / "k.pub").string(), (dir / "k.key").string()));
    }
    // A separate void function because ASSERT_EQ returns from the function it stands in, which a
    // constructor or a function with a result does not allow. A failure is recorded, but the
    // caller carries on. Input comes from /dev/null, so a prompt cannot hang the test.
    static void run(const std::string& cmd) {
        ASSERT_EQ(std::system((cmd + " </dev/null >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    // The build setting: Base64 of the key file.
    std::string setting() const { return base64(read_file(dir / "k.pub")); }
    // Each call overwrites the same message and signature files and returns the signature's text,
    // so earlier results stay valid as strings. The trusted comment given with -t is itself
    // covered by the signature, which one of the refusal cases relies on.
    std::string sign(std::string_view message, bool legacy = false) const {
        write_file(dir / "m", message);
        run(fmt::format("minisign -S {} -s '{}' -m '{}' -x '{}' -t 'tarnvik update'", legacy ? "-l" : "",
                        (dir / "k.key").string(), (dir / "m").string(), (dir / "m.sig").string()));
        return read_file(dir / "m.sig");
    }
};

// Members are initialised in the order they are declared, and later ones use earlier ones: the key
// pair creates its folder under root, and the client needs the certificate file and the address of
// a server that already exists.
class SelfUpdate : public ::testing::Test {
public:
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for the tests within one process. The counter is declared further down but is static, so it
    // is ready before any fixture is built.
    fs::path root = fs::temp_directory_path() / fmt::format("tarnvik-update-{}-{}", ::getpid(), ++counter);
    KeyPair keys{root / "keys"};
    TlsServer server{{.hosts = {kHost}}};
    // The client trusts the test server's own certificate authority and is told where to connect,
    // so the made-up host name reaches the loopback server and is still checked against the
    // certificate.
    http::Client client{[] {
                            http::Limits l;
                            l.connect = std::chrono::seconds(5);
                            l.idle = std::chrono::seconds(5);
                            // 8 << 20 is 8,388,608 bytes, far above the 200,017 bytes of the new
                            // program, so this limit plays no part in the size cases.
                            l.max_body = 8u << 20;
                            return l;
                        }(),
                        {server.ca_file(), server.connect_to()}};
    fs::path program = root / "install" / "bin" / "tarnvik";
    const std::string old_program = "#!/bin/sh\necho 0.1.121\n";
    // The literal is in two pieces because in "\x7fELF" the E would be read as one more hex digit.
    // The explicit length 17 counts the first byte and the 16 characters after it, which makes
    // 200,017 bytes in all.
    const std::string new_program = std::string("\x7f" "ELF new program ", 17) + std::string(200'000, 'x');
    static inline int counter = 0;

    // May be called repeatedly: it puts the old program and its mode back whatever is there, and
    // the refusal table calls it again for each case.
    void SetUp() override {
        fs::create_directories(program.parent_path());
        write_file(program, old_program);
        fs::permissions(program, fs::perms(0755));
    }
    void TearDown() override { fs::remove_all(root); }

    // The running version is 0.1.121, the one each offered version is compared with: 0.2.0 is an
    // update, 0.1.99 and 0.1.121 are not. The platform picks the matching entry of the manifest.
    update::Settings settings(std::string token = "") const {
        return {.endpoint = kEndpoint, .public_key = keys.setting(), .token = std::move(token), .current_version = "0.1.121",
                .platform = "linux-x86_64"};
    }
    // Doubled braces are how fmt writes a single one. The size member is left out unless given.
    // The second platform has another address and another hash, so taking the wrong entry could
    // not pass unnoticed.
    std::string manifest(std::string version, std::string_view sha, std::optional<std::size_t> size = {}) const {
        return fmt::format(R"({{"version":"{}","notes":"Faster graph","pub_date":"2026-12-01T10:00:00Z","platforms":{{)"
                           R"("linux-x86_64":{{"url":"https://{}{}","sha256":"{}"{}}},)"
                           R"("linux-aarch64":{{"url":"https://{}/other","sha256":"{}"}}}}}})",
                           version, kHost, kProgramPath, sha, size ? fmt::format(R"(,"size":{})", *size) : "", kHost,
                           std::string(64, '0'));
    }
    // Publishes a manifest with the signature given (by default the manifest's own, by our key).
    void publish(const std::string& manifest_text, std::optional<std::string> signature = std::nullopt) {
        server.route("GET", kManifestPath, HttpAnswer::json(200, manifest_text));
        // The signature sits at the manifest's address with .minisig added. It covers the exact
        // bytes of the text, so the same string has to be both signed and served.
        server.route("GET", std::string(kManifestPath) + ".minisig",
                     HttpAnswer::text(200, signature ? *signature : keys.sign(manifest_text)));
    }
    void serve_program(HttpAnswer answer) { server.route("GET", kProgramPath, std::move(answer)); }

    // Runs the whole update as the window does: check, download, install.
    std::expected<void, update::Error> run_update() {
        // The three steps share one updater, and each needs the result of the step before. Any
        // error ends the run at once and is passed on with its kind and message.
        update::Updater u(settings(), client);
        auto found = u.check();
        if (!found) return std::unexpected(found.error());
        // Finding no update is a success for check. It becomes an error here so that the downgrade
        // and same-version cases fit the same table as the real refusals.
        if (!*found) return std::unexpected(update::Error{update::Error::Kind::Refused, "no update", {}});
        auto got = u.download(**found, program);
        if (!got) return std::unexpected(got.error());
        // The download is local to this function, so when the install refuses, leaving the
        // function drops it and removes its file.
        return u.install(*got, program);
    }
    // Looks for two kinds of trace: changed bytes in the program, and extra files in its folder. A
    // download still in scope owns a file there, so call this once it has been dropped.
    void expect_untouched() {
        EXPECT_EQ(read_file(program), old_program);
        std::size_t entries = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator(program.parent_path())) ++entries;
        EXPECT_EQ(entries, 1u) << "a temporary file was left beside the program";
    }
};

// Goes through the three steps one at a time so that the state between them can be looked at:
// after the download the new file is complete, but the program is still the old one.
TEST_F(SelfUpdate, GoodUpdateInstallsReportsProgressAndSendsTheToken) {
    publish(manifest("0.2.0", sha256_hex(new_program)));
    serve_program(HttpAnswer{200, {{"Content-Type", "application/octet-stream"}}, new_program});

    update::Updater u(settings("s3cret-token"), client);
    auto found = u.check();
    ASSERT_TRUE(found.has_value()) << found.error().message;
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "0.2.0");
    EXPECT_EQ((*found)->notes, "Faster graph");

    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    int started = 0, finished = 0;
    // The callbacks are, in order, the start with the total length if known, each piece with its
    // size, and the end.
    update::Progress progress{[&](auto len) { ++started, total = len; }, [&](auto n) { received += n; },
                              [&] { ++finished; }};
    auto got = u.download(**found, program, progress);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // Streamed to disk beside the program, not yet in its place.
    EXPECT_EQ(got->file().parent_path(), program.parent_path());
    EXPECT_EQ(read_file(got->file()), new_program);
    EXPECT_EQ(read_file(program), old_program);
    EXPECT_EQ(started, 1);
    // This manifest states no size, so the total has to come from the server's response.
    EXPECT_EQ(total, new_program.size());
    EXPECT_EQ(received, new_program.size());
    EXPECT_EQ(finished, 1);

    auto installed = u.install(*got, program);
    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    // After the install the object no longer names a file, so dropping it later has nothing to
    // delete.
    EXPECT_TRUE(got->file().empty());
    EXPECT_EQ(read_file(program), new_program);
    // The downloaded file has to be made executable along the way, since a program without that
    // bit could not be started after the swap.
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(program.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);

    // The check sends the token to the update service only; the download carries no credential.
    auto requests = server.requests();
    // The requests come in a fixed order: manifest, signature, program. A fourth would mean
    // something was fetched twice.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer s3cret-token");
    EXPECT_EQ(requests[1].path, std::string(kManifestPath) + ".minisig");
    EXPECT_EQ(requests[2].path, kProgramPath);
    EXPECT_FALSE(requests[2].header("Authorization").has_value());
}

// No program is served here because a check fetches only the manifest and its signature.
TEST_F(SelfUpdate, WithoutTokenTheCheckSendsNoAuthorization) {
    publish(manifest("0.2.0", sha256_hex(new_program)));
    update::Updater u(settings(), client);
    ASSERT_TRUE(u.check().has_value());
    for (const auto& r : server.requests()) EXPECT_FALSE(r.header("Authorization").has_value()) << r.path;
}

// Each case breaks one thing and leaves the rest valid, so the expected message shows which test
// caught it.
TEST_F(SelfUpdate, RefusedUpdatesLeaveTheProgramUnchanged) {
    const std::string good_sha = sha256_hex(new_program);
    KeyPair other(root / "other-keys");
    // The kind separates a service that did not deliver (Unreachable) from an answer that came but
    // was not accepted (Refused). The message part guards against a refusal for some other reason.
    struct Case {
        const char* name;
        std::function<void(SelfUpdate&)> arrange;
        update::Error::Kind kind;
        const char* message_part;
    };
    // The functions capture good_sha and other by reference, which holds because they are called
    // further down in this same test.
    const Case cases[] = {
        {"signed by another key",
         [&](SelfUpdate& t) { t.publish(t.manifest("0.2.0", good_sha), other.sign(t.manifest("0.2.0", good_sha))); },
         update::Error::Kind::Refused, "another key"},
        {"manifest changed after signing",
         [&](SelfUpdate& t) {
             // The signature is genuine but made for the text with the good hash, while the
             // published text carries the hash of something else.
             const std::string signed_text = t.manifest("0.2.0", good_sha);
             t.publish(t.manifest("0.2.0", sha256_hex("evil")), t.keys.sign(signed_text));
         },
         update::Error::Kind::Refused, "does not verify"},
        {"trusted comment changed",
         [&](SelfUpdate& t) {
             const std::string text = t.manifest("0.2.0", good_sha);
             std::string sig = t.keys.sign(text);
             // "tarnvik update" is 14 characters long and so is its replacement. Only the comment
             // changes, so the manifest's signature still holds and the one over the comment has
             // to catch it.
             sig.replace(sig.find("tarnvik update"), 14, "tarnvik UPDATE");
             t.publish(text, sig);
         },
         update::Error::Kind::Refused, "trusted comment"},
        {"no signature published",
         [&](SelfUpdate& t) { t.server.route("GET", kManifestPath, HttpAnswer::json(200, t.manifest("0.2.0", good_sha))); },
         update::Error::Kind::Unreachable, "404"},
        {"wrong hash",
         [&](SelfUpdate& t) {
             t.publish(t.manifest("0.2.0", good_sha));
             // The signed manifest gives no size, so the eight added bytes can be noticed only by
             // the hash.
             t.serve_program(HttpAnswer{200, {}, new_program + "tampered"});
         },
         update::Error::Kind::Refused, "SHA-256"},
        {"truncated download",
         [&](SelfUpdate& t) {
             t.publish(t.manifest("0.2.0", good_sha));
             // Promises 200,017 bytes, sends the first 100,008 and closes the connection. The
             // client has to report that as a failed transfer rather than go on to hash half a
             // file.
             t.serve_program(HttpAnswer{200,
                                        {{"Content-Length", std::to_string(new_program.size())}, {"Connection", "close"}},
                                        new_program.substr(0, new_program.size() / 2)});
         },
         update::Error::Kind::Unreachable, "download failed"},
        {"longer than the signed size: stopped as soon as it is over",
         [&](SelfUpdate& t) {
             // The signed size is 200,016, one byte short, while the hash is right for what is
             // served, so the size alone can cause the refusal.
             t.publish(t.manifest("0.2.0", good_sha, new_program.size() - 1));
             t.serve_program(HttpAnswer{200, {}, new_program});
         },
         update::Error::Kind::Refused, "more than the"},
        {"shorter than the signed size",
         [&](SelfUpdate& t) {
             // The signed size is 200,018, one byte more than arrives. The response itself is
             // complete and the hash matches, so again only the size is wrong.
             t.publish(t.manifest("0.2.0", good_sha, new_program.size() + 1));
             t.serve_program(HttpAnswer{200, {}, new_program});
         },
         update::Error::Kind::Refused, "the manifest says"},
        {"downgrade",
         [&](SelfUpdate& t) {
             // 99 is less than 121 as a number, though "99" sorts after "121" as text. A
             // comparison by characters would take this for an update.
             t.publish(t.manifest("0.1.99", good_sha));
             t.serve_program(HttpAnswer{200, {}, new_program});
         },
         update::Error::Kind::Refused, "no update"},
        {"same version",
         [&](SelfUpdate& t) { t.publish(t.manifest("0.1.121", good_sha)); },
         update::Error::Kind::Refused, "no update"},
        {"service error",
         [&](SelfUpdate& t) { t.server.route("GET", kManifestPath, HttpAnswer::text(500, "oops")); },
         update::Error::Kind::Unreachable, "500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the program first, so that a case which did change it cannot make the following
        // ones fail too.
        SetUp();
        // Each case starts from a service that has nothing (later routes hide earlier ones).
        server.route("GET", kManifestPath, HttpAnswer::text(404, "none"));
        server.route("GET", std::string(kManifestPath) + ".minisig", HttpAnswer::text(404, "none"));
        server.route("GET", kProgramPath, HttpAnswer::text(404, "none"));
        // Runs after the three 404 routes, because the route set last is the one that answers.
        // Whatever a case does not publish stays missing.
        c.arrange(*this);
        auto r = run_update();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, c.kind) << r.error().message;
        EXPECT_NE(r.error().message.find(c.message_part), std::string::npos) << r.error().message;
        expect_untouched();
    }
}

// Install does not rely on the earlier steps: it compares the version and hashes the file again,
// since time may pass between a download and its install.
TEST_F(SelfUpdate, InstallRefusesADowngradeOrAFileChangedSinceTheDownload) {
    update::Updater u(settings(), client);
    // Puts a file where a download would have left it. The Downloaded built on the returned path
    // owns that file and deletes it when dropped.
    const auto beside = [&](const char* name, std::string_view bytes) {
        write_file(program.parent_path() / name, bytes);
        return program.parent_path() / name;
    };
    {
        // The hash matches the file, so the version 0.1.120, just below the running 0.1.121, is
        // the only ground for refusal.
        update::Downloaded old(manifest_of("0.1.120", sha256_hex(new_program)), beside(".old", new_program));
        auto r = u.install(old, program);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, update::Error::Kind::Refused);
        // The version is newer, but the file is one byte longer than what the manifest's hash was
        // made from.
        update::Downloaded changed(manifest_of("0.2.0", sha256_hex(new_program)), beside(".changed", new_program + "!"));
        r = u.install(changed, program);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().message.find("does not match"), std::string::npos) << r.error().message;
    }
    // Dropped downloads take their files with them.
    expect_untouched();
}

TEST_F(SelfUpdate, CancelledDownloadsLeaveNothingBehind) {
    const std::string sha = sha256_hex(new_program);
    update::Updater u(settings(), client);
    {
        // Stopped while bytes flow: the next piece is not written.
        serve_program(HttpAnswer{200, {}, new_program});
        std::stop_source stop;
        std::uint64_t received = 0;
        // The stop is requested from inside the callback for a piece, so it takes effect in the
        // middle of the transfer. Start and end callbacks are left empty, which a download
        // accepts.
        update::Progress progress{{}, [&](auto n) { received += n, stop.request_stop(); }, {}};
        auto got = u.download(manifest_of("0.2.0", sha), program, progress, stop.get_token());
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind, update::Error::Kind::Cancelled) << got.error().message;
        // Shows that the download ended early instead of finishing and only then reporting the
        // stop. This depends on the body arriving in more than one piece.
        EXPECT_LT(received, new_program.size());
        expect_untouched();
    }
    {
        // Stopped while the server sends nothing (a stalled download): not left to the idle limit.
        serve_program(HttpAnswer{200, {{"Content-Length", std::to_string(new_program.size())}}, new_program.substr(0, 1000)});
        std::stop_source stop;
        // Atomic because the download's callback sets it while the cancelling thread polls it.
        std::atomic<bool> first{false};
        update::Progress progress{{}, [&](auto) { first = true; }, {}};
        // The download blocks this thread until it ends, so the stop has to come from another one.
        // It waits for the first piece, which makes sure the transfer is under way.
        std::thread canceller([&] {
            wait_for([&] { return first.load(); });
            stop.request_stop();
        });
        auto got = u.download(manifest_of("0.2.0", sha), program, progress, stop.get_token());
        // Join before the assertions: a failed one returns from the test, and destroying a thread
        // that has not been joined ends the whole process.
        canceller.join();
        ASSERT_FALSE(got.has_value());
        // The kind tells the stop apart from the five-second idle limit, which would also have
        // ended this download.
        EXPECT_EQ(got.error().kind, update::Error::Kind::Cancelled) << got.error().message;
        expect_untouched();
    }
    {
        // A stop that comes after the download, before the rename, still cancels the install.
        serve_program(HttpAnswer{200, {}, new_program});
        auto got = u.download(manifest_of("0.2.0", sha), program);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        std::stop_source stop;
        // The stop is already set when install begins, so even a complete and valid download must
        // not be put in place.
        stop.request_stop();
        auto r = u.install(*got, program, stop.get_token());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, update::Error::Kind::Cancelled);
    }
    expect_untouched();
}

TEST(SelfUpdateInstall, AFolderThatCannotBeWrittenOffersTheDownloadPage) {
    // A system install: the program's folder belongs to someone else. Tests run as root in CI, so
    // the download runs in a child process as "nobody" (or as the user, with the folder read-only).
    // It is refused before anything is fetched (the address is never contacted).
    const auto dir = fs::temp_directory_path() / fmt::format("tarnvik-update-ro-{}", ::getpid());
    fs::create_directories(dir / "bin");
    const auto program = dir / "bin" / "tarnvik";
    write_file(program, "old");
    // The outer folder stays open to everyone, so that the unprivileged child can reach the
    // program. Only the folder inside it refuses writing.
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(dir / "bin", fs::perms(0555));
    update::Updater u({.endpoint = kEndpoint, .public_key = "", .token = "", .current_version = "0.1.121"},
                      update::http_agent());
    // In this style the child is a new process that runs the test from its beginning up to the
    // exit check, so the setup above runs there too, before it gives up its rights.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the child's result: 3 if it could not change its user, 1 for a wrong
    // answer, 0 if the error had the right kind and gave the download page both as a field and in
    // its message.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
            auto r = u.download(manifest_of("0.2.0", sha256_hex("new program")), program);
            const std::string page = "https://updates.example.test/brelloc/vorrel/releases/latest";
            const bool ok = !r && r.error().kind == update::Error::Kind::NotWritable && r.error().page == page &&
                            r.error().message.find(page) != std::string::npos;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(program), "old");
    // Removing a file needs write permission on its folder, so without this a user other than root
    // could not clean up.
    fs::permissions(dir / "bin", fs::perms(0755));
    fs::remove_all(dir);
}

// One Operations object is used throughout because it remembers the update that was found: check
// stores it, download uses it and a finished install clears it.
TEST_F(SelfUpdate, ShellOperationsAnswerThePageAndReportProgress) {
    tarnvik_desktop::RecordingSink sink;
    update::Operations ops(settings(), client, program, sink);
    // Nothing found yet: nothing to download or install.
    auto early = ops.run("updater:download_and_install");
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error().code(), "update_none");

    publish(manifest("0.2.0", sha256_hex(new_program)));
    serve_program(HttpAnswer{200, {}, new_program});
    auto found = ops.run("updater:check");
    ASSERT_TRUE(found.has_value()) << found.error().message();
    // The reply has its own names for the manifest's members: pub_date becomes date and notes
    // becomes body. The running version and the download page come from the settings.
    EXPECT_EQ(*found, R"({"version":"0.2.0","currentVersion":"0.1.121","date":"2026-12-01T10:00:00Z","body":"Faster graph",)"
                      R"("downloadPage":"https://updates.example.test/brelloc/vorrel/releases/latest"})");
    auto done = ops.run("updater:download_and_install");
    ASSERT_TRUE(done.has_value()) << done.error().message();
    EXPECT_EQ(*done, "null");
    EXPECT_EQ(read_file(program), new_program);

    auto events = sink.events();
    // The least there can be is a start, one piece and an end. The assertion also protects the
    // front and back calls below from an empty list.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), std::make_pair(std::string("update-progress"),
                                             fmt::format(R"({{"event":"Started","data":{{"contentLength":{}}}}})", new_program.size())));
    EXPECT_EQ(events.back().second, R"({"event":"Finished"})");
    std::uint64_t sum = 0;
    // Skips the first and last events, which are not pieces. Writing i + 1 < size avoids
    // subtracting from an unsigned size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const auto& p = events[i].second;
        ASSERT_TRUE(p.starts_with(R"({"event":"Progress","data":{"chunkLength":)")) << p;
        // The number follows the last colon, and stoull stops at the first character that is not a
        // digit: from "chunkLength":1000}} it reads 1000.
        sum += std::stoull(p.substr(p.rfind(':') + 1));
    }
    EXPECT_EQ(sum, new_program.size());

    // Installed: the same update is not offered again by a program that now runs it.
    auto again = ops.run("updater:install");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code(), "update_none");

    // A refused download answers its code, and the program stays as installed.
    publish(manifest("0.3.0", sha256_hex(new_program)));
    serve_program(HttpAnswer{200, {}, "something else"});
    // A new check is needed because the install above cleared the update that was remembered.
    ASSERT_TRUE(ops.run("updater:check").has_value());
    auto bad = ops.run("updater:download_and_install");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().code(), "update_refused");
    EXPECT_EQ(read_file(program), new_program);
}

// Cancelling has to work while another operation is busy, so the two run on separate threads
// against the same object.
TEST_F(SelfUpdate, ShellCancelStopsTheRunningDownloadWithoutWaitingForIt) {
    tarnvik_desktop::RecordingSink sink;
    update::Operations ops(settings(), client, program, sink);
    // A cancel with nothing running does nothing, and is not held against the next download.
    ASSERT_TRUE(ops.run("updater:cancel").has_value());
    publish(manifest("0.2.0", sha256_hex(new_program)));
    // A stalled body keeps the download running until the cancel arrives, so the outcome does not
    // depend on which thread is faster.
    serve_program(HttpAnswer{200, {{"Content-Length", std::to_string(new_program.size())}}, new_program.substr(0, 1000)});
    ASSERT_TRUE(ops.run("updater:check").has_value());
    std::thread canceller([&] {
        wait_for([&] { return sink.events().size() >= 2; });  // Started and the first piece
        auto r = ops.run("updater:cancel");  // must not wait for the running download's lock
        EXPECT_TRUE(r.has_value());
    });
    auto r = ops.run("updater:download_and_install");
    canceller.join();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code(), "update_cancelled") << r.error().message();
    // The operation has returned by now, so its unfinished file must already be gone.
    expect_untouched();

    // The same update downloads and installs afterwards.
    serve_program(HttpAnswer{200, {}, new_program});
    // No new check comes before this: a cancelled download keeps the found update, unlike a
    // completed install, and the earlier cancel does not carry over to this run.
    auto again = ops.run("updater:download_and_install");
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(read_file(program), new_program);
}

TEST(SelfUpdateShell, WithoutAnEndpointACheckFindsNothing) {
    tarnvik_desktop::NullSink sink;
    update::Operations ops({.endpoint = "", .public_key = "", .token = "", .current_version = "0.1.121"},
                           update::http_agent(), "/nonexistent/tarnvik", sink);
    auto r = ops.run("updater:check");
    ASSERT_TRUE(r.has_value());
    // The reply is a successful null, so the page can treat it as having no update to offer rather
    // than as a failure.
    EXPECT_EQ(*r, "null");
}

// ---- the pieces, as tables ----

TEST(SelfUpdateSignatures, MinisignSignaturesVerifyInBothForms) {
    const auto dir = fs::temp_directory_path() / fmt::format("tarnvik-minisign-{}", ::getpid());
    KeyPair keys(dir);
    auto key = update::PublicKey::parse(keys.setting());
    ASSERT_TRUE(key.has_value()) << key.error();
    // 152 characters are 38 groups of four, which fits a key file of 112 to 114 bytes.
    EXPECT_EQ(keys.setting().size(), 152u);
    // The key file's own text is taken too.
    EXPECT_TRUE(update::PublicKey::parse(read_file(dir / "k.pub")).has_value());
    // The program can sign the message itself (legacy) or a hash of it (prehashed). The verifier
    // has to tell which form it was given from the signature.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const std::string message = "{\"version\":\"1.0.0\"}";
        const std::string sig = keys.sign(message, legacy);
        EXPECT_TRUE(update::verify(*key, message, sig).has_value());
        // One added space is enough to fail, so the text has to be verified exactly as received,
        // before any trimming or reformatting.
        EXPECT_FALSE(update::verify(*key, message + " ", sig).has_value());
        EXPECT_FALSE(update::verify(*key, message, "untrusted comment: x\nnot base64\n").has_value());
    }
    for (std::string_view bad : {"", "bm90IGEga2V5", "untrusted comment: x\nRWQ=\n"})
        EXPECT_FALSE(update::PublicKey::parse(bad).has_value()) << bad;
    fs::remove_all(dir);
}

TEST(SelfUpdateVersions, OrderOfVersions) {
    // The order is -1, 0 or 1 for a against b, and has no value when either side is not a version.
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    // Parts compare as numbers, also inside a pre-release, so beta.2 comes before beta.10. A
    // pre-release comes before its release, a word ranks above a number, a leading v and build
    // data do not count, and exactly three parts are required.
    const Case cases[] = {
        {"0.1.121", "0.1.121", 0},  {"0.1.122", "0.1.121", 1},   {"0.1.99", "0.1.121", -1}, {"1.0.0", "0.99.99", 1},
        {"v1.2.3", "1.2.3", 0},     {"1.2.3-beta", "1.2.3", -1}, {"1.2.3-beta.2", "1.2.3-beta.10", -1},
        {"1.2.3-alpha", "1.2.3-1", 1}, {"1.2.3+build5", "1.2.3", 0}, {"1.2", "1.2.0", std::nullopt},
        {"1.2.3.4", "1.2.3", std::nullopt}, {"x.y.z", "1.0.0", std::nullopt}, {"1.2.3-", "1.2.3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(update::compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(SelfUpdateManifest, ReadsThePlatformEntryAndRefusesWhatItCannotTrust) {
    // 64 hex digits have the form of a SHA-256 value, which is all that parsing can judge; the
    // content is compared later.
    const std::string sha(64, 'a');
    auto m = update::parse_manifest(
        fmt::format(R"({{"version":"0.2.0","platforms":{{"linux-x86_64":{{"url":"https://h/p","sha256":"{}","size":12}}}}}})", sha),
        "linux-x86_64");
    ASSERT_TRUE(m.has_value()) << m.error();
    // The result has two layers: the outer one fails when the manifest is unusable, the inner one
    // is empty when it is fine but offers nothing for this platform.
    ASSERT_TRUE(m->has_value());
    EXPECT_EQ((*m)->url, "https://h/p");
    EXPECT_EQ((*m)->size, 12u);
    // No entry for this machine: no update, not an error.
    auto none = update::parse_manifest(R"({"version":"0.2.0","platforms":{}})", "linux-x86_64");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    // In order: not JSON, no version, a version that is not one, an address without HTTPS, a hash
    // of the wrong form and no hash. The second and third have no platforms either, so a bad
    // version is an error even where there would be nothing to install.
    for (std::string bad : {
             std::string("not json"),
             std::string(R"({"platforms":{}})"),
             std::string(R"({"version":"soon","platforms":{}})"),
             fmt::format(R"({{"version":"0.2.0","platforms":{{"linux-x86_64":{{"url":"http://h/p","sha256":"{}"}}}}}})", sha),
             std::string(R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/p","sha256":"ABC"}}})"),
             std::string(R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})"),
         })
        EXPECT_FALSE(update::parse_manifest(bad, "linux-x86_64").has_value()) << bad;
}

TEST(SelfUpdatePage, DownloadPageOfTheEndpoint) {
    // For an address that has /releases/latest/download/ in it, the page is the part up to and
    // including latest.
    EXPECT_EQ(update::download_page(kEndpoint), "https://updates.example.test/brelloc/vorrel/releases/latest");
    // An address of any other form gives no hint of a page, so the answer falls back to the root
    // of its host.
    EXPECT_EQ(update::download_page("https://h.example/feed/latest.json"), "https://h.example/");
}

}  // namespace
