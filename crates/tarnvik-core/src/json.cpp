#include "tarnvik_core/json.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace tarnvik_core::json {

namespace {

// 0: copied unchanged; otherwise the letter of a two-character escape, or 'u' for \u00xx.
constexpr std::array<char, 256> kEscape = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

// True when one of the eight bytes of w is a control character, '"' or '\\': a byte JSON escapes.
// Exact for "any", which is all the caller asks.
constexpr bool any_escaped(std::uint64_t w) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    const auto zero_in = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    return (((w - kOnes * 0x20) & ~w & kHigh) | zero_in(w ^ (kOnes * '"')) | zero_in(w ^ (kOnes * '\\'))) != 0;
}

}  // namespace

void append_escaped(std::string& out, std::string_view s) {
    out += '"';
    const char* run = s.data();
    const char* end = run + s.size();
    for (const char* p = run; p != end; ++p) {
        // Long texts (diff lines, messages) are mostly plain: skip them eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (any_escaped(w)) break;
            p += 8;
        }
        if (p == end) break;
        const char e = kEscape[static_cast<unsigned char>(*p)];
        if (e == 0) [[likely]]
            continue;
        out.append(run, p);
        if (e == 'u') {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto c = static_cast<unsigned char>(*p);
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(u, 6);
        } else {
            const char two[2] = {'\\', e};
            out.append(two, 2);
        }
        run = p + 1;
    }
    out.append(run, end);
    out += '"';
}

}  // namespace tarnvik_core::json
