#pragma once
// The stash: the use case of the stash command that answers a recovery point (declared in
// table.cpp); the other stash and conflict commands are the repository's operations themselves.
#include <expected>
#include <string_view>

#include "tarnvik_core/repository.hpp"
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::stash {

// Stashes the local changes (untracked files too when asked) under message. The point pops that
// entry again; when git had nothing to stash there is nothing to undo.
std::expected<tarnvik_core::undo::RecoveryPoint, IpcError> push(tarnvik_core::Repository& repo, std::string_view message,
                                                                bool include_untracked);

}  // namespace tarnvik_desktop::commands::stash
