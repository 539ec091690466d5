// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/undo.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

auto CliRepository::uncommit(std::string_view) -> tarnvik_core::Result<tarnvik_core::undo::RecoveryPoint> {
    return std::unexpected(Error::unsupported(Capability::Commit));
}

auto CliRepository::reflog_restore(std::string_view) -> tarnvik_core::Result<tarnvik_core::undo::RecoveryPoint> {
    return std::unexpected(Error::unsupported(Capability::Commit));
}

auto CliRepository::apply_undo(const tarnvik_core::undo::UndoAction&) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Commit));
}

}  // namespace tarnvik_git_cli
