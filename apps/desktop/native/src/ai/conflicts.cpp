/*
 * Asks the model to resolve the merge conflicts of one file and turns its JSON answer into a list
 * of HunkResolution values. The file's text is cut to a budget, sent with the conflict prompt, and
 * each element of the answer's "resolutions" array is parsed leniently, so only a failed call,
 * invalid JSON or a missing array is an error.
 */
#include "tarnvik_desktop/ai/conflicts.hpp"

#include <fmt/format.h>

#include "tarnvik_desktop/ai/drafts.hpp"
#include "tarnvik_desktop/ai/prompts.hpp"

namespace tarnvik_desktop::ai {

namespace json = tarnvik_core::json;

void write_json(json::Writer& w, const HunkResolution& r) {
    w.begin_object();
    w.field("index", r.index);
    w.field("code", r.code);
    w.field("rationale", r.rationale);
    w.field("confidence", r.confidence);
    w.end_object();
}

// Missing or mistyped fields keep their defaults instead of rejecting the element. The index
// starts as the element's position and gives way only to a readable unsigned one, so a second
// element without "index" gets 1.
HunkResolution parse_resolution(const json::Value& e, std::size_t position) {
    HunkResolution r;
    r.index = position;
    if (const json::Value* index = member(e, "index"))
        if (auto n = json::read<std::uint64_t>(*index)) r.index = *n;
    if (const auto* c = string_member(e, "code")) r.code = c->text();
    if (const auto* c = string_member(e, "rationale")) r.rationale = c->text();
    if (const auto* c = string_member(e, "confidence")) r.confidence = c->text();
    return r;
}

std::expected<std::vector<HunkResolution>, std::string> resolve_conflicts(const Model& model, std::string_view file,
                                                                          std::string_view text) {
    const std::string sent = cut_utf8(std::string(text), kConflictTextBudget, kFileTruncated);
    auto answer = model.chat(prompts::kConflictPrompt, fmt::format("File: {}\n\n{}", file, sent), kConflictTokens);
    if (!answer) return std::unexpected(std::move(answer.error()));
    auto doc = json::parse(extract_json(*answer));
    if (!doc) return std::unexpected(fmt::format("{} returned a response that wasn't valid JSON.", model.name()));
    const json::Value* items = member(*doc, "resolutions");
    // An empty array passes this check and yields an empty, successful result.
    if (!items || !items->is_array()) return std::unexpected(fmt::format("{} response had no resolutions.", model.name()));
    std::vector<HunkResolution> out;
    out.reserve(items->items().size());
    for (std::size_t i = 0; i < items->items().size(); ++i) out.push_back(parse_resolution(items->items()[i], i));
    return out;
}

}  // namespace tarnvik_desktop::ai
