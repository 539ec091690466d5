// The undo command: takes back one step reported with a recovery point, refusing when the
// repository has moved on or holds changes the undo would throw away.
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/changes.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands {

using tarnvik_core::model::StatusCode;

Reply repo_undo(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto action = call.args.get<tarnvik_core::undo::UndoAction>("action");
    if (!action) return action.error();
    auto expect = call.args.opt<std::string>("expectHead");
    if (!expect) return expect.error();

    auto repo = open_repo(*path);
    if (!repo) return Reply::error(repo.error());
    if (*expect && changes::touches_head(*action)) {
        auto head = (*repo)->head_oid();
        if (!head) return Reply::error(IpcError::from(head.error()));
        if (!*head || **head != **expect)
            return IpcError::make("undo_stale",
                                  "undo_stale: the repository has changed since this step, so undoing it now could lose work");
    }
    if (changes::discards_changes(*action)) {
        auto status = (*repo)->status();
        if (!status) return Reply::error(IpcError::from(status.error()));
        auto clean = [](StatusCode c) { return c == StatusCode::Unmodified || c == StatusCode::Untracked; };
        for (const auto& f : status->files)
            if (!clean(f.index) || !clean(f.worktree))
                return IpcError::make("undo_dirty",
                                      "undo_dirty: you have uncommitted changes that undoing this step would discard");
    }
    auto r = (*repo)->apply_undo(*action);
    repo->reset();
    if (!r) return Reply::error(IpcError::from(r.error()));
    return Reply::null();
}

}  // namespace tarnvik_desktop::commands
