#pragma once
#include <cstdint>
#include <set>
#include <string_view>

namespace tarnvik_core::json {
class Writer;
}  // namespace tarnvik_core::json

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

// An ordered set of capabilities; iterates in declaration order.
using CapabilitySet = std::set<Capability>;

// Every capability.
CapabilitySet all();

// Written as its name; a set therefore as the array of names in declaration order.
void write_json(json::Writer& w, Capability c);

}  // namespace tarnvik_core::capability
