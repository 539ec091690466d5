/*
 * Reads what git bisect prints and turns a BisectState into JSON. parse_bisect takes the output
 * line by line, trims each line and matches it against four shapes, and a match fills fields of
 * one ParsedBisect. A later line of the same shape overwrites an earlier one, so the result
 * describes the latest step printed. A line that matches no shape, or that holds a malformed id or
 * number, leaves those fields as they were.
 */
#include "tarnvik_core/bisect.hpp"

#include <cctype>
#include <charconv>

#include "lines.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::bisect {

void write_json(json::Writer& w, const BisectState& s) {
    w.begin_object();
    w.field("active", s.active);
    w.field("current", s.current);
    w.field("currentSummary", s.currentSummary);
    w.field("revsLeft", s.revsLeft);
    w.field("stepsLeft", s.stepsLeft);
    w.field("badCommit", s.badCommit);
    w.field("badSummary", s.badSummary);
    w.end_object();
}

}  // namespace tarnvik_core::bisect

namespace tarnvik_core::bisect {

namespace {

// Git's object ids: 7 to 40 hex digits for SHA-1 abbreviations and full ids, up to 64 for SHA-256.
bool is_commit_id(std::string_view s) {
    if (s.size() < 7 || s.size() > 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// from_chars takes no plus sign, so one is removed first. The whole word must be digits that fit
// in 32 bits: "12" and "+12" give 12, while "+", "12," and "4294967296" give nothing.
std::optional<std::uint32_t> read_count(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return v;
}

std::optional<std::string_view> first_word(std::string_view s) {
    auto words = text::split_whitespace(s);
    if (words.empty()) return std::nullopt;
    return words.front();
}

}  // namespace

ParsedBisect parse_bisect(std::string_view output) {
    ParsedBisect p;
    constexpr std::string_view kProgress = "Bisecting: ", kFirstBad = "# first bad commit: [",
                               kIsFirstBad = " is the first bad commit";
    lines::each(output, [&](std::string_view raw) {
        auto line = text::trim(raw);
        if (line.empty()) return;
        if (line.starts_with(kProgress)) {
            auto rest = line.substr(kProgress.size());
            // For "Bisecting: 5 revisions left to test after this (roughly 3 steps)" the first
            // word gives 5, and skipping the 8 characters of "roughly " leads to the 3.
            if (auto w = first_word(rest))
                if (auto n = read_count(*w)) p.revisions_left = n;
            if (auto at = rest.find("roughly "); at != std::string_view::npos)
                if (auto w = first_word(rest.substr(at + 8)))
                    if (auto n = read_count(*w)) p.steps_left = n;
            return;
        }
        if (line.starts_with(kFirstBad)) {
            auto rest = line.substr(kFirstBad.size());
            auto close = rest.find(']');
            if (close == std::string_view::npos || !is_commit_id(rest.substr(0, close))) return;
            p.bad_commit = std::string(rest.substr(0, close));
            p.bad_summary = std::string(text::trim(rest.substr(close + 1)));
            return;
        }
        if (line.ends_with(kIsFirstBad)) {
            // The suffix starts with a space, so what is left must be the bare id. This form
            // carries no summary, and bad_summary keeps its value.
            auto id = line.substr(0, line.size() - kIsFirstBad.size());
            if (is_commit_id(id)) p.bad_commit = std::string(id);
            return;
        }
        if (line.starts_with('[')) {
            auto close = line.find(']');
            if (close == std::string_view::npos || !is_commit_id(line.substr(1, close - 1))) return;
            p.current_commit = std::string(line.substr(1, close - 1));
            p.current_summary = std::string(text::trim(line.substr(close + 1)));
        }
    });
    return p;
}

}  // namespace tarnvik_core::bisect
