// Working-tree change commands: status, diff, stage, unstage, discard, commits, line selections
// and undo.
#include "tarnvik_desktop/changes.hpp"

#include <fmt/format.h>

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
