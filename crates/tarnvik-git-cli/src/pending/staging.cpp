// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/staging.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers staging, discarding, patching and committing with an error, so the index, the work tree
// and HEAD stay as they were. Failures split into Stage for file changes and Commit for calls that
// would yield a commit id.
auto CliRepository::stage(const Paths&) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stage));
}

auto CliRepository::unstage(const Paths&) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stage));
}

// An empty list of paths fails too, and no local edit is lost.
auto CliRepository::discard(const Paths&) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stage));
}

auto CliRepository::apply_patch(std::string_view, bool, bool) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Stage));
}

auto CliRepository::commit(std::string_view) -> tarnvik_core::Result<tarnvik_core::model::Oid> {
    return std::unexpected(Error::unsupported(Capability::Commit));
}

// With or without a message the outcome is the same error, so a caller has no new id and should
// keep the one it holds.
auto CliRepository::amend(std::optional<std::string_view>) -> tarnvik_core::Result<tarnvik_core::model::Oid> {
    return std::unexpected(Error::unsupported(Capability::Commit));
}

auto CliRepository::reword_head(std::string_view) -> tarnvik_core::Result<tarnvik_core::model::Oid> {
    return std::unexpected(Error::unsupported(Capability::Commit));
}

}  // namespace tarnvik_git_cli
