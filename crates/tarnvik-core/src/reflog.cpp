/*
 * Turns reflog output into entries, one for each line of fields separated by kSep: commit id,
 * selector, message. Text arrives through feed() in pieces, partial_ carries an unfinished line
 * between calls, and finish() handles what is left, so it has to come last. Entries are either
 * collected and returned by finish() or, when each_ is set, handed to it one at a time.
 */
#include "tarnvik_core/reflog.hpp"

#include <array>
#include <charconv>

#include "lines.hpp"
#include "tarnvik_core/decimal.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::reflog {

namespace {

constexpr char kSep = '\x1f';

// "HEAD@{1700000000}" with --date=unix: the number between the last "{" and a final "}".
std::int64_t time_of(std::string_view selector) noexcept {
    const auto open = selector.rfind('{');
    // At least one character must stand between the braces. In "HEAD@{1700000000}" open is 5 and
    // the size 17, so the 10 digits from index 6 are parsed; other text gives 0.
    if (open == std::string_view::npos || selector.size() < open + 3 || selector.back() != '}') return 0;
    return text::parse_decimal<std::int64_t>(text::trim(selector.substr(open + 1, selector.size() - open - 2)))
        .value_or(0);
}

}  // namespace

std::string_view kind_of(std::string_view message) noexcept {
    static constexpr std::array<std::string_view, 12> kKinds = {
        "am",     "pull",   "merge",  "reset",    "clone",     "commit",
        "rebase", "revert", "branch", "checkout", "rewritten", "cherry-pick"};
    // The kind is the message up to the first colon, space or parenthesis, so "commit (amend): x"
    // is "commit". The returned view points at the static table, not at the message.
    const std::string_view word = message.substr(0, message.find_first_of(": ("));
    for (auto k : kKinds)
        if (word == k) return k;
    return "other";
}

void ReflogReader::line(std::string_view bytes) {
    std::string decoded;
    // bytes may now view decoded, which therefore has to live to the end of the function.
    if (!text::is_valid_utf8(bytes)) bytes = decoded = text::decode_utf8_lossy(bytes);
    std::string_view line = bytes;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (text::trim(line).empty()) return;
    // Counted before the id is checked, so a line without an id still uses up its number, while
    // blank lines do not.
    const std::uint64_t position = position_++;
    const auto s1 = line.find(kSep);
    const std::string_view oid = text::trim(line.substr(0, s1));
    if (oid.empty()) return;
    std::string_view selector, message;
    if (s1 != std::string_view::npos) {
        const auto s2 = line.find(kSep, s1 + 1);
        selector = line.substr(s1 + 1, s2 == std::string_view::npos ? s2 : s2 - s1 - 1);
        if (s2 != std::string_view::npos) message = line.substr(s2 + 1, line.find(kSep, s2 + 1) - s2 - 1);
    }
    // With a callback one entry is reused for all lines. Each field is assigned below, so nothing
    // stays from the line before.
    ReflogEntry& e = each_ ? current_ : entries_.emplace_back();
    e.oid = oid;
    char sel[32] = "HEAD@{";
    // The input selector holds a time, so the positional form is rebuilt from the count, as in
    // HEAD@{0}. The end is one short to leave room for the brace; 6 + 20 digits + 1 fits in 32.
    auto [end, ec] = std::to_chars(sel + 6, sel + sizeof sel - 1, position);
    *end++ = '}';
    e.selector.assign(sel, end);
    e.message = message;
    e.time = time_of(selector);
    e.kind = kind_of(message);
    if (each_) each_(e);
}

void ReflogReader::feed(std::string_view piece) {
    lines::each_record(piece, '\n', partial_, [this](std::string_view l) { line(l); });
}

std::vector<ReflogEntry> ReflogReader::finish() && {
    lines::last_record(partial_, [this](std::string_view l) { line(l); });
    return std::move(entries_);
}

std::vector<ReflogEntry> parse_reflog(std::string_view text) {
    ReflogReader reader;
    reader.feed(text);
    return std::move(reader).finish();
}

std::size_t json_size_hint(const std::vector<ReflogEntry>& entries) noexcept {
    constexpr std::size_t kKeysAndQuotes = 70;  // {"oid":"","selector":"",...} around the values
    std::size_t n = 2;
    // Characters that JSON must escape are not counted, so this is an estimate and not an upper
    // bound.
    for (const auto& e : entries) n += kKeysAndQuotes + 21 + e.oid.size() + e.selector.size() + e.message.size() + e.kind.size();
    return n;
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
