#pragma once
// One entry of HEAD's reflog, newest first.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/model.hpp"

namespace tarnvik_core::reflog {

struct ReflogEntry {
    model::Oid oid;
    std::string selector;  // HEAD@{n}, numbered by us
    std::string message;
    std::int64_t time = 0;  // 0 when unreadable
    std::string kind;       // "commit", "checkout", ... or "other"

    bool operator==(const ReflogEntry&) const = default;
};

void write_json(json::Writer& w, const ReflogEntry& e);
// About the length of the list's JSON (escapes aside).
std::size_t json_size_hint(const std::vector<ReflogEntry>& entries) noexcept;

// The entries of `git reflog --date=unix --format=%H%x1f%gD%x1f%gs` output (decoded), in order.
// Every non-blank line takes a position, so a line without an id leaves a gap in the numbering.
std::vector<ReflogEntry> parse_reflog(std::string_view text);

// parse_reflog over output that arrives in pieces (bytes, decoded line by line), so a long reflog
// is read while git still writes it.
class ReflogReader {
public:
    using Visitor = std::function<void(const ReflogEntry&)>;
    // Keeps the entries, with room for `expected` of them.
    explicit ReflogReader(std::size_t expected = 0) { entries_.reserve(expected); }
    // Keeps none: `each` sees every entry in order as soon as its line is read (one entry object,
    // reused), and finish() answers nothing.
    explicit ReflogReader(Visitor each) : each_(std::move(each)) {}
    void feed(std::string_view piece);
    std::vector<ReflogEntry> finish() &&;

private:
    void line(std::string_view bytes);
    Visitor each_;
    ReflogEntry current_;  // the entry `each_` sees
    std::vector<ReflogEntry> entries_;
    std::uint64_t position_ = 0;
    std::string partial_;  // a line whose line feed has not arrived yet
};

// The kind word of a reflog message: its first word (up to ":", " " or "(") when it is one git
// writes ("commit", "checkout", "rebase", ...), else "other".
std::string_view kind_of(std::string_view message) noexcept;

}  // namespace tarnvik_core::reflog
