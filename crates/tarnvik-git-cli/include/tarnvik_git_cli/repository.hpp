#pragma once
// The repository interface implemented by running git: one object per opened repository, holding
// its work tree, its runner value and its trusted flag. Each domain's operations live in their own
// source file (src/<domain>.cpp).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnvik_core/capability.hpp"
#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_git_cli/spawn.hpp"

namespace tarnvik_git_cli {

class CliRepository final : public tarnvik_core::Repository {
public:
    // Built by CliBackend::open for a top-level working folder.
    CliRepository(std::filesystem::path work_tree, bool trusted);

    std::string_view workdir() const override;
    bool trust() const override;
    tarnvik_core::Result<std::vector<tarnvik_core::model::RepoRef>> refs() override;
    tarnvik_core::Result<std::vector<std::pair<std::string, std::string>>> remote_tips() override;
    tarnvik_core::Result<std::vector<std::string>> local_branches() override;
    tarnvik_core::Result<tarnvik_core::model::Status> status() override;
    tarnvik_core::Result<Commits> log(std::string_view rev, std::uint64_t max_count) override;
    tarnvik_core::Result<Commits> log_all(std::uint64_t max_count) override;
    tarnvik_core::Result<Commits> log_all_summaries(std::uint64_t max_count, const CommitVisitor& each = {}) override;
    tarnvik_core::Result<std::size_t> stream_all_summaries(std::uint64_t max_count, const CommitVisitor& each) override;
    tarnvik_core::Result<bool> branch_merged(std::string_view branch) override;
    tarnvik_core::Result<Commits> commits_at(const std::vector<tarnvik_core::model::Oid>& oids) override;
    tarnvik_core::Result<Commits> history(std::string_view rev, std::uint64_t max_count, const tarnvik_core::history::HistoryFilter& filter) override;
    tarnvik_core::Result<Commits> history_summaries(std::string_view rev, std::uint64_t max_count, const tarnvik_core::history::HistoryFilter& filter) override;
    tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> head_oid() override;
    tarnvik_core::Result<std::optional<std::string>> current_branch() override;
    tarnvik_core::Result<std::optional<std::string>> config_get(std::string_view key) override;
    tarnvik_core::Result<void> config_set(std::string_view key, std::string_view value) override;
    tarnvik_core::Result<void> config_unset(std::string_view key) override;
    tarnvik_core::Result<void> stage(const Paths& paths) override;
    tarnvik_core::Result<void> unstage(const Paths& paths) override;
    tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> discard(const Paths& paths) override;
    tarnvik_core::Result<tarnvik_core::diff::FileDiff> diff_file(std::string_view path, bool staged) override;
    tarnvik_core::Result<tarnvik_core::diff::FileDiff> diff_file_context(std::string_view path, bool staged, std::uint32_t context) override;
    tarnvik_core::Result<std::string> diff_file_json(std::string_view path, bool staged,
                                                     std::optional<std::uint32_t> context,
                                                     tarnvik_core::parse::FileDiffJson::Room room) override;
    tarnvik_core::Result<FileDiffs> diff_refs(std::string_view from, std::string_view to) override;
    tarnvik_core::Result<FileDiffs> diff_refs_context(std::string_view from, std::string_view to, std::uint32_t context) override;
    tarnvik_core::Result<Paths> changed_paths(std::string_view from, std::string_view to) override;
    tarnvik_core::Result<FileDiffs> diff_refs_paths(std::string_view from, std::string_view to, const Paths& paths) override;
    tarnvik_core::Result<std::vector<tarnvik_core::diff::FileStat>> diff_stat(std::string_view from, std::string_view to) override;
    tarnvik_core::Result<tarnvik_core::compare::BranchComparisonStat> compare_stat(std::string_view base, std::string_view head) override;
    tarnvik_core::Result<std::tuple<Commits, Commits, FileDiffs>> compare(std::string_view base, std::string_view head) override;
    tarnvik_core::Result<FileDiffs> commit_diff(std::string_view oid) override;
    tarnvik_core::Result<std::vector<tarnvik_core::grep::CodeMatch>> search_code(std::string_view query, std::string_view rev, std::uint64_t limit) override;
    tarnvik_core::Result<std::vector<tarnvik_core::tree::TreeEntry>> list_tree(std::string_view rev, std::string_view dir) override;
    tarnvik_core::Result<void> stream_tree(std::string_view rev, std::string_view dir,
                                           const tarnvik_core::tree::LsTreeReader::Visitor& each) override;
    tarnvik_core::Result<tarnvik_core::tree::FileBlob> read_blob(std::string_view rev, std::string_view path) override;
    tarnvik_core::Result<std::vector<tarnvik_core::blame::BlameLine>> blame(std::string_view path) override;
    tarnvik_core::Result<Commits> file_history(std::string_view path, std::uint64_t max_count) override;
    tarnvik_core::Result<void> stream_file_history(std::string_view path, std::uint64_t max_count,
                                                   const CommitVisitor& each) override;
    tarnvik_core::Result<tarnvik_core::diff::FileDiff> file_diff_at(std::string_view oid, std::string_view path) override;
    tarnvik_core::Result<std::vector<tarnvik_core::reflog::ReflogEntry>> reflog(std::uint64_t limit) override;
    tarnvik_core::Result<void> stream_reflog(std::uint64_t limit,
                                             const tarnvik_core::reflog::ReflogReader::Visitor& each) override;
    tarnvik_core::Result<tarnvik_core::undo::RecoveryPoint> uncommit(std::string_view to) override;
    tarnvik_core::Result<tarnvik_core::undo::RecoveryPoint> reflog_restore(std::string_view oid) override;
    tarnvik_core::Result<std::vector<tarnvik_core::submodule::Submodule>> submodules() override;
    tarnvik_core::Result<void> submodule_update(std::optional<std::string_view> path, bool init, bool recursive) override;
    tarnvik_core::Result<tarnvik_core::lfs::LfsStatus> lfs_status() override;
    tarnvik_core::Result<std::vector<tarnvik_core::worktree::Worktree>> worktrees() override;
    tarnvik_core::Result<void> worktree_add(std::string_view path, std::optional<std::string_view> branch, bool create) override;
    tarnvik_core::Result<void> worktree_remove(std::string_view path, bool force) override;
    tarnvik_core::Result<std::optional<std::string>> remote_url(std::string_view name) override;
    tarnvik_core::Result<std::vector<tarnvik_core::remote::Remote>> remotes() override;
    tarnvik_core::Result<void> remote_add(std::string_view name, std::string_view url) override;
    tarnvik_core::Result<void> remote_rename(std::string_view old_name, std::string_view new_name) override;
    tarnvik_core::Result<void> remote_remove(std::string_view name) override;
    tarnvik_core::Result<void> remote_set_url(std::string_view name, std::string_view url) override;
    tarnvik_core::Result<void> remote_prune(std::string_view name) override;
    tarnvik_core::Result<std::optional<std::string>> transport_ssh_get() override;
    tarnvik_core::Result<void> transport_ssh_set(std::optional<std::string_view> key_path) override;
    tarnvik_core::Result<tarnvik_core::insights::RepoInsights> insights() override;
    tarnvik_core::Result<std::string> gitignore_read() override;
    tarnvik_core::Result<void> gitignore_write(std::string_view text) override;
    tarnvik_core::Result<bool> gitignore_add(std::string_view pattern) override;
    tarnvik_core::Result<tarnvik_core::bisect::BisectState> bisect_status() override;
    tarnvik_core::Result<tarnvik_core::bisect::BisectState> bisect_start(std::string_view good, std::string_view bad) override;
    tarnvik_core::Result<tarnvik_core::bisect::BisectState> bisect_mark(bool bad) override;
    tarnvik_core::Result<tarnvik_core::bisect::BisectState> bisect_skip() override;
    tarnvik_core::Result<void> bisect_reset() override;
    tarnvik_core::Result<void> apply_patch(std::string_view patch, bool cached, bool reverse) override;
    tarnvik_core::Result<tarnvik_core::model::Oid> commit(std::string_view message) override;
    tarnvik_core::Result<tarnvik_core::model::Oid> amend(std::optional<std::string_view> message) override;
    tarnvik_core::Result<tarnvik_core::model::Oid> reword_head(std::string_view message) override;
    tarnvik_core::Result<void> create_branch(std::string_view name, std::string_view start) override;
    tarnvik_core::Result<void> checkout_force(std::string_view ref) override;
    tarnvik_core::Result<void> checkout(std::string_view ref) override;
    tarnvik_core::Result<tarnvik_core::MergeOutcome> merge(std::string_view source) override;
    tarnvik_core::Result<std::string> pull_ref() override;
    tarnvik_core::Result<tarnvik_core::MergeOutcome> merge_into(std::string_view target, std::string_view source) override;
    tarnvik_core::Result<tarnvik_core::MergeOutcome> cherry_pick_opts(std::string_view oid, bool record_origin, bool no_commit) override;
    tarnvik_core::Result<void> cherry_pick_abort() override;
    tarnvik_core::Result<void> rename_branch(std::string_view old_name, std::string_view new_name) override;
    tarnvik_core::Result<void> delete_branch(std::string_view name) override;
    tarnvik_core::Result<std::vector<tarnvik_core::tag::Tag>> tags() override;
    tarnvik_core::Result<void> create_tag(std::string_view name, std::string_view target, std::optional<std::string_view> message) override;
    tarnvik_core::Result<void> delete_tag(std::string_view name) override;
    tarnvik_core::Result<void> push_tag(std::string_view remote, std::string_view tag) override;
    tarnvik_core::Result<tarnvik_core::MergePreview> merge_preview(std::string_view source) override;
    tarnvik_core::Result<tarnvik_core::MergePreview> merge_preview_into(std::string_view target, std::string_view source) override;
    tarnvik_core::Result<tarnvik_core::rebase::RebaseOutcome> rebase_branch_onto(std::string_view branch, std::string_view onto) override;
    tarnvik_core::Result<void> stash_save(std::string_view message) override;
    tarnvik_core::Result<void> stash_pop() override;
    tarnvik_core::Result<std::vector<tarnvik_core::StashEntry>> stash_list() override;
    tarnvik_core::Result<void> stash_push(std::string_view message, bool include_untracked) override;
    tarnvik_core::Result<void> stash_apply(std::uint64_t index) override;
    tarnvik_core::Result<void> stash_pop_at(std::uint64_t index) override;
    tarnvik_core::Result<void> stash_drop(std::uint64_t index) override;
    tarnvik_core::Result<FileDiffs> stash_show(std::uint64_t index) override;
    tarnvik_core::Result<void> merge_abort() override;
    tarnvik_core::Result<std::optional<tarnvik_core::conflict::ConflictState>> conflict_state() override;
    tarnvik_core::Result<tarnvik_core::conflict::ConflictFile> conflict_file(std::string_view path) override;
    tarnvik_core::Result<void> resolve_conflict(std::string_view path, std::string_view content) override;
    tarnvik_core::Result<void> resolve_conflict_side(std::string_view path, bool take_theirs) override;
    tarnvik_core::Result<tarnvik_core::MergeOutcome> conflict_continue() override;
    tarnvik_core::Result<void> conflict_abort() override;
    tarnvik_core::Result<void> fetch(std::string_view remote) override;
    tarnvik_core::Result<void> fast_forward(std::string_view branch) override;
    tarnvik_core::Result<void> push(std::string_view remote, std::string_view refspec, bool force) override;
    tarnvik_core::Result<void> push_branch(std::string_view remote, std::string_view branch) override;
    tarnvik_core::Result<tarnvik_core::PushReport> push_report(std::string_view remote, std::string_view refspec, bool force) override;
    tarnvik_core::Result<tarnvik_core::ForcePushPlan> force_push_plan() override;
    tarnvik_core::Result<tarnvik_core::ForcePushReport> force_push(std::string_view expected_remote_oid) override;
    tarnvik_core::Result<void> restore_remote_branch(std::string_view remote, std::string_view remote_branch, std::string_view restore_oid, std::string_view expected_current_oid) override;
    tarnvik_core::Result<std::optional<std::string>> base_branch() override;
    tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> ref_oid(std::string_view rev) override;
    tarnvik_core::Result<std::optional<std::string>> resolve_rev(std::string_view rev) override;
    tarnvik_core::Result<std::optional<std::string>> fork_base(std::string_view branch, const std::vector<std::string>& candidates) override;
    std::uint32_t commit_count(std::string_view range) override;
    tarnvik_core::Result<tarnvik_core::rebase::RebaseOutcome> rebase(const tarnvik_core::rebase::RebasePlan& plan) override;
    tarnvik_core::Result<void> rebase_abort() override;
    tarnvik_core::Result<void> apply_undo(const tarnvik_core::undo::UndoAction& action) override;

