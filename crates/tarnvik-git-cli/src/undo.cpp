// Undo: taking the last commits of the branch back into the work tree.
#include <fmt/format.h>

#include <filesystem>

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

// A merge, rebase, cherry-pick or revert is stopped in the repository.
Result<bool> operation_in_progress(const CliRepository& repo) {
    auto dir = repo.git_dir();
    if (!dir) return std::unexpected(dir.error());
    std::error_code ec;
    // The two rebase markers are folders and the others are files; exists accepts both. With the
    // error_code overload a failed lookup does not throw and counts as not there.
    for (const char* marker : {"MERGE_HEAD", "rebase-merge", "rebase-apply", "CHERRY_PICK_HEAD", "REVERT_HEAD"})
        if (std::filesystem::exists(*dir / marker, ec)) return true;
    return false;
}

}  // namespace

// The checks and lookups come before the reset, so a call that is turned down leaves the branch
// where it was.
auto CliRepository::uncommit(std::string_view to) -> Result<RecoveryPoint> {
    if (auto bad = guard_ref(to)) return std::unexpected(*bad);
    auto busy = operation_in_progress(*this);
    if (!busy) return std::unexpected(busy.error());
    if (*busy) return std::unexpected(Error::git_failed("finish or abort the merge or rebase in progress first"));
    auto head = head_oid();
    if (!head) return std::unexpected(head.error());
    if (!*head) return std::unexpected(Error::git_failed("there are no commits to undo"));
    auto target = rev_parse_commit(to);
    if (!target) return std::unexpected(target.error());
    const Oid& t = *target;
    // Equal ids would leave nothing to undo, and a target outside the branch's history would swap
    // commits rather than take them back.
    if (t == **head || !is_ancestor(t, **head))
        return std::unexpected(
            Error::git_failed(fmt::format("{} is not an earlier commit on this branch", t.substr(0, 7))));
    const std::uint32_t n = rev_count(fmt::format("{}..{}", t, **head));
    // A mixed reset moves the branch and the index to the target but leaves the files, so the
    // undone work shows up as uncommitted changes.
    if (auto out = git_.run({"reset", "-q", "--mixed", t}); !out) return std::unexpected(out.error());
    auto label = n == 1 ? std::string("Undid 1 commit") : fmt::format("Undid {} commits", n);
    // The old tip goes into the recovery point, and applying its ResetMixed moves the branch
    // forward to it again.
    return RecoveryPoint::with_key(RecoveryPoint::local(std::move(label), UndoAction::ResetMixed{**head}),
                                   n == 1 ? "undo.label.uncommittedOne" : "undo.label.uncommittedMany",
                                   {{"n", std::to_string(n)}});
}

}  // namespace tarnvik_git_cli
