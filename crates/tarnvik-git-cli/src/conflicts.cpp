// An operation stopped on conflicts: which one (from git's state files), its unmerged files, a file
// read as segments, resolving a file, and continuing or aborting. Nothing is kept between calls.
#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tarnvik_core/conflict.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::MergeOutcome;
using tarnvik_core::Result;
using tarnvik_core::conflict::ConflictFile;
using tarnvik_core::conflict::ConflictOp;
using tarnvik_core::conflict::ConflictState;
using tarnvik_core::text::decoded_trimmed;
namespace fs = std::filesystem;

namespace {

// A file whose first bytes hold a NUL is binary and is not parsed.
constexpr std::size_t kBinaryProbe = 8192;

// One row ties a path that git leaves while an operation is stopped to the arguments that continue
// or abort it.
struct InProgress {
    std::string_view state;  // file or folder in the git folder
    ConflictOp op;
    spawn::Args continue_args;
    spawn::Args abort_args;
};

// The order counts, because the first match wins. A rebase can leave CHERRY_PICK_HEAD or
// MERGE_HEAD as well while it replays a commit, so the rebase folders must come first or the wrong
// command would be run. The conflict style is set on each continue that may replay further
// commits, so that new conflicts also show the common base; a merge has only its commit left to
// make.
const std::array<InProgress, 5>& in_progress_table() {
    // Static storage keeps the row pointers given out by find_in_progress valid after the call.
    static const std::array<InProgress, 5> table = {{
        {"rebase-merge", ConflictOp::Rebase, {"-c", "merge.conflictStyle=zdiff3", "rebase", "--continue"}, {"rebase", "--abort"}},
        {"rebase-apply", ConflictOp::Rebase, {"-c", "merge.conflictStyle=zdiff3", "rebase", "--continue"}, {"rebase", "--abort"}},
        {"CHERRY_PICK_HEAD", ConflictOp::CherryPick, {"-c", "merge.conflictStyle=zdiff3", "cherry-pick", "--continue"},
         {"cherry-pick", "--abort"}},
        {"REVERT_HEAD", ConflictOp::Revert, {"-c", "merge.conflictStyle=zdiff3", "revert", "--continue"}, {"revert", "--abort"}},
        {"MERGE_HEAD", ConflictOp::Merge, {"commit", "--no-edit"}, {"merge", "--abort"}},
    }};
    return table;
}

// The operation in progress, by the first state path that exists (links followed).
Result<const InProgress*> find_in_progress(const CliRepository& repo) {
    auto g = repo.git_dir();
    if (!g) return std::unexpected(g.error());
    for (const auto& e : in_progress_table()) {
        std::error_code ec;
        // With the error code overload a failed lookup doesn't throw; it counts as not found and
        // the search goes on.
        if (fs::exists(*g / e.state, ec)) return &e;
    }
    // A null pointer inside a successful result means that nothing is in progress; callers must
    // test it apart from the error.
    return nullptr;
}

// Reads in binary mode so the bytes arrive unchanged. The messages name the path as the caller
// gave it, not the full one.
Result<std::string> read_all(const fs::path& p, std::string_view shown) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::unexpected(Error::git_failed(fmt::format("read {}: {}", shown, std::strerror(errno))));
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return std::unexpected(Error::git_failed(fmt::format("read {}: {}", shown, std::strerror(errno))));
    return bytes;
}

// Only offsets 0 to 8191 are searched: a first NUL at offset 8192 leaves the file counted as text.
// A shorter file is searched whole, and an empty one is text.
bool is_binary(std::string_view bytes) { return bytes.substr(0, kBinaryProbe).find('\0') != std::string_view::npos; }

}  // namespace

Result<std::vector<std::string>> CliRepository::unmerged_files() {
    auto st = status();
    if (!st) return std::unexpected(st.error());
    std::vector<std::string> files;
    for (const auto& f : st->files)
        if (f.index == tarnvik_core::model::StatusCode::Unmerged) files.push_back(f.path);
    return files;
}

auto CliRepository::conflict_state() -> Result<std::optional<ConflictState>> {
    auto found = find_in_progress(*this);
    if (!found) return std::unexpected(found.error());
    // An empty optional means no operation. A state with an empty file list is different: the
    // conflicts are settled but the operation still waits to be continued.
    if (!*found) return std::optional<ConflictState>();
    auto files = unmerged_files();
    if (!files) return std::unexpected(files.error());
    return std::optional<ConflictState>(ConflictState{(*found)->op, std::move(*files)});
}

// Reads the work tree copy, not git's index, so edits that have not been added yet are seen.
auto CliRepository::conflict_file(std::string_view path) -> Result<ConflictFile> {
    auto full = resolve_in_workdir(path);
    if (!full) return std::unexpected(full.error());
    auto bytes = read_all(*full, path);
    if (!bytes) return std::unexpected(bytes.error());
    ConflictFile file;
    file.path = std::string(path);
    // A binary file returns early with no segments, and its resolved flag is not worked out.
    if (is_binary(*bytes)) {
        file.binary = true;
        return file;
    }
    auto parsed = tarnvik_core::conflict::read_conflict_markers(tarnvik_core::text::decode_utf8_lossy(*bytes));
    file.segments = std::move(parsed.segments);
    // A block still open is an unresolved conflict even though no conflict segment shows it.
    file.resolved = !parsed.open_block;
    // One conflict segment is enough to make the file unresolved. Text without markers counts as
    // resolved even while git still lists the file as unmerged.
    for (const auto& s : file.segments)
        if (std::holds_alternative<tarnvik_core::conflict::ConflictSegment::Conflict>(s.kind)) file.resolved = false;
    return file;
}

