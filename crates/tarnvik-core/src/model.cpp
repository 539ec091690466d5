/*
 * Writes commits, refs, file status and stash entries as JSON objects, and turns two enums into
 * text names. The overloads build on one another: a commit passes its signatures to the writer, a
 * status its list of files, and enum members go out as names instead of numbers. The key strings
 * are the format that readers of the JSON depend on, so renaming a C++ member must leave them
 * alone.
 */
#include "tarnvik_core/model.hpp"

#include <array>

namespace tarnvik_core::model {

// An empty result stands for "same as the author", and write_json for Commit then leaves the
// committer key out.
std::optional<Signature> Commit::committer_if_different(const Signature& author, const Signature& committer) {
    if (committer == author) return std::nullopt;
    return committer;
}

std::string_view name(RefKind k) noexcept {
    // The enum value is the index, so this order has to follow the enumerators: value 2 gives
    // "remote_branch".
    static constexpr std::array<std::string_view, 4> kNames = {"head", "local_branch", "remote_branch", "tag"};
    auto i = static_cast<std::size_t>(k);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::string_view name(StatusCode c) noexcept {
    static constexpr std::array<std::string_view, 10> kNames = {
        "unmodified", "modified", "type_changed", "added",     "deleted",
        "renamed",    "copied",   "unmerged",     "untracked", "ignored",
    };
    auto i = static_cast<std::size_t>(c);
    // A value past the table, or a negative one turned huge by the cast, yields an empty name
    // instead of reading out of bounds.
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

void write_json(json::Writer& w, const Signature& s) {
    w.begin_object();
    w.field("name", s.name);
    w.field("email", s.email);
    w.field("time", s.time);
    w.field("offsetMinutes", s.offsetMinutes);
    w.end_object();
}

void write_json(json::Writer& w, const Commit& c) {
    w.begin_object();
    w.field("oid", c.oid);
    w.field("parents", c.parents);
    w.field("author", c.author);
    if (c.committer) w.field("committer", *c.committer);
    w.field("summary", c.summary);
    // An empty message drops the key altogether, so a reader must accept a commit that has only
    // its summary.
    if (!c.message.empty()) w.field("message", c.message);
    w.end_object();
}

void write_json(json::Writer& w, RefKind k) { w.string(name(k)); }

void write_json(json::Writer& w, const RepoRef& r) {
    w.begin_object();
    w.field("name", r.name);
    w.field("kind", r.kind);
    w.field("target", r.target);
    w.field("symbolicTarget", r.symbolicTarget);
    w.field("upstream", r.upstream);
    w.field("ahead", r.ahead);
    w.field("behind", r.behind);
    w.field("upstreamGone", r.upstreamGone);
    w.field("merged", r.merged);
    w.end_object();
}

void write_json(json::Writer& w, StatusCode c) { w.string(name(c)); }

void write_json(json::Writer& w, const FileStatus& f) {
    w.begin_object();
    w.field("path", f.path);
    w.field("origPath", f.origPath);
    w.field("index", f.index);
    w.field("worktree", f.worktree);
    w.end_object();
}

void write_json(json::Writer& w, const Status& s) {
    w.begin_object();
    w.field("branch", s.branch);
    w.field("upstream", s.upstream);
    w.field("ahead", s.ahead);
    w.field("behind", s.behind);
    w.field("files", s.files);
    w.end_object();
}

}  // namespace tarnvik_core::model

namespace tarnvik_core {

void write_json(json::Writer& w, const StashEntry& s) {
    w.begin_object();
    w.field("id", s.id);
    w.field("summary", s.summary);
    w.end_object();
}

}  // namespace tarnvik_core
