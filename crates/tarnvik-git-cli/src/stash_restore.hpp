#pragma once
// Discard entries of the stash: telling the entry a discard made, and bringing its changes back
// (index part included) without ever dropping an entry whose changes did not all come back.
#include <filesystem>
#include <mutex>
#include <optional>

#include "tarnvik_core/error.hpp"
#include "tarnvik_core/model.hpp"
#include "tarnvik_git_cli/spawn.hpp"

namespace tarnvik_git_cli::stash_restore {

// Serialises this process's stash writes in one repository, so the entry a discard made is the
// one the stash ref moved to.
std::unique_lock<std::mutex> lock_for(const std::filesystem::path& workdir);

// The newest stash entry, or nothing when there is none.
std::optional<tarnvik_core::model::Oid> newest(const spawn::Git& git);

// Brings back the changes a discard entry took: the staged and the work-tree versions of the paths
// it discarded and its untracked files; parts already back are left as they are. Then drops the
// entry. When a path changed since the discard, nothing is touched, the entry stays, and the
// error ("undo_conflict: ...") names what is in the way.
tarnvik_core::Result<void> put_back(const spawn::Git& git, const tarnvik_core::model::Oid& entry);

}  // namespace tarnvik_git_cli::stash_restore
