/*
 * Reads AWS credentials from the user's credentials file and signs HTTP requests with them by
 * Signature Version 4, with helpers for two Bedrock endpoints. load_profile_creds finds the file
 * and profile_in picks the section. Signing runs one way: canonical_request fixes the request's
 * text, string_to_sign combines its hash with time and scope, signature derives a key and signs,
 * and sign_request assembles the headers. One Stamps value must serve a whole signing, since its
 * time and date enter several steps.
 */
#include "tarnvik_desktop/ai/aws.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "tarnvik_core/text.hpp"
#include "tarnvik_forge_http/url.hpp"

namespace tarnvik_desktop::ai::aws {

namespace {

bool is_space_ascii(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_space_ascii(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space_ascii(s.back())) s.remove_suffix(1);
    return s;
}

// The non-empty lines of the credentials file (valid UTF-8), each trimmed; a carriage return
// before the line feed goes with the trim.
template <class F> void each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        // On a last line without a line feed nl is npos, so substr takes the rest and the next
        // statement empties text, which ends the loop.
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        line = tarnvik_core::text::trim(line);
        if (!line.empty()) f(line);
    }
}

// The line must not be empty, which each_line ensures. A lone "[" fails the second test, so an
// accepted header has at least two characters.
bool is_header(std::string_view line) { return line.front() == '[' && line.back() == ']'; }

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && tarnvik_core::text::ascii_lower(a) == tarnvik_core::text::ascii_lower(b);
}

// Header values as the service compares them: outer white space dropped, inner runs made one space.
std::string trim_all(std::string_view v) {
    std::string out;
    bool pending_space = false;
    for (char c : trim_ascii(v)) {
        if (is_space_ascii(c)) {
            // The space is only noted here and written once another character follows, so a run of
            // any length gives one: "a \t b" becomes "a b".
            pending_space = true;
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out += c;
    }
    return out;
}

// The whole file, or nothing when it cannot be read (missing, a folder, no permission).
std::optional<std::string> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero means end of file. A folder opens without error but fails at this read, so it ends
        // in nullopt like a missing file.
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before it delivered anything; the same read is tried
            // again.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

// ---- credentials file ----

std::optional<AwsCreds> parse_profile(std::string_view text, std::string_view section) {
    const std::string wanted = fmt::format("[{}]", section);
    bool inside = false;
    std::optional<std::string> id, secret, token;
    each_line(text, [&](std::string_view line) {
        if (is_header(line)) {
            // Each header switches the state, so keys after the next section's header are no
            // longer taken. The comparison is case-sensitive; profile_in handles other spellings.
            inside = line == wanted;
            return;
        }
        if (!inside || line.front() == '#') return;
        // Only the first "=" splits the line, so a value may hold more of them: "aws_session_token
        // = abc==" yields "abc==".
        auto eq = line.find('=');
        if (eq == std::string_view::npos) return;
        const std::string key = tarnvik_core::text::ascii_lower(tarnvik_core::text::trim(line.substr(0, eq)));
        std::string value(tarnvik_core::text::trim(line.substr(eq + 1)));
        if (key == "aws_access_key_id") id = std::move(value);
        else if (key == "aws_secret_access_key") secret = std::move(value);
        else if (key == "aws_session_token") token = std::move(value);
    });
    // The session token is optional: long-term keys have none, and the signing steps then leave
    // its header out.
    if (!id || !secret) return std::nullopt;
    return AwsCreds{std::move(*id), std::move(*secret), std::move(token)};
}

std::vector<std::string> section_names(std::string_view text) {
    std::vector<std::string> names;
    each_line(text, [&](std::string_view line) {
        // Subtracting 2 cannot wrap, because is_header accepts no line shorter than "[]". Names
        // keep the file's order and duplicates.
        if (is_header(line)) names.emplace_back(tarnvik_core::text::trim(line.substr(1, line.size() - 2)));
    });
    return names;
}

std::expected<AwsCreds, std::string> load_profile_creds(std::string_view profile) {
    const char* home = std::getenv("HOME");
    // An empty HOME would make the path relative to wherever the process runs: treated as unset.
    if (!home || !*home || !tarnvik_core::text::is_valid_utf8(home)) return std::unexpected("HOME not set");
    const std::filesystem::path path = std::filesystem::path(home) / ".aws" / "credentials";

    auto text = read_file(path);
    if (!text || !tarnvik_core::text::is_valid_utf8(*text))
        return std::unexpected(fmt::format("could not read {} — is the AWS profile set up?", path.string()));
    return profile_in(*text, profile, path.string());
}

std::expected<AwsCreds, std::string> profile_in(std::string_view text, std::string_view profile,
                                                std::string_view path) {
    // The exact spelling goes first, so with both "[Dev]" and "[dev]" complete in the file, asking
    // for "dev" gets the second one. Only afterwards does case stop mattering.
    if (auto creds = parse_profile(text, profile)) return *creds;
    const auto names = section_names(text);
    if (names.empty()) return std::unexpected(fmt::format("no AWS profiles found in {}", path));
    auto same = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return iequals_ascii(n, profile); });
    if (same != names.end())
        if (auto creds = parse_profile(text, *same)) return *creds;
    // Reached when no name matches, or when the matching section lacks the key id or the secret.
    // The text lists section names, never values.
    return std::unexpected(
        fmt::format("no credentials for AWS profile \"{}\" in {} (found: {})", profile, path, fmt::join(names, ", ")));
}

