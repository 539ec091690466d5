#pragma once
// The history views' decisions on a finished git run, apart from the run so they can be checked
// against every way git ends.
#include <cstdint>
#include <string_view>
#include <vector>

#include "tarnvik_core/error.hpp"
#include "tarnvik_core/tree.hpp"
#include "tarnvik_git_cli/spawn.hpp"

namespace tarnvik_git_cli {

// The code search's answer from its `git grep` run: the first `limit` matches when git ended with
// 0 (matches) or 1 (none); an error for any other end, a run killed by a signal included, since
// its output may have stopped anywhere.
tarnvik_core::Result<std::vector<tarnvik_core::grep::CodeMatch>> search_answer(const spawn::Finished& run,
                                                                               std::string_view rev,
                                                                               std::uint64_t limit);

}  // namespace tarnvik_git_cli
