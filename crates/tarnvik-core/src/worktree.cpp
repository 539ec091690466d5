/*
 * Reads the line-based output of git worktree list into records and writes a record as JSON. The
 * attribute lines belong to the latest "worktree" line above them.
 */
#include "tarnvik_core/worktree.hpp"

#include <optional>

#include "lines.hpp"

namespace tarnvik_core::worktree {

void write_json(json::Writer& w, const Worktree& t) {
    w.begin_object();
    w.field("path", t.path);
    w.field("head", t.head);
    w.field("branch", t.branch);
    w.field("detached", t.detached);
    w.field("locked", t.locked);
    w.field("bare", t.bare);
    w.end_object();
}

}  // namespace tarnvik_core::worktree

namespace tarnvik_core::worktree {

std::vector<Worktree> parse_worktrees(std::string_view output) {
    std::vector<Worktree> out;
    std::optional<Worktree> cur;
    lines::each(output, [&](std::string_view line) {
        if (line.size() > 8 && line.starts_with("worktree ")) {
            // A new path line closes the record before it, so blank lines between records play no
            // part.
            if (cur) out.push_back(std::move(*cur));
            cur = Worktree{};
            cur->path = std::string(line.substr(9));
            return;
        }
        // Attributes before the first path line have no owner and are ignored.
        if (!cur) return;
        if (line.size() > 4 && line.starts_with("HEAD ")) {
            cur->head = std::string(line.substr(5));
        } else if (line.size() > 6 && line.starts_with("branch ")) {
            auto ref = line.substr(7);
            // "refs/heads/main" becomes "main"; a ref outside refs/heads/ keeps its full name.
            if (ref.starts_with("refs/heads/")) ref.remove_prefix(11);
            cur->branch = std::string(ref);
        } else if (line == "detached") {
            cur->detached = true;
        } else if (line.starts_with("locked")) {
            // Matched by prefix because git may put a reason after the word, which is dropped.
            cur->locked = true;
        } else if (line == "bare") {
            cur->bare = true;
        }
    });
    // No further path line follows the last record, so it is added here.
    if (cur) out.push_back(std::move(*cur));
    return out;
}

}  // namespace tarnvik_core::worktree
