// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/modules.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers submodule, large-file, worktree and ignore-file calls with an error under four
// capabilities, without running git or opening a file. The same members are defined in
// src/modules.cpp, and a program may hold just one definition of each, so the two files can't be
// linked together.
auto CliRepository::submodules() -> tarnvik_core::Result<std::vector<tarnvik_core::submodule::Submodule>> {
    return std::unexpected(Error::unsupported(Capability::Submodules));
}

auto CliRepository::submodule_update(std::optional<std::string_view>, bool, bool) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Submodules));
}

auto CliRepository::lfs_status() -> tarnvik_core::Result<tarnvik_core::lfs::LfsStatus> {
    return std::unexpected(Error::unsupported(Capability::Lfs));
}

// Worktree calls have their own capability, apart from Submodules, so a caller can offer one and
// hide the other.
auto CliRepository::worktrees() -> tarnvik_core::Result<std::vector<tarnvik_core::worktree::Worktree>> {
    return std::unexpected(Error::unsupported(Capability::Worktrees));
}

auto CliRepository::worktree_add(std::string_view, std::optional<std::string_view>, bool) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Worktrees));
}

auto CliRepository::worktree_remove(std::string_view, bool) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Worktrees));
}

// Even a repository with no ignore file gets the error here, whereas src/modules.cpp answers that
// case with empty text.
auto CliRepository::gitignore_read() -> tarnvik_core::Result<std::string> {
    return std::unexpected(Error::unsupported(Capability::Gitignore));
}

auto CliRepository::gitignore_write(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Gitignore));
}

// The error is distinct from a successful false, which in src/modules.cpp means that there was
// nothing to add and no write took place.
auto CliRepository::gitignore_add(std::string_view) -> tarnvik_core::Result<bool> {
    return std::unexpected(Error::unsupported(Capability::Gitignore));
}

}  // namespace tarnvik_git_cli
