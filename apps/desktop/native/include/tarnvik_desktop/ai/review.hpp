#pragma once
// The two-pass review of a branch's changes: a reviewer pass reads a numbered rendering of the diff
// and answers findings as JSON, a skeptical verifier pass confirms, questions or rejects each one.
// Findings are anchored to diff lines (findings.hpp). The verifier is best effort: when it fails,
// the first pass's findings are returned unverified.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_desktop/ai/findings.hpp"
#include "tarnvik_desktop/ai/transport.hpp"

namespace tarnvik_desktop::ai {

struct ReviewResult {
    std::vector<ReviewDraft> drafts;
    std::uint32_t files = 0;
    std::uint32_t omitted = 0;
    std::uint32_t rawFindings = 0;
    std::uint32_t dropped = 0;
    std::uint32_t unsure = 0;
    bool verified = false;
    std::uint64_t elapsedMs = 0;
};
void write_json(tarnvik_core::json::Writer& w, const ReviewResult& r);

struct Verdict {
    std::uint64_t index = 0;
    std::string verdict;  // "confirmed", "unsure" or "wrong"
    std::string reason;
    bool operator==(const Verdict&) const = default;
};

// What generate_review reports while it runs: analyzing n files, then verifying n findings.
struct ReviewStage {
    enum class Phase { Analyzing, Verifying };
    Phase phase = Phase::Analyzing;
    std::uint32_t count = 0;
};
using ReviewProgress = std::function<void(const ReviewStage&)>;

// Context lines of the branch diff: the number the reviewer's prompt announces.
inline constexpr std::uint32_t kReviewContext = 12;
// The rendered diff's budgets: the whole text (checked before each file) and one file's rows
// (checked before each row), so one huge file cannot crowd out the rest.
inline constexpr std::size_t kReviewBudget = 90'000;
inline constexpr std::size_t kReviewFileBudget = 30'000;
inline constexpr std::uint32_t kReviewTokens = 8192;
inline constexpr std::uint32_t kVerifyTokens = 4096;

// Lockfiles and generated files, by the last component of the path (ASCII case ignored).
bool is_generated_file(std::string_view path);

struct RenderedDiff {
    std::string text;
    std::vector<std::string> omitted;  // paths whose content the text leaves out
};
// The files as numbered rows: NEW-side numbers on '+' and ' ' lines, OLD-side on '-' lines, gap rows
// between hunks, lockfiles reduced to one line, each budget marked where it cuts.
RenderedDiff render_review_diff(const std::vector<tarnvik_core::diff::FileDiff>& files);

std::optional<Verdict> parse_verdict(const tarnvik_core::json::Value& element);
// The findings the verdicts keep ("wrong" removes, "unsure" lowers the confidence), in order.
std::vector<ReviewDraft> apply_verdicts(std::vector<ReviewDraft> findings, const std::vector<Verdict>& verdicts);
// The verifier's listing of the findings, one block each.
std::string comment_listing(const std::vector<ReviewDraft>& findings);

std::expected<ReviewResult, std::string> generate_review(const Model& model, std::string_view base, std::string_view head,
                                                         const std::vector<tarnvik_core::diff::FileDiff>& files,
                                                         const ReviewProgress& progress);

}  // namespace tarnvik_desktop::ai