    // Revision helpers for the other domains. Callers guard page values first: these add no guard.
    // Exit status 0 of "show-ref --verify"; false when git cannot start.
    bool ref_exists(std::string_view ref) const;
    // a is an ancestor of b (or equal); false on any failure.
    bool is_ancestor(std::string_view a, std::string_view b) const;
    // (commits only in a, commits only in b).
    tarnvik_core::Result<std::pair<std::uint32_t, std::uint32_t>> ahead_behind(std::string_view a, std::string_view b) const;
    // Commits in a range; 0 on any failure.
    std::uint32_t rev_count(std::string_view range) const;
    tarnvik_core::Result<std::vector<std::string>> remote_names() const;
    // The commit id rev names; GitFailed "{rev} does not name a commit" otherwise.
    tarnvik_core::Result<tarnvik_core::model::Oid> rev_parse_commit(std::string_view rev) const;
    // The canonical path of rel inside the work tree; refused when it leaves it. A path that does
    // not exist passes when the part of it that exists stays inside.
    tarnvik_core::Result<std::filesystem::path> resolve_in_workdir(std::string_view rel) const;
    tarnvik_core::Result<std::filesystem::path> git_dir() const;
    // The bisect state after a bisect command printed `output`: what it says, with the first bad
    // commit's subject and the commit under test read from git when it does not say them.
    tarnvik_core::bisect::BisectState bisect_state_from(std::string_view output) const;
    // Commits of a range ("a..b"), topological order.
    tarnvik_core::Result<Commits> log_range(std::string_view range, std::uint64_t max_count);

