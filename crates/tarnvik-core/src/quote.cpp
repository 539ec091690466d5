#include "tarnvik_core/quote.hpp"

#include "tarnvik_core/text.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace tarnvik_core::quote {

// Returns the decoded text and the count of input bytes used, both quotes included, so a caller
// can go on after it: "a" b gives a and 3. A missing opening or closing quote or an unknown escape
// gives nullopt.
std::optional<std::pair<std::string, std::size_t>> unquote_c_prefix(std::string_view text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') return std::pair{std::move(out), i + 1};
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        switch (char e = text[i]) {
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 't': out.push_back('\t'); break;
            case 'n': out.push_back('\n'); break;
            case 'v': out.push_back('\v'); break;
            case 'f': out.push_back('\f'); break;
            case 'r': out.push_back('\r'); break;
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            default: {
                // An octal escape needs exactly three digits, the first at most 3 so that the
                // value fits a byte: \303 is 3*64 + 0*8 + 3 = 195.
                if (e < '0' || e > '3' || i + 2 >= text.size()) return std::nullopt;
                int v = 0;
                for (int k = 0; k < 3; ++k) {
                    char d = text[i + static_cast<std::size_t>(k)];
                    if (d < '0' || d > '7') return std::nullopt;
                    v = v * 8 + (d - '0');
                }
                out.push_back(static_cast<char>(v));
                // Skips two digits; the loop's own ++i skips the third.
                i += 2;
            }
        }
    }
    return std::nullopt;
}

std::string unquote_c(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        // The first closing quote must also be the last byte. "a"b" closes after 3 of its 5 bytes,
        // so it comes back unchanged, as malformed text does.
        if (auto r = unquote_c_prefix(text); r && r->second == text.size()) return std::move(r->first);
    }
    return std::string(text);
}

namespace {

// Code points that print nothing visible: control and format characters, line and paragraph
// separators, and the invisible operators.
bool printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return false;
    if (c == 0xad || (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
        (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206f) || c == 0xfeff ||
        (c >= 0xfff9 && c <= 0xfffb))
        return false;
    return true;
}

}  // namespace

std::string debug_literal(std::string_view bytes) {
    const std::string utf8 = text::decode_utf8_lossy(bytes);
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        // Well-formed after decoding: the lead byte gives the length.
        auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        // The mask strips the length bits from the lead byte. For C3 A9, len is 2, C3 & 1F is 3,
        // and (3 << 6) | 29 gives E9.
        char32_t c = len == 1 ? b : (b & (0x7f >> len));
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (printable(c)) out.append(utf8, i, len);
                else out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        }
        i += len;
    }
    out += '"';
    return out;
}

}  // namespace tarnvik_core::quote
