/*
 * Test doubles for the repository interface and for the backend that opens repositories. A call on
 * a stub lands either in a derived override or in a default that returns the error built by
 * missing(), without running git or touching the disk. StubBackend hands open() to a function
 * supplied by the test, which can build such a derived stub, and answers cloning and creating with
 * the same kind of error. The working directory, the trust flag and commit_count() return plain
 * values, so these three can't signal that a test left them out.
 */
#pragma once
// A repository whose every operation fails with "not provided by this stub: <operation>". Tests
// derive from it and override only the operations they exercise. StubBackend opens whatever its
// opener makes and can neither clone nor create.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tarnvik_core/repository.hpp"

namespace tarnvik_testing {

// Each default stands alone and none calls another, so overriding one operation changes nothing
// for its relatives. The override keyword makes the compiler reject a signature that no longer
// matches the base, so this class has to follow such changes to Repository before the tests build
// again.
class StubRepository : public tarnvik_core::Repository {
public:
    using Error = tarnvik_core::Error;

    // The directory is only stored, not opened or checked, so it need not exist. A derived class
    // that forwards nothing gets an untrusted repository at "/stub". Explicit keeps a plain string
    // from turning into a repository unasked.
    explicit StubRepository(std::string workdir = "/stub", bool trusted = false)
        : workdir_(std::move(workdir)), trusted_(trusted) {}

    // Returning std::unexpected rather than a finished Result lets one helper serve results of
    // void, lists and owning pointers alike. It is static and public so that StubBackend can use
    // it without a repository, and a derived override can fall back on it for arguments it does
    // not handle.
    static std::unexpected<Error> missing(std::string_view op) {
        // The view becomes a std::string first because a literal and a string_view don't join with
        // +. For "refs" the text is "not provided by this stub: refs".
        return std::unexpected(Error::git_failed("not provided by this stub: " + std::string(op)));
    }