// ---- time ----

Stamps stamps_at(std::int64_t unix_seconds) {
    // Times before 1970 become 0, which keeps the divisions below free of negative operands, where
    // C++ rounds toward zero.
    const std::int64_t secs = std::max<std::int64_t>(unix_seconds, 0);
    const std::int64_t days = secs / 86400;
    const std::int64_t sod = secs % 86400;
    // Civil date from a day count (eras of 400 years that start on 1 March of year 0).
    const std::int64_t z = days + 719468;
    // An era is 146097 days. Traced for 2024-02-29, day 19782: z is 739250, era 5, doe 8765, yoe
    // 23, doy 365, mp 11, day 29, month 2 and year 23 + 2000 + 1 = 2024.
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take leap days out before dividing by 365. Day 1460 is the leap day closing
    // the fourth year: 1460 / 365 would give 4, while (1460 - 1) / 365 gives the right index, 3.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0, which puts the leap day at the very end of the year. March to
    // July, like August to December, have 153 days, hence the factor 153 / 5.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    Stamps s;
    s.time = fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", year, month, day, sod / 3600, sod % 3600 / 60, sod % 60);
    // Cut from the time text, so the date in the credential scope cannot disagree with the signed
    // time.
    s.date = s.time.substr(0, 8);
    return s;
}

Stamps now_stamps() {
    using namespace std::chrono;
    // The clock is read once for both stamps; two readings around midnight could give a date and a
    // time from different days.
    return stamps_at(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// ---- primitives ----

// SigV4's URI encoding is RFC 3986's: everything but the unreserved characters, upper-case hex.
std::string uri_encode_segment(std::string_view text) { return tarnvik_forge_http::encode_component(text); }

std::array<unsigned char, 32> sha256(std::string_view bytes) {
    std::array<unsigned char, 32> out{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr);
    return out;
}

std::array<unsigned char, 32> hmac(std::string_view key, std::string_view message) {
    std::array<unsigned char, 32> out{};
    // OpenSSL takes the key length as an int; a longer key is hashed first, exactly as HMAC does.
    std::array<unsigned char, 32> hashed_key;
    if (key.size() > static_cast<std::size_t>(INT_MAX)) {
        hashed_key = sha256(key);
        // key now points into hashed_key, which is therefore declared outside this block: it must
        // live until the HMAC call.
        key = std::string_view(reinterpret_cast<const char*>(hashed_key.data()), hashed_key.size());
    }
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out.data(), &len);
    return out;
}

std::string hex(const std::array<unsigned char, 32>& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// ---- the signing steps ----

std::string canonical_query(const std::vector<std::pair<std::string, std::string>>& query) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(query.size());
    for (const auto& [k, v] : query) encoded.emplace_back(uri_encode_segment(k), uri_encode_segment(v));
    // Sorting follows encoding because the order can differ: "a1" sorts before "a:", but "a%3A"
    // sorts before "a1". Equal names are ordered by value.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [k, v] : encoded) {
        if (!out.empty()) out += '&';
        out += k;
        out += '=';
        out += v;
    }
    return out;
}

Canonical canonical_request(const SignInput& in, const AwsCreds& creds, const Stamps& at) {
    Canonical c;
    c.payload_hash = hex(sha256(in.body));

    // Lower-case names, sorted; a name given twice is signed once with its values joined by ",".
    std::vector<std::pair<std::string, std::string>> headers;
    headers.emplace_back("host", in.host);
    headers.emplace_back("x-amz-content-sha256", c.payload_hash);
    headers.emplace_back("x-amz-date", at.time);
    if (creds.session_token) headers.emplace_back("x-amz-security-token", *creds.session_token);
    for (const auto& [name, value] : in.headers) headers.emplace_back(tarnvik_core::text::ascii_lower(trim_ascii(name)), value);
    // The sort must be stable: values of a repeated name are joined in the order given, and
    // another order would change the signature.
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string canonical_headers;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const bool continues = i > 0 && headers[i].first == headers[i - 1].first;
        if (continues) {
            // Each round ends by appending a line feed, so the last character is the one to drop.
            // "X-Tag: a" and "x-tag: b" become "x-tag:a,b", with the name listed once in
            // signed_headers.
            canonical_headers.pop_back();  // the previous line feed
            canonical_headers += ',';
        } else {
            if (!c.signed_headers.empty()) c.signed_headers += ';';
            c.signed_headers += headers[i].first;
            canonical_headers += headers[i].first;
            canonical_headers += ':';
        }
        canonical_headers += trim_all(headers[i].second);
        canonical_headers += '\n';
    }

    // canonical_headers already ends in a line feed, so the one after it here makes the blank line
    // the format requires. The path goes in as given; the caller must have encoded it.
    c.request = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", in.method, in.path, canonical_query(in.query), canonical_headers,
                            c.signed_headers, c.payload_hash);
    return c;
}

