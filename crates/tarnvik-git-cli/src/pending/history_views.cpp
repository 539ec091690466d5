// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/history_views.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers code search, tree and blob reads, blame, reflog, insights and tag calls with an error,
// reading nothing from the repository. The capability is Log for most of them, with Blame and Tag
// kept for their own methods, so one failure on Log can stem from quite different features. Limits
// are ignored too: a maximum of 0 fails just as 100 does.
auto CliRepository::search_code(std::string_view, std::string_view, std::uint64_t) -> tarnvik_core::Result<std::vector<tarnvik_core::grep::CodeMatch>> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::list_tree(std::string_view, std::string_view) -> tarnvik_core::Result<std::vector<tarnvik_core::tree::TreeEntry>> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::read_blob(std::string_view, std::string_view) -> tarnvik_core::Result<tarnvik_core::tree::FileBlob> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

// The one method here that reports Blame, which lets a caller switch off line authorship without
// touching history views.
auto CliRepository::blame(std::string_view) -> tarnvik_core::Result<std::vector<tarnvik_core::blame::BlameLine>> {
    return std::unexpected(Error::unsupported(Capability::Blame));
}

auto CliRepository::reflog(std::uint64_t) -> tarnvik_core::Result<std::vector<tarnvik_core::reflog::ReflogEntry>> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::insights() -> tarnvik_core::Result<tarnvik_core::insights::RepoInsights> {
    return std::unexpected(Error::unsupported(Capability::Log));
}

auto CliRepository::tags() -> tarnvik_core::Result<std::vector<tarnvik_core::tag::Tag>> {
    return std::unexpected(Error::unsupported(Capability::Tag));
}

// The optional third argument is not looked at, so leaving it out and passing an empty string come
// to the same result, and no tag is written.
auto CliRepository::create_tag(std::string_view, std::string_view, std::optional<std::string_view>) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Tag));
}

auto CliRepository::delete_tag(std::string_view) -> tarnvik_core::Result<void> {
    return std::unexpected(Error::unsupported(Capability::Tag));
}

}  // namespace tarnvik_git_cli
