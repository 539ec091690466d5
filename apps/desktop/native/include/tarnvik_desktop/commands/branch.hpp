#pragma once
// Branches and tags: the use cases of the switch, create, rename and tag commands (declared in
// table.cpp), with the recovery points that take a switch, a creation or a rename back.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tarnvik_core/outcome.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::branch {

using tarnvik_core::Repository;
using tarnvik_core::undo::RecoveryPoint;

// Switches to refname; the point switches back to the branch checked out before, or to the commit
// of a detached HEAD (nothing to do when neither could be read).
std::expected<RecoveryPoint, IpcError> checkout(Repository& repo, std::string_view refname);

// Makes branch name at `from` (trimmed; blank is HEAD), switching to it when asked. The point
// deletes the branch while it still points where it was made, after switching back first (to the
// branch, or the detached commit, HEAD was on) when this command switched to it.
std::expected<RecoveryPoint, IpcError> create_branch(Repository& repo, std::string_view name, bool checkout,
                                                     std::string_view from);

// Renames old to new_name; the point renames it back.
std::expected<RecoveryPoint, IpcError> rename_branch(Repository& repo, std::string_view old, std::string_view new_name);

// An annotated tag when the message is not blank (kept as given), else a lightweight one.
tarnvik_core::Result<void> create_tag(Repository& repo, std::string_view name, std::string_view target,
                                      std::string_view message);

// ---- Merge, cherry-pick and rebase ----

// An outcome and the way back: none when the operation stopped on conflicts.
using PickReply = std::pair<tarnvik_core::MergeOutcome, std::optional<RecoveryPoint>>;
using RebaseReply = std::pair<tarnvik_core::rebase::RebaseOutcome, std::optional<RecoveryPoint>>;

// Cherry-picks oid (recording its origin, or only staging it, when asked). The point resets hard
// to HEAD before; a pick that only staged its change answers a point that cannot be undone, since
// the reset would also throw away what the user had changed before.
std::expected<PickReply, IpcError> cherry_pick_impl(Repository& repo, std::string_view oid, bool record_origin,
                                                    bool no_commit);
std::expected<PickReply, IpcError> cherry_pick(Repository& repo, std::string_view oid);

// Rebases branch onto onto; the point resets the branch to its tip before.
std::expected<RebaseReply, IpcError> rebase_branch_onto(Repository& repo, std::string_view branch,
                                                        std::string_view onto);

}  // namespace tarnvik_desktop::commands::branch
