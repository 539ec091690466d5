#pragma once
// Remotes and transfers: the use cases of more than one step (see table.cpp for the declared rows).
#include <expected>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "tarnvik_core/outcome.hpp"
#include "tarnvik_core/remote.hpp"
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

// Pushes HEAD to origin, with what moved.
tarnvik_core::Result<tarnvik_core::PushReport> push(tarnvik_core::Repository& repo);
// Pushes the branch to origin, setting it as the upstream of a branch that has none.
tarnvik_core::Result<void> push_branch(tarnvik_core::Repository& repo, std::string_view branch);
// Pushes the tag to origin.
tarnvik_core::Result<void> push_tag(tarnvik_core::Repository& repo, std::string_view name);

// The user's SSH key pairs to choose a repository's key from; touches no repository. Never fails.
std::expected<std::vector<tarnvik_core::sshcfg::SshKey>, IpcError> ssh_keys();

}  // namespace tarnvik_desktop::commands::remote