    // Where a force push of the current branch goes: its upstream as configured, else the branch
    // of the same name on "origin" or on the only remote.
    struct PushTarget {
        std::string branch;
        std::string remote;
        std::string remote_branch;
    };
    tarnvik_core::Result<PushTarget> force_target();

    // The runner of local operations (remote access off).
    const spawn::Git& git() const noexcept { return git_; }
    // The runner of network operations: the same repository and trust, remote access on.
    spawn::Git network_git() const { return spawn::Git{work_tree_, trusted_, true}; }
    const std::filesystem::path& work_tree() const noexcept { return work_tree_; }

private:
    // The "--force-with-lease={ref}:{oid}" of a forced push of refspec, naming the tip last seen.
    tarnvik_core::Result<spawn::Args> forced_lease(std::string_view remote, std::string_view refspec) const;
    // The paths status reports unmerged, in its order: what an operation stopped on.
    tarnvik_core::Result<std::vector<std::string>> unmerged_files();
    std::filesystem::path work_tree_;
    std::string work_tree_text_;
    spawn::Git git_;
    bool trusted_ = false;
};

// The user's global git identity: (name, email), each absent when not set.
using Identity = std::pair<std::optional<std::string>, std::optional<std::string>>;

// The git-executable back end: opens, creates and clones repositories. Cheap; made per command.
class CliBackend final : public tarnvik_core::GitBackend {
public:
    CliBackend();

    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> open(std::string_view path, bool trusted) override;
    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> clone_repo_with_progress(
        std::string_view url, std::string_view dest, tarnvik_core::CloneProgressReceiver& progress) override;
    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> init_repo(std::string_view path) override;

