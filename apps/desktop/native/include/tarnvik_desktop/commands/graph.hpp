#pragma once
// The history graph and the base-branch rule it shares with the fork-base command.
#include <expected>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/model.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::history {

// One page of the history: the commits of all refs (or of HEAD through a filter) laid out in
// lanes, as the JSON object {defaultBranch, baseBranch, refs, commits, layout, omittedBranches,
// strandedTips}. Messages are left out (the page fetches one when it shows it). The reply is
// written while git lists and is never held as records: a whole history of a million commits is
// hundreds of MiB of text.
//   limit           commits listed (default: one page)
//   focus           a ref (full name or local branch) or a listed commit whose ancestry is singled out
//   collapsed       merges whose foldable segment is folded away
//   hidden_branches short branch names whose history is left out
//   filter          author, text, path and dates: a filtered history in one lane
std::expected<JsonText, IpcError> graph(tarnvik_core::Repository& repo, std::optional<std::uint64_t> limit,
                                        std::optional<std::string_view> focus,
                                        const std::optional<std::vector<std::string>>& collapsed,
                                        const std::optional<std::vector<std::string>>& hidden_branches,
                                        const std::optional<tarnvik_core::history::HistoryFilter>& filter);

// The branch the history keeps in its first lane: HEAD's branch, else main or master when such a
// local branch exists, else "main".
std::string default_branch(const std::vector<tarnvik_core::model::RepoRef>& refs);

// The branch `branch` was made from: the base branch or another local branch, or nothing when
// git cannot tell.
std::expected<std::optional<std::string>, IpcError> fork_base(tarnvik_core::Repository& repo, std::string_view branch);

// The branch others are measured against: the remote's default branch (local when a local branch
// has its name, else "origin/" and the name), else main, else master, else the fallback.
std::string resolve_base_branch_from(tarnvik_core::Repository& repo, const std::vector<std::string>& local_names,
                                     std::string_view fallback);

}  // namespace tarnvik_desktop::commands::history
