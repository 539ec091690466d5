#include "tarnvik_core/quote.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace tarnvik_core::quote {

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
                if (e < '0' || e > '3' || i + 2 >= text.size()) return std::nullopt;
                int v = 0;
                for (int k = 0; k < 3; ++k) {
                    char d = text[i + static_cast<std::size_t>(k)];
                    if (d < '0' || d > '7') return std::nullopt;
                    v = v * 8 + (d - '0');
                }
                out.push_back(static_cast<char>(v));
                i += 2;
            }
        }
    }
    return std::nullopt;
}

std::string unquote_c(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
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

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i, or U+FFFD for an
// invalid byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xfffd;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        c = (c << 6) | (cb & 0x3f);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        ++i;
        return 0xfffd;
    }
    i += len;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

}  // namespace

std::string debug_literal(std::string_view utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = next_code_point(utf8, i);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (printable(c)) append_utf8(out, c);
                else out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        }
    }
    out += '"';
    return out;
}

}  // namespace tarnvik_core::quote
