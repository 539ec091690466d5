// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/bisect.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Fails each bisect call at once with an error that carries the Bisect capability, so no git
// command runs and no session is started, marked or ended. The methods share no state and need no
// order of calls. Arguments are unnamed and go unread, so an empty revision gets the same answer
// as a good one.
auto CliRepository::bisect_status() -> tarnvik_core::Result<tarnvik_core::bisect::BisectState> {
    return std::unexpected(Error::unsupported(Capability::Bisect));
}

auto CliRepository::bisect_start(std::string_view, std::string_view) -> tarnvik_core::Result<tarnvik_core::bisect::BisectState> {
    return std::unexpected(Error::unsupported(Capability::Bisect));
}

auto CliRepository::bisect_mark(bool) -> tarnvik_core::Result<tarnvik_core::bisect::BisectState> {
    return std::unexpected(Error::unsupported(Capability::Bisect));
}

auto CliRepository::bisect_skip() -> tarnvik_core::Result<tarnvik_core::bisect::BisectState> {
    return std::unexpected(Error::unsupported(Capability::Bisect));
}

// Success would carry no value here, so a caller has just the error to tell it that nothing was
// reset.
auto CliRepository::bisect_reset() -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Bisect));
}

}  // namespace tarnvik_git_cli