    // The view points into workdir_, so it is valid only while this object lives; a caller that
    // keeps the path longer must copy it.
    std::string_view workdir() const override { return workdir_; }
    // Reports the constructor's flag. StubBackend::open() does not set it, so an opener has to
    // pass its own trusted argument on to the stub if a test is to see it here.
    bool trust() const override { return trusted_; }
    // Lists fail rather than come back empty, so a test can tell "there are no refs" from "refs()
    // was not overridden".
    tarnvik_core::Result<std::vector<tarnvik_core::model::RepoRef>> refs() override { return missing("refs"); }
    tarnvik_core::Result<std::vector<std::pair<std::string, std::string>>> remote_tips() override { return missing("remote_tips"); }
    tarnvik_core::Result<std::vector<std::string>> local_branches() override { return missing("local_branches"); }
    tarnvik_core::Result<tarnvik_core::model::Status> status() override { return missing("status"); }
    // Parameters stay unnamed because the defaults ignore them: whatever text or number is passed,
    // the error is the same, and arguments are not checked.
    tarnvik_core::Result<Commits> log(std::string_view, std::uint64_t) override { return missing("log"); }
    tarnvik_core::Result<Commits> log_all(std::uint64_t) override { return missing("log_all"); }
    // The error is a third outcome beside true and false, so a caller must look at whether there
    // is a value before it reads the answer.
    tarnvik_core::Result<bool> branch_merged(std::string_view) override { return missing("branch_merged"); }
    tarnvik_core::Result<Commits> commits_at(const std::vector<tarnvik_core::model::Oid>&) override { return missing("commits_at"); }
    tarnvik_core::Result<Commits> history(std::string_view, std::uint64_t, const tarnvik_core::history::HistoryFilter&) override { return missing("history"); }
    // For the optional results an error is not the same as a success holding nullopt. A test of
    // the "no value" case must override the method and return std::nullopt; the same goes for
    // current_branch() and config_get() below.
    tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> head_oid() override { return missing("head_oid"); }
    tarnvik_core::Result<std::optional<std::string>> current_branch() override { return missing("current_branch"); }
    tarnvik_core::Result<std::optional<std::string>> config_get(std::string_view) override { return missing("config_get"); }
    // Nothing is remembered: the write fails and leaves no value for config_get() to find. A test
    // that sets and then reads has to override both over storage of its own.
    tarnvik_core::Result<void> config_set(std::string_view, std::string_view) override { return missing("config_set"); }
    tarnvik_core::Result<void> config_unset(std::string_view) override { return missing("config_unset"); }
    tarnvik_core::Result<void> stage(const Paths&) override { return missing("stage"); }
    tarnvik_core::Result<void> unstage(const Paths&) override { return missing("unstage"); }
    tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> discard(const Paths&) override { return missing("discard"); }
    tarnvik_core::Result<tarnvik_core::diff::FileDiff> diff_file(std::string_view, bool) override { return missing("diff_file"); }
    // Independent of diff_file(): if only that one is overridden, a caller coming through here
    // still gets "not provided by this stub: diff_file_context". The name in the message shows
    // which of the two the tested code really called.
    tarnvik_core::Result<tarnvik_core::diff::FileDiff> diff_file_context(std::string_view, bool, std::uint32_t) override { return missing("diff_file_context"); }
    tarnvik_core::Result<FileDiffs> diff_refs(std::string_view, std::string_view) override { return missing("diff_refs"); }
    tarnvik_core::Result<FileDiffs> diff_refs_context(std::string_view, std::string_view, std::uint32_t) override { return missing("diff_refs_context"); }
    tarnvik_core::Result<Paths> changed_paths(std::string_view, std::string_view) override { return missing("changed_paths"); }
    tarnvik_core::Result<FileDiffs> diff_refs_paths(std::string_view, std::string_view, const Paths&) override { return missing("diff_refs_paths"); }
    tarnvik_core::Result<std::vector<tarnvik_core::diff::FileStat>> diff_stat(std::string_view, std::string_view) override { return missing("diff_stat"); }
    tarnvik_core::Result<tarnvik_core::compare::BranchComparisonStat> compare_stat(std::string_view, std::string_view) override { return missing("compare_stat"); }
    // One error replaces the whole tuple, so there is no half result; an override has to supply
    // both commit lists and the file diffs together.
    tarnvik_core::Result<std::tuple<Commits, Commits, FileDiffs>> compare(std::string_view, std::string_view) override { return missing("compare"); }
    tarnvik_core::Result<FileDiffs> commit_diff(std::string_view) override { return missing("commit_diff"); }
    tarnvik_core::Result<std::vector<tarnvik_core::grep::CodeMatch>> search_code(std::string_view, std::string_view, std::uint64_t) override { return missing("search_code"); }
    tarnvik_core::Result<std::vector<tarnvik_core::tree::TreeEntry>> list_tree(std::string_view, std::string_view) override { return missing("list_tree"); }
    tarnvik_core::Result<tarnvik_core::tree::FileBlob> read_blob(std::string_view, std::string_view) override { return missing("read_blob"); }
    tarnvik_core::Result<std::vector<tarnvik_core::blame::BlameLine>> blame(std::string_view) override { return missing("blame"); }
    tarnvik_core::Result<Commits> file_history(std::string_view, std::uint64_t) override { return missing("file_history"); }
    tarnvik_core::Result<tarnvik_core::diff::FileDiff> file_diff_at(std::string_view, std::string_view) override { return missing("file_diff_at"); }
    tarnvik_core::Result<std::vector<tarnvik_core::reflog::ReflogEntry>> reflog(std::uint64_t) override { return missing("reflog"); }
    tarnvik_core::Result<tarnvik_core::undo::RecoveryPoint> uncommit(std::string_view) override { return missing("uncommit"); }
    tarnvik_core::Result<tarnvik_core::undo::RecoveryPoint> reflog_restore(std::string_view) override { return missing("reflog_restore"); }
    tarnvik_core::Result<std::vector<tarnvik_core::submodule::Submodule>> submodules() override { return missing("submodules"); }
    // An override can be handed nullopt, so it must test the optional before reading the view. The
    // two flags differ only by position, and swapping them would still compile.
    tarnvik_core::Result<void> submodule_update(std::optional<std::string_view>, bool, bool) override { return missing("submodule_update"); }
    tarnvik_core::Result<tarnvik_core::lfs::LfsStatus> lfs_status() override { return missing("lfs_status"); }
    tarnvik_core::Result<std::vector<tarnvik_core::worktree::Worktree>> worktrees() override { return missing("worktrees"); }
    tarnvik_core::Result<void> worktree_add(std::string_view, std::optional<std::string_view>, bool) override { return missing("worktree_add"); }
    tarnvik_core::Result<void> worktree_remove(std::string_view, bool) override { return missing("worktree_remove"); }
    tarnvik_core::Result<std::optional<std::string>> remote_url(std::string_view) override { return missing("remote_url"); }
    tarnvik_core::Result<std::vector<tarnvik_core::remote::Remote>> remotes() override { return missing("remotes"); }
    tarnvik_core::Result<void> remote_add(std::string_view, std::string_view) override { return missing("remote_add"); }
    tarnvik_core::Result<void> remote_rename(std::string_view, std::string_view) override { return missing("remote_rename"); }
    tarnvik_core::Result<void> remote_remove(std::string_view) override { return missing("remote_remove"); }
    tarnvik_core::Result<void> remote_set_url(std::string_view, std::string_view) override { return missing("remote_set_url"); }
    tarnvik_core::Result<void> remote_prune(std::string_view) override { return missing("remote_prune"); }
    tarnvik_core::Result<std::optional<std::string>> transport_ssh_get() override { return missing("transport_ssh_get"); }
    tarnvik_core::Result<void> transport_ssh_set(std::optional<std::string_view>) override { return missing("transport_ssh_set"); }
    tarnvik_core::Result<tarnvik_core::insights::RepoInsights> insights() override { return missing("insights"); }
    tarnvik_core::Result<std::string> gitignore_read() override { return missing("gitignore_read"); }
    tarnvik_core::Result<void> gitignore_write(std::string_view) override { return missing("gitignore_write"); }
    tarnvik_core::Result<bool> gitignore_add(std::string_view) override { return missing("gitignore_add"); }
    tarnvik_core::Result<tarnvik_core::bisect::BisectState> bisect_status() override { return missing("bisect_status"); }
    // No bisect state is kept between calls. A test that walks through start, mark and skip must
    // override each step it uses and carry the state in its derived class.
    tarnvik_core::Result<tarnvik_core::bisect::BisectState> bisect_start(std::string_view, std::string_view) override { return missing("bisect_start"); }
    tarnvik_core::Result<tarnvik_core::bisect::BisectState> bisect_mark(bool) override { return missing("bisect_mark"); }
    tarnvik_core::Result<tarnvik_core::bisect::BisectState> bisect_skip() override { return missing("bisect_skip"); }
    tarnvik_core::Result<void> bisect_reset() override { return missing("bisect_reset"); }
    tarnvik_core::Result<void> apply_patch(std::string_view, bool, bool) override { return missing("apply_patch"); }
    tarnvik_core::Result<tarnvik_core::model::Oid> commit(std::string_view) override { return missing("commit"); }
    tarnvik_core::Result<tarnvik_core::model::Oid> amend(std::optional<std::string_view>) override { return missing("amend"); }
    tarnvik_core::Result<tarnvik_core::model::Oid> reword_head(std::string_view) override { return missing("reword_head"); }
    tarnvik_core::Result<void> create_branch(std::string_view, std::string_view) override { return missing("create_branch"); }
    tarnvik_core::Result<void> checkout_force(std::string_view) override { return missing("checkout_force"); }
    tarnvik_core::Result<void> checkout(std::string_view) override { return missing("checkout"); }
    // The default fails in the error channel and never produces a MergeOutcome. A test of a
    // particular outcome must return it as a success value, separately for merge_into(),
    // cherry_pick_opts() and conflict_continue() where those are used.
    tarnvik_core::Result<tarnvik_core::MergeOutcome> merge(std::string_view) override { return missing("merge"); }
    tarnvik_core::Result<std::string> pull_ref() override { return missing("pull_ref"); }
    tarnvik_core::Result<tarnvik_core::MergeOutcome> merge_into(std::string_view, std::string_view) override { return missing("merge_into"); }
    tarnvik_core::Result<tarnvik_core::MergeOutcome> cherry_pick_opts(std::string_view, bool, bool) override { return missing("cherry_pick_opts"); }
    tarnvik_core::Result<void> cherry_pick_abort() override { return missing("cherry_pick_abort"); }
    tarnvik_core::Result<void> rename_branch(std::string_view, std::string_view) override { return missing("rename_branch"); }
    tarnvik_core::Result<void> delete_branch(std::string_view) override { return missing("delete_branch"); }
    tarnvik_core::Result<std::vector<tarnvik_core::tag::Tag>> tags() override { return missing("tags"); }
    tarnvik_core::Result<void> create_tag(std::string_view, std::string_view, std::optional<std::string_view>) override { return missing("create_tag"); }
    tarnvik_core::Result<void> delete_tag(std::string_view) override { return missing("delete_tag"); }
    tarnvik_core::Result<void> push_tag(std::string_view, std::string_view) override { return missing("push_tag"); }
    tarnvik_core::Result<tarnvik_core::MergePreview> merge_preview(std::string_view) override { return missing("merge_preview"); }
    tarnvik_core::Result<tarnvik_core::MergePreview> merge_preview_into(std::string_view, std::string_view) override { return missing("merge_preview_into"); }
    tarnvik_core::Result<tarnvik_core::rebase::RebaseOutcome> rebase_branch_onto(std::string_view, std::string_view) override { return missing("rebase_branch_onto"); }
    tarnvik_core::Result<void> stash_save(std::string_view) override { return missing("stash_save"); }
    // Does not forward to stash_pop_at() with index 0, so a test must override the very method its
    // code calls.
    tarnvik_core::Result<void> stash_pop() override { return missing("stash_pop"); }
    tarnvik_core::Result<std::vector<tarnvik_core::StashEntry>> stash_list() override { return missing("stash_list"); }
    tarnvik_core::Result<void> stash_push(std::string_view, bool) override { return missing("stash_push"); }
    tarnvik_core::Result<void> stash_apply(std::uint64_t) override { return missing("stash_apply"); }
    tarnvik_core::Result<void> stash_pop_at(std::uint64_t) override { return missing("stash_pop_at"); }
    tarnvik_core::Result<void> stash_drop(std::uint64_t) override { return missing("stash_drop"); }
    tarnvik_core::Result<FileDiffs> stash_show(std::uint64_t) override { return missing("stash_show"); }
    tarnvik_core::Result<void> merge_abort() override { return missing("merge_abort"); }
    tarnvik_core::Result<std::optional<tarnvik_core::conflict::ConflictState>> conflict_state() override { return missing("conflict_state"); }
    tarnvik_core::Result<tarnvik_core::conflict::ConflictFile> conflict_file(std::string_view) override { return missing("conflict_file"); }
    tarnvik_core::Result<void> resolve_conflict(std::string_view, std::string_view) override { return missing("resolve_conflict"); }
    tarnvik_core::Result<void> resolve_conflict_side(std::string_view, bool) override { return missing("resolve_conflict_side"); }
    tarnvik_core::Result<tarnvik_core::MergeOutcome> conflict_continue() override { return missing("conflict_continue"); }
    tarnvik_core::Result<void> conflict_abort() override { return missing("conflict_abort"); }
    tarnvik_core::Result<void> fetch(std::string_view) override { return missing("fetch"); }
    tarnvik_core::Result<void> fast_forward(std::string_view) override { return missing("fast_forward"); }
    tarnvik_core::Result<void> push(std::string_view, std::string_view, bool) override { return missing("push"); }
    tarnvik_core::Result<void> push_branch(std::string_view, std::string_view) override { return missing("push_branch"); }
    tarnvik_core::Result<tarnvik_core::PushReport> push_report(std::string_view, std::string_view, bool) override { return missing("push_report"); }
    // The plan and the push are not linked here. With only the plan overridden, a following
    // force_push() still fails under its own name, which shows that the tested code went past
    // planning.
    tarnvik_core::Result<tarnvik_core::ForcePushPlan> force_push_plan() override { return missing("force_push_plan"); }
    tarnvik_core::Result<tarnvik_core::ForcePushReport> force_push(std::string_view) override { return missing("force_push"); }
    // Four views in a row share one type, so the compiler can't notice swapped arguments; an
    // override must keep the order of the base declaration.
    tarnvik_core::Result<void> restore_remote_branch(std::string_view, std::string_view, std::string_view, std::string_view) override { return missing("restore_remote_branch"); }
    tarnvik_core::Result<std::optional<std::string>> base_branch() override { return missing("base_branch"); }
    tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> ref_oid(std::string_view) override { return missing("ref_oid"); }
    tarnvik_core::Result<std::optional<std::string>> resolve_rev(std::string_view) override { return missing("resolve_rev"); }
    tarnvik_core::Result<std::optional<std::string>> fork_base(std::string_view, const std::vector<std::string>&) override { return missing("fork_base"); }
    // This return type has no room for an error, so the default is a silent 0. A test that forgets
    // to override it gets no message, only a count of zero for whatever revision is asked.
    std::uint32_t commit_count(std::string_view) override { return 0; }
    tarnvik_core::Result<tarnvik_core::rebase::RebaseOutcome> rebase(const tarnvik_core::rebase::RebasePlan&) override { return missing("rebase"); }
    tarnvik_core::Result<void> rebase_abort() override { return missing("rebase_abort"); }
    tarnvik_core::Result<void> apply_undo(const tarnvik_core::undo::UndoAction&) override { return missing("apply_undo"); }

private:
    // The stub's own string, so the text given to the constructor may go away afterwards while
    // workdir() keeps handing out views of this one.
    std::string workdir_;
    bool trusted_;
};

// Keeps no pointer to the repositories it opens: the caller owns each one through the returned
// unique_ptr. A test that wants to inspect a stub later must make sure that owner is still alive.
class StubBackend : public tarnvik_core::GitBackend {
public:
    using Opener = std::function<tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>>(std::string_view, bool)>;
    // The opener may run many times, so whatever it captures by reference must outlive the
    // backend. std::function needs a copyable callable, so a lambda holding a unique_ptr won't
    // compile here; build the repository inside the opener instead.
    explicit StubBackend(Opener opener) : opener_(std::move(opener)) {}

    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> open(std::string_view path, bool trusted) override {
        // The answer goes back unchanged, so a test can make opening fail by returning an error.
        // An empty opener throws std::bad_function_call at this call. The path is a view, so an
        // opener that stores it must copy the text.
        return opener_(path, trusted);
    }
    // The progress receiver is left untouched and the opener is not consulted, so the tested code
    // sees a clone that fails at once without any progress. A test of cloning needs its own
    // override.
    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> clone_repo_with_progress(
        std::string_view, std::string_view, tarnvik_core::CloneProgressReceiver&) override {
        return StubRepository::missing("clone_repo_with_progress");
    }
    // Even for a path that open() would accept, creating fails with "not provided by this stub:
    // init_repo".
    tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> init_repo(std::string_view) override {
        return StubRepository::missing("init_repo");
    }

private:
    // No method replaces it after construction, so state captured by the opener, such as a call
    // counter, carries over from one open() to the next.
    Opener opener_;
};

}  // namespace tarnvik_testing