// For example "20240229/eu-west-1/bedrock/aws4_request". The date, region and service must be
// those that signature derives its key from.
std::string credential_scope(const Stamps& at, std::string_view region, std::string_view service) {
    return fmt::format("{}/{}/{}/aws4_request", at.date, region, service);
}

std::string string_to_sign(const Stamps& at, std::string_view scope, std::string_view canonical_request) {
    return fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", at.time, scope, hex(sha256(canonical_request)));
}

std::string signature(std::string_view secret_access_key, const Stamps& at, std::string_view region,
                      std::string_view service, std::string_view string_to_sign) {
    auto view = [](const std::array<unsigned char, 32>& d) {
        return std::string_view(reinterpret_cast<const char*>(d.data()), d.size());
    };
    const std::string first_key = fmt::format("AWS4{}", secret_access_key);
    // Each digest keys the next step as 32 raw bytes, not as hex; only the final result becomes
    // text. The order date, region, service is fixed by the scheme.
    const auto k_date = hmac(first_key, at.date);
    const auto k_region = hmac(view(k_date), region);
    const auto k_service = hmac(view(k_region), service);
    const auto k_signing = hmac(view(k_service), "aws4_request");
    return hex(hmac(view(k_signing), string_to_sign));
}

// The caller must send the returned headers with the same body, host, path, query and extra
// headers that were signed. Host and the extra headers are not returned, so they have to be added
// to the request separately.
Headers sign_request(const SignInput& in, const AwsCreds& creds, std::string_view region, std::string_view service,
                     const Stamps& at) {
    const Canonical c = canonical_request(in, creds, at);
    const std::string scope = credential_scope(at, region, service);
    const std::string sig = signature(creds.secret_access_key, at, region, service, string_to_sign(at, scope, c.request));
    Headers out;
    out.emplace_back("Authorization", fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                                                  creds.access_key_id, scope, c.signed_headers, sig));
    out.emplace_back("X-Amz-Date", at.time);
    out.emplace_back("X-Amz-Content-Sha256", c.payload_hash);
    if (creds.session_token) out.emplace_back("X-Amz-Security-Token", *creds.session_token);
    return out;
}

Headers sign(const AwsCreds& creds, std::string_view region, std::string_view service, std::string_view host,
             std::string_view canonical_path, std::string_view body, const Stamps& at) {
    SignInput in;
    in.host = std::string(host);
    in.path = std::string(canonical_path);
    in.body = body;
    return sign_request(in, creds, region, service, at);
}

// ---- Bedrock ----

bool valid_region(std::string_view r) {
    if (r.empty() || r.size() > 32) return false;
    for (char c : r)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    // "us-east-1" passes; "us-east" (no final digit), "useast1" (no hyphen) and "us--east-1" fail.
    // With dots and slashes refused as well, the text stays a single label in the host names built
    // below.
    return r.front() != '-' && r.back() >= '0' && r.back() <= '9' && r.find('-') != std::string_view::npos &&
           r.find("--") == std::string_view::npos;
}

std::optional<Region> Region::check(std::string_view text) {
    if (!valid_region(text)) return std::nullopt;
    return Region(std::string(text));
}

std::string runtime_host(const Region& region) { return fmt::format("bedrock-runtime.{}.amazonaws.com", region.text()); }

std::string mantle_host(const Region& region) { return fmt::format("bedrock-mantle.{}.api.aws", region.text()); }

// Encoding keeps the id within one path segment: "m:0" gives "/model/m%3A0/invoke", and a slash
// becomes %2F. This is the path to request; bedrock_headers signs a differently encoded one.
std::string invoke_path(std::string_view model_id) { return fmt::format("/model/{}/invoke", uri_encode_segment(model_id)); }

Headers bedrock_headers(const AwsCreds& creds, const Region& region, std::string_view model_id, std::string_view body,
                        const Stamps& at) {
    // The service decodes the path once before it checks the signature, so the signed path is the
    // request path encoded once more (":" is %3A on the wire and %253A here).
    const std::string path = fmt::format("/model/{}/invoke", uri_encode_segment(uri_encode_segment(model_id)));
    // The scope names the service "bedrock", although the host begins with "bedrock-runtime".
    return sign(creds, region.text(), "bedrock", runtime_host(region), path, body, at);
}

Headers mantle_headers(const AwsCreds& creds, const Region& region, std::string_view body, const Stamps& at) {
    // This path holds nothing that encoding would change, so the same text serves for the request
    // and the signature. The service name differs from bedrock_headers, so the signing key does
    // too.
    return sign(creds, region.text(), "bedrock-mantle", mantle_host(region), "/openai/v1/chat/completions", body, at);
}

}  // namespace tarnvik_desktop::ai::aws
