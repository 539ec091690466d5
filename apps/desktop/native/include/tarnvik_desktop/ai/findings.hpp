#pragma once
// Review findings as the page receives them, read from one element of the reviewer's answer and
// tied to an actual line of the diff. The model's file, line, side and quoted text are hints, never
// trusted: the anchor is the exact line, else the quoted evidence, else the nearest numbered line
// within a small window, else none. An anchored finding carries up to seven diff lines around it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"

namespace tarnvik_desktop::ai {

struct ExcerptLine {
    char sign = ' ';  // ' ', '+' or '-'
    std::optional<std::uint32_t> oldLineno;
    std::optional<std::uint32_t> newLineno;
    std::string content;
    bool operator==(const ExcerptLine&) const = default;
};

struct ReviewDraft {
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
    std::optional<std::string> side;  // "new" or "old"
    std::string body;                 // never empty, trimmed
    std::string rationale;
    std::string confidence = "medium";
    std::string category;  // one of the known categories, or empty
    std::string evidence;
    std::vector<ExcerptLine> excerpt;
    std::optional<std::uint32_t> anchorIndex;
    bool inDiff = false;
    bool operator==(const ReviewDraft&) const = default;
};

void write_json(tarnvik_core::json::Writer& w, const ExcerptLine& l);
void write_json(tarnvik_core::json::Writer& w, const ReviewDraft& d);

// Lines around the anchor in its excerpt: three before, three after.
inline constexpr std::size_t kExcerptBefore = 3;
inline constexpr std::size_t kExcerptAfter = 3;
// How far the nearest-line step looks from the model's line number.
inline constexpr std::uint32_t kNearestWindow = 3;

// A finding from one "comments" element; none when it has no body worth posting.
std::optional<ReviewDraft> parse_review_comment(const tarnvik_core::json::Value& element);

struct Anchor {
    std::size_t hunk = 0;  // position of the hunk in the file
    std::size_t line = 0;  // position of the line in the hunk
    std::uint32_t number = 0;
    std::string side;  // "new" or "old"
    bool operator==(const Anchor&) const = default;
};

std::optional<Anchor> find_by_evidence(const tarnvik_core::diff::FileDiff& file, std::string_view evidence,
                                       std::optional<std::uint32_t> line, std::string_view side);
std::optional<Anchor> find_nearest(const tarnvik_core::diff::FileDiff& file, std::uint32_t line, std::string_view side,
                                   std::uint32_t window);

// The finding tied to a line of the files, or with its line and side cleared when none fits.
ReviewDraft anchor_draft(ReviewDraft finding, const std::vector<tarnvik_core::diff::FileDiff>& files);

}  // namespace tarnvik_desktop::ai
