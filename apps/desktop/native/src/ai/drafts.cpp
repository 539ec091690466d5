/*
 * Drafts commit messages and pull request texts from a diff. Both generators render the file diffs
 * as git-style text within a budget, stop before calling the model if nothing is left to
 * summarize, and then tidy the free-form answer: a commit message loses its fences and quotes, a
 * pull request is read as JSON or, failing that, as a title line followed by a body.
 */
#include "tarnvik_desktop/ai/drafts.hpp"

#include <fmt/format.h>

#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/ai/prompts.hpp"

namespace tarnvik_desktop::ai {

namespace json = tarnvik_core::json;
namespace text = tarnvik_core::text;
using tarnvik_core::diff::FileDiff;
using tarnvik_core::diff::LineKind;

namespace {

char sign(LineKind k) { return k == LineKind::Added ? '+' : k == LineKind::Removed ? '-' : ' '; }

// Invalid UTF-8 never reaches text::trim; it comes back unchanged, surrounding whitespace
// included.
std::string_view trim(std::string_view s) { return text::is_valid_utf8(s) ? text::trim(s) : s; }

void write_file(std::string& out, const FileDiff& f) {
    // The old path matters only for a rename; otherwise both sides of the header show the current
    // path.
    const std::string& old_path = f.oldPath && *f.oldPath != f.path ? *f.oldPath : f.path;
    out += fmt::format("diff --git a/{} b/{}\n", old_path, f.path);
    if (f.binary) {
        out += "Binary files differ\n";
        return;
    }
    for (const auto& h : f.hunks) {
        out += h.header;
        // Headers may or may not carry their own newline, so one is added only when absent to
        // avoid blank lines.
        if (!h.header.ends_with('\n')) out += '\n';
        for (const auto& l : h.lines) {
            out += sign(l.kind);
            out += l.content;
            out += '\n';
        }
    }
}

}  // namespace

void write_json(json::Writer& w, const PrDraft& d) {
    w.begin_object();
    w.field("title", d.title);
    w.field("body", d.body);
    w.end_object();
}

// Cuts to at most max bytes without splitting a character, then appends the marker, so the result
// can be longer than max by the marker's length. Text that fits is returned without a marker.
std::string cut_utf8(std::string s, std::size_t max, std::string_view marker) {
    if (s.size() <= max) return s;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of a character. For "é",
    // bytes C3 A9, with max 1, s[1] is A9, so end drops to 0 and the whole character goes.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
    s += marker;
    return s;
}

std::string format_diff(const std::vector<FileDiff>& files) {
    std::string out;
    bool left_out = false;
    for (const auto& f : files) {
        // The budget is tested between files, so the file that crosses it is written in full first
        // and cut afterwards.
        if (out.size() >= kDraftDiffBudget) {
            left_out = true;
            break;
        }
        write_file(out, f);
    }
    // Passing the budget always brings the marker through cut_utf8; the flag is needed only when
    // the size lands exactly on the budget and files remain.
    if (out.size() > kDraftDiffBudget) return cut_utf8(std::move(out), kDraftDiffBudget, kDiffTruncated);
    // Files left out at the budget's exact mark are cut all the same: say so.
    if (left_out) out += kDiffTruncated;
    return out;
}

std::string clean_commit_message(std::string_view answer) {
    std::string_view t = trim(answer);
    while (t.starts_with("```")) t.remove_prefix(3);
    while (t.ends_with("```")) t.remove_suffix(3);
    // Fences come off before quotes, and the trim between them removes the newline that would
    // otherwise hide the quotes: a fenced "Fix x" on its own line ends up as Fix x.
    t = trim(t);
    while (t.starts_with('"')) t.remove_prefix(1);
    while (t.ends_with('"')) t.remove_suffix(1);
    return std::string(trim(t));
}

// JSON is used only if title and body are both strings; otherwise the answer is read as plain
// text, so this function has no failure result.
PrDraft read_pr_draft(std::string_view answer) {
    if (auto doc = json::parse(extract_json(answer))) {
        const json::Value* title = member(*doc, "title");
        const json::Value* body = member(*doc, "body");
        if (title && body && title->is_string() && body->is_string())
            return {std::string(trim(title->text())), std::string(trim(body->text()))};
    }
    const std::string_view t = trim(answer);
    const std::size_t nl = t.find('\n');
    PrDraft d;
    // Without a newline nl is npos, so substr takes the whole text as the title and the body stays
    // empty.
    d.title = std::string(trim(t.substr(0, nl)));
    if (nl == std::string_view::npos) return d;
    std::string rest;
    std::string_view tail = t.substr(nl + 1);
    // Rebuilds the body line by line to turn CRLF into LF. The first flag puts newlines between
    // lines only, and the loop ends after the piece that has no newline behind it.
    for (bool first = true;; first = false) {
        const std::size_t end = tail.find('\n');
        std::string_view line = tail.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!first) rest += '\n';
        rest += line;
        if (end == std::string_view::npos) break;
        tail.remove_prefix(end + 1);
    }
    d.body = std::string(trim(rest));
    return d;
}

std::expected<std::string, std::string> generate_commit_message(const Model& model, const std::vector<FileDiff>& files) {
    const std::string diff = format_diff(files);
    if (trim(diff).empty()) return std::unexpected(std::string("There are no staged changes to summarize."));
    auto answer = model.chat(prompts::kCommitPrompt, fmt::format("Write a commit message for these staged changes:\n\n{}", diff),
                             kDraftTokens);
    if (!answer) return answer;
    std::string message = clean_commit_message(*answer);
    if (message.empty()) return std::unexpected(std::string("The model returned an empty commit message."));
    return message;
}

std::expected<PrDraft, std::string> generate_pr(const Model& model, std::string_view base, std::string_view head,
                                                const std::vector<FileDiff>& files) {
    const std::string diff = format_diff(files);
    if (trim(diff).empty()) return std::unexpected(std::string("There are no changes between these branches to summarize."));
    auto answer = model.chat(
        prompts::kPrPrompt, fmt::format("Draft a pull request that merges `{}` into `{}`. Here is the diff:\n\n{}", head, base, diff),
        kDraftTokens);
    if (!answer) return std::unexpected(std::move(answer.error()));
    return read_pr_draft(*answer);
}

}  // namespace tarnvik_desktop::ai
