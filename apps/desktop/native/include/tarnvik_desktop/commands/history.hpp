#pragma once
// History and content queries: the use cases of more than one step (the other queries are
// declared rows of table.cpp).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::history {

// What one commit changed, measured from its first parent (the empty tree for a root commit).
struct CommitDiffStat {
    std::string base;
    std::vector<tarnvik_core::diff::FileStat> files;

    bool operator==(const CommitDiffStat&) const = default;
};

void write_json(tarnvik_core::json::Writer& w, const CommitDiffStat& s);

tarnvik_core::Result<CommitDiffStat> commit_diff_stat(tarnvik_core::Repository& repo, std::string_view oid);

// The full message of one commit; "unknown commit" when the revision lists none.
std::expected<std::string, IpcError> commit_message(tarnvik_core::Repository& repo, std::string_view oid);

// A folder of a revision's tree (Repository::list_tree as JSON) and HEAD's reflog
// (Repository::reflog as JSON), each written while git lists: a folder of 100,000 files or a
// reflog of 200,000 entries is tens of MiB as records, and its reply is ready when git ends.
std::expected<JsonText, IpcError> list_tree(tarnvik_core::Repository& repo, std::string_view rev,
                                            std::string_view tree_path);
std::expected<JsonText, IpcError> reflog(tarnvik_core::Repository& repo, std::uint64_t limit);

// A file's history across renames (Repository::file_history as JSON), each commit written while
// git lists: git's own walk ends about when the reply does.
std::expected<JsonText, IpcError> file_history(tarnvik_core::Repository& repo, std::string_view file,
                                               std::uint64_t limit);

}  // namespace tarnvik_desktop::commands::history
