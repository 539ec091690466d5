// Remotes and transfers: fetch and pull with their summaries, and the pushes to the default remote.
#include "tarnvik_desktop/commands/remote.hpp"

#include <fmt/format.h>

#include "tarnvik_core/refs.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_desktop::commands::remote {

using tarnvik_core::Repository;
using tarnvik_core::refs::kDefaultRemote;

// A tip listing that could not be read counts as a change, so a fetch that succeeded is never
// failed by its summary.
std::expected<tarnvik_core::FetchReport, IpcError> fetch(Repository& repo) {
    const auto before = repo.remote_tips();
    if (auto fetched = repo.fetch(kDefaultRemote); !fetched) return std::unexpected(IpcError::from(fetched.error()));
    const auto after = repo.remote_tips();
    return tarnvik_core::FetchReport{before && after && *before == *after};
}

std::expected<PullReply, IpcError> pull(Repository& repo) {
    auto fail = [](const tarnvik_core::Error& e) { return std::unexpected(IpcError::from(e)); };
    // HEAD is read before anything can move it: this value is both the undo target and the left
    // end of the range counted below.
    const auto before = repo.head_oid();
    if (!before) return fail(before.error());
    if (auto fetched = repo.fetch(kDefaultRemote); !fetched) return fail(fetched.error());
    const auto ref = repo.pull_ref();
    if (!ref) return fail(ref.error());
    auto outcome = repo.merge(*ref);
    if (!outcome) return fail(outcome.error());

    std::optional<tarnvik_core::undo::RecoveryPoint> point;
    // Conflicts leave the point empty, as the merge is not finished and there is no completed pull
    // to undo.
    if (!std::holds_alternative<tarnvik_core::MergeOutcome::Conflicts>(outcome->kind)) {
        point = tarnvik_core::undo::RecoveryPoint::with_key(
            tarnvik_core::undo::RecoveryPoint::local(
                fmt::format("Pulled from {}", kDefaultRemote),
                tarnvik_core::undo::UndoAction::RestoreHead{*before, false, std::nullopt}),
            "undo.label.pulled", {});
    }
    const auto after = repo.head_oid();
    if (!after) return fail(after.error());

    tarnvik_core::PullReport report;
    // An absent oid means HEAD has no commit. Absent on both sides, nothing arrived; absent on one
    // side, there is no range to count, so upToDate is false and commits keeps its default.
    if (!*before || !*after) {
        report.upToDate = !*before && !*after;
    } else if (**before == **after) {
        report.upToDate = true;
    } else {
        // The range "old..new" names the commits reachable from the new HEAD but not from the old
        // one, so a merge commit made by the pull is in it too.
        report.commits = repo.commit_count(**before + ".." + **after);
    }
    return PullReply{std::move(*outcome), std::move(point), report};
}

tarnvik_core::Result<tarnvik_core::PushReport> push(Repository& repo) {
    return repo.push_report(kDefaultRemote, "HEAD", false);
}

tarnvik_core::Result<void> push_branch(Repository& repo, std::string_view branch) {
    return repo.push_branch(kDefaultRemote, branch);
}

tarnvik_core::Result<void> push_tag(Repository& repo, std::string_view name) { return repo.push_tag(kDefaultRemote, name); }

std::expected<std::vector<tarnvik_core::sshcfg::SshKey>, IpcError> ssh_keys() { return tarnvik_git_cli::CliBackend().list_ssh_keys(); }

}  // namespace tarnvik_desktop::commands::remote
