/*
 * Parses the model's review comments and ties each one to a real line of the diff. A comment
 * becomes a ReviewDraft, whose claimed file, line and side are then checked by anchor_draft: it
 * tries the exact line, then the quoted evidence, then the nearest line within a window. A
 * successful match fills in an excerpt around the anchor, and a comment that can't be placed is
 * kept without a line.
 */
#include "tarnvik_desktop/ai/findings.hpp"

#include <array>
#include <cstdlib>
#include <limits>

#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/ai/transport.hpp"

namespace tarnvik_desktop::ai {

namespace json = tarnvik_core::json;
namespace text = tarnvik_core::text;
using tarnvik_core::diff::DiffLine;
using tarnvik_core::diff::FileDiff;
using tarnvik_core::diff::LineKind;

namespace {

constexpr std::array<std::string_view, 6> kCategories = {"bug", "tests", "clarity", "security", "edge-case",
                                                         "performance"};

std::string trimmed(const json::Value* v) { return v ? std::string(text::trim(v->text())) : std::string(); }

// A non-negative JSON integer that fits in 32 bits.
std::optional<std::uint32_t> line_number(const json::Value* v) {
    if (!v) return std::nullopt;
    auto n = json::read<std::uint32_t>(*v);
    if (!n) return std::nullopt;
    return *n;
}

// Any side other than "old" reads the new number. The result is empty where the line doesn't exist
// on that side, as with an added line on the old one.
std::optional<std::uint32_t> number_on(const DiffLine& l, std::string_view side) {
    return side == "old" ? l.oldLineno : l.newLineno;
}

// Subtracts the smaller from the larger because unsigned 3 - 10 would wrap to a huge distance.
std::uint64_t distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

char sign(LineKind k) { return k == LineKind::Added ? '+' : k == LineKind::Removed ? '-' : ' '; }

// The needle of a quoted line: its first non-blank line without a copied row number and sign.
std::string_view needle_of(std::string_view evidence) {
    while (true) {
        const std::size_t nl = evidence.find('\n');
        std::string_view line = text::trim(evidence.substr(0, nl));
        if (!line.empty()) {
            // Models tend to quote rows as they were shown to them. "42+ return x;" loses its
            // digits, then the sign and space, leaving "return x;", which can be found in the raw
            // line content.
            std::size_t i = 0;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
            while (i < line.size() && (line[i] == ' ' || line[i] == '+' || line[i] == '-')) ++i;
            return text::trim(line.substr(i));
        }
        if (nl == std::string_view::npos) return {};
        evidence.remove_prefix(nl + 1);
    }
}

}  // namespace

void write_json(json::Writer& w, const ExcerptLine& l) {
    w.begin_object();
    w.key("sign");
    // The sign is a single char without a terminator, so the view is given its length explicitly.
    w.string(std::string_view(&l.sign, 1));
    w.field("oldLineno", l.oldLineno);
    w.field("newLineno", l.newLineno);
    w.field("content", l.content);
    w.end_object();
}

void write_json(json::Writer& w, const ReviewDraft& d) {
    w.begin_object();
    w.field("file", d.file);
    w.field("line", d.line);
    w.field("side", d.side);
    w.field("body", d.body);
    w.field("rationale", d.rationale);
    w.field("confidence", d.confidence);
    w.field("category", d.category);
    w.field("evidence", d.evidence);
    w.field("excerpt", d.excerpt);
    w.field("anchorIndex", d.anchorIndex);
    w.field("inDiff", d.inDiff);
    w.end_object();
}

// Only a blank body rejects a comment; other fields that are missing or unusable are left unset or
// at their defaults. The location is still only the model's claim until anchor_draft has checked
// it.
std::optional<ReviewDraft> parse_review_comment(const json::Value& e) {
    ReviewDraft d;
    d.body = trimmed(string_member(e, "body"));
    if (d.body.empty()) return std::nullopt;
    if (const auto* f = string_member(e, "file")) d.file = f->text();
    d.line = line_number(member(e, "line"));
    // A side means nothing without a line, so it is read only here, and everything except "old"
    // counts as "new".
    if (d.line) {
        const auto* side = string_member(e, "side");
        d.side = side && side->text() == "old" ? "old" : "new";
    }
    d.rationale = trimmed(string_member(e, "rationale"));
    if (const auto* c = string_member(e, "confidence")) d.confidence = c->text();
    // A category outside the known list is ignored rather than passed on.
    if (const auto* c = string_member(e, "category"))
        for (std::string_view known : kCategories)
            if (c->text() == known) d.category = std::string(known);
    d.evidence = trimmed(string_member(e, "evidence"));
    return d;
}

// Looks for the quoted text in every hunk and returns the match closest to the claimed line.
// Without a claimed line all distances are 0, so the first match in diff order wins.
std::optional<Anchor> find_by_evidence(const FileDiff& file, std::string_view evidence, std::optional<std::uint32_t> line,
                                       std::string_view side) {
    const std::string_view needle = needle_of(evidence);
    // Shorter quotes ("}", "x++") match everywhere and anchor nothing in particular.
    if (needle.size() < 4) return std::nullopt;
    std::optional<Anchor> best;
    std::uint64_t best_distance = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t h = 0; h < file.hunks.size(); ++h) {
        const auto& lines = file.hunks[h].lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const DiffLine& l = lines[i];
            if (text::trim(l.content).find(needle) == std::string_view::npos) continue;
            std::uint32_t number = 0;
            std::string_view found_side;
            if (l.newLineno) {
                // A context line has both numbers, and the requested side decides which one is
                // used. Added and removed lines have one, so the returned side can differ from the
                // one asked for, and callers must take it along with the number.
                if (side == "old" && l.oldLineno) number = *l.oldLineno, found_side = "old";
                else number = *l.newLineno, found_side = "new";
            } else if (l.oldLineno) {
                number = *l.oldLineno, found_side = "old";
            } else {
                continue;
            }
            const std::uint64_t d = line ? distance(number, *line) : 0;
            if (!best || d < best_distance) {
                best = Anchor{h, i, number, std::string(found_side)};
                best_distance = d;
            }
        }
    }
    return best;
}

