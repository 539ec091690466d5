/*
 * Writes text as JSON string literals and repairs bytes that are not valid UTF-8. The two are
 * separate steps: the JSON writer passes bytes from 0x80 up unchanged, so text of unknown encoding
 * has to go through utf8_lossy first.
 */
#include "tarnvik_desktop/json_text.hpp"

#include <cstdint>

namespace tarnvik_desktop {

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass the test for
        // control characters below 0x20.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

std::string json_string(std::string_view s) {
    std::string out;
    append_json_string(out, s);
    return out;
}

std::string utf8_lossy(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t n = in.size(), i = 0;
    while (i < n) {
        // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a character; they leave len at 0.
        unsigned char c = p[i];
        std::size_t len = 0;
        std::uint32_t min = 0;
        if (c < 0x80) { out += static_cast<char>(c); ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { len = 2; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; min = 0x10000; }
        std::size_t good = 0;
        if (len) {
            // Keeps the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, and cp goes
            // 0x2, 0x82, 0x20AC.
            std::uint32_t cp = c & (0xFF >> (len + 1));
            good = 1;
            while (good < len && i + good < n && (p[i + good] & 0xC0) == 0x80) {
                cp = (cp << 6) | (p[i + good] & 0x3F);
                ++good;
                // Reject overlong and surrogate prefixes as soon as they show, like a strict decoder.
                if (good == 2 && ((len == 3 && c == 0xE0 && p[i + 1] < 0xA0) || (len == 3 && c == 0xED && p[i + 1] > 0x9F) ||
                                  (len == 4 && c == 0xF0 && p[i + 1] < 0x90) || (len == 4 && c == 0xF4 && p[i + 1] > 0x8F))) {
                    good = 1;
                    break;
                }
            }
            if (good == len && cp >= min) {
                out.append(in.substr(i, len));
                i += len;
                continue;
            }
        }
        out += "\xEF\xBF\xBD";
        // Skips the bytes accepted so far as one unit: E2 82 before a letter gives one replacement
        // character, but ED A0 80 gives three. At least one byte is consumed, so the loop ends.
        i += good ? good : 1;
    }
    return out;
}

}  // namespace tarnvik_desktop
