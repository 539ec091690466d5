/*
 * Parses, compares and encodes addresses, leaving the parsing itself to libcurl's URL functions.
 * parse_origin and resolve_same_origin both end in origin_of, which accepts only https without a
 * user part and reduces an address to host and port, so two addresses can be compared as Origin
 * values. The encoding functions and the Link header reader work on plain text and keep no state.
 */
#include "tarnvik_forge_http/url.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace tarnvik_forge_http {

namespace {

// Changes only A to Z, whatever the locale, so bytes of UTF-8 text pass through untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Copies one part of a parsed address and frees curl's own buffer. A part that is absent, such as
// a user name, gives nothing.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string out = text;
    curl_free(text);
    return out;
}

// shown is used only for messages. The refusal of a user part leaves it out, since the text would
// contain the password.
std::expected<Origin, std::string> origin_of(CURLU* u, std::string_view shown) {
    const auto scheme = part(u, CURLUPART_SCHEME);
    if (!scheme || *scheme != "https") return std::unexpected(fmt::format("only https addresses are allowed: {}", shown));
    if (part(u, CURLUPART_USER) || part(u, CURLUPART_PASSWORD))
        return std::unexpected("refusing an address with a user name or password");
    const auto host = part(u, CURLUPART_HOST);
    const auto port = part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port) return std::unexpected(fmt::format("not a valid address: {}", shown));
    Origin o;
    for (char c : *host) o.host += lower(c);
    // curl has already checked that the port is a number of at most 65535, so neither the
    // conversion nor the cast can fail.
    o.port = static_cast<std::uint16_t>(std::stoul(*port));
    return o;
}

bool has_forbidden_byte(std::string_view s) {
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view last_word(std::string_view s) noexcept {
    const auto blank = s.rfind(' ');
    // A text that ends in a blank gives an empty view.
    return blank == s.npos ? s : s.substr(blank + 1);
}

std::expected<Origin, std::string> parse_origin(std::string_view url) {
    // Blanks and control characters are refused outright: curl would otherwise reject some and
    // the text must never reach a request line or header.
    if (has_forbidden_byte(url)) return std::unexpected("refusing an address holding blanks or control characters");
    Url u(curl_url());
    if (!u) return std::unexpected("out of memory");
    // curl needs a C string. The check above has already ruled out a NUL, which would cut the
    // address short here.
    const std::string text(url);
    // No scheme is guessed: an address without "https://" is refused, never sent over http.
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::unexpected(fmt::format("only https addresses are allowed: {}", text));
    return origin_of(u.get(), text);
}

std::optional<std::string> resolve_same_origin(std::string_view from, std::string_view location) {
    const auto base = parse_origin(from);
    if (!base || has_forbidden_byte(location)) return std::nullopt;
    Url u(curl_url());
    if (!u) return std::nullopt;
    const std::string from_text(from), location_text(location);
    if (curl_url_set(u.get(), CURLUPART_URL, from_text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Relative to the current address; an absolute one replaces it.
    if (curl_url_set(u.get(), CURLUPART_URL, location_text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto next = part(u.get(), CURLUPART_URL);
    if (!next) return std::nullopt;
    const auto target = origin_of(u.get(), *next);
    // The origin is taken from the resolved address, not from the text of location, so relative
    // and absolute forms meet the same test.
    if (!target || *target != *base) return std::nullopt;
    return next;
}

std::string encode_component(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Works byte by byte: "/" is 0x2F, so its halves 2 and 15 give "%2F", and a two-byte UTF-8
    // letter becomes two such groups. The unsigned type keeps the shift and the index from going
    // negative.
    for (unsigned char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string encode_segment(std::string_view value) {
    if (value == ".") return "%2E";
    if (value == "..") return "%2E%2E";
    return encode_component(value);
}

// Takes the links one by one; the parameters of each run from its ">" to the next "<" or the end.
// In the example below, the first stretch holds rel="next", so the address with page=2 is
// returned.
std::optional<std::string> next_link(std::string_view link_header) {
    // <https://host/path?page=2>; rel="next", <https://host/path?page=9>; rel="last"
    std::size_t at = 0;
    while (at < link_header.size()) {
        const auto open = link_header.find('<', at);
        if (open == link_header.npos) return std::nullopt;
        const auto close = link_header.find('>', open);
        if (close == link_header.npos) return std::nullopt;
        auto end = link_header.find('<', close);
        if (end == link_header.npos) end = link_header.size();
        const std::string_view params = link_header.substr(close + 1, end - close - 1);
        if (params.find("rel=\"next\"") != params.npos) return std::string(link_header.substr(open + 1, close - open - 1));
        // Moves on to the next "<" or the end, so every round advances and the loop is bound to
        // finish.
        at = end;
    }
    return std::nullopt;
}

// The answers are worded to follow a name in a caller's message. Unlike encode_segment, this turns
// such values down instead of encoding them.
std::optional<std::string> segment_problem(std::string_view value) {
    if (value.empty()) return "it is empty";
    if (value == "." || value == "..") return "it names a folder step";
    if (value.find_first_of("/?#%") != value.npos) return "it holds \"/\", \"?\", \"#\" or \"%\"";
    return std::nullopt;
}

}  // namespace tarnvik_forge_http
