// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/remotes.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers remote and SSH transport calls with an error that carries Remotes, so no remote is
// listed, changed or contacted. Names and addresses are not checked first: a duplicate name or a
// malformed address fails in the same way as a good one.
auto CliRepository::remote_url(std::string_view) -> tarnvik_core::Result<std::optional<std::string>> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

auto CliRepository::remotes() -> tarnvik_core::Result<std::vector<tarnvik_core::remote::Remote>> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

auto CliRepository::remote_add(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

auto CliRepository::remote_rename(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

auto CliRepository::remote_remove(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

auto CliRepository::remote_set_url(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

// Nothing is pruned, so stale remote-tracking branches stay where they are after this call.
auto CliRepository::remote_prune(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

// The getter and setter for SSH report Remotes too, having no capability of their own. An error
// here is not the same as an empty optional, which would be a successful answer with no value.
auto CliRepository::transport_ssh_get() -> tarnvik_core::Result<std::optional<std::string>> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

// Passing no value fails just as a value does, so an existing setting is neither replaced nor
// cleared.
auto CliRepository::transport_ssh_set(std::optional<std::string_view>) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Remotes));
}

}  // namespace tarnvik_git_cli
