// Branches and tags, with the recovery points of a switch, a creation and a rename.
#include "tarnvik_desktop/commands/branch.hpp"

#include <fmt/format.h>

#include <vector>

#include "tarnvik_core/refs.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_desktop::commands::branch {

using tarnvik_core::undo::UndoAction;

namespace {

// Turns a core error into the form sent to the page, so each early return below stays one line.
IpcError failed(const tarnvik_core::Error& e) { return IpcError::from(e); }

}  // namespace

// Switches to refname and answers the way back. The old place is read before the switch, since
// afterwards HEAD already names the new one. A failed read of HEAD does not stop the switch; it
// only leaves the point with a Noop action.
std::expected<RecoveryPoint, IpcError> checkout(Repository& repo, std::string_view refname) {
    // Where HEAD was: its branch, else the detached commit; an unreadable HEAD leaves nothing to
    // go back to.
    std::optional<std::string> previous;
    // Two layers are tested here: the call must succeed, and the branch inside may still be empty,
    // which is the detached case handled by the next arm.
    if (auto branch = repo.current_branch(); branch && *branch) {
        previous = **branch;
    } else if (auto head = repo.head_oid(); head && *head) {
        previous = **head;
    }
    if (auto r = repo.checkout(refname); !r) return std::unexpected(failed(r.error()));
    UndoAction action = previous ? UndoAction(UndoAction::CheckoutRef{*previous}) : UndoAction(UndoAction::Noop{});
    return RecoveryPoint::with_key(RecoveryPoint::local(fmt::format("Switched to {}", refname), std::move(action)),
                                   "undo.label.switched", {{"ref", std::string(refname)}});
}

// Creates a branch at from and, if asked, switches to it. The undo is built as a list of steps:
// deletion alone, or a switch back followed by the deletion.
std::expected<RecoveryPoint, IpcError> create_branch(Repository& repo, std::string_view name, bool checkout,
                                                     std::string_view from) {
    // Unlike in checkout, an unreadable HEAD stops the command here, before anything is created.
    auto previous = repo.current_branch();
    if (!previous) return std::unexpected(failed(previous.error()));
    const std::string decoded = tarnvik_core::text::decode_utf8_lossy(from);
    const std::string_view trimmed = tarnvik_core::text::trim(decoded);
    // A blank start means the current commit: "  " trims to nothing and becomes "HEAD", while "
    // main " becomes "main".
    const std::string start = trimmed.empty() ? std::string("HEAD") : std::string(trimmed);
    if (auto r = repo.create_branch(name, start); !r) return std::unexpected(failed(r.error()));
    // Records the commit the new branch points at, for the delete step to carry. If it can't be
    // read, the step goes without one and the creation still counts as done.
    auto at = repo.ref_oid(fmt::format("{}{}", tarnvik_core::refs::kHeads, name));
    std::optional<tarnvik_core::model::Oid> made = at ? *at : std::nullopt;
    std::vector<UndoAction> steps{UndoAction::DeleteBranch{std::string(name), made}};
    if (checkout) {
        // git cannot delete the branch it is on, so the point switches back first: to the branch
        // checked out before, or to the commit of a detached HEAD.
        std::optional<std::string> back = *previous;
        if (!back) {
            // Must be read before the checkout below, which moves HEAD off the detached commit.
            auto head = repo.head_oid();
            if (!head) return std::unexpected(failed(head.error()));
            back = *head;
        }
        if (auto r = repo.checkout(name); !r) return std::unexpected(failed(r.error()));
        // Goes in front of the deletion, giving {CheckoutRef, DeleteBranch}. With no commit to
        // return to, as on an unborn HEAD, the list keeps its single step.
        if (back) steps.insert(steps.begin(), UndoAction::CheckoutRef{*back});
    }
    // A single step is stored bare, not wrapped in a Sequence.
    UndoAction action = steps.size() == 1 ? std::move(steps.front()) : UndoAction(UndoAction::Sequence{std::move(steps)});
    return RecoveryPoint::with_key(RecoveryPoint::local(fmt::format("Created branch {}", name), std::move(action)),
                                   "undo.label.createdBranch", {{"name", std::string(name)}});
}

