#pragma once
// Addresses for requests: origins, redirect targets, and the encoding of outside values (owner and
// repository names, branch names, commit ids, search texts) into paths and queries.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvik_forge_http {

// Equal when they differ at most in the case of ASCII letters.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept;

// The text after the last blank ("Bearer abc" -> "abc"); the whole text when there is none.
std::string_view last_word(std::string_view s) noexcept;

struct Origin {
    std::string host;  // ASCII letters in lower case
    std::uint16_t port = 443;
    bool operator==(const Origin&) const = default;
};

// The origin of an absolute https address; refused when it is not one, or when it holds a user
// part or characters no address may hold.
std::expected<Origin, std::string> parse_origin(std::string_view url);

// Where a redirect from `from` to `location` (absolute or relative) leads, when that is the same
// https origin; nothing otherwise.
std::optional<std::string> resolve_same_origin(std::string_view from, std::string_view location);

// Every byte other than ASCII letters, digits, "-", ".", "_" and "~" as "%" and two upper-case
// hexadecimal digits: a value that stays one path segment or one query value whatever it holds.
std::string encode_component(std::string_view value);

// encode_component for one path segment: a value that is only "." or ".." has its dots encoded too,
// so that it is never read as a step to the folder itself or its parent.
std::string encode_segment(std::string_view value);

// The address of the link marked rel="next" in an answer's Link header, when there is one.
std::optional<std::string> next_link(std::string_view link_header);

// Why a value cannot be one segment of a request path (empty, ".", "..", or holding "/", "?", "#"
// or "%"), nothing when it can.
std::optional<std::string> segment_problem(std::string_view value);

}  // namespace tarnvik_forge_http
