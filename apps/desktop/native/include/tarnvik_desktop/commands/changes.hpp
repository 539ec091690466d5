#pragma once
// Working-tree changes: the use cases of the change, line and undo commands (declared in
// table.cpp), and their pure rules, which can be checked without a repository.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/model.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::changes {

using tarnvik_core::Repository;
using tarnvik_core::undo::RecoveryPoint;
using Paths = std::vector<std::string>;

// ---- Use cases ----

// The file's diff against the index (staged: the index against HEAD), with `context` lines
// around each change when given (git's default otherwise): its JSON, written while git writes it.
tarnvik_core::Result<JsonText> diff(Repository& repo, std::string_view file, bool staged,
                                    std::optional<std::uint32_t> context);

// Throws away the files' changes by stashing them, so the point can bring them back. Refuses an
// empty list (git would stash every change of the repository).
std::expected<RecoveryPoint, IpcError> discard(Repository& repo, const Paths& files);

// A commit of what is staged; its point moves HEAD back and keeps the changes.
std::expected<RecoveryPoint, IpcError> commit(Repository& repo, std::string_view message);
// The last commit amended with what is staged, its message replaced when one is given.
std::expected<RecoveryPoint, IpcError> amend(Repository& repo, std::optional<std::string_view> message);
// The last commit's message replaced.
std::expected<RecoveryPoint, IpcError> reword(Repository& repo, std::string_view message);

// Stages the chosen lines of one hunk of the file's unstaged diff (unstage: takes them out of its
// staged diff).
std::expected<void, IpcError> stage_lines(Repository& repo, std::string_view file, std::uint64_t hunk,
                                          const tarnvik_core::diff::Selection& selected, bool unstage);
// Throws the chosen lines of one hunk of the file's unstaged diff away; the point applies them again.
std::expected<RecoveryPoint, IpcError> discard_lines(Repository& repo, std::string_view file, std::uint64_t hunk,
                                                     const tarnvik_core::diff::Selection& selected);

// Takes back one step reported with a recovery point. With `expect_head`, refuses ("undo_stale")
// when the step moves HEAD or a branch and HEAD is no longer that commit; refuses ("undo_dirty")
// a hard reset while tracked files have changes.
std::expected<void, IpcError> undo(Repository& repo, const tarnvik_core::undo::UndoAction& action,
                                   std::optional<std::string_view> expect_head);

// ---- Rules ----

// The first line of a commit message (a CR before its LF dropped), cut to 50 code points.
std::string commit_summary(std::string_view message);

// The undo moves HEAD or a branch (so the stale check applies).
bool touches_head(const tarnvik_core::undo::UndoAction& action);
// The undo resets the work tree hard (so the dirty check applies).
bool discards_changes(const tarnvik_core::undo::UndoAction& action);

// The recovery point of a whole-file discard. `stash` is the entry the discard made, or nothing
// when git stashed nothing; then there is nothing to undo.
tarnvik_core::undo::RecoveryPoint discard_point(const std::vector<std::string>& files,
                                                std::optional<tarnvik_core::model::Oid> stash);
// The recovery point of a line discard of `count` chosen positions.
tarnvik_core::undo::RecoveryPoint line_discard_point(std::string_view file, std::size_t count, std::string patch);

}  // namespace tarnvik_desktop::commands::changes
