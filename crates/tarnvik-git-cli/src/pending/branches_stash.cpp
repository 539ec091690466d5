// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/branches_stash.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Turns down branch, checkout and stash calls with an error that names one of three capabilities,
// before looking at any argument. An empty branch name or a stash index past the end therefore
// gets the same answer as a good one. Nothing is stored between calls and no git command runs, so
// their order does not matter.
auto CliRepository::create_branch(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Branch));
}

// Both checkout forms report Checkout, not Branch, so a caller that sorts failures by capability
// sees switching apart from creating, renaming and deleting.
auto CliRepository::checkout_force(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Checkout));
}

auto CliRepository::checkout(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Checkout));
}

auto CliRepository::rename_branch(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Branch));
}

auto CliRepository::delete_branch(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Branch));
}

auto CliRepository::stash_save(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stash));
}

auto CliRepository::stash_pop() -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stash));
}

// The error is not an empty list: a caller has to test the result before reading entries, or it
// could show a repository with stashes as having none.
auto CliRepository::stash_list() -> tarnvik_core::Result<std::vector<tarnvik_core::StashEntry>> {
    return std::unexpected(Error::unsupported(Capability::Stash));
}

auto CliRepository::stash_push(std::string_view, bool) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stash));
}

auto CliRepository::stash_apply(std::uint64_t) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stash));
}

// The index is not range-checked: 0 and 99 fail alike, and no entry is applied or dropped.
auto CliRepository::stash_pop_at(std::uint64_t) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stash));
}

auto CliRepository::stash_drop(std::uint64_t) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stash));
}

}  // namespace tarnvik_git_cli
