// Cherry-pick and rebase are not built yet: each answers "unsupported". Merge lives in
// src/merge_rebase.cpp; move these there when building them.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

auto CliRepository::cherry_pick_opts(std::string_view, bool, bool) -> tarnvik_core::Result<tarnvik_core::MergeOutcome> {
    return std::unexpected(Error::unsupported(Capability::CherryPick));
}

auto CliRepository::rebase_branch_onto(std::string_view, std::string_view) -> tarnvik_core::Result<tarnvik_core::rebase::RebaseOutcome> {
    return std::unexpected(Error::unsupported(Capability::Rebase));
}

auto CliRepository::rebase(const tarnvik_core::rebase::RebasePlan&) -> tarnvik_core::Result<tarnvik_core::rebase::RebaseOutcome> {
    return std::unexpected(Error::unsupported(Capability::Rebase));
}

}  // namespace tarnvik_git_cli
