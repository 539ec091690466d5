#pragma once
// Browsing a revision's tree, reading one of its files, and searching its text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The entries of `git ls-tree -l -z` output (decoded) for the folder `dir` ("" for the root):
// folders, then submodules, then files, each group by lower-cased name (git's order among equal
// ones). Names are kept exactly as git wrote them: -z turns git's quoting off, and nothing is
// trimmed, so names with tabs, line feeds or leading blanks come back whole.
std::vector<TreeEntry> parse_ls_tree(std::string_view text, std::string_view dir);

// parse_ls_tree over output that arrives in pieces (bytes, decoded record by record), so a big
// folder is read while git still lists it.
class LsTreeReader {
public:
    using Visitor = std::function<void(const TreeEntry&)>;
    // Keeps the entries; finish() answers them in the listing order.
    explicit LsTreeReader(std::string_view dir);
    // Keeps none: `each` sees every entry in git's order as soon as its record is read (one entry
    // object, reused), and finish() answers nothing.
    LsTreeReader(std::string_view dir, Visitor each);
    void feed(std::string_view piece);
    std::vector<TreeEntry> finish() &&;

private:
    void record(std::string_view bytes);
    std::string dir_;
    Visitor each_;
    TreeEntry current_;  // the entry `each_` sees
    std::vector<TreeEntry> entries_;
    std::vector<std::string> keys_;  // lower-cased name where ASCII folding is not enough, else empty
    std::string partial_;            // a record whose NUL has not arrived yet
};

// The listing's JSON written entry by entry as git lists them, without keeping the entries:
// the text of to_json(parse_ls_tree(...)) for the same entries. Each entry's JSON and sort key are
// written as it arrives; when git's order is not the listing order, finish() puts the entries'
// texts in order (one copy of the text).
class ListingJson {
public:
    // How the texts grow: `room(text, more)` leaves room for `more` bytes past text's end (the
    // caller's allocation policy for big replies); without it they grow as strings do.
    using Room = void (*)(std::string& text, std::size_t more);
    explicit ListingJson(Room room = nullptr);
    void add(const TreeEntry& e);
    std::string finish() &&;

private:
    struct Item {
        std::size_t json_end;  // in text_, where this entry's JSON ends
        std::size_t key_end;   // in keys_, where its sort key ends
        EntryKind kind;
    };
    Item item(std::size_t i) const noexcept;
    std::size_t count() const noexcept { return items_.size() / sizeof(Item); }
    std::string_view json(std::size_t i) const noexcept;
    std::string_view key(std::size_t i) const noexcept;
    bool less(std::size_t a, std::size_t b) const noexcept;
    Room room_;
    std::string text_;  // "[" and the entries' JSON, comma-separated, in git's order
    std::string keys_;  // the entries' sort keys, one after another
    std::string items_;  // the Items, packed: they grow by the same policy as the texts
    bool sorted_ = true;  // git's order has been the listing order so far
};


void write_json(json::Writer& w, EntryKind k);
void write_json(json::Writer& w, const TreeEntry& e);
// About the length of the list's JSON (escapes aside).
std::size_t json_size_hint(const std::vector<TreeEntry>& entries) noexcept;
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

// The matches of `git grep -n --null` output (decoded) against revision `rev`: records
// "{rev}:{path}\0{line}\0{text}\n", paths exactly as git wrote them. Anything else (another
// revision, git's notes) is skipped. Stops after `limit` matches.
std::vector<CodeMatch> parse_grep(std::string_view text, std::string_view rev,
                                  std::size_t limit = static_cast<std::size_t>(-1));

void write_json(json::Writer& w, const CodeMatch& m);
std::size_t json_size_hint(const std::vector<CodeMatch>& matches) noexcept;

}  // namespace tarnvik_core::grep
