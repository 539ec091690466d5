#pragma once
// Reading git's stash list.
#include <string_view>
#include <vector>

#include "tarnvik_core/model.hpp"

namespace tarnvik_core::parse {

// The stash listing format: the entry's selector, NUL, its reflog subject.
inline constexpr std::string_view kStashListFormat = "--format=%gd%x00%gs";

// Entries in git's order (newest first), from decoded text. A line ends at a line feed (a carriage
// return before it dropped) and is cut at its first NUL; a line without NUL is skipped.
std::vector<StashEntry> stash_list(std::string_view text);

}  // namespace tarnvik_core::parse
