// Undo application: carrying out an undo action with git, and restoring a reflog position.
#include <fmt/format.h>

#include <filesystem>

#include "stash_restore.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;
using tarnvik_core::model::Oid;
using tarnvik_core::undo::RecoveryPoint;
using tarnvik_core::undo::UndoAction;
namespace text = tarnvik_core::text;

namespace {

// The commit a revision names, or nothing when it names none.
std::optional<Oid> commit_of(const CliRepository& repo, std::string_view rev) {
    auto r = repo.rev_parse_commit(rev);
    return r ? std::optional<Oid>(std::move(*r)) : std::nullopt;
}

// Tracked files differ from HEAD, in the index or the work tree.
Result<bool> tracked_changes(const spawn::Git& git) {
    auto out = git.run({"status", "--porcelain=v1", "-z", "--untracked-files=no", "--ignore-submodules=none"});
    if (!out) return std::unexpected(out.error());
    return !out->empty();
}

Error stale(std::string message) { return Error::git_failed("undo_stale: " + std::move(message)); }

}  // namespace

auto CliRepository::reflog_restore(std::string_view oid) -> Result<RecoveryPoint> {
    if (auto bad = guard_ref(oid)) return std::unexpected(*bad);
    auto head = head_oid();
    if (!head) return std::unexpected(head.error());
    // A hard reset would throw away uncommitted work that the recovery point cannot bring back.
    auto dirty = tracked_changes(git_);
    if (!dirty) return std::unexpected(dirty.error());
    if (*dirty)
        return std::unexpected(Error::git_failed(
            "undo_dirty: you have uncommitted changes to tracked files; commit or stash them before restoring"));
    if (auto out = git_.run({"reset", "--hard", std::string(oid)}); !out) return std::unexpected(out.error());
    std::size_t cut = std::min<std::size_t>(7, oid.size());
    while (cut > 0 && cut < oid.size() && (static_cast<unsigned char>(oid[cut]) & 0xC0) == 0x80) --cut;
    std::string short_id(oid.substr(0, cut));
    RecoveryPoint p = RecoveryPoint::local(fmt::format("Restored to {}", short_id),
                                           UndoAction::RestoreHead{*head, false, std::nullopt});
    p.undoable = head->has_value();
    return RecoveryPoint::with_key(std::move(p), "undo.label.restoredTo", {{"short", short_id}});
}

namespace {

struct Applier {
    CliRepository& repo;
    const spawn::Git& git;

    Result<void> run(spawn::Args args) const {
        auto out = git.run(args);
        if (!out) return std::unexpected(out.error());
        return {};
    }

    Result<void> operator()(const UndoAction::RestoreHead& a) const {
        if (a.oid) {
            if (auto bad = guard_ref(*a.oid)) return std::unexpected(*bad);
            return run({"reset", a.keep_changes ? "--soft" : "--hard", *a.oid});
        }
        // The step made the first commit: remove the branch again, but only the branch HEAD names,
        // and only while it still points at that commit.
        auto ref = git.run_with_stderr({"symbolic-ref", "-q", "HEAD"});
        if (!ref) return std::unexpected(ref.error());
        auto tip = commit_of(repo, "HEAD");
        std::string branch = tarnvik_core::text::decoded_trimmed(ref->out);
        if (ref->code != 0 || branch.empty() || !tip)
            return std::unexpected(stale("HEAD is no longer on the branch this step created, so removing it could lose work"));
        const Oid& expected = a.at ? *a.at : *tip;
        if (*tip != expected)
            return std::unexpected(stale(fmt::format("{} has moved since this step, so removing it would lose work", branch)));
        auto del = git.run_with_stderr({"update-ref", "-d", branch, expected});
        if (!del) return std::unexpected(del.error());
        if (del->code != 0)
            return std::unexpected(stale(fmt::format("{} has moved since this step, so removing it would lose work", branch)));
        return {};
    }

    Result<void> operator()(const UndoAction::ResetMixed& a) const {
        if (auto bad = guard_ref(a.oid)) return std::unexpected(*bad);
        return run({"reset", "-q", "--mixed", a.oid});
    }

    Result<void> operator()(const UndoAction::DeleteBranch& a) const {
        if (auto bad = guard_ref(a.name)) return std::unexpected(*bad);
        if (a.at) {
            auto tip = commit_of(repo, fmt::format("refs/heads/{}", a.name));
            if (!tip || *tip != *a.at)
                return std::unexpected(
                    stale(fmt::format("{} has changed since it was created, so deleting it would lose work", a.name)));
        }
        return run({"branch", "-D", "--", a.name});
    }

    Result<void> operator()(const UndoAction::RenameBranch& a) const {
        if (auto bad = guard_refs({a.to, a.from})) return std::unexpected(*bad);
        return run({"branch", "-m", "--", a.to, a.from});
    }

    Result<void> operator()(const UndoAction::CheckoutRef& a) const {
        if (auto bad = guard_ref(a.name)) return std::unexpected(*bad);
        return run({"checkout", a.name, "--"});
    }

    Result<void> operator()(const UndoAction::Sequence& a) const {
        for (const auto& step : a.steps)
            if (auto r = std::visit(*this, step.kind); !r) return r;
        return {};
    }

    Result<void> operator()(const UndoAction::StashPop& a) const {
        if (!a.stash) return run({"stash", "pop"});
        // Pop only the entry the step made: another one pushed since would bring back other work.
        auto newest = commit_of(repo, "refs/stash");
        if (!newest || *newest != *a.stash)
            return std::unexpected(stale("the newest stash entry is not the one this step made, so popping it would "
                                         "restore other changes"));
        // Staged changes go back into the index as they were before the step; the entry is only
        // dropped once every part of it is back.
        auto held = stash_restore::lock_for(*git.workdir);
        return stash_restore::put_back(git, *a.stash);
    }

    Result<void> operator()(const UndoAction::RestorePatch& a) const { return repo.apply_patch(a.patch, false, false); }

    Result<void> operator()(const UndoAction::Noop&) const { return {}; }
};

}  // namespace

auto CliRepository::apply_undo(const UndoAction& action) -> Result<void> {
    return std::visit(Applier{*this, git_}, action.kind);
}

}  // namespace tarnvik_git_cli
