// Line selections: staging, unstaging and discarding chosen lines of one hunk.
#include "tarnvik_core/diff.hpp"
#include "tarnvik_desktop/commands/changes.hpp"

namespace tarnvik_desktop::commands::changes {

namespace {

namespace diff = tarnvik_core::diff;

// Reads the file's diff afresh, picks the hunk and applies the chosen lines; answers the patch.
std::expected<std::string, IpcError> apply_lines(Repository& repo, std::string_view file, std::uint64_t hunk_index,
                                                 const diff::Selection& selected, bool staged_side, bool cached,
                                                 bool reverse) {
    auto d = repo.diff_file(file, staged_side);
    if (!d) return std::unexpected(IpcError::from(d.error()));
    if (hunk_index >= d->hunks.size()) return std::unexpected(IpcError::from("hunk_out_of_range"));
    const diff::Hunk& hunk = d->hunks[hunk_index];
    if (!diff::selection_has_change(hunk, selected)) return std::unexpected(IpcError::from("no_change_selected"));
    // Reverse application meets the hunk's new side, so the patch must keep the unchosen added lines.
    // Staging into an index that lacks the file (an untracked file) needs the file-creation form;
    // the work tree holds the file, so discarding keeps the plain form.
    std::optional<std::string_view> create;
    if (cached && !reverse && d->newFileMode) create = *d->newFileMode;
    auto patch = diff::build_hunk_patch(file, hunk, selected,
                                        reverse ? diff::PatchDirection::Reverse : diff::PatchDirection::Forward,
                                        create);
    if (auto r = repo.apply_patch(patch, cached, reverse); !r) return std::unexpected(IpcError::from(r.error()));
    return patch;
}

}  // namespace

std::expected<void, IpcError> stage_lines(Repository& repo, std::string_view file, std::uint64_t hunk,
                                          const diff::Selection& selected, bool unstage) {
    auto patch = apply_lines(repo, file, hunk, selected, unstage, true, unstage);
    if (!patch) return std::unexpected(std::move(patch.error()));
    return {};
}

std::expected<RecoveryPoint, IpcError> discard_lines(Repository& repo, std::string_view file, std::uint64_t hunk,
                                                     const diff::Selection& selected) {
    auto patch = apply_lines(repo, file, hunk, selected, false, false, true);
    if (!patch) return std::unexpected(std::move(patch.error()));
    return line_discard_point(file, selected.size(), std::move(*patch));
}

}  // namespace tarnvik_desktop::commands::changes
