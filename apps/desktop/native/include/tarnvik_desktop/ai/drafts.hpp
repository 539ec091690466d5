#pragma once
// Single-pass drafts: a commit message from staged changes and a pull-request title and description
// from a branch's changes. The diffs become one compact unified diff within a byte budget, the model
// is asked once, and its answer is cleaned (it is outside input: never trusted to be well formed).
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_desktop/ai/transport.hpp"

namespace tarnvik_desktop::ai {

struct PrDraft {
    std::string title;
    std::string body;
    bool operator==(const PrDraft&) const = default;
};
void write_json(tarnvik_core::json::Writer& w, const PrDraft& d);

// Budget of the diff sent with a draft, checked before each file: big enough for a typical change,
// small enough to leave the model room to answer.
inline constexpr std::size_t kDraftDiffBudget = 12'000;
inline constexpr std::string_view kDiffTruncated = "\n… (diff truncated)\n";
inline constexpr std::uint32_t kDraftTokens = 4096;

// The files as one unified diff, at most kDraftDiffBudget bytes plus the marker, which is there
// whenever any file or part of one was left out.
std::string format_diff(const std::vector<tarnvik_core::diff::FileDiff>& files);

// The cut-down of an answer: fences, quotes and blanks at the ends removed.
std::string clean_commit_message(std::string_view answer);
// The answer read as {"title","body"}, else as plain text (first line, then the rest).
PrDraft read_pr_draft(std::string_view answer);

std::expected<std::string, std::string> generate_commit_message(const Model& model,
                                                                 const std::vector<tarnvik_core::diff::FileDiff>& files);
std::expected<PrDraft, std::string> generate_pr(const Model& model, std::string_view base, std::string_view head,
                                                const std::vector<tarnvik_core::diff::FileDiff>& files);

// A text cut to at most max bytes on a character boundary, with the marker appended when cut.
std::string cut_utf8(std::string text, std::size_t max, std::string_view marker);

}  // namespace tarnvik_desktop::ai
