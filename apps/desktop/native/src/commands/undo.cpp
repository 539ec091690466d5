// The undo command: takes back one step reported with a recovery point, refusing when the
// repository has moved on or holds changes the undo would throw away.
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/commands/changes.hpp"

namespace tarnvik_desktop::commands::changes {

using tarnvik_core::model::StatusCode;

std::expected<void, IpcError> undo(Repository& repo, const tarnvik_core::undo::UndoAction& action,
                                   std::optional<std::string_view> expect_head) {
    if (expect_head && touches_head(action)) {
        auto head = repo.head_oid();
        if (!head) return std::unexpected(IpcError::from(head.error()));
        if (!*head || **head != *expect_head)
            return std::unexpected(IpcError::make(
                "undo_stale", "undo_stale: the repository has changed since this step, so undoing it now could lose work"));
    }
    if (discards_changes(action)) {
        auto status = repo.status();
        if (!status) return std::unexpected(IpcError::from(status.error()));
        auto clean = [](StatusCode c) { return c == StatusCode::Unmodified || c == StatusCode::Untracked; };
        for (const auto& f : status->files)
            if (!clean(f.index) || !clean(f.worktree))
                return std::unexpected(IpcError::make(
                    "undo_dirty", "undo_dirty: you have uncommitted changes that undoing this step would discard"));
    }
    if (auto r = repo.apply_undo(action); !r) return std::unexpected(IpcError::from(r.error()));
    return {};
}

}  // namespace tarnvik_desktop::commands::changes
