#pragma once
// Text from git is bytes until decoded once. These helpers decode it and apply the trimming and
// word-splitting rules, where "white space" means Unicode white space.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik_core::text {

// Decodes UTF-8, replacing every invalid sequence with U+FFFD (one replacement per maximal
// invalid subpart, as the Unicode standard recommends). Valid input comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// True when the input is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// The code point at utf8[i] of valid UTF-8, with its length in bytes stored in *len.
char32_t decode_at(std::string_view utf8, std::size_t i, std::size_t* len) noexcept;

// Unicode White_Space, for a code point.
bool is_space(char32_t c) noexcept;

// The text without Unicode white space at either end. Input must be valid UTF-8.
std::string_view trim(std::string_view utf8) noexcept;

// A one-value answer of git (an id, a ref name, a path): decoded, then trimmed.
std::string decoded_trimmed(std::string_view bytes);

// The pieces between runs of Unicode white space, empty pieces dropped, order kept.
std::vector<std::string_view> split_whitespace(std::string_view utf8);

// Lower case by Unicode's case mapping (final sigma and dotted capital I included). Input must be
// valid UTF-8.
std::string lower(std::string_view utf8);

// Only the ASCII letters A to Z in lower case; every other byte as it is.
std::string ascii_lower(std::string_view text);

}  // namespace tarnvik_core::text
