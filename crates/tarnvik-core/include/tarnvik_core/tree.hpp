#pragma once
// Browsing a revision's tree, reading one of its files, and searching its text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::tree {

// Written as "blob", "tree", "submodule".
enum class EntryKind : std::uint8_t { Blob, Tree, Submodule };

std::string_view name(EntryKind k) noexcept;

struct TreeEntry {
    std::string name;
    std::string path;  // from the repository root
    EntryKind kind = EntryKind::Blob;
    std::optional<std::uint64_t> size;  // absent for folders and submodules

    bool operator==(const TreeEntry&) const = default;
};

// Files above this size are reported as truncated and not read.
inline constexpr std::uint64_t kMaxBlobBytes = 1'048'576;

struct FileBlob {
    std::string path;
    std::string text;  // empty when binary or truncated
    bool binary = false;
    bool truncated = false;
    std::uint64_t size = 0;

    bool operator==(const FileBlob&) const = default;
};

void write_json(json::Writer& w, EntryKind k);
void write_json(json::Writer& w, const TreeEntry& e);
void write_json(json::Writer& w, const FileBlob& b);

}  // namespace tarnvik_core::tree

namespace tarnvik_core::grep {

// One matching line of a code search.
struct CodeMatch {
    std::string path;
    std::uint32_t line = 0;  // 1-based
    std::string text;        // trailing white space removed

    bool operator==(const CodeMatch&) const = default;
};

void write_json(json::Writer& w, const CodeMatch& m);

}  // namespace tarnvik_core::grep
