#include "tarnvik_core/worktree.hpp"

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
