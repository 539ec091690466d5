/*
 * Puts capabilities and errors into words. Capability names come from a table indexed by the
 * enum's value, and the error text picks its wording by kind, taking the capability's name from
 * that same table when an operation is unsupported.
 */
#include "tarnvik_core/error.hpp"

#include "tarnvik_core/json.hpp"

#include <array>
#include <fmt/format.h>

namespace tarnvik_core {

namespace capability {

std::string_view name(Capability c) noexcept {
    // The order must match the enumerators: a name put in out of place shifts every name after it.
    static constexpr std::array<std::string_view, kCapabilityCount> kNames = {
        "Refs", "Status", "Log", "Diff", "Blame", "Stage", "StagePartial", "Commit", "Branch", "Tag",
        "Checkout", "Merge", "Rebase", "RebaseMerges", "CherryPick", "Revert", "Stash", "Worktrees",
        "Submodules", "Remotes", "Bisect", "Gitignore", "Clone", "Fetch", "Push", "ShallowClone",
        "PartialClone", "Hooks", "Filters", "Lfs", "LfsLocking", "SparseCone", "Signing", "Fsmonitor",
        "Reftable", "Rerere", "ReplaceRefs",
    };
    auto i = static_cast<std::size_t>(c);
    // A negative value becomes a huge index in the cast, so it gets the empty name too.
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

CapabilitySet all() {
    CapabilitySet set;
    // Values come in ascending order, so the end is the right insertion hint for an ordered set.
    for (int i = 0; i < kCapabilityCount; ++i) set.insert(set.end(), static_cast<Capability>(i));
    return set;
}

void write_json(json::Writer& w, Capability c) { w.string(name(c)); }

}  // namespace capability

std::string Error::to_string() const {
    switch (kind_) {
        case Kind::NotARepository: return fmt::format("not a git repository: {}", text_);
        case Kind::GitUnavailable: return fmt::format("git executable not found or unusable: {}", text_);
        case Kind::Unsupported: return fmt::format("unsupported by this backend: {}", capability::name(capability_));
        case Kind::GitFailed: return fmt::format("operation failed: {}", text_);
        case Kind::Io: return fmt::format("io error: {}", text_);
        case Kind::Parse: return fmt::format("parse error in `{}`: {}", what_, text_);
    }
    // Reached only if kind_ holds a value with no case above.
    return {};
}

}  // namespace tarnvik_core
