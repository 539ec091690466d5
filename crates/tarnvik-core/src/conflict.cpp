#include "tarnvik_core/conflict.hpp"

#include <array>

namespace tarnvik_core::conflict {

std::string_view name(ConflictOp op) noexcept {
    static constexpr std::array<std::string_view, 4> kNames = {"merge", "rebase", "cherryPick", "revert"};
    auto i = static_cast<std::size_t>(op);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

namespace {

void write_fields(json::Writer& w, const ConflictSegment::Context& c) {
    w.field("kind", "context");
    w.field("lines", c.lines);
}

void write_fields(json::Writer& w, const ConflictSegment::Conflict& b) {
    w.field("kind", "conflict");
    w.field("ours", b.ours);
    w.field("theirs", b.theirs);
    if (b.base) w.field("base", *b.base);
    w.field("ours_label", b.ours_label);
    w.field("theirs_label", b.theirs_label);
}

}  // namespace

void write_json(json::Writer& w, const ConflictSegment& s) {
    w.begin_object();
    std::visit([&w](const auto& k) { write_fields(w, k); }, s.kind);
    w.end_object();
}

void write_json(json::Writer& w, const ConflictFile& f) {
    w.begin_object();
    w.field("path", f.path);
    w.field("segments", f.segments);
    w.field("resolved", f.resolved);
    w.field("binary", f.binary);
    w.end_object();
}

void write_json(json::Writer& w, ConflictOp op) { w.string(name(op)); }

void write_json(json::Writer& w, const ConflictState& s) {
    w.begin_object();
    w.field("op", s.op);
    w.field("files", s.files);
    w.end_object();
}

}  // namespace tarnvik_core::conflict
