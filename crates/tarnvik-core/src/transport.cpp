/*
 * Cleans the text a remote transfer prints and reads progress from it. strip_controls removes
 * escape sequences, control characters and bidi controls, and parse_progress_line finds a phase
 * and percentage in the cleaned line. ProgressReader::take_line remembers the latest non-blank
 * line, and failure_line falls back to it when the unfinished text in pending_ is blank.
 */
#include "tarnvik_core/transport.hpp"

#include <cstdint>

#include "tarnvik_core/text.hpp"

namespace tarnvik_core::transport {
namespace {

bool is_bidi_control(char32_t c) noexcept {
    // These characters can make text display in another order than it is stored.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_dropped_control(char32_t c) noexcept {
    // Newline and tab shape the text and stay; a carriage return is dropped with the other
    // controls.
    if (c == '\n' || c == '\t') return false;
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || is_bidi_control(c);
}

// Length of the escape sequence starting with ESC at s[i].
std::size_t escape_length(std::string_view s, std::size_t i) noexcept {
    std::size_t j = i + 1;
    if (j >= s.size()) return 1;
    const char kind = s[j];
    if (kind == '[') {  // CSI: parameters and intermediates, then one final byte
        ++j;
        while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) <= 0x3F) ++j;
        // A byte that cannot end the sequence is left for the caller as ordinary text. ESC [ 3 1 m
        // gives 5.
        if (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x40 && static_cast<unsigned char>(s[j]) <= 0x7E) ++j;
        return j - i;
    }
    if (kind == ']') {  // OSC: up to BEL or ESC backslash
        ++j;
        while (j < s.size()) {
            if (s[j] == '\a') return j + 1 - i;
            if (s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\') return j + 2 - i;
            // An unterminated sequence stops before the newline, so it cannot swallow the lines
            // that follow.
            if (s[j] == '\n') return j - i;
            ++j;
        }
        return j - i;
    }
    if (static_cast<unsigned char>(kind) >= 0x20 && static_cast<unsigned char>(kind) <= 0x7E) return 2;
    return 1;
}

}  // namespace

std::string strip_controls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Must come before the control test, which would drop the ESC alone and leave "[31m" in
        // the text.
        if (utf8[i] == '\x1b') {
            i += escape_length(utf8, i);
            continue;
        }
        std::size_t len = 1;
        const char32_t c = text::decode_at(utf8, i, &len);
        if (!is_dropped_control(c)) out.append(utf8.substr(i, len));
        i += len;
    }
    return out;
}

std::optional<CloneEvent::Progress> parse_progress_line(std::string_view line) {
    // Decoding goes first because strip_controls reads code points and needs valid UTF-8.
    const std::string clean = strip_controls(text::decode_utf8_lossy(line));
    std::string_view rest = text::trim(clean);
    // "remote: Counting objects: 50% (5/10)" loses its prefix here and ends as phase "Counting
    // objects" with percent 50.
    if (rest.size() >= 7 && rest.substr(0, 7) == "remote:") rest = text::trim(rest.substr(7));
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view phase = text::trim(rest.substr(0, colon));
    // The limit counts bytes, not characters.
    if (phase.empty() || phase.size() > 40) return std::nullopt;
    const std::string_view after = rest.substr(colon + 1);
    const std::size_t pct = after.find('%');
    if (pct == std::string_view::npos) return std::nullopt;
    std::size_t first = pct;
    while (first > 0 && after[first - 1] >= '0' && after[first - 1] <= '9') --first;
    std::optional<std::uint8_t> percent;
    const std::string_view digits = after.substr(first, pct - first);
    // A percent sign without digits before it still reports the phase, with no percentage.
    if (!digits.empty()) {
        // Past three significant digits the value is above 255 whatever follows.
        const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
        // For "000" no significant digits remain and the value stays 0.
        unsigned value = 0;
        if (significant.size() <= 3) {
            for (char d : significant) value = value * 10 + static_cast<unsigned>(d - '0');
            // 101 to 255 is clamped to 100, while a larger number leaves the percentage empty.
            if (value <= 255) percent = static_cast<std::uint8_t>(value > 100 ? 100 : value);
        }
    }
    return CloneEvent::Progress{std::string(phase), percent};
}

std::optional<CloneEvent::Progress> ProgressReader::take_line(std::string_view raw) {
    const std::string clean = strip_controls(text::decode_utf8_lossy(raw));
    const std::string_view line = text::trim(clean);
    if (line.empty()) return std::nullopt;
    // Stored before parsing, so messages that are not progress are remembered too.
    last_line_.assign(line);
    return parse_progress_line(line);
}

std::string ProgressReader::failure_line() const {
    const std::string clean = strip_controls(text::decode_utf8_lossy(pending_));
    const std::string_view tail = text::trim(clean);
    return tail.empty() ? last_line_ : std::string(tail);
}

}  // namespace tarnvik_core::transport
