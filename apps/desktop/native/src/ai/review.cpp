/*
 * Reviews the changes between two branches in two model passes. The diff is rendered once as
 * numbered rows within a budget; the first pass returns comments, which are parsed and anchored to
 * the diff, and the second gets the same diff plus a numbered list of those comments and returns a
 * verdict for them by index. Verdicts drop or downgrade findings, and the counts and elapsed time
 * are collected in ReviewResult along the way.
 */
#include "tarnvik_desktop/ai/review.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <chrono>

#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/ai/drafts.hpp"
#include "tarnvik_desktop/ai/prompts.hpp"

namespace tarnvik_desktop::ai {

namespace json = tarnvik_core::json;
namespace text = tarnvik_core::text;
using tarnvik_core::diff::DiffLine;
using tarnvik_core::diff::FileDiff;
using tarnvik_core::diff::LineKind;

namespace {

constexpr std::array<std::string_view, 19> kGeneratedNames = {
    "package-lock.json", "npm-shrinkwrap.json", "yarn.lock",     "pnpm-lock.yaml", "bun.lock",
    "bun.lockb",         "cargo.lock",          "go.sum",        "poetry.lock",    "uv.lock",
    "pipfile.lock",      "gemfile.lock",        "composer.lock", "podfile.lock",   "pubspec.lock",
    "mix.lock",          "flake.lock",          "gradle.lockfile", "packages.lock.json"};
// Compared with the lowercased file name, so entries here and in the list above must be lowercase.
constexpr std::array<std::string_view, 4> kGeneratedSuffixes = {".min.js", ".min.css", ".map", ".snap"};

constexpr std::string_view kGapRow = "      … \n";
constexpr std::string_view kFileTruncatedRow = "      … (file truncated)\n";

// The array under key of an object answer, read from the model's text.
std::expected<json::Value, bool> answer_array(std::string_view answer, std::string_view key) {
    auto doc = json::parse(extract_json(answer));
    if (!doc) return std::unexpected(false);  // not JSON
    const json::Value* items = member(*doc, key);
    if (!items || !items->is_array()) return std::unexpected(true);  // JSON without the array
    return *items;
}

void write_row(std::string& rows, const DiffLine& l) {
    std::optional<std::uint32_t> number;
    char sign = ' ';
    switch (l.kind) {
    case LineKind::Context: number = l.newLineno ? l.newLineno : l.oldLineno; break;
    case LineKind::Added: number = l.newLineno, sign = '+'; break;
    case LineKind::Removed: number = l.oldLineno, sign = '-'; break;
    }
    if (number) rows += fmt::format("{:>6}{} {}\n", *number, sign, l.content);
    else rows += fmt::format("      {} {}\n", sign, l.content);
}

std::string file_rows(const FileDiff& f) {
    std::string rows;
    std::optional<std::uint32_t> last_new;
    for (const auto& h : f.hunks) {
        if (last_new && h.newStart > *last_new + 1) rows += kGapRow;
        for (const auto& l : h.lines) {
            // Tested before each row, so rows are kept whole and the text may pass the budget by
            // part of one row. This per-file limit keeps one large file from using up the whole
            // review budget.
            if (rows.size() >= kReviewFileBudget) {
                rows += kFileTruncatedRow;
                return rows;
            }
            write_row(rows, l);
            if (l.newLineno) last_new = l.newLineno;
        }
    }
    return rows;
}

std::string replace_all(std::string_view s, char from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == from) out += to;
        else out += c;
    }
    return out;
}

std::string location(const ReviewDraft& d) {
    if (!d.file) return "general";
    if (d.line) return fmt::format("{}:{} ({})", *d.file, *d.line, d.side.value_or("new"));
    return *d.file;
}

// Clamps instead of wrapping when a count doesn't fit in 32 bits.
std::uint32_t count32(std::size_t n) { return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)); }

}  // namespace

void write_json(json::Writer& w, const ReviewResult& r) {
    w.begin_object();
    w.field("drafts", r.drafts);
    w.field("files", r.files);
    w.field("omitted", r.omitted);
    w.field("rawFindings", r.rawFindings);
    w.field("dropped", r.dropped);
    w.field("unsure", r.unsure);
    w.field("verified", r.verified);
    w.field("elapsedMs", r.elapsedMs);
    w.end_object();
}

// Looks only at the part after the last slash, in ASCII lowercase, so "web/Cargo.lock" matches
// "cargo.lock". Names must match in full; suffixes such as ".min.js" match any file that ends with
// them.
bool is_generated_file(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view n : kGeneratedNames)
        if (name == n) return true;
    for (std::string_view s : kGeneratedSuffixes)
        if (name.ends_with(s)) return true;
    return false;
}

// The omitted list holds files whose content the model doesn't get: generated ones, and those
// reached after the budget was used up. A file merely shortened by its own limit isn't listed.
RenderedDiff render_review_diff(const std::vector<FileDiff>& files) {
    RenderedDiff out;
    for (const auto& f : files) {
        if (out.text.size() >= kReviewBudget) {
            out.omitted.push_back(f.path);
            continue;
        }
        if (f.oldPath && *f.oldPath != f.path) out.text += fmt::format("--- file: {} → {}\n", *f.oldPath, f.path);
        else out.text += fmt::format("--- file: {}\n", f.path);
        if (f.binary) {
            out.text += "(binary)\n";
        } else if (is_generated_file(f.path)) {
            std::size_t added = 0, removed = 0;
            for (const auto& h : f.hunks)
                for (const auto& l : h.lines) {
                    // Each comparison adds 1 or 0, so the summary line gives the size of the
                    // change without its content.
                    added += l.kind == LineKind::Added;
                    removed += l.kind == LineKind::Removed;
                }
            out.text += fmt::format("(generated/lockfile: +{} −{} lines, content omitted)\n", added, removed);
            out.omitted.push_back(f.path);
        } else {
            out.text += file_rows(f);
        }
    }
    // The loop checks the budget only between files, so the last one written can run past it and
    // is cut here.
    out.text = cut_utf8(std::move(out.text), kReviewBudget, kDiffTruncated);
    return out;
}