// The undo action takes the names in the order old, new, as the rename itself does.
std::expected<RecoveryPoint, IpcError> rename_branch(Repository& repo, std::string_view old, std::string_view new_name) {
    if (auto r = repo.rename_branch(old, new_name); !r) return std::unexpected(failed(r.error()));
    return RecoveryPoint::with_key(
        RecoveryPoint::local(fmt::format("Renamed {} \u2192 {}", old, new_name),
                             UndoAction::RenameBranch{std::string(old), std::string(new_name)}),
        "undo.label.renamed", {{"new", std::string(new_name)}, {"old", std::string(old)}});
}

tarnvik_core::Result<void> create_tag(Repository& repo, std::string_view name, std::string_view target,
                                      std::string_view message) {
    // The lossy decoding serves only this blank test; the message is passed on with its own bytes.
    // A blank one goes as no message at all.
    const bool blank = tarnvik_core::text::trim(tarnvik_core::text::decode_utf8_lossy(message)).empty();
    return repo.create_tag(name, target, blank ? std::nullopt : std::optional<std::string_view>(message));
}

// Shared by the plain pick and the one with options. Conflicts are a successful reply without a
// recovery point, as the pick has not finished; git errors come back as errors.
std::expected<PickReply, IpcError> cherry_pick_impl(Repository& repo, std::string_view oid, bool record_origin,
                                                    bool no_commit) {
    // HEAD has to be taken before the pick, because a finished pick moves it and the undo returns
    // to this commit.
    auto before = repo.head_oid();
    if (!before) return std::unexpected(failed(before.error()));
    auto outcome = repo.cherry_pick_opts(oid, record_origin, no_commit);
    if (!outcome) return std::unexpected(failed(outcome.error()));
    if (std::holds_alternative<tarnvik_core::MergeOutcome::Conflicts>(outcome->kind))
        return PickReply{std::move(*outcome), std::nullopt};
    auto point = RecoveryPoint::with_key(
        RecoveryPoint::local("Cherry-picked commit", UndoAction::RestoreHead{*before, false, std::nullopt}),
        "undo.label.cherryPicked", {});
    // The picked change is only staged: the dirty check would always refuse this reset, and it
    // would take the user's own earlier changes with it.
    if (no_commit) point.undoable = false;
    return PickReply{std::move(*outcome), std::move(point)};
}

// The plain pick: no origin recorded, and the change is committed.
std::expected<PickReply, IpcError> cherry_pick(Repository& repo, std::string_view oid) {
    return cherry_pick_impl(repo, oid, false, false);
}

std::expected<RebaseReply, IpcError> rebase_branch_onto(Repository& repo, std::string_view branch,
                                                        std::string_view onto) {
    // Reads the one newest commit of the branch before the rebase rewrites it. The kHeads prefix
    // makes the name mean the branch and not, say, a tag of the same name.
    auto tip = repo.log(fmt::format("{}{}", tarnvik_core::refs::kHeads, branch), 1);
    if (!tip) return std::unexpected(failed(tip.error()));
    std::optional<tarnvik_core::model::Oid> old_tip;
    if (!tip->empty()) old_tip = tip->front().oid;
    auto outcome = repo.rebase_branch_onto(branch, onto);
    if (!outcome) return std::unexpected(failed(outcome.error()));
    // Only a completed rebase with a known old tip gets a recovery point; the outcome itself is
    // returned either way.
    if (!std::holds_alternative<tarnvik_core::rebase::RebaseOutcome::Completed>(outcome->kind) || !old_tip)
        return RebaseReply{std::move(*outcome), std::nullopt};
    return RebaseReply{
        std::move(*outcome),
        RecoveryPoint::with_key(RecoveryPoint::local(fmt::format("Rebased {} onto {}", branch, onto),
                                                     UndoAction::RestoreHead{old_tip, false, std::nullopt}),
                                "undo.label.rebased", {{"branch", std::string(branch)}, {"onto", std::string(onto)}})};
}

}  // namespace tarnvik_desktop::commands::branch
