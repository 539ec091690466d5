// History and content queries of more than one step.
#include "tarnvik_desktop/commands/history.hpp"

#include <fmt/format.h>

namespace tarnvik_desktop::commands::history {

namespace {
// git's id of the tree with nothing in it: what a root commit is measured against.
constexpr std::string_view kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
}  // namespace

void write_json(tarnvik_core::json::Writer& w, const CommitDiffStat& s) {
    w.begin_object();
    w.field("base", s.base);
    w.field("files", s.files);
    w.end_object();
}

tarnvik_core::Result<CommitDiffStat> commit_diff_stat(tarnvik_core::Repository& repo, std::string_view oid) {
    auto parent = repo.ref_oid(fmt::format("{}^1", oid));
    if (!parent) return std::unexpected(std::move(parent.error()));
    CommitDiffStat stat{parent->value_or(std::string(kEmptyTree)), {}};
    auto files = repo.diff_stat(stat.base, oid);
    if (!files) return std::unexpected(std::move(files.error()));
    stat.files = std::move(*files);
    return stat;
}

std::expected<std::string, IpcError> commit_message(tarnvik_core::Repository& repo, std::string_view oid) {
    auto commits = repo.log(oid, 1);
    if (!commits) return std::unexpected(IpcError::from(commits.error()));
    if (commits->empty()) return std::unexpected(IpcError::from("unknown commit"));
    return std::move(commits->front().message);
}

}  // namespace tarnvik_desktop::commands::history
