/*
 * Parses a tag listing of one line per tag, with up to seven fields split at the 0x1F separator,
 * and writes a tag as JSON. Each line is cut into a fixed array whose unused slots stay empty, so
 * a short line still yields a tag if its name is not blank. The tagger and subject are filled for
 * annotated tags only.
 */
#include "tarnvik_core/tag.hpp"

#include <array>
#include <charconv>

#include "tarnvik_core/text.hpp"

namespace tarnvik_core::tag {

namespace {

constexpr std::string_view kSeparator = "\x1f";
constexpr std::size_t kFields = 7;

// A signed 64-bit decimal with an optional sign; nothing for anything else (an overflow too).
std::optional<std::int64_t> signed_decimal(std::string_view t) {
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        // The negative side reaches one further: 9223372036854775808 is accepted after a minus, as
        // INT64_MIN, but refused without one.
        if (magnitude > kMax + 1) return std::nullopt;
        // Negating in unsigned arithmetic avoids signed overflow: for 5, 0 - 5 wraps to 2^64 - 5,
        // which converts to -5.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::vector<Tag> parse_tags(std::string_view text) {
    std::vector<Tag> tags;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (text::trim(line).empty()) continue;

        std::array<std::string_view, kFields> f{};
        std::size_t n = 0;
        while (n < kFields) {
            const std::size_t cut = line.find(kSeparator);
            // The loop ends once the seventh slot is filled, so anything after a further separator
            // is dropped.
            f[n++] = line.substr(0, cut);
            if (cut == std::string_view::npos) break;
            line.remove_prefix(cut + 1);
        }

        Tag t;
        t.name = std::string(text::trim(f[0]));
        if (t.name.empty()) continue;
        t.annotated = f[1] == "tag";
        const std::string_view object = text::trim(f[2]);
        const std::string_view peeled = text::trim(f[3]);
        // An annotated tag prefers the peeled id and falls back to the object id when that field
        // is blank.
        t.target = std::string(t.annotated && !peeled.empty() ? peeled : object);
        // A blank or malformed date gives nothing, and the tag is kept all the same.
        t.date = signed_decimal(text::trim(f[4]));
        if (t.annotated) {
            t.tagger = std::string(text::trim(f[5]));
            t.subject = std::string(text::trim(f[6]));
        }
        tags.push_back(std::move(t));
    }
    return tags;
}

void write_json(json::Writer& w, const Tag& t) {
    w.begin_object();
    w.field("name", t.name);
    w.field("annotated", t.annotated);
    w.field("target", t.target);
    w.field("date", t.date);
    w.field("tagger", t.tagger);
    w.field("subject", t.subject);
    w.end_object();
}

}  // namespace tarnvik_core::tag
