// Merging another line of history into the current branch: a fast-forward, a merge commit, or a
// stop on conflicts that leaves git's merge in progress for the conflict commands.
#include <fmt/format.h>

#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::MergeOutcome;
using tarnvik_core::Result;

Result<MergeOutcome> CliRepository::merge(std::string_view source) {
    if (auto bad = guard_ref(source)) return std::unexpected(*bad);
    auto before = git_.run({"rev-parse", "HEAD"});
    if (!before) return std::unexpected(before.error());
    auto merged = git_.run({"-c", "merge.conflictStyle=zdiff3", "merge", "--no-edit", "--end-of-options",
                            std::string(source)});
    if (!merged) {
        auto st = status();
        if (st) {
            MergeOutcome::Conflicts conflicts;
            for (const auto& f : st->files)
                if (f.index == tarnvik_core::model::StatusCode::Unmerged) conflicts.files.push_back(f.path);
            if (!conflicts.files.empty()) return MergeOutcome{std::move(conflicts)};
        }
        return std::unexpected(merged.error());
    }
    auto after = git_.run({"rev-parse", "HEAD"});
    if (!after) return std::unexpected(after.error());
    const std::string head = tarnvik_core::text::decoded_trimmed(*after);
    auto parents = git_.run({"rev-list", "--parents", "-n", "1", "HEAD"});
    if (!parents) return std::unexpected(parents.error());
    const std::string listed = tarnvik_core::text::decode_utf8_lossy(*parents);
    const std::size_t words = tarnvik_core::text::split_whitespace(listed).size();
    if (words >= 3 && head != tarnvik_core::text::decoded_trimmed(*before)) return MergeOutcome{MergeOutcome::Merged{head}};
    return MergeOutcome{MergeOutcome::FastForward{head}};
}

Result<MergeOutcome> CliRepository::merge_into(std::string_view target, std::string_view source) {
    if (auto bad = guard_refs({target, source})) return std::unexpected(*bad);
    auto switched = git_.run({"checkout", std::string(target), "--"});
    if (!switched) return std::unexpected(switched.error());
    return merge(source);
}

}  // namespace tarnvik_git_cli
