#pragma once
// A repository as a whole: its overview when it opens, its top level, creating one, trusting it,
// and the settings and maintenance the repository dialogs change.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/model.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::repo {

struct RepoOverview {
    std::string gitVersion;
    tarnvik_core::model::Status status;
    std::vector<tarnvik_core::model::Commit> commits;  // newest first, at most kOverviewCommits
};
void write_json(tarnvik_core::json::Writer& w, const RepoOverview& o);

struct TrustInfo {
    bool trusted = false;
    std::vector<std::string> hooks;   // hook scripts trusting would let run
    std::vector<std::string> config;  // local keys untrusted runs override
};
void write_json(tarnvik_core::json::Writer& w, const TrustInfo& t);

// The commits an overview shows: what the page's first screen lists before it asks for the graph.
inline constexpr std::uint64_t kOverviewCommits = 20;

// git's version, the status and the newest commits of HEAD (none on an unborn branch). git's
// version is asked before the repository is opened, so a missing git is reported as such.
std::expected<RepoOverview, IpcError> overview(std::string_view path);
// The top-level work folder as text (invalid UTF-8 replaced).
std::expected<std::string, IpcError> root(tarnvik_core::Repository& repo);
// Creates a repository (and the missing folders) at dest; answers its work folder.
std::expected<std::string, IpcError> init(std::string_view dest);
// Trusts or untrusts the repository holding path, by its top-level folder. A path in no
// repository is refused.
std::expected<void, IpcError> set_trust(std::string_view path, bool trusted);
// Whether the repository is trusted and what trusting it would let run.
std::expected<TrustInfo, IpcError> trust_info(tarnvik_core::Repository& repo);

// A worktree with the branch given ("" for a detached one), made new when create is set.
tarnvik_core::Result<void> worktree_add(tarnvik_core::Repository& repo, std::string_view wt_path,
                                        std::string_view branch, bool create);

}  // namespace tarnvik_desktop::commands::repo
