#pragma once
// The two interfaces between the commands and the way repository work is done: a back end that
// opens, clones and creates repositories, and one opened repository with every operation the
// commands may ask of it. A repository object is owned by the command that opened it, used by one
// thread at a time and holds no git process between operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "tarnvik_core/bisect.hpp"
#include "tarnvik_core/blame.hpp"
#include "tarnvik_core/conflict.hpp"
#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/error.hpp"
#include "tarnvik_core/insights.hpp"
#include "tarnvik_core/lfs.hpp"
#include "tarnvik_core/model.hpp"
#include "tarnvik_core/outcome.hpp"
#include "tarnvik_core/rebase_plan.hpp"
#include "tarnvik_core/reflog.hpp"
#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/submodule.hpp"
#include "tarnvik_core/tag.hpp"
#include "tarnvik_core/tree.hpp"
#include "tarnvik_core/undo.hpp"
#include "tarnvik_core/worktree.hpp"

namespace tarnvik_core {

// What a clone reports while it runs: first the git child's process id (once, so the caller can
// cancel the clone's process group), then one Progress per progress line git writes, then Exited.
struct CloneEvent {
    struct Spawned {
        std::uint32_t pid = 0;
        bool operator==(const Spawned&) const = default;
    };
    struct Progress {
        std::string phase;                    // 1 to 40 bytes, as git names the step
        std::optional<std::uint8_t> percent;  // 0 to 100
        bool operator==(const Progress&) const = default;
    };
    // git has ended but is not reaped yet, so its process id cannot belong to anyone else until the
    // receiver returns: the moment to forget the id. Delivered once, last, whenever Spawned was.
    struct Exited {
        bool operator==(const Exited&) const = default;
    };
    std::variant<Spawned, Progress, Exited> kind;
    bool operator==(const CloneEvent&) const = default;
};

// Receives clone events on the cloning thread; the clone waits for each call to return.
class CloneProgressReceiver {
public:
    virtual ~CloneProgressReceiver() = default;
    virtual void on_event(const CloneEvent& event) = 0;
};

// A receiver that forwards each event to a function.
class CloneProgressFunction final : public CloneProgressReceiver {
public:
    explicit CloneProgressFunction(std::function<void(const CloneEvent&)> f) : f_(std::move(f)) {}
    void on_event(const CloneEvent& event) override { f_(event); }

private:
    std::function<void(const CloneEvent&)> f_;
};

// One opened repository. Operations are declared in their fixed order; every one that can fail
// returns a Result. Paths are relative to the working tree unless said otherwise.
class Repository {
public:
    using Commits = std::vector<model::Commit>;
    using FileDiffs = std::vector<diff::FileDiff>;
    using Paths = std::vector<std::string>;

    virtual ~Repository() = default;

