#pragma once
// Remotes and transfers: the use cases of more than one step (see table.cpp for the declared rows).
#include <expected>
#include <optional>
#include <tuple>

#include "tarnvik_core/outcome.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::remote {

// Fetches from origin; up to date when no remote-tracking ref moved (pruned ones count).
std::expected<tarnvik_core::FetchReport, IpcError> fetch(tarnvik_core::Repository& repo);

// The pull's answer: what the merge did, the way back (none when it stopped on conflicts), and
// how far HEAD moved.
using PullReply = std::tuple<tarnvik_core::MergeOutcome, std::optional<tarnvik_core::undo::RecoveryPoint>,
                             tarnvik_core::PullReport>;
// Fetches from origin and merges what the current branch pulls.
std::expected<PullReply, IpcError> pull(tarnvik_core::Repository& repo);

}  // namespace tarnvik_desktop::commands::remote
