// Working-tree changes: diff, discard and the commits, with their recovery points.
#include "tarnvik_desktop/commands/changes.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "tarnvik_memory/memory.hpp"

namespace tarnvik_desktop::commands::changes {

using tarnvik_core::undo::UndoAction;

// Shortens a commit message to its first line, at most 50 code points, for use in labels.
std::string commit_summary(std::string_view message) {
    std::string_view first = message.substr(0, message.find('\n'));
    // Drops the "\r" of a "\r\n" line end. The size test makes sure a newline was really found, so
    // a lone trailing "\r" in a one-line message stays.
    if (first.size() < message.size() && !first.empty() && first.back() == '\r') first.remove_suffix(1);
    std::size_t points = 0, end = 0;
    for (; end < first.size(); ++end) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so they are not counted: "é" is the
        // bytes C3 A9, and only C3 starts a point.
        const bool starts_point = (static_cast<unsigned char>(first[end]) & 0xC0) != 0x80;
        // Stops on the first byte of the 51st point, so end falls just behind the 50th and no
        // character is cut in half.
        if (starts_point && ++points > 50) break;
    }
    return std::string(first.substr(0, end));
}

// Whether an undo would move HEAD or change a branch. A Sequence counts if one of its steps does,
// however deeply nested; an empty one does not. A new action kind that touches refs has to be
// added to this list, or it is answered with false.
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

// Whether an undo would throw away working-tree changes. That is a RestoreHead without
// keep_changes, alone or inside a Sequence: the points of a cherry-pick or rebase qualify, those
// of a commit, amend or reword keep the changes.
bool discards_changes(const UndoAction& action) {
    if (auto* seq = action.as<UndoAction::Sequence>()) {
        for (const auto& s : seq->steps)
            if (discards_changes(s)) return true;
        return false;
    }
    auto* r = action.as<UndoAction::RestoreHead>();
    return r && !r->keep_changes;
}

// Builds the point of a whole-file discard. The empty action given to the label helpers is a
// placeholder that one of the two arms at the end replaces.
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
        // The point carries the id of the stash entry made by this discard, so the undo can name
        // that entry.
        p.action = UndoAction::StashPop{std::move(stash)};
    } else {
        // git had nothing to stash: an undo must not pop some older, unrelated entry.
        p.action = UndoAction::Noop{};
        p.undoable = false;
    }
    return p;
}

// Builds the point of a discard of single lines, undone by applying the kept patch. Only a count
// of exactly 1 takes the singular label and key; n travels as text for the translated label.
RecoveryPoint line_discard_point(std::string_view file, std::size_t count, std::string patch) {
    auto n = std::to_string(count);
    const bool one = count == 1;
    auto label = one ? fmt::format("Discarded 1 line in {}", file) : fmt::format("Discarded {} lines in {}", n, file);
    return RecoveryPoint::with_key(RecoveryPoint::local(std::move(label), UndoAction::RestorePatch{std::move(patch)}),
                                   one ? "undo.label.discardedLine" : "undo.label.discardedLines",
                                   {{"n", n}, {"file", std::string(file)}});
}

namespace {

IpcError failed(const tarnvik_core::Error& e) { return IpcError::from(e); }

// Runs a commit-like step and makes its point from HEAD before (nothing on an unborn branch) and
// the commit made.
template <class Op, class Point>
std::expected<RecoveryPoint, IpcError> committed(Repository& repo, Op op, Point point) {
    // Read before op runs, as op moves HEAD and the old commit would no longer be found there. A
    // failure here means op has not run at all.
    auto before = repo.head_oid();
    if (!before) return std::unexpected(failed(before.error()));
    auto after = op();
    if (!after) return std::unexpected(failed(after.error()));
    // Reached only after op succeeded, so a failed commit never yields a recovery point.
    return point(*before, *after);
}

}  // namespace

