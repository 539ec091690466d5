#include "tarnvik_core/tree.hpp"

#include <array>

namespace tarnvik_core::tree {

std::string_view name(EntryKind k) noexcept {
    static constexpr std::array<std::string_view, 3> kNames = {"blob", "tree", "submodule"};
    auto i = static_cast<std::size_t>(k);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

void write_json(json::Writer& w, EntryKind k) { w.string(name(k)); }

void write_json(json::Writer& w, const TreeEntry& e) {
    w.begin_object();
    w.field("name", e.name);
    w.field("path", e.path);
    w.field("kind", e.kind);
    w.field("size", e.size);
    w.end_object();
}

void write_json(json::Writer& w, const FileBlob& b) {
    w.begin_object();
    w.field("path", b.path);
    w.field("text", b.text);
    w.field("binary", b.binary);
    w.field("truncated", b.truncated);
    w.field("size", b.size);
    w.end_object();
}

}  // namespace tarnvik_core::tree

namespace tarnvik_core::grep {

void write_json(json::Writer& w, const CodeMatch& m) {
    w.begin_object();
    w.field("path", m.path);
    w.field("line", m.line);
    w.field("text", m.text);
    w.end_object();
}

}  // namespace tarnvik_core::grep
