#pragma once
// The pure rules of the working-tree change commands, kept apart so they can be checked without a
// repository.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/model.hpp"
#include "tarnvik_core/undo.hpp"

namespace tarnvik_desktop::commands::changes {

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
