#pragma once
// The history graph command's reply and the base-branch rule it shares with the fork-base command.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/graph.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/model.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::history {

// The parts of the reply the command holds. The layout is never held: it is written straight
// from the commits (graph::write_layout_with).
struct RepoGraph {
    std::string defaultBranch;
    std::string baseBranch;
    std::vector<tarnvik_core::model::RepoRef> refs;
    std::vector<tarnvik_core::model::Commit> commits;  // messages emptied
    std::vector<std::string> omittedBranches;               // sorted, unique
    std::vector<tarnvik_core::model::Commit> strandedTips;  // messages emptied
};

// The reply in two halves around its list of commits, so the command can write that list while
// git still lists the commits: the head ends with the key "commits", the tail starts with the
// layout, which `layout` writes.
void write_graph_head(tarnvik_core::json::Writer& w, std::string_view default_branch, std::string_view base_branch,
                      const std::vector<tarnvik_core::model::RepoRef>& refs);
void write_graph_tail(tarnvik_core::json::Writer& w, const RepoGraph& g,
                      const std::function<void(tarnvik_core::json::Writer&)>& layout);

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