auto CliRepository::resolve_conflict(std::string_view path, std::string_view content) -> Result<void> {
    // A file deleted on one side may be missing: then its folder must lie inside the work tree.
    fs::path target;
    if (auto full = resolve_in_workdir(path)) {
        target = *full;
    } else {
        const fs::path rel(path);
        // The last part must be a real file name, since it is joined to the checked folder
        // unchecked: "docs/" has none, and "docs/.." would step out of that folder.
        if (!rel.has_filename() || rel.filename() == ".." || rel.filename() == ".")
            return std::unexpected(full.error());
        // For "docs/a.txt" the folder checked is "docs"; a bare "a.txt" has no parent, so the work
        // tree itself is checked as ".".
        auto parent = resolve_in_workdir(rel.has_parent_path() ? rel.parent_path().string() : std::string("."));
        // The error for the file is reported, not the one for its folder, since the file is what
        // the caller asked about.
        if (!parent) return std::unexpected(full.error());
        target = *parent / rel.filename();
    }
    {
        // The block closes the stream before git add reads the file. The flush comes first so that
        // a failed write is noticed while it can still stop the staging; the file may by then be
        // truncated or partly written.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (out) out.flush();
        if (!out) return std::unexpected(Error::git_failed(fmt::format("write {}: {}", path, std::strerror(errno))));
    }
    // Adding the file replaces its unmerged index entries with one normal entry, which is how git
    // learns that the conflict is settled. If this fails, the new content stays on disk.
    auto added = git_.run_paths({"add", "--", std::string(path)});
    if (!added) return std::unexpected(added.error());
    return {};
}

// A text file is rebuilt from its own bytes, so line endings and bytes that are not UTF-8 stay
// as they were; a binary file is taken whole from git's copy of that side.
auto CliRepository::resolve_conflict_side(std::string_view path, bool take_theirs) -> Result<void> {
    auto full = resolve_in_workdir(path);
    if (!full) return std::unexpected(full.error());
    auto bytes = read_all(*full, path);
    if (!bytes) return std::unexpected(bytes.error());
    if (is_binary(*bytes)) {
        // This checkout writes the chosen side to the work tree but leaves the index unmerged, so
        // the add below is still needed. During a rebase git's "ours" is the branch being rebased
        // onto and "theirs" is the commit being replayed.
        auto side = git_.run_paths({"checkout", take_theirs ? "--theirs" : "--ours", "--", std::string(path)});
        if (!side) return std::unexpected(side.error());
        auto added = git_.run_paths({"add", "--", std::string(path)});
        if (!added) return std::unexpected(added.error());
        return {};
    }
    // From here the path is the same as for content sent by the caller: write the file, then add
    // it.
    return resolve_conflict(path, tarnvik_core::conflict::take_side(*bytes, take_theirs));
}

auto CliRepository::conflict_continue() -> Result<MergeOutcome> {
    auto found = find_in_progress(*this);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(Error::git_failed("no operation is in progress"));
    // The editor is replaced by a command that succeeds at once, so git keeps the prepared message
    // instead of waiting for input.
    auto ran = git_.run_sequenced((*found)->continue_args, {{"GIT_EDITOR", "true"}});
    if (!ran) return std::unexpected(ran.error());
    // The state is read afresh because continuing may finish the operation or stop it again at a
    // later commit.
    auto state = conflict_state();
    if (!state) return std::unexpected(state.error());
    // This test comes before the exit code, because git also exits non-zero when it stops on the
    // next conflict. If a rebase of three commits is continued after the first and the second
    // conflicts, the result is the second's files, not an error.
    if (*state && !(*state)->files.empty()) return MergeOutcome{MergeOutcome::Conflicts{std::move((*state)->files)}};
    // A failure with no unmerged files is a real one, such as a hook that refused the commit.
    if (ran->first != 0)
        return std::unexpected(Error::git_failed(fmt::format("continue failed: {}", decoded_trimmed(ran->second))));
    auto head = git_.run({"rev-parse", "HEAD"});
    if (!head) return std::unexpected(head.error());
    return MergeOutcome{MergeOutcome::Merged{decoded_trimmed(*head)}};
}

auto CliRepository::conflict_abort() -> Result<void> {
    auto found = find_in_progress(*this);
    if (!found) return std::unexpected(found.error());
    // Nothing to abort is a success, whereas conflict_continue reports an error in the same case.
    if (!*found) return {};
    auto out = git_.run((*found)->abort_args);
    if (!out) return std::unexpected(out.error());
    return {};
}

// Names its operation outright instead of choosing it from the state files as conflict_abort does;
// the same holds for the cherry-pick and rebase forms.
auto CliRepository::merge_abort() -> Result<void> {
    auto out = git_.run({"merge", "--abort"});
    if (!out) return std::unexpected(out.error());
    return {};
}

auto CliRepository::cherry_pick_abort() -> Result<void> {
    auto out = git_.run({"cherry-pick", "--abort"});
    if (!out) return std::unexpected(out.error());
    return {};
}

auto CliRepository::rebase_abort() -> Result<void> {
    auto out = git_.run({"rebase", "--abort"});
    if (!out) return std::unexpected(out.error());
    return {};
}

}  // namespace tarnvik_git_cli
