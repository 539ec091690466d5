// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/transfer.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Holds the transfer half of CliRepository as placeholders that start no git process and look at
// no argument, which is why the parameters are unnamed. The three calls that bring work in,
// pull_ref, fetch and fast_forward, name Capability::Fetch in their error; those that send work
// out name Capability::Push. The error travels in the Result rather than as an exception.
auto CliRepository::pull_ref() -> tarnvik_core::Result<std::string> {
    return std::unexpected(Error::unsupported(Capability::Fetch));
}

auto CliRepository::push_tag(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Push));
}

auto CliRepository::fetch(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Fetch));
}

// Answers with the same capability as fetch, so the error alone does not tell a caller which of
// the two was asked for.
auto CliRepository::fast_forward(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Fetch));
}

auto CliRepository::push(std::string_view, std::string_view, bool) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Push));
}

auto CliRepository::push_branch(std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Push));
}

// No PushReport is built, not even an empty one, so callers must test the Result before reading a
// value from it.
auto CliRepository::push_report(std::string_view, std::string_view, bool) -> tarnvik_core::Result<tarnvik_core::PushReport> {
    return std::unexpected(Error::unsupported(Capability::Push));
}

auto CliRepository::force_push_plan() -> tarnvik_core::Result<tarnvik_core::ForcePushPlan> {
    return std::unexpected(Error::unsupported(Capability::Push));
}

auto CliRepository::force_push(std::string_view) -> tarnvik_core::Result<tarnvik_core::ForcePushReport> {
    return std::unexpected(Error::unsupported(Capability::Push));
}

auto CliRepository::restore_remote_branch(std::string_view, std::string_view, std::string_view, std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Push));
}

}  // namespace tarnvik_git_cli
