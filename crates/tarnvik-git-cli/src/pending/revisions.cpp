// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/revisions.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers revision lookups with an error under the capability Log, except for the commit count,
// whose return type has no room for one. The lookups yield optionals, so a caller has to keep a
// failed call apart from a successful one that found nothing.
auto CliRepository::base_branch() -> tarnvik_core::Result<std::optional<std::string>> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::ref_oid(std::string_view) -> tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::resolve_rev(std::string_view) -> tarnvik_core::Result<std::optional<std::string>> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::fork_base(std::string_view, const std::vector<std::string>&) -> tarnvik_core::Result<std::optional<std::string>> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

// Returns a plain number instead of a result, so 0 is what a caller gets for any revision, a valid
// one with 50 commits included. It can't be read as proof that there are no commits.
auto CliRepository::commit_count(std::string_view) -> std::uint32_t { return 0; }

}  // namespace tarnvik_git_cli
