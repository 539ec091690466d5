// Clone is not built yet: it answers "unsupported". Delete this file when writing src/clone.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> CliBackend::clone_repo_with_progress(
    std::string_view, std::string_view, tarnvik_core::CloneProgressReceiver&) {
    return std::unexpected(tarnvik_core::Error::unsupported(tarnvik_core::capability::Capability::Clone));
}

}  // namespace tarnvik_git_cli
