// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/refs.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers reference and branch queries with an error under the one capability Refs, so no list,
// name or flag reaches the caller. Each call stands alone and reads nothing.
auto CliRepository::refs() -> tarnvik_core::Result<std::vector<tarnvik_core::model::RepoRef>> {
    return std::unexpected(Error::unsupported(Capability::Refs));
}

auto CliRepository::remote_tips() -> tarnvik_core::Result<std::vector<std::pair<std::string, std::string>>> {
    return std::unexpected(Error::unsupported(Capability::Refs));
}

auto CliRepository::local_branches() -> tarnvik_core::Result<std::vector<std::string>> {
    return std::unexpected(Error::unsupported(Capability::Refs));
}

// Two questions sit in this result: whether the call worked, and whether the branch is merged.
// Testing the result itself settles just the first, so a caller must not read this error as "not
// merged".
auto CliRepository::branch_merged(std::string_view) -> tarnvik_core::Result<bool> {
    return std::unexpected(Error::unsupported(Capability::Refs));
}

auto CliRepository::current_branch() -> tarnvik_core::Result<std::optional<std::string>> {
    return std::unexpected(Error::unsupported(Capability::Refs));
}

}  // namespace tarnvik_git_cli
