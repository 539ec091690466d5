#pragma once
// A conflicted file as segments of unchanged runs and conflict blocks, and the operation that
// stopped on conflicts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::conflict {

// One piece of a conflicted file: a run of unchanged lines or a conflict block. Lines are kept
// without their line ending.
struct ConflictSegment {
    struct Context {
        std::vector<std::string> lines;
        bool operator==(const Context&) const = default;
    };
    struct Conflict {
        std::vector<std::string> ours;
        std::vector<std::string> theirs;
        std::optional<std::vector<std::string>> base;  // present only when the block had a base marker
        std::string ours_label;
        std::string theirs_label;
        bool operator==(const Conflict&) const = default;
    };
    std::variant<Context, Conflict> kind;
    bool operator==(const ConflictSegment&) const = default;
};

struct ConflictFile {
    std::string path;
    std::vector<ConflictSegment> segments;  // empty for a binary file
    bool resolved = false;
    bool binary = false;

    bool operator==(const ConflictFile&) const = default;
};

enum class ConflictOp : std::uint8_t { Merge, Rebase, CherryPick, Revert };

// Written names: "merge", "rebase", "cherryPick", "revert".
std::string_view name(ConflictOp op) noexcept;

struct ConflictState {
    ConflictOp op = ConflictOp::Merge;
    std::vector<std::string> files;  // unmerged paths in git's status order

    bool operator==(const ConflictState&) const = default;
};

// The segments of a file's text. A block that is never closed, or that a second opening marker
// cuts short, stays as context line for line, its marker lines included. Never fails.
std::vector<ConflictSegment> parse_conflict_markers(std::string_view text);

// The parse and whether the text ended inside an open block (a conflict not yet resolved, though
// no conflict segment shows it).
struct MarkerParse {
    std::vector<ConflictSegment> segments;
    bool open_block = false;
};
MarkerParse read_conflict_markers(std::string_view text);

// Marker text for segments, every line followed by a line feed; the base marker reads
// "||||||| base".
std::string render_markers(const std::vector<ConflictSegment>& segments);

// The file's own bytes with every conflict block replaced by one side's lines (theirs or ours,
// never the base). Context and the chosen lines keep their bytes and their own line endings;
// invalid UTF-8 is not touched; a block left open stays as it is.
std::string take_side(std::string_view bytes, bool take_theirs);

void write_json(json::Writer& w, const ConflictSegment& s);
void write_json(json::Writer& w, const ConflictFile& f);
void write_json(json::Writer& w, ConflictOp op);
void write_json(json::Writer& w, const ConflictState& s);

}  // namespace tarnvik_core::conflict
