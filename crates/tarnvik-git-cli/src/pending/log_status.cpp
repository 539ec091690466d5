// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/log_status.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers working-tree status and commit listings with an error, under Status for the first and
// Log for the rest. Filters, revisions and limits go unread, and no call depends on another having
// run.
auto CliRepository::status() -> tarnvik_core::Result<tarnvik_core::model::Status> {
    return std::unexpected(Error::unsupported(Capability::Status));
}

auto CliRepository::log(std::string_view, std::uint64_t) -> tarnvik_core::Result<Commits> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::log_all(std::uint64_t) -> tarnvik_core::Result<Commits> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

// An empty vector of ids fails as well; it is not treated as a request with nothing to do that
// yields an empty list.
auto CliRepository::commits_at(const std::vector<tarnvik_core::model::Oid>&) -> tarnvik_core::Result<Commits> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::history(std::string_view, std::uint64_t, const tarnvik_core::history::HistoryFilter&) -> tarnvik_core::Result<Commits> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

// A caller must keep the error apart from a successful empty optional, which is a separate outcome
// in this return type: the error says nothing about whether HEAD has a commit.
auto CliRepository::head_oid() -> tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::file_history(std::string_view, std::uint64_t) -> tarnvik_core::Result<Commits> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

}  // namespace tarnvik_git_cli
