// Stashing local changes, with the point that pops them again.
#include "tarnvik_desktop/commands/stash.hpp"

namespace tarnvik_desktop::commands::stash {

using tarnvik_core::undo::RecoveryPoint;
using tarnvik_core::undo::UndoAction;

std::expected<RecoveryPoint, IpcError> push(tarnvik_core::Repository& repo, std::string_view message,
                                            bool include_untracked) {
    // The entry made is told by the stash ref moving; the undo then pops that entry and no other.
    auto before = repo.ref_oid("refs/stash");
    if (!before) return std::unexpected(IpcError::from(before.error()));
    if (auto r = repo.stash_push(message, include_untracked); !r) return std::unexpected(IpcError::from(r.error()));
    auto after = repo.ref_oid("refs/stash");
    if (!after) return std::unexpected(IpcError::from(after.error()));
    RecoveryPoint p = RecoveryPoint::with_key(RecoveryPoint::local("Stashed changes", UndoAction::StashPop{}),
                                              "undo.label.stashed", {});
    if (*after && *after != *before) {
        p.action = UndoAction::StashPop{**after};
    } else {
        // git had nothing to stash: an undo must not pop some older, unrelated entry.
        p.action = UndoAction::Noop{};
        p.undoable = false;
    }
    return p;
}

}  // namespace tarnvik_desktop::commands::stash
