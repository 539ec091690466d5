// Working-tree change commands: status, diff, stage, unstage, discard, commits, line selections
// and undo.
#include "tarnvik_desktop/changes.hpp"

#include <fmt/format.h>

#include <functional>

#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands::changes {

using tarnvik_core::undo::RecoveryPoint;
using tarnvik_core::undo::UndoAction;

std::string commit_summary(std::string_view message) {
    std::string_view first = message.substr(0, message.find('\n'));
    if (first.size() < message.size() && !first.empty() && first.back() == '\r') first.remove_suffix(1);
    std::size_t points = 0, end = 0;
    for (; end < first.size(); ++end) {
        const bool starts_point = (static_cast<unsigned char>(first[end]) & 0xC0) != 0x80;
        if (starts_point && ++points > 50) break;
    }
    return std::string(first.substr(0, end));
}

bool touches_head(const UndoAction& action) {
    if (auto* seq = action.as<UndoAction::Sequence>()) {
        for (const auto& s : seq->steps)
            if (touches_head(s)) return true;
        return false;
    }
    return action.as<UndoAction::RestoreHead>() || action.as<UndoAction::ResetMixed>() ||
           action.as<UndoAction::DeleteBranch>() || action.as<UndoAction::RenameBranch>() ||
           action.as<UndoAction::CheckoutRef>();
}

bool discards_changes(const UndoAction& action) {
    if (auto* seq = action.as<UndoAction::Sequence>()) {
        for (const auto& s : seq->steps)
            if (discards_changes(s)) return true;
        return false;
    }
    auto* r = action.as<UndoAction::RestoreHead>();
    return r && !r->keep_changes;
}

RecoveryPoint discard_point(const std::vector<std::string>& files, std::optional<tarnvik_core::model::Oid> stash) {
    RecoveryPoint p;
    if (files.size() == 1) {
        p = RecoveryPoint::with_key(RecoveryPoint::local(fmt::format("Discarded changes to {}", files[0]), {}),
                                    "undo.label.discardedFile", {{"file", files[0]}});
    } else {
        auto n = std::to_string(files.size());
        p = RecoveryPoint::with_key(RecoveryPoint::local(fmt::format("Discarded changes to {} files", n), {}),
                                    "undo.label.discardedFiles", {{"n", n}});
    }
    if (stash) {
        p.action = UndoAction::StashPop{std::move(stash)};
    } else {
        // git had nothing to stash: an undo must not pop some older, unrelated entry.
        p.action = UndoAction::Noop{};
        p.undoable = false;
    }
    return p;
}

RecoveryPoint line_discard_point(std::string_view file, std::size_t count, std::string patch) {
    auto n = std::to_string(count);
    const bool one = count == 1;
    auto label = one ? fmt::format("Discarded 1 line in {}", file) : fmt::format("Discarded {} lines in {}", n, file);
    return RecoveryPoint::with_key(RecoveryPoint::local(std::move(label), UndoAction::RestorePatch{std::move(patch)}),
                                   one ? "undo.label.discardedLine" : "undo.label.discardedLines",
                                   {{"n", n}, {"file", std::string(file)}});
}

}  // namespace tarnvik_desktop::commands::changes

namespace tarnvik_desktop::commands {

using tarnvik_core::Repository;
using tarnvik_core::undo::RecoveryPoint;
using tarnvik_core::undo::UndoAction;
using Paths = std::vector<std::string>;

namespace {

// The id HEAD has now (nothing on an unborn branch), read before a commit rewrites it.
template <class Op>
Reply commit_like(Call& call, std::string_view message_key, bool message_optional, Op op,
                  std::function<RecoveryPoint(const std::optional<tarnvik_core::model::Oid>& before,
                                              const tarnvik_core::model::Oid& after)>
                      point) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    std::optional<std::string> message;
    if (message_optional) {
        auto m = call.args.opt<std::string>(message_key);
        if (!m) return m.error();
        message = std::move(*m);
    } else {
        auto m = call.args.get<std::string>(message_key);
        if (!m) return m.error();
        message = std::move(*m);
    }
    auto repo = open_repo(*path);
    if (!repo) return Reply::error(repo.error());
    auto before = (*repo)->head_oid();
    if (!before) return Reply::error(IpcError::from(before.error()));
    auto after = op(**repo, message);
    if (!after) return Reply::error(IpcError::from(after.error()));
    repo->reset();
    return Reply::json(tarnvik_core::json::to_json(point(*before, *after)));
}

}  // namespace