// Unlike the evidence search, this compares numbers only and stays on the given side. A distance
// equal to window still counts, and ties go to the earlier line.
std::optional<Anchor> find_nearest(const FileDiff& file, std::uint32_t line, std::string_view side, std::uint32_t window) {
    std::optional<Anchor> best;
    std::uint64_t best_distance = 0;
    for (std::size_t h = 0; h < file.hunks.size(); ++h) {
        const auto& lines = file.hunks[h].lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto n = number_on(lines[i], side);
            if (!n) continue;
            const std::uint64_t d = distance(*n, line);
            if (d > window) continue;
            if (!best || d < best_distance) {
                best = Anchor{h, i, *n, side == "old" ? "old" : "new"};
                best_distance = d;
            }
        }
    }
    return best;
}

// Takes the draft by value and returns it corrected. A draft without a file is a general comment
// and passes through untouched; one whose file isn't in the diff keeps its text and file name but
// loses line and side.
ReviewDraft anchor_draft(ReviewDraft d, const std::vector<FileDiff>& files) {
    if (!d.file) return d;
    const FileDiff* file = nullptr;
    for (const auto& f : files)
        if (f.path == *d.file || (f.oldPath && *f.oldPath == *d.file)) {
            file = &f;
            break;
        }
    if (!file) {
        d.line.reset();
        d.side.reset();
        return d;
    }
    d.file = file->path;
    if (!d.side) d.side = "new";

    std::optional<Anchor> anchor;
    if (d.line) {
        // The outer condition also tests anchor because the break leaves only the inner loop.
        for (std::size_t h = 0; h < file->hunks.size() && !anchor; ++h) {
            const auto& lines = file->hunks[h].lines;
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (number_on(lines[i], *d.side) == d.line) {
                    anchor = Anchor{h, i, *d.line, *d.side};
                    break;
                }
        }
    }
    if (!anchor) {
        // Evidence comes before nearness because a quote identifies the code even when the claimed
        // number is far off. It also works without a line, which the nearest search can't.
        anchor = find_by_evidence(*file, d.evidence, d.line, *d.side);
        if (anchor) {
            d.line = anchor->number;
            d.side = anchor->side;
        }
    }
    if (!anchor && d.line) {
        anchor = find_nearest(*file, *d.line, *d.side, kNearestWindow);
        if (anchor) d.line = anchor->number;
    }
    if (!anchor) {
        d.line.reset();
        d.side.reset();
        return d;
    }

    const auto& lines = file->hunks[anchor->hunk].lines;
    const std::size_t k = anchor->line;
    // The comparison guards the unsigned subtraction: near the top of a hunk k - kExcerptBefore
    // would wrap, so the excerpt starts at 0. The end is clamped likewise, and an excerpt never
    // crosses into another hunk.
    const std::size_t start = k < kExcerptBefore ? 0 : k - kExcerptBefore;
    const std::size_t end = std::min(k + kExcerptAfter + 1, lines.size());
    d.excerpt.clear();
    d.inDiff = false;
    for (std::size_t i = start; i < end; ++i) {
        const DiffLine& l = lines[i];
        d.excerpt.push_back({sign(l.kind), l.oldLineno, l.newLineno, l.content});
        d.inDiff = d.inDiff || l.kind != LineKind::Context;
    }
    // The anchor's position within the excerpt, not the hunk: if the hunk line is 9 and the
    // excerpt starts at 6, this is 3.
    d.anchorIndex = static_cast<std::uint32_t>(k - start);
    return d;
}

}  // namespace tarnvik_desktop::ai
