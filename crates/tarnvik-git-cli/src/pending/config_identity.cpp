// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/config_identity.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

auto CliRepository::config_get(std::string_view) -> tarnvik_core::Result<std::optional<std::string>> {
    return std::unexpected(Error::unsupported(Capability::Refs));
}

auto CliRepository::config_set(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Refs));
}

auto CliRepository::config_unset(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Refs));
}

}  // namespace tarnvik_git_cli
