// Tag operations are not built yet: each answers "unsupported". Delete this file when writing
// them (they belong with the branch operations).
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

auto CliRepository::tags() -> tarnvik_core::Result<std::vector<tarnvik_core::tag::Tag>> {
    return std::unexpected(Error::unsupported(Capability::Tag));
}

auto CliRepository::create_tag(std::string_view, std::string_view, std::optional<std::string_view>) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Tag));
}

auto CliRepository::delete_tag(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Tag));
}

}  // namespace tarnvik_git_cli
