#pragma once
#include <cstdint>
#include <string_view>

namespace tarnvik_core::capability {

// What a back end may support; ordered by declaration.
enum class Capability : std::uint8_t {
    Refs, Status, Log, Diff, Blame, Stage, StagePartial, Commit, Branch, Tag, Checkout, Merge, Rebase,
    RebaseMerges, CherryPick, Revert, Stash, Worktrees, Submodules, Remotes, Bisect, Gitignore, Clone,
    Fetch, Push, ShallowClone, PartialClone, Hooks, Filters, Lfs, LfsLocking, SparseCone, Signing,
    Fsmonitor, Reftable, Rerere, ReplaceRefs,
};

inline constexpr int kCapabilityCount = 37;

std::string_view name(Capability c) noexcept;

}  // namespace tarnvik_core::capability
