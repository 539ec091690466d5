#pragma once
// git's C-style quoting of names, and the quoted-literal form used in refusal messages.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnvik_core::quote {

// Undoes git's C-quoting of a whole name: a text between double quotes with \a \b \t \n \v \f \r
// \" \\ and three-digit octal escapes becomes the bytes it stands for. A text that is not quoted,
// or is quoted badly, comes back unchanged (git never quotes a name it can print as is).
std::string unquote_c(std::string_view text);

// Reads one C-quoted name at the start of `text` (which must begin with a double quote): the name
// and the number of bytes consumed, closing quote included; nothing when the quoting is broken.
std::optional<std::pair<std::string, std::size_t>> unquote_c_prefix(std::string_view text);

// The value between double quotes with \\ \" \t \r \n \0 escaped and other non-printable
// characters written as \u{hex}: the form refusal messages quote outside values in. The bytes
// are decoded first, each invalid sequence standing as U+FFFD.
std::string debug_literal(std::string_view utf8);

}  // namespace tarnvik_core::quote