namespace {

// A diff's reply that passes 256 KiB is usually the start of a long one: it moves then straight into
// a big buffer (make_room's, past 1 MiB) instead of doubling through fresh memory up to there.
void diff_room(std::string& text, std::size_t more) {
    // kEarly is 262,144 bytes and kBig 1,048,577, one byte past 1 MiB, so that a raised request
    // lands on make_room's big-buffer side.
    constexpr std::size_t kEarly = std::size_t{256} << 10, kBig = (std::size_t{1} << 20) + 1;
    if (text.capacity() - text.size() >= more) return;
    // With 200,000 bytes held and 100,000 more wanted, the sum of 300,000 lies between the limits,
    // so more becomes 848,577 and the total 1,048,577. Since the sum is below kBig, the request
    // can only grow here and the subtraction can't wrap. Smaller and larger sums pass unchanged.
    if (text.size() + more > kEarly && text.size() + more < kBig) more = kBig - text.size();
    tarnvik_memory::make_room(text, more);
}

}  // namespace

tarnvik_core::Result<JsonText> diff(Repository& repo, std::string_view file, bool staged,
                                    std::optional<std::uint32_t> context) {
    // The backend writes the JSON itself and calls diff_room when the text needs space; the
    // finished string is moved into the reply, not copied.
    auto text = repo.diff_file_json(file, staged, context, diff_room);
    if (!text) return std::unexpected(std::move(text.error()));
    return JsonText{std::move(*text)};
}

// Discards whole files. An empty list is refused first, which also guarantees that files[0] exists
// further down.
std::expected<RecoveryPoint, IpcError> discard(Repository& repo, const Paths& files) {
    if (files.empty()) return std::unexpected(IpcError::make("no_files", "choose at least one file to discard"));
    auto made = repo.discard(files);
    if (!made) return std::unexpected(failed(made.error()));
    // Nothing was stashed: say why rather than report a discard that did not happen.
    if (!*made) {
        // With several files no single one can be blamed, so the message gives just the number.
        if (files.size() > 1)
            return std::unexpected(IpcError::make(
                "nothing_to_discard", fmt::format("none of the {} files has changes to discard", files.size())));
        std::error_code ec;
        // Looks at the link itself and not its target, so a dangling symlink still counts as
        // existing.
        const bool exists = std::filesystem::exists(std::filesystem::symlink_status(
            std::filesystem::path(repo.workdir()) / files[0], ec));
        return std::unexpected(IpcError::make(
            "nothing_to_discard", exists ? fmt::format("{} has no changes to discard", files[0])
                                         : fmt::format("{} does not exist in this repository", files[0])));
    }
    return discard_point(files, std::move(*made));
}

// Commits and offers an undo that keeps the changes. With an earlier commit A the action is {A,
// true, none}; for a first commit B it is {none, true, B}.
std::expected<RecoveryPoint, IpcError> commit(Repository& repo, std::string_view message) {
    return committed(
        repo, [&] { return repo.commit(message); },
        [&](const std::optional<tarnvik_core::model::Oid>& before, const tarnvik_core::model::Oid& after) {
            const auto summary = commit_summary(message);
            // On an unborn branch the undo removes the branch again, only while it still points at
            // the commit made here.
            UndoAction::RestoreHead action{before, true, before ? std::nullopt : std::optional(after)};
            return RecoveryPoint::with_key(RecoveryPoint::local(fmt::format("Committed \"{}\"", summary), action),
                                           "undo.label.committed", {{"summary", summary}});
        });
}

// A missing message is handed to the backend as missing. HEAD before the call is the commit being
// replaced, so the undo goes back to it; the new id isn't needed.
std::expected<RecoveryPoint, IpcError> amend(Repository& repo, std::optional<std::string_view> message) {
    return committed(
        repo, [&] { return repo.amend(message); },
        [](const std::optional<tarnvik_core::model::Oid>& before, const tarnvik_core::model::Oid&) {
            return RecoveryPoint::with_key(
                RecoveryPoint::local("Amended last commit", UndoAction::RestoreHead{before, true, std::nullopt}),
                "undo.label.amended", {});
        });
}

// Works as amend does, with a message that must be given; undoing returns to the commit that had
// the old wording.
std::expected<RecoveryPoint, IpcError> reword(Repository& repo, std::string_view message) {
    return committed(
        repo, [&] { return repo.reword_head(message); },
        [](const std::optional<tarnvik_core::model::Oid>& before, const tarnvik_core::model::Oid&) {
            return RecoveryPoint::with_key(
                RecoveryPoint::local("Reworded commit", UndoAction::RestoreHead{before, true, std::nullopt}),
                "undo.label.reworded", {});
        });
}

}  // namespace tarnvik_desktop::commands::changes

