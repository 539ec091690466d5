// Remotes and transfers: fetch and pull with their summaries, and the push commands.
#include "tarnvik_desktop/commands/remote.hpp"

#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands {

using tarnvik_core::Repository;

namespace remote {

std::expected<tarnvik_core::FetchReport, IpcError> fetch(Repository& repo) {
    const auto before = repo.remote_tips();
    if (auto fetched = repo.fetch("origin"); !fetched) return std::unexpected(IpcError::from(fetched.error()));
    const auto after = repo.remote_tips();
    return tarnvik_core::FetchReport{before && after && *before == *after};
}

std::expected<PullReply, IpcError> pull(Repository& repo) {
    auto fail = [](const tarnvik_core::Error& e) { return std::unexpected(IpcError::from(e)); };
    const auto before = repo.head_oid();
    if (!before) return fail(before.error());
    if (auto fetched = repo.fetch("origin"); !fetched) return fail(fetched.error());
    const auto ref = repo.pull_ref();
    if (!ref) return fail(ref.error());
    auto outcome = repo.merge(*ref);
    if (!outcome) return fail(outcome.error());

    std::optional<tarnvik_core::undo::RecoveryPoint> point;
    if (!std::holds_alternative<tarnvik_core::MergeOutcome::Conflicts>(outcome->kind)) {
        point = tarnvik_core::undo::RecoveryPoint::with_key(
            tarnvik_core::undo::RecoveryPoint::local(
                "Pulled from origin", tarnvik_core::undo::UndoAction::RestoreHead{*before, false, std::nullopt}),
            "undo.label.pulled", {});
    }
    const auto after = repo.head_oid();
    if (!after) return fail(after.error());

    tarnvik_core::PullReport report;
    if (!*before || !*after) {
        report.upToDate = !*before && !*after;
    } else if (**before == **after) {
        report.upToDate = true;
    } else {
        report.commits = repo.commit_count(**before + ".." + **after);
    }
    return PullReply{std::move(*outcome), std::move(point), report};
}

}  // namespace remote

Reply repo_push(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    return reply(with_repo(*path, [](Repository& r) { return r.push_report("origin", "HEAD", false); }));
}

Reply repo_push_branch(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto branch = call.args.get<std::string>("branch");
    if (!branch) return branch.error();
    return reply(with_repo(*path, [&](Repository& r) { return r.push_branch("origin", *branch); }));
}

Reply repo_push_tag(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto name = call.args.get<std::string>("name");
    if (!name) return name.error();
    return reply(with_repo(*path, [&](Repository& r) { return r.push_tag("origin", *name); }));
}












}  // namespace tarnvik_desktop::commands
