// Operations of this domain are not built yet: each answers "unsupported". Delete this file when
// writing src/diff.cpp.
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

// Answers diffs, statistics, comparisons and merge previews with an error that carries the one
// capability Diff, even where the name points to merging or stashing. No git command runs and no
// argument is read, so a bad path or revision is not told apart from a good one. The methods do
// not call one another: the forms with a context size fail by themselves, not through the plain
// ones.
auto CliRepository::diff_file(std::string_view, bool) -> tarnvik_core::Result<tarnvik_core::diff::FileDiff> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::diff_file_context(std::string_view, bool, std::uint32_t) -> tarnvik_core::Result<tarnvik_core::diff::FileDiff> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::diff_refs(std::string_view, std::string_view) -> tarnvik_core::Result<FileDiffs> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::diff_refs_context(std::string_view, std::string_view, std::uint32_t) -> tarnvik_core::Result<FileDiffs> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

// Paths come back as an error, not an empty set, so a caller can't conclude that the two sides are
// equal. The same goes for the lists of file diffs and statistics here.
auto CliRepository::changed_paths(std::string_view, std::string_view) -> tarnvik_core::Result<Paths> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::diff_refs_paths(std::string_view, std::string_view, const Paths&) -> tarnvik_core::Result<FileDiffs> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::diff_stat(std::string_view, std::string_view) -> tarnvik_core::Result<std::vector<tarnvik_core::diff::FileStat>> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::compare_stat(std::string_view, std::string_view) -> tarnvik_core::Result<tarnvik_core::compare::BranchComparisonStat> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

// One error stands for the whole tuple: there is no partial answer with, say, the commits filled
// in and the diffs left out.
auto CliRepository::compare(std::string_view, std::string_view) -> tarnvik_core::Result<std::tuple<Commits, Commits, FileDiffs>> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::commit_diff(std::string_view) -> tarnvik_core::Result<FileDiffs> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::file_diff_at(std::string_view, std::string_view) -> tarnvik_core::Result<tarnvik_core::diff::FileDiff> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

// Tagged Diff, not Merge, so a check of the Merge capability says nothing about whether a preview
// can be had.
auto CliRepository::merge_preview(std::string_view) -> tarnvik_core::Result<tarnvik_core::MergePreview> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

auto CliRepository::merge_preview_into(std::string_view, std::string_view) -> tarnvik_core::Result<tarnvik_core::MergePreview> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

// Also tagged Diff, although the other stash methods, in branches_stash.cpp, report Stash.
auto CliRepository::stash_show(std::uint64_t) -> tarnvik_core::Result<FileDiffs> {
    return std::unexpected(Error::unsupported(Capability::Diff));
}

}  // namespace tarnvik_git_cli