    virtual std::string_view workdir() const = 0;  // the working-tree root
    virtual bool trust() const = 0;                // opened as trusted
    virtual Result<std::vector<model::RepoRef>> refs() = 0;
    // (full remote ref name, object id) of every remote-tracking ref.
    virtual Result<std::vector<std::pair<std::string, std::string>>> remote_tips() = 0;
    virtual Result<std::vector<std::string>> local_branches() = 0;  // short names
    virtual Result<model::Status> status() = 0;
    virtual Result<Commits> log(std::string_view rev, std::uint64_t max_count) = 0;
    virtual Result<Commits> log_all(std::uint64_t max_count) = 0;
    // log_all with every message left empty (summaries stay), for views that fetch a message only
    // when they show it. `each`, when given, sees every commit in order as soon as it is listed,
    // so a caller can work while git still writes; the list is returned as well. A back end may
    // read less; by default the messages are dropped afterwards.
    using CommitVisitor = std::function<void(const model::Commit&)>;
    virtual Result<Commits> log_all_summaries(std::uint64_t max_count, const CommitVisitor& each = {}) {
        auto listed = log_all(max_count);
        if (listed)
            for (auto& c : *listed) {
                c.message.clear();
                if (each) each(c);
            }
        return listed;
    }
    // log_all_summaries read only as it streams: `each` sees every commit in order and nothing is
    // kept, so a whole history costs one commit at a time. Answers how many commits were listed.
    virtual Result<std::size_t> stream_all_summaries(std::uint64_t max_count, const CommitVisitor& each) {
        std::size_t count = 0;
        auto listed = log_all_summaries(max_count, [&](const model::Commit& c) {
            ++count;
            each(c);
        });
        if (!listed) return std::unexpected(std::move(listed.error()));
        return count;
    }
    virtual Result<bool> branch_merged(std::string_view branch) = 0;
    virtual Result<Commits> commits_at(const std::vector<model::Oid>& oids) = 0;
    virtual Result<Commits> history(std::string_view rev, std::uint64_t max_count,
                                    const history::HistoryFilter& filter) = 0;
    // history with every message left empty (summaries stay); a back end may read less.
    virtual Result<Commits> history_summaries(std::string_view rev, std::uint64_t max_count,
                                              const history::HistoryFilter& filter) {
        auto listed = history(rev, max_count, filter);
        if (listed)
            for (auto& c : *listed) c.message.clear();
        return listed;
    }
    virtual Result<std::optional<model::Oid>> head_oid() = 0;  // absent on an unborn branch
    virtual Result<std::optional<std::string>> current_branch() = 0;  // absent when detached
    virtual Result<std::optional<std::string>> config_get(std::string_view key) = 0;
    virtual Result<void> config_set(std::string_view key, std::string_view value) = 0;
    virtual Result<void> config_unset(std::string_view key) = 0;
    virtual Result<void> stage(const Paths& paths) = 0;
    virtual Result<void> unstage(const Paths& paths) = 0;
    // Stashes the changes of the paths away; answers the entry made, or nothing when none of them
    // had changes. A discard git refuses leaves no entry behind.
    virtual Result<std::optional<model::Oid>> discard(const Paths& paths) = 0;
    virtual Result<diff::FileDiff> diff_file(std::string_view path, bool staged) = 0;
    virtual Result<diff::FileDiff> diff_file_context(std::string_view path, bool staged, std::uint32_t context) = 0;
    // diff_file (or diff_file_context when `context` is given) as its JSON text, written while git
    // writes the diff: the same text as json::to_json of that record, grown by `room`.
    virtual Result<std::string> diff_file_json(std::string_view path, bool staged, std::optional<std::uint32_t> context,
                                               parse::FileDiffJson::Room room) {
        auto d = context ? diff_file_context(path, staged, *context) : diff_file(path, staged);
        if (!d) return std::unexpected(std::move(d.error()));
        std::string text;
        if (room) room(text, diff::json_size_hint(*d));
        json::to_json(text, *d);
        return text;
    }
    virtual Result<FileDiffs> diff_refs(std::string_view from, std::string_view to) = 0;
    virtual Result<FileDiffs> diff_refs_context(std::string_view from, std::string_view to,
                                                std::uint32_t context) = 0;
    virtual Result<Paths> changed_paths(std::string_view from, std::string_view to) = 0;
    virtual Result<FileDiffs> diff_refs_paths(std::string_view from, std::string_view to, const Paths& paths) = 0;
    virtual Result<std::vector<diff::FileStat>> diff_stat(std::string_view from, std::string_view to) = 0;
    virtual Result<compare::BranchComparisonStat> compare_stat(std::string_view base, std::string_view head) = 0;
    // (commits ahead, commits behind, file diffs)
    virtual Result<std::tuple<Commits, Commits, FileDiffs>> compare(std::string_view base, std::string_view head) = 0;
    virtual Result<FileDiffs> commit_diff(std::string_view oid) = 0;
    virtual Result<std::vector<grep::CodeMatch>> search_code(std::string_view query, std::string_view rev,
                                                             std::uint64_t limit) = 0;
    virtual Result<std::vector<tree::TreeEntry>> list_tree(std::string_view rev, std::string_view dir) = 0;
    // list_tree read only as it streams: `each` sees every entry as soon as it is listed, in git's
    // order or already in the listing order (tree::ListingJson orders either), and nothing is kept.
    virtual Result<void> stream_tree(std::string_view rev, std::string_view dir, const tree::LsTreeReader::Visitor& each) {
        auto listed = list_tree(rev, dir);
        if (!listed) return std::unexpected(std::move(listed.error()));
        for (const auto& e : *listed) each(e);
        return {};
    }
    virtual Result<tree::FileBlob> read_blob(std::string_view rev, std::string_view path) = 0;
    virtual Result<std::vector<blame::BlameLine>> blame(std::string_view path) = 0;
    virtual Result<Commits> file_history(std::string_view path, std::uint64_t max_count) = 0;
    // file_history read only as it streams: `each` sees every commit in order and nothing is kept.
    virtual Result<void> stream_file_history(std::string_view path, std::uint64_t max_count, const CommitVisitor& each) {
        auto listed = file_history(path, max_count);
        if (!listed) return std::unexpected(std::move(listed.error()));
        for (const auto& c : *listed) each(c);
        return {};
    }
    virtual Result<diff::FileDiff> file_diff_at(std::string_view oid, std::string_view path) = 0;
    virtual Result<std::vector<reflog::ReflogEntry>> reflog(std::uint64_t limit) = 0;
    // reflog read only as it streams: `each` sees every entry in order and nothing is kept.
    virtual Result<void> stream_reflog(std::uint64_t limit, const reflog::ReflogReader::Visitor& each) {
        auto listed = reflog(limit);
        if (!listed) return std::unexpected(std::move(listed.error()));
        for (const auto& e : *listed) each(e);
        return {};
    }
    virtual Result<undo::RecoveryPoint> uncommit(std::string_view to) = 0;
    virtual Result<undo::RecoveryPoint> reflog_restore(std::string_view oid) = 0;
    virtual Result<std::vector<submodule::Submodule>> submodules() = 0;
    virtual Result<void> submodule_update(std::optional<std::string_view> path, bool init, bool recursive) = 0;
    virtual Result<lfs::LfsStatus> lfs_status() = 0;
    virtual Result<std::vector<worktree::Worktree>> worktrees() = 0;
    virtual Result<void> worktree_add(std::string_view path, std::optional<std::string_view> branch, bool create) = 0;
    virtual Result<void> worktree_remove(std::string_view path, bool force) = 0;
    virtual Result<std::optional<std::string>> remote_url(std::string_view name) = 0;
    virtual Result<std::vector<remote::Remote>> remotes() = 0;
    virtual Result<void> remote_add(std::string_view name, std::string_view url) = 0;
    virtual Result<void> remote_rename(std::string_view old_name, std::string_view new_name) = 0;
    virtual Result<void> remote_remove(std::string_view name) = 0;
    virtual Result<void> remote_set_url(std::string_view name, std::string_view url) = 0;
    virtual Result<void> remote_prune(std::string_view name) = 0;
    virtual Result<std::optional<std::string>> transport_ssh_get() = 0;  // the pinned key path
    virtual Result<void> transport_ssh_set(std::optional<std::string_view> key_path) = 0;
    virtual Result<insights::RepoInsights> insights() = 0;
    virtual Result<std::string> gitignore_read() = 0;
    virtual Result<void> gitignore_write(std::string_view text) = 0;
    virtual Result<bool> gitignore_add(std::string_view pattern) = 0;  // true when added
    virtual Result<bisect::BisectState> bisect_status() = 0;
    virtual Result<bisect::BisectState> bisect_start(std::string_view good, std::string_view bad) = 0;
    virtual Result<bisect::BisectState> bisect_mark(bool bad) = 0;
    virtual Result<bisect::BisectState> bisect_skip() = 0;
    virtual Result<void> bisect_reset() = 0;
    virtual Result<void> apply_patch(std::string_view patch, bool cached, bool reverse) = 0;
    virtual Result<model::Oid> commit(std::string_view message) = 0;
    virtual Result<model::Oid> amend(std::optional<std::string_view> message) = 0;
    virtual Result<model::Oid> reword_head(std::string_view message) = 0;
    virtual Result<void> create_branch(std::string_view name, std::string_view start) = 0;
    virtual Result<void> checkout_force(std::string_view ref) = 0;
    virtual Result<void> checkout(std::string_view ref) = 0;
    virtual Result<MergeOutcome> merge(std::string_view source) = 0;
    virtual Result<std::string> pull_ref() = 0;  // what a pull merges
    virtual Result<MergeOutcome> merge_into(std::string_view target, std::string_view source) = 0;
    // Not an implementation's own: always the plain form of cherry_pick_opts.
    Result<MergeOutcome> cherry_pick(std::string_view oid) { return cherry_pick_opts(oid, false, false); }
    virtual Result<MergeOutcome> cherry_pick_opts(std::string_view oid, bool record_origin, bool no_commit) = 0;
    virtual Result<void> cherry_pick_abort() = 0;
    virtual Result<void> rename_branch(std::string_view old_name, std::string_view new_name) = 0;
    virtual Result<void> delete_branch(std::string_view name) = 0;
    virtual Result<std::vector<tag::Tag>> tags() = 0;
    virtual Result<void> create_tag(std::string_view name, std::string_view target,
                                    std::optional<std::string_view> message) = 0;
    virtual Result<void> delete_tag(std::string_view name) = 0;
    virtual Result<void> push_tag(std::string_view remote, std::string_view tag) = 0;
    virtual Result<MergePreview> merge_preview(std::string_view source) = 0;
    virtual Result<MergePreview> merge_preview_into(std::string_view target, std::string_view source) = 0;
    virtual Result<rebase::RebaseOutcome> rebase_branch_onto(std::string_view branch, std::string_view onto) = 0;
    virtual Result<void> stash_save(std::string_view message) = 0;
    virtual Result<void> stash_pop() = 0;
    virtual Result<std::vector<StashEntry>> stash_list() = 0;
    virtual Result<void> stash_push(std::string_view message, bool include_untracked) = 0;
    virtual Result<void> stash_apply(std::uint64_t index) = 0;
    virtual Result<void> stash_pop_at(std::uint64_t index) = 0;
    virtual Result<void> stash_drop(std::uint64_t index) = 0;
    virtual Result<FileDiffs> stash_show(std::uint64_t index) = 0;
    virtual Result<void> merge_abort() = 0;
    // Absent when no operation is in progress.
    virtual Result<std::optional<conflict::ConflictState>> conflict_state() = 0;
    virtual Result<conflict::ConflictFile> conflict_file(std::string_view path) = 0;
    virtual Result<void> resolve_conflict(std::string_view path, std::string_view content) = 0;
    virtual Result<void> resolve_conflict_side(std::string_view path, bool take_theirs) = 0;
    virtual Result<MergeOutcome> conflict_continue() = 0;
    virtual Result<void> conflict_abort() = 0;
    virtual Result<void> fetch(std::string_view remote) = 0;
    virtual Result<void> fast_forward(std::string_view branch) = 0;
    virtual Result<void> push(std::string_view remote, std::string_view refspec, bool force) = 0;
    virtual Result<void> push_branch(std::string_view remote, std::string_view branch) = 0;
    virtual Result<PushReport> push_report(std::string_view remote, std::string_view refspec, bool force) = 0;
    virtual Result<ForcePushPlan> force_push_plan() = 0;
    virtual Result<ForcePushReport> force_push(std::string_view expected_remote_oid) = 0;
    virtual Result<void> restore_remote_branch(std::string_view remote, std::string_view remote_branch,
                                               std::string_view restore_oid,
                                               std::string_view expected_current_oid) = 0;
    virtual Result<std::optional<std::string>> base_branch() = 0;
    virtual Result<std::optional<model::Oid>> ref_oid(std::string_view rev) = 0;
    // rev itself, or the remote-qualified name that names a commit.
    virtual Result<std::optional<std::string>> resolve_rev(std::string_view rev) = 0;
    virtual Result<std::optional<std::string>> fork_base(std::string_view branch,
                                                         const std::vector<std::string>& candidates) = 0;
    virtual std::uint32_t commit_count(std::string_view range) = 0;
    virtual Result<rebase::RebaseOutcome> rebase(const rebase::RebasePlan& plan) = 0;
    virtual Result<void> rebase_abort() = 0;
    virtual Result<void> apply_undo(const undo::UndoAction& action) = 0;
};

// A back end that produces repository objects.
class GitBackend {
public:
    virtual ~GitBackend() = default;

    // The repository that contains path.
    virtual Result<std::unique_ptr<Repository>> open(std::string_view path, bool trusted) = 0;
    // Clones url into dest, reporting progress on the calling thread; the clone is opened untrusted.
    virtual Result<std::unique_ptr<Repository>> clone_repo_with_progress(std::string_view url, std::string_view dest,
                                                                         CloneProgressReceiver& progress) = 0;
    // A new, empty repository at path, opened untrusted.
    virtual Result<std::unique_ptr<Repository>> init_repo(std::string_view path) = 0;
};

}  // namespace tarnvik_core