// An entry without a usable index or with an unknown verdict word is discarded, which leaves its
// comment as if it had not been judged. A missing reason is fine and becomes empty.
std::optional<Verdict> parse_verdict(const json::Value& e) {
    const json::Value* index = member(e, "index");
    const json::Value* verdict = member(e, "verdict");
    if (!index || !verdict || !verdict->is_string()) return std::nullopt;
    auto n = json::read<std::uint64_t>(*index);
    if (!n) return std::nullopt;
    const std::string& v = verdict->text();
    if (v != "confirmed" && v != "unsure" && v != "wrong") return std::nullopt;
    const json::Value* reason = member(e, "reason");
    return Verdict{*n, v, reason && reason->is_string() ? std::string(text::trim(reason->text())) : std::string()};
}

// Verdict indexes are positions in findings, so the vector must have the order that
// comment_listing printed. Findings without a verdict stay unchanged, and the first of several
// verdicts for one index decides.
std::vector<ReviewDraft> apply_verdicts(std::vector<ReviewDraft> findings, const std::vector<Verdict>& verdicts) {
    std::vector<ReviewDraft> kept;
    kept.reserve(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
        ReviewDraft& d = findings[i];
        const Verdict* decides = nullptr;
        for (const auto& v : verdicts)
            if (v.index == i) {
                decides = &v;
                break;
            }
        if (decides && decides->verdict == "wrong") continue;
        if (decides && decides->verdict == "unsure") {
            d.confidence = "low";
            if (!decides->reason.empty())
                d.rationale += fmt::format("{}Unverified: {}", d.rationale.empty() ? "" : " ", decides->reason);
        }
        kept.push_back(std::move(d));
    }
    return kept;
}

std::string comment_listing(const std::vector<ReviewDraft>& findings) {
    std::string out;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const auto& d = findings[i];
        // Line breaks in the body are flattened so that each comment stays one labelled entry; in
        // the evidence they become a visible mark, which preserves where the quoted lines ended.
        out += fmt::format("[{}] at {}\n    comment: {}\n", i, location(d), replace_all(d.body, '\n', " "));
        if (!d.evidence.empty()) out += fmt::format("    evidence: {}\n", replace_all(d.evidence, '\n', " ⏎ "));
    }
    return out;
}

std::expected<ReviewResult, std::string> generate_review(const Model& model, std::string_view base, std::string_view head,
                                                         const std::vector<FileDiff>& files,
                                                         const ReviewProgress& progress) {
    // A steady clock keeps the elapsed time right even if the system time changes during the model
    // calls.
    const auto started = std::chrono::steady_clock::now();
    const RenderedDiff diff = render_review_diff(files);
    if (text::trim(diff.text).empty())
        return std::unexpected(std::string("There are no changes between these branches to review."));
    if (progress) progress({ReviewStage::Phase::Analyzing, count32(files.size())});

    std::string user = fmt::format("Review the changes that merge `{}` into `{}`.\n\n{}", head, base, diff.text);
    // Names the omitted files so the model knows they changed although their content isn't shown.
    if (!diff.omitted.empty()) user += fmt::format("\n\nContent omitted for: {}", fmt::join(diff.omitted, ", "));
    auto answer = model.chat(prompts::kReviewPrompt, user, kReviewTokens);
    if (!answer) return std::unexpected(std::move(answer.error()));
    auto comments = answer_array(*answer, "comments");
    if (!comments)
        return std::unexpected(std::string(comments.error() ? "The model's response had no comments."
                                                            : "The model returned a response that wasn't valid JSON."));

    ReviewResult result;
    for (const auto& element : comments->items())
        if (auto d = parse_review_comment(element)) result.drafts.push_back(anchor_draft(std::move(*d), files));
    // Counted before verification, because this is the baseline for the dropped count. Elements
    // without a body have already been skipped and aren't included.
    result.rawFindings = count32(result.drafts.size());
    result.files = count32(files.size());
    result.omitted = count32(diff.omitted.size());

    // With no findings there is nothing to verify, so the second call is saved and verified isn't
    // set.
    if (result.rawFindings > 0) {
        if (progress) progress({ReviewStage::Phase::Verifying, result.rawFindings});
        auto second = model.chat(prompts::kVerifyPrompt,
                                 fmt::format("THE DIFF:\n\n{}\n\nTHE COMMENTS:\n\n{}", diff.text, comment_listing(result.drafts)),
                                 kVerifyTokens);
        // The verifier is a filter: when it fails, the first pass's findings stand, unverified.
        std::expected<json::Value, bool> items = std::unexpected(false);
        if (second) items = answer_array(*second, "verdicts");
        if (items) {
            std::vector<Verdict> verdicts;
            for (const auto& element : items->items())
                if (auto v = parse_verdict(element)) verdicts.push_back(std::move(*v));
            result.drafts = apply_verdicts(std::move(result.drafts), verdicts);
            // Can't wrap, since apply_verdicts only removes findings: 7 raw findings with 2 judged
            // wrong leave 5 and give 2 dropped.
            result.dropped = result.rawFindings - count32(result.drafts.size());
            // The range check keeps verdicts about comments that were never listed out of the
            // count.
            for (const auto& v : verdicts) result.unsure += v.verdict == "unsure" && v.index < result.rawFindings;
            result.verified = true;
        }
    }
    result.elapsedMs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    return result;
}

}  // namespace tarnvik_desktop::ai
