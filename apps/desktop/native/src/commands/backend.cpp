#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands {

std::unique_ptr<tarnvik_core::GitBackend> default_backend() { return nullptr; }

}  // namespace tarnvik_desktop::commands
