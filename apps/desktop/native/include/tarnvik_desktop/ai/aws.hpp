#pragma once
// AWS Signature Version 4 for Bedrock requests, and the profile keys it signs with, read from the
// shared credentials file under HOME (no environment keys, no config file). Pure apart from the
// credentials file and the clock; nothing is cached, every request reads and signs afresh.
//
// Signing is split into its published steps so each can be checked on its own:
//   canonical_request -> string_to_sign -> signature -> authorization.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvik_desktop::ai::aws {

struct AwsCreds {
    std::string access_key_id;
    std::string secret_access_key;
    std::optional<std::string> session_token;

    bool operator==(const AwsCreds&) const = default;
};

// The two UTC time stamps of one request: "YYYYMMDDTHHMMSSZ" and its first 8 characters.
struct Stamps {
    std::string time;
    std::string date;

    bool operator==(const Stamps&) const = default;
};

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// ---- credentials file ----

// The keys of the named profile from ~/.aws/credentials, or the sentence shown to the user.
std::expected<AwsCreds, std::string> load_profile_creds(std::string_view profile);
// The lookup of load_profile_creds over a file's text: the exact section, else the first section
// whose name differs only in ASCII case; path only fills the messages.
std::expected<AwsCreds, std::string> profile_in(std::string_view text, std::string_view profile,
                                                std::string_view path);
// The keys of the section headed exactly "[section]" (later lines win), when it has both keys.
std::optional<AwsCreds> parse_profile(std::string_view text, std::string_view section);
// Every section name in file order, duplicates kept.
std::vector<std::string> section_names(std::string_view text);

// ---- time ----

Stamps stamps_at(std::int64_t unix_seconds);  // before 1970 counts as 1970-01-01T00:00:00Z
Stamps now_stamps();

// ---- primitives ----

// Percent-encoding of one path segment: letters, digits and "-._~" stay, every other byte
// (slash included) becomes %XX with upper-case hex digits.
std::string uri_encode_segment(std::string_view text);
std::array<unsigned char, 32> sha256(std::string_view bytes);
std::array<unsigned char, 32> hmac(std::string_view key, std::string_view message);
std::string hex(const std::array<unsigned char, 32>& digest);

// ---- the signing steps ----

// One request as the signer sees it. path is the canonical path (already encoded the way the
// service expects it); query holds the raw (unencoded) parameters; headers are the headers to sign
// besides host, x-amz-date, x-amz-content-sha256 and x-amz-security-token, which the signer adds.
struct SignInput {
    std::string method = "POST";
    std::string host;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    Headers headers;
    std::string_view body;
};

// The canonical form of the query: each key and value encoded, pairs sorted, joined with "&".
std::string canonical_query(const std::vector<std::pair<std::string, std::string>>& query);

struct Canonical {
    std::string request;         // the canonical request text
    std::string signed_headers;  // "host;x-amz-content-sha256;x-amz-date..."
    std::string payload_hash;    // hex SHA-256 of the body
};
Canonical canonical_request(const SignInput& in, const AwsCreds& creds, const Stamps& at);
std::string credential_scope(const Stamps& at, std::string_view region, std::string_view service);
std::string string_to_sign(const Stamps& at, std::string_view scope, std::string_view canonical_request);
std::string signature(std::string_view secret_access_key, const Stamps& at, std::string_view region,
                      std::string_view service, std::string_view string_to_sign);

// The whole signature as headers, in this order: Authorization, X-Amz-Date, X-Amz-Content-Sha256,
// and X-Amz-Security-Token with a session token. The host header is left to the HTTP client.
Headers sign_request(const SignInput& in, const AwsCreds& creds, std::string_view region, std::string_view service,
                     const Stamps& at);
// A POST with an empty query and only the fixed headers.
Headers sign(const AwsCreds& creds, std::string_view region, std::string_view service, std::string_view host,
             std::string_view canonical_path, std::string_view body, const Stamps& at);

// ---- Bedrock ----

// Region names as AWS writes them: [a-z0-9-], 1..32 bytes, at least one "-", no "--", neither
// starting with "-" nor ending in anything but a digit.
bool valid_region(std::string_view region);

// A region that passed valid_region. Hosts and signatures are only made from one, so nothing from
// the page's settings reaches a request address unchecked.
class Region {
public:
    static std::optional<Region> check(std::string_view text);
    const std::string& text() const noexcept { return text_; }

private:
    explicit Region(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

std::string runtime_host(const Region& region);  // the model-invocation API
std::string mantle_host(const Region& region);   // the chat-completions-compatible endpoint
// "/model/{id}/invoke" with the id encoded once (the request path).
std::string invoke_path(std::string_view model_id);

Headers bedrock_headers(const AwsCreds& creds, const Region& region, std::string_view model_id, std::string_view body,
                        const Stamps& at);
Headers mantle_headers(const AwsCreds& creds, const Region& region, std::string_view body, const Stamps& at);

}  // namespace tarnvik_desktop::ai::aws
