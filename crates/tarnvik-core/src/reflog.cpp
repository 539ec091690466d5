#include "tarnvik_core/reflog.hpp"

#include <array>

#include <fmt/format.h>

#include "tarnvik_core/decimal.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::reflog {

namespace {

constexpr char kSep = '\x1f';

// "HEAD@{1700000000}" with --date=unix: the number between the last "{" and a final "}".
std::int64_t time_of(std::string_view selector) noexcept {
    const auto open = selector.rfind('{');
    if (open == std::string_view::npos || selector.size() < open + 3 || selector.back() != '}') return 0;
    return text::parse_decimal<std::int64_t>(text::trim(selector.substr(open + 1, selector.size() - open - 2)))
        .value_or(0);
}

}  // namespace

std::string_view kind_of(std::string_view message) noexcept {
    static constexpr std::array<std::string_view, 12> kKinds = {
        "am",     "pull",   "merge",  "reset",    "clone",     "commit",
        "rebase", "revert", "branch", "checkout", "rewritten", "cherry-pick"};
    const std::string_view word = message.substr(0, message.find_first_of(": ("));
    for (auto k : kKinds)
        if (word == k) return k;
    return "other";
}

std::vector<ReflogEntry> parse_reflog(std::string_view text) {
    std::vector<ReflogEntry> entries;
    std::uint64_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (text::trim(line).empty()) continue;
        const std::uint64_t position = n++;
        const auto s1 = line.find(kSep);
        const std::string_view oid = text::trim(line.substr(0, s1));
        if (oid.empty()) continue;
        std::string_view selector, message;
        if (s1 != std::string_view::npos) {
            const auto s2 = line.find(kSep, s1 + 1);
            selector = line.substr(s1 + 1, s2 == std::string_view::npos ? s2 : s2 - s1 - 1);
            if (s2 != std::string_view::npos) message = line.substr(s2 + 1, line.find(kSep, s2 + 1) - s2 - 1);
        }
        ReflogEntry& e = entries.emplace_back();
        e.oid = oid;
        e.selector = fmt::format("HEAD@{{{}}}", position);
        e.message = message;
        e.time = time_of(selector);
        e.kind = kind_of(message);
    }
    return entries;
}

void write_json(json::Writer& w, const ReflogEntry& e) {
    w.begin_object();
    w.field("oid", e.oid);
    w.field("selector", e.selector);
    w.field("message", e.message);
    w.field("time", e.time);
    w.field("kind", e.kind);
    w.end_object();
}

}  // namespace tarnvik_core::reflog
