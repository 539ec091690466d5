/*
 * Turns git blame's porcelain output into one BlameLine per source line, and writes those as JSON.
 * parse_porcelain carries state from line to line: a header sets oid and line_no, the fields after
 * it fill current, and a line starting with a tab ends the entry and emits a BlameLine. Git may
 * print a commit's author and summary only at its first entry, so they are kept in seen by oid and
 * copied into later lines of the same commit.
 */
#include "tarnvik_core/blame.hpp"

#include <tuple>
#include <unordered_map>

#include "tarnvik_core/decimal.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::blame {

namespace {

bool is_hex_id(std::string_view w) noexcept {
    if (w.size() != 40 && w.size() != 64) return false;
    for (char c : w)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// "{oid} {orig line} {final line}[ {group size}]", words split at single spaces.
bool read_header(std::string_view line, std::string_view& oid, std::uint64_t& line_no) {
    const auto sp1 = line.find(' ');
    if (sp1 == std::string_view::npos || !is_hex_id(line.substr(0, sp1))) return false;
    const auto sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos) return false;
    const auto sp3 = line.find(' ', sp2 + 1);
    // The third word is the final line number: "{oid} 12 15 3" gives 15. Without a group size sp3
    // is npos, which as a count takes the rest of the line. oid and line_no are set only after the
    // checks have passed, so a rejected line leaves them alone.
    auto n = text::parse_decimal<std::uint64_t>(line.substr(sp2 + 1, sp3 == std::string_view::npos ? sp3 : sp3 - sp2 - 1));
    if (!n) return false;
    oid = line.substr(0, sp1);
    line_no = *n;
    return true;
}

struct Described {
    std::string author, summary;
    std::int64_t time = 0;
};

}  // namespace

std::vector<BlameLine> parse_porcelain(std::string_view text) {
    std::vector<BlameLine> lines;
    std::unordered_map<std::string_view, Described> seen;  // keys point into text
    std::string_view oid;
    std::uint64_t line_no = 0;
    Described current;
    for (std::size_t pos = 0; pos < text.size();) {
        auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.front() == '\t') {
            // A repeated commit may bring only a header, which leaves current empty; storing that
            // would replace the known author and summary with blanks.
            if (!current.author.empty() || !current.summary.empty()) {
                seen.insert_or_assign(oid, std::move(current));
                current = Described{};
            }
            BlameLine& l = lines.emplace_back();
            l.oid = oid;
            l.lineNo = line_no;
            if (auto it = seen.find(oid); it != seen.end()) {
                l.author = it->second.author;
                l.authorTime = it->second.time;
                l.summary = it->second.summary;
            }
            l.content = line.substr(1);
        } else if (read_header(line, oid, line_no)) {
            current = Described{};
        } else if (line.starts_with("author-time ")) {
            current.time = text::parse_decimal<std::int64_t>(text::trim(line.substr(12))).value_or(0);
        } else if (line.starts_with("author ")) {
            current.author = line.substr(7);
        } else if (line.starts_with("summary ")) {
            current.summary = line.substr(8);
        }
    }
    return lines;
}

std::size_t json_size_hint(const std::vector<BlameLine>& lines) noexcept {
    constexpr std::size_t kKeysAndQuotes = 80;  // {"oid":"","lineNo":,"author":"",...} around the values
    // Starts with the array's two brackets. Escapes are not counted, so the sum is an estimate and
    // not an upper bound.
    std::size_t n = 2;
    for (const auto& l : lines)
        n += kKeysAndQuotes + 40 + l.oid.size() + l.author.size() + l.summary.size() + l.content.size();
    return n;
}

void write_json(json::Writer& w, const BlameLine& l) {
    w.begin_object();
    w.field("oid", l.oid);
    w.field("lineNo", l.lineNo);
    w.field("author", l.author);
    w.field("authorTime", l.authorTime);
    w.field("summary", l.summary);
    w.field("content", l.content);
    w.end_object();
}

}  // namespace tarnvik_core::blame
