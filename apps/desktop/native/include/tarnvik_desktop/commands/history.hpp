#pragma once
// History and content queries: the use cases of more than one step (the other queries are
// declared rows of table.cpp).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/repository.hpp"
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

}  // namespace tarnvik_desktop::commands::history