Reply repo_discard(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto files = call.args.get<Paths>("files");
    if (!files) return files.error();
    // git would stash every change of the repository for an empty path list.
    if (files->empty()) return IpcError::make("no_files", "choose at least one file to discard");
    auto repo = open_repo(*path);
    if (!repo) return Reply::error(repo.error());
    // The stash entry the discard makes is told by the stash ref moving; when git had nothing to
    // save it stays put and the point has nothing to undo.
    auto before = (*repo)->ref_oid("refs/stash");
    if (!before) return Reply::error(IpcError::from(before.error()));
    if (auto r = (*repo)->discard(*files); !r) return Reply::error(IpcError::from(r.error()));
    auto after = (*repo)->ref_oid("refs/stash");
    if (!after) return Reply::error(IpcError::from(after.error()));
    repo->reset();
    std::optional<tarnvik_core::model::Oid> made;
    if (*after && *after != *before) made = **after;
    return Reply::json(tarnvik_core::json::to_json(changes::discard_point(*files, std::move(made))));
}

Reply repo_commit(Call& call) {
    std::string summary;
    return commit_like(
        call, "message", false,
        [&](Repository& r, const std::optional<std::string>& m) {
            summary = changes::commit_summary(*m);
            return r.commit(*m);
        },
        [&](const std::optional<tarnvik_core::model::Oid>& before, const tarnvik_core::model::Oid& after) {
            // On an unborn branch the undo removes the branch again, only while it still points at
            // the commit made here.
            UndoAction::RestoreHead action{before, true, before ? std::nullopt : std::optional(after)};
            return RecoveryPoint::with_key(RecoveryPoint::local(fmt::format("Committed \"{}\"", summary), action),
                                           "undo.label.committed", {{"summary", summary}});
        });
}

Reply repo_amend(Call& call) {
    return commit_like(
        call, "message", true,
        [](Repository& r, const std::optional<std::string>& m) {
            return r.amend(m ? std::optional<std::string_view>(*m) : std::nullopt);
        },
        [](const std::optional<tarnvik_core::model::Oid>& before, const tarnvik_core::model::Oid&) {
            return RecoveryPoint::with_key(
                RecoveryPoint::local("Amended last commit", UndoAction::RestoreHead{before, true, std::nullopt}),
                "undo.label.amended", {});
        });
}

Reply repo_reword(Call& call) {
    return commit_like(
        call, "message", false, [](Repository& r, const std::optional<std::string>& m) { return r.reword_head(*m); },
        [](const std::optional<tarnvik_core::model::Oid>& before, const tarnvik_core::model::Oid&) {
            return RecoveryPoint::with_key(
                RecoveryPoint::local("Reworded commit", UndoAction::RestoreHead{before, true, std::nullopt}),
                "undo.label.reworded", {});
        });
}


Reply repo_diff(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto file = call.args.get<std::string>("file");
    if (!file) return file.error();
    auto staged = call.args.get<bool>("staged");
    if (!staged) return staged.error();
    auto context = call.args.opt<std::uint32_t>("context");
    if (!context) return context.error();
    return reply(with_repo(*path, [&](Repository& r) {
        return *context ? r.diff_file_context(*file, *staged, **context) : r.diff_file(*file, *staged);
    }));
}

}  // namespace tarnvik_desktop::commands