    // git's version text, queried once per process (a failure is not remembered).
    static tarnvik_core::Result<std::string> git_version();

    // The global user.name and user.email; a half that git cannot read is absent. Never fails.
    Identity identity_get() const;
    // Writes the non-empty values to the global configuration (an empty one is left as it is); a
    // value beginning with "-" is refused before anything is written.
    tarnvik_core::Result<void> identity_set(std::string_view name, std::string_view email) const;
    // The key pairs in ~/.ssh: private keys with a ".pub" file beside them, sorted by name. Never fails.
    std::vector<tarnvik_core::sshcfg::SshKey> list_ssh_keys() const;

    // Every capability: this back end refuses nothing for want of one.
    const std::set<tarnvik_core::capability::Capability>& capabilities() const noexcept { return capabilities_; }

private:
    std::set<tarnvik_core::capability::Capability> capabilities_;
};

// Stops a clone started by CliBackend::clone_repo_with_progress, given the process id its Spawned
// event reported: SIGTERM to git's process group (to the process alone when the group cannot be
// signalled). The id is git's until the clone's Exited event has been handled; never call this
// after that.
void cancel_clone(std::uint32_t pid) noexcept;

// The password the user's credential helpers hold for https://{host}, asked with "git credential
// fill" outside any repository (so only the user's and the system's helpers answer) and without
// prompting. Absent for a malformed host and for any failure.
std::optional<std::string> credential_password_for_host(std::string_view host);

}  // namespace tarnvik_git_cli
