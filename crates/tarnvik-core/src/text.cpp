/*
 * Handles UTF-8 text independently of the process locale: it checks and repairs bytes, recognises
 * Unicode white space, trims, splits and lower-cases. Checking and repair rest on first_invalid,
 * which skips valid stretches fast and leaves the harder cases to sequence_length. Trimming,
 * splitting and lower read code points through decode_at, which does not validate, so its results
 * are right only for valid UTF-8. trim and split_whitespace return views into their argument,
 * which must outlive them.
 */
#include "tarnvik_core/text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstring>

namespace tarnvik_core::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at s[i], or 0 when it is not one. On 0, *bad gets
// the length of the maximal invalid subpart to replace with one U+FFFD.
std::size_t sequence_length(const unsigned char* s, std::size_t i, std::size_t n, std::size_t* bad) noexcept {
    const unsigned char c = s[i];
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only begin overlong forms and F5 to FF lie beyond Unicode, so they end in
    // the last branch together with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // Only the second byte has a narrower range. The limits for E0 and F0 shut out overlong
        // forms, the one for ED surrogates, and the one for F4 anything above U+10FFFF.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= n) {
            *bad = k;
            return 0;
        }
        const unsigned char b = s[i + k];
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        // The offending byte is not counted, since it may start a sequence itself: for E2 82 41
        // the bad length is 2 and the A survives.
        if (b < l || b > h) {
            *bad = k;
            return 0;
        }
    }
    return len;
}

// Index of the first byte that starts an invalid sequence, or n.
std::size_t first_invalid(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
    while (i < n) {
        // Eight ASCII bytes at a time: the common case for git output.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            // A high bit in any of the eight bytes means non-ASCII text; the code below then steps
            // up to it byte by byte. The test does not depend on byte order.
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Most text outside ASCII is two- and three-byte sequences without range exceptions
        // (Latin, Cyrillic, CJK): checked here; the rest by the general rule.
        const auto cont = [&](std::size_t k) { return (s[i + k] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && cont(1)) {
            i += 2;
            continue;
        }
        // E0 and ED are left out because cont does not check their narrower second byte.
        if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && i + 2 < n && cont(1) && cont(2)) {
            i += 3;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = sequence_length(s, i, n, &bad);
        if (len == 0) return i;
        i += len;
    }
    return n;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    return first_invalid(s, 0, bytes.size()) == bytes.size();
}

std::string decode_utf8_lossy(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = first_invalid(s, 0, n);
    if (i == n) return std::string(bytes);
    std::string out;
    // The 16 spare bytes cover eight lone bad bytes, each growing from one byte to three; more
    // only cost a reallocation.
    out.reserve(n + 16);
    std::size_t start = 0;
    while (i < n) {
        out.append(bytes.substr(start, i - start));
        std::size_t bad = 0;
        // first_invalid stops only where sequence_length returns 0, so bad is at least 1 here and
        // the loop advances. The bytes 61 FF 62 become a, U+FFFD, b.
        sequence_length(s, i, n, &bad);
        out.append(kReplacement);
        i += bad;
        start = i;
        i = first_invalid(s, i, n);
    }
    out.append(bytes.substr(start));
    return out;
}

// A fixed list keeps the answer the same in every locale. It includes the no-break space U+00A0
// but not the zero-width space U+200B.
bool is_space(char32_t c) noexcept {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Needs i < s.size(). The lead byte alone sets the length: E2 82 AC gives 2 << 12 | 2 << 6 | 0x2C,
// which is U+20AC. A sequence cut off by the end of s returns its lead byte with length 1, so len
// never reaches past the view.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len) noexcept {
    const auto c = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (c < 0x80 || i + 1 >= s.size()) {
        *len = 1;
        return c;
    }
    if (c < 0xE0) {
        *len = 2;
        return (static_cast<char32_t>(c & 0x1F) << 6) | cont(1);
    }
    if (c < 0xF0 && i + 2 < s.size()) {
        *len = 3;
        return (static_cast<char32_t>(c & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    }
    if (i + 3 < s.size()) {
        *len = 4;
        return (static_cast<char32_t>(c & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
    }
    *len = 1;
    return c;
}

namespace {

// Length of the white-space code point ending at s[end-1], or 0.
std::size_t space_before(std::string_view s, std::size_t end) noexcept {
    // Steps back over at most three continuation bytes to find the lead byte.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t len = 0;
    const char32_t c = decode_at(s, start, &len);
    // The decoded length must land on end again; otherwise the bytes there are not one whole code
    // point and nothing is trimmed.
    return start + len == end && is_space(c) ? len : 0;
}

}  // namespace

std::string_view trim(std::string_view s) noexcept {
    std::size_t b = 0, e = s.size();
    while (b < e) {
        std::size_t len = 0;
        if (!is_space(decode_at(s, b, &len))) break;
        b += len;
    }
    // Stopping at b keeps an all-blank string from being trimmed twice; it ends as an empty view.
    while (e > b) {
        const std::size_t len = space_before(s, e);
        if (len == 0) break;
        e -= len;
    }
    return s.substr(b, e - b);
}

// The temporary string lives until the end of this expression, so the view from trim is copied in
// time.
std::string decoded_trimmed(std::string_view bytes) { return std::string(trim(decode_utf8_lossy(bytes))); }

std::vector<std::string_view> split_whitespace(std::string_view s) {
    std::vector<std::string_view> out;
    // word is the start of the current word, or npos between words, so runs of white space give no
    // empty entries.
    std::size_t i = 0, word = std::string_view::npos;
    while (i < s.size()) {
        std::size_t len = 0;
        const bool sp = is_space(decode_at(s, i, &len));
        if (sp && word != std::string_view::npos) {
            out.push_back(s.substr(word, i - word));
            word = std::string_view::npos;
        } else if (!sp && word == std::string_view::npos) {
            word = i;
        }
        i += len;
    }
    if (word != std::string_view::npos) out.push_back(s.substr(word));
    return out;
}


namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// glibc's C.UTF-8 carries Unicode's case mappings whatever locale the process runs in.
locale_t unicode_ctype() {
    // Created on first use and kept for the life of the process. newlocale returns null on
    // failure, so callers must check before using it.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const locale_t loc = unicode_ctype();
    char32_t prev = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            prev = b;
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        std::size_t len = 1;
        const char32_t c = decode_at(s, i, &len);
        // prev still holds the preceding code point here, so this test must come before the
        // assignment below.
        const bool prev_letter = i > 0 && loc && iswalpha_l(static_cast<wint_t>(prev), loc);
        prev = c;
        if (c == 0x130) {
            out += "i\xCC\x87";  // İ lower-cases to i and a combining dot
        } else if (c == 0x3A3 && loc) {
            // Σ is ς at the end of a word: after a letter and not before one.
            std::size_t next_len = 0;
            const bool before_letter =
                i + len < s.size() && iswalpha_l(static_cast<wint_t>(decode_at(s, i + len, &next_len)), loc);
            // In ΟΣ the sigma follows a letter and ends the text, giving ς (0x3C2); a lone Σ gives
            // σ (0x3C3).
            append_utf8(out, prev_letter && !before_letter ? 0x3C2 : 0x3C3);
        } else {
            // Without the locale, the character is written back unchanged.
            append_utf8(out, loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c);
        }
        i += len;
    }
    return out;
}

// Bytes above 0x7F are untouched, so UTF-8 sequences stay whole and the length is the same.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace tarnvik_core::text
