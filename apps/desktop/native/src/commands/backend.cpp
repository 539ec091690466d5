/*
 * Hands out the CLI-based git backend behind the core interface, owned by the caller.
 */
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_desktop::commands {

std::unique_ptr<tarnvik_core::GitBackend> default_backend() { return std::make_unique<tarnvik_git_cli::CliBackend>(); }

}  // namespace tarnvik_desktop::commands
