// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/conflicts.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers conflict queries, resolutions, continues and aborts with an error, leaving any merge,
// cherry-pick or rebase in progress as it stands. The capability in the error follows the
// operation where the method is tied to one, and is Merge for the methods that work on conflicts
// in general.
auto CliRepository::cherry_pick_abort() -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::CherryPick));
}

auto CliRepository::merge_abort() -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Merge));
}

// An error here differs from a successful empty optional: the first says the state could not be
// told, the second would say there is no conflict.
auto CliRepository::conflict_state() -> tarnvik_core::Result<std::optional<tarnvik_core::conflict::ConflictState>> {
    return std::unexpected(Error::unsupported(Capability::Merge));
}

auto CliRepository::conflict_file(std::string_view) -> tarnvik_core::Result<tarnvik_core::conflict::ConflictFile> {
    return std::unexpected(Error::unsupported(Capability::Merge));
}

auto CliRepository::resolve_conflict(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Merge));
}

auto CliRepository::resolve_conflict_side(std::string_view, bool) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Merge));
}

auto CliRepository::conflict_continue() -> tarnvik_core::Result<tarnvik_core::MergeOutcome> {
    return std::unexpected(Error::unsupported(Capability::Merge));
}

// Reports Merge whatever operation is under way, while cherry_pick_abort reports CherryPick and
// rebase_abort reports Rebase.
auto CliRepository::conflict_abort() -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Merge));
}

auto CliRepository::rebase_abort() -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Rebase));
}

}  // namespace tarnvik_git_cli
