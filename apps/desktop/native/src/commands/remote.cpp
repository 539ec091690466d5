// Remotes and transfers: fetch, pull and push with their summaries, the force push under a lease
// and its undo, the remote list and the repository's SSH key.
#include <tuple>

#include "tarnvik_core/outcome.hpp"
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands {

using tarnvik_core::Repository;

namespace {

using Tips = std::vector<std::pair<std::string, std::string>>;

// The pull's answer: what the merge did, the way back, and what moved.
using PullReply = std::tuple<tarnvik_core::MergeOutcome, std::optional<tarnvik_core::undo::RecoveryPoint>,
                             tarnvik_core::PullReport>;

std::expected<tarnvik_core::FetchReport, IpcError> fetch_report(Repository& repo) {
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

}  // namespace

Reply repo_fetch(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto repo = open_repo(*path);
    if (!repo) return repo.error();
    return reply(fetch_report(**repo));
}

Reply repo_pull(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto repo = open_repo(*path);
    if (!repo) return repo.error();
    return reply(pull(**repo));
}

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

Reply repo_force_push_plan(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    return reply(with_repo(*path, [](Repository& r) { return r.force_push_plan(); }));
}

Reply repo_force_push(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto expected = call.args.get<std::string>("expectedRemoteOid");
    if (!expected) return expected.error();
    return reply(with_repo(*path, [&](Repository& r) { return r.force_push(*expected); }));
}

Reply repo_restore_remote_branch(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto remote = call.args.get<std::string>("remote");
    if (!remote) return remote.error();
    auto remote_branch = call.args.get<std::string>("remoteBranch");
    if (!remote_branch) return remote_branch.error();
    auto restore = call.args.get<std::string>("restoreOid");
    if (!restore) return restore.error();
    auto current = call.args.get<std::string>("expectedCurrentOid");
    if (!current) return current.error();
    return reply(with_repo(*path, [&](Repository& r) {
        return r.restore_remote_branch(*remote, *remote_branch, *restore, *current);
    }));
}

Reply repo_remotes(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    return reply(with_repo(*path, [](Repository& r) { return r.remotes(); }));
}

Reply repo_remote_add(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto name = call.args.get<std::string>("name");
    if (!name) return name.error();
    auto url = call.args.get<std::string>("url");
    if (!url) return url.error();
    return reply(with_repo(*path, [&](Repository& r) { return r.remote_add(*name, *url); }));
}

Reply repo_remote_rename(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto old_name = call.args.get<std::string>("old");
    if (!old_name) return old_name.error();
    auto new_name = call.args.get<std::string>("new");
    if (!new_name) return new_name.error();
    return reply(with_repo(*path, [&](Repository& r) { return r.remote_rename(*old_name, *new_name); }));
}

Reply repo_remote_remove(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto name = call.args.get<std::string>("name");
    if (!name) return name.error();
    return reply(with_repo(*path, [&](Repository& r) { return r.remote_remove(*name); }));
}

Reply repo_remote_set_url(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto name = call.args.get<std::string>("name");
    if (!name) return name.error();
    auto url = call.args.get<std::string>("url");
    if (!url) return url.error();
    return reply(with_repo(*path, [&](Repository& r) { return r.remote_set_url(*name, *url); }));
}

Reply repo_remote_prune(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto name = call.args.get<std::string>("name");
    if (!name) return name.error();
    return reply(with_repo(*path, [&](Repository& r) { return r.remote_prune(*name); }));
}

Reply repo_transport_ssh_get(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    return reply(with_repo(*path, [](Repository& r) { return r.transport_ssh_get(); }));
}

Reply repo_transport_ssh_set(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto key = call.args.opt<std::string>("keyPath");
    if (!key) return key.error();
    return reply(with_repo(*path, [&](Repository& r) {
        return r.transport_ssh_set(*key ? std::optional<std::string_view>(**key) : std::nullopt);
    }));
}

}  // namespace tarnvik_desktop::commands
