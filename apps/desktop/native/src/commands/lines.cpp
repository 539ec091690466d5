// Line selections: staging, unstaging and discarding chosen lines of one hunk.
#include <set>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_desktop/changes.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands {

namespace {

namespace diff = tarnvik_core::diff;

struct LineArgs {
    std::string path, file;
    std::uint64_t hunk = 0;
    diff::Selection selected;
};

std::expected<LineArgs, ArgError> read_line_args(const Call& call) {
    LineArgs a;
    auto path = call.args.get<std::string>("path");
    if (!path) return std::unexpected(path.error());
    auto file = call.args.get<std::string>("file");
    if (!file) return std::unexpected(file.error());
    auto hunk = call.args.get<std::uint64_t>("hunkIndex");
    if (!hunk) return std::unexpected(hunk.error());
    // Read element by element straight into the ordered set (duplicates collapse).
    auto selected = call.args.find("selected");
    if (!selected) return std::unexpected(selected.error());
    if (!*selected) return std::unexpected(ArgError{"selected", {}, true});
    if (!(*selected)->is_array())
        return std::unexpected(ArgError{"selected", tarnvik_core::json::invalid_type(**selected, "a sequence"), false});
    for (const auto& item : (*selected)->items()) {
        auto i = tarnvik_core::json::read<std::uint64_t>(item);
        if (!i) return std::unexpected(ArgError{"selected", std::move(i.error()), false});
        a.selected.insert(static_cast<std::size_t>(*i));
    }
    a.path = std::move(*path);
    a.file = std::move(*file);
    a.hunk = *hunk;
    return a;
}

// Reads the file's diff afresh, picks the hunk and applies the chosen lines; answers the patch.
std::expected<std::string, IpcError> apply_lines(tarnvik_core::Repository& repo, const LineArgs& a, bool staged_side,
                                                 bool cached, bool reverse) {
    auto d = repo.diff_file(a.file, staged_side);
    if (!d) return std::unexpected(IpcError::from(d.error()));
    if (a.hunk >= d->hunks.size()) return std::unexpected(IpcError::from("hunk_out_of_range"));
    const diff::Hunk& hunk = d->hunks[a.hunk];
    if (!diff::selection_has_change(hunk, a.selected)) return std::unexpected(IpcError::from("no_change_selected"));
    // Reverse application meets the hunk's new side, so the patch must keep the unchosen added lines.
    auto patch = diff::build_hunk_patch(a.file, hunk, a.selected,
                                        reverse ? diff::PatchDirection::Reverse : diff::PatchDirection::Forward);
    if (auto r = repo.apply_patch(patch, cached, reverse); !r) return std::unexpected(IpcError::from(r.error()));
    return patch;
}

}  // namespace

Reply repo_stage_lines(Call& call) {
    auto a = read_line_args(call);
    if (!a) return a.error();
    auto unstage = call.args.get<bool>("unstage");
    if (!unstage) return unstage.error();
    auto repo = open_repo(a->path);
    if (!repo) return Reply::error(repo.error());
    auto patch = apply_lines(**repo, *a, *unstage, true, *unstage);
    repo->reset();
    if (!patch) return Reply::error(patch.error());
    return Reply::null();
}

Reply repo_discard_lines(Call& call) {
    auto a = read_line_args(call);
    if (!a) return a.error();
    auto repo = open_repo(a->path);
    if (!repo) return Reply::error(repo.error());
    auto patch = apply_lines(**repo, *a, false, false, true);
    repo->reset();
    if (!patch) return Reply::error(patch.error());
    return Reply::json(tarnvik_core::json::to_json(
        changes::line_discard_point(a->file, a->selected.size(), std::move(*patch))));
}

}  // namespace tarnvik_desktop::commands
