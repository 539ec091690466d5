// Every command the page can call, one row each, by family. Two kinds of row:
//   RUN(name)                    a body `Reply name(Call&)` in its family file under src/commands/
//                                (namespace tarnvik_desktop::commands), for commands with their own
//                                argument handling;
//   BIND(name, op, "key"...)     a declared command (commands/bind.hpp): reads "path" when op works
//                                on a repository, then each key in order as op's parameter types,
//                                runs op and replies with its result. op is a repository operation
//                                or a typed use case of the family.
#include <algorithm>
#include <array>
#include <iterator>

#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/commands/ai.hpp"
#include "tarnvik_desktop/commands/bind.hpp"
#include "tarnvik_desktop/commands/branch.hpp"
#include "tarnvik_desktop/commands/changes.hpp"
#include "tarnvik_desktop/commands/clones.hpp"
#include "tarnvik_desktop/commands/forge.hpp"
#include "tarnvik_desktop/commands/graph.hpp"
#include "tarnvik_desktop/commands/history.hpp"
#include "tarnvik_desktop/commands/journal.hpp"
#include "tarnvik_desktop/commands/remote.hpp"
#include "tarnvik_desktop/commands/repo.hpp"
#include "tarnvik_desktop/commands/stash.hpp"
#include "tarnvik_desktop/commands/shell.hpp"
#include "tarnvik_desktop/commands/system.hpp"

// clang-format off
#define TARNVIK_COMMANDS(RUN, BIND)                                                                 \
    /* shell: trust */                                                                              \
    BIND(trust_list,                 trusted_repos)                                                 \
    /* shell: watcher */                                                                            \
    BIND(repo_watch,                 watch_start, "path")                                           \
    BIND(repo_unwatch,               watch_stop, "token")                                           \
    /* shell: the page's journal per repository */                                                  \
    BIND(journal_load,               journal::journal_load, "path")                                 \
    BIND(journal_save,               journal::journal_save, "path", "data")                         \
    BIND(journal_clear,              journal::journal_clear, "path")                                \
    /* shell: the user's system */                                                                  \
    BIND(identity_get,               system::identity_get)                                          \
    BIND(identity_set,               system::identity_set, "name", "email")                         \
    BIND(open_external,              system::open_external, "url")                                  \
    BIND(repo_reveal,                system::repo_reveal, "path")                                   \
    BIND(repo_open_terminal,         system::repo_open_terminal, "path")                            \
    /* repository: the repository as a whole and its trust */                                       \
    BIND(repo_overview,              repo::overview, "path")                                        \
    BIND(repo_root,                  repo::root)                                                    \
    BIND(repo_head_oid,              Repository::head_oid)                                          \
    BIND(repo_ref_oid,               Repository::ref_oid, "rev")                                    \
    BIND(repo_init,                  repo::init, "dest")                                            \
    BIND(repo_set_trust,             repo::set_trust, "path", "trusted")                            \
    BIND(repo_trust_info,            repo::trust_info)                                              \
    /* repository: settings and maintenance */                                                      \
    BIND(repo_config_get,            Repository::config_get, "key")                                 \
    BIND(repo_config_set,            Repository::config_set, "key", "value")                        \
    BIND(repo_config_unset,          Repository::config_unset, "key")                               \
    BIND(repo_gitignore_read,        Repository::gitignore_read)                                    \
    BIND(repo_gitignore_write,       Repository::gitignore_write, "content")                        \
    BIND(repo_gitignore_add,         Repository::gitignore_add, "pattern")                          \
    BIND(repo_worktrees,             Repository::worktrees)                                         \
    BIND(repo_worktree_add,          repo::worktree_add, "wtPath", "branch", "create")              \
    BIND(repo_worktree_remove,       Repository::worktree_remove, "wtPath", "force")                \
    BIND(repo_submodules,            Repository::submodules)                                        \
    BIND(repo_submodule_update,      Repository::submodule_update, "sub", "init", "recursive")      \
    BIND(repo_bisect_status,         Repository::bisect_status)                                     \
    BIND(repo_bisect_start,          Repository::bisect_start, "good", "bad")                       \
    BIND(repo_bisect_mark,           Repository::bisect_mark, "bad")                                \
    BIND(repo_bisect_skip,           Repository::bisect_skip)                                       \
    BIND(repo_bisect_reset,          Repository::bisect_reset)                                      \
    BIND(repo_lfs_status,            Repository::lfs_status)                                        \
    /* repository: status */                                                                        \
    BIND(repo_status,                Repository::status)                                            \
    /* repository: working-tree changes */                                                          \
    BIND(repo_stage,                 Repository::stage, "files")                                    \
    BIND(repo_unstage,               Repository::unstage, "files")                                  \
    BIND(repo_discard,               changes::discard, "files")                                     \
    BIND(repo_commit,                changes::commit, "message")                                    \
    BIND(repo_amend,                 changes::amend, "message")                                     \
    BIND(repo_reword,                changes::reword, "message")                                    \
    BIND(repo_uncommit,              Repository::uncommit, "to")                                    \
    BIND(repo_diff,                  changes::diff, "file", "staged", "context")                    \
    BIND(repo_stage_lines,           changes::stage_lines,                                          \
         "file", "hunkIndex", "selected", "unstage")                                                \
    BIND(repo_discard_lines,         changes::discard_lines, "file", "hunkIndex", "selected")       \
    BIND(repo_undo,                  changes::undo, "action", "expectHead")                         \
    /* repository: branches and tags */                                                            \
    BIND(repo_checkout,              branch::checkout, "refname")                                   \
    BIND(repo_checkout_force,        Repository::checkout_force, "refname")                         \
    BIND(repo_create_branch,         branch::create_branch, "name", "checkout", "from")             \
    BIND(repo_rename_branch,         branch::rename_branch, "old", "newName")                       \
    BIND(repo_delete_branch,         Repository::delete_branch, "name")                             \
    BIND(branch_merged,              Repository::branch_merged, "name")                             \
    BIND(repo_tags,                  Repository::tags)                                              \
    BIND(repo_create_tag,            branch::create_tag, "name", "target", "message")               \
    BIND(repo_delete_tag,            Repository::delete_tag, "name")                                \
    /* repository: merge, cherry-pick and rebase */                                               \
    BIND(repo_merge,                 Repository::merge, "source")                                   \
    BIND(repo_merge_into,            Repository::merge_into, "target", "source")                    \
    BIND(repo_merge_preview_into,    Repository::merge_preview_into, "target", "source")            \
    BIND(repo_fast_forward,          Repository::fast_forward, "branch")                            \
    BIND(repo_cherry_pick,           branch::cherry_pick, "oid")                                    \
    BIND(repo_cherry_pick_opts,      branch::cherry_pick_impl, "oid", "recordOrigin", "noCommit")   \
    BIND(repo_rebase_branch_onto,    branch::rebase_branch_onto, "branch", "onto")                  \
    BIND(repo_rebase,                Repository::rebase, "plan")                                    \
    /* repository: stash */                                                                         \
    BIND(repo_stash_push,            stash::push, "message", "includeUntracked")                    \
    BIND(repo_stash_list,            Repository::stash_list)                                        \
    BIND(repo_stash_show,            Repository::stash_show, "index")                               \
    BIND(repo_stash_apply,           Repository::stash_apply, "index")                              \
    BIND(repo_stash_pop,             Repository::stash_pop_at, "index")                             \
    BIND(repo_stash_drop,            Repository::stash_drop, "index")                               \
    /* repository: conflicts */                                                                     \
    BIND(repo_conflict_state,        Repository::conflict_state)                                    \
    BIND(repo_conflict_file,         Repository::conflict_file, "file")                             \
    BIND(repo_resolve_conflict,      Repository::resolve_conflict, "file", "content")               \
    BIND(repo_resolve_conflict_side, Repository::resolve_conflict_side, "file", "takeTheirs")       \
    BIND(repo_conflict_continue,     Repository::conflict_continue)                                 \
    BIND(repo_conflict_abort,        Repository::conflict_abort)                                    \
    /* repository: graph */                                                                         \
    BIND(repo_graph,                 history::graph,                                                \
         "limit", "focus", "collapsed", "hiddenBranches", "filter")                                 \
    BIND(repo_fork_base,             history::fork_base, "branch")                                  \
    /* repository: history and content queries */                                                  \
    BIND(repo_blame,                 Repository::blame, "file")                                     \
    BIND(repo_file_history,          history::file_history, "file", "limit")                        \
    BIND(repo_file_diff_at,          Repository::file_diff_at, "oid", "file")                       \
    BIND(repo_diff_files,            Repository::diff_refs_paths, "base", "head", "paths")          \
    BIND(repo_compare_stat,          Repository::compare_stat, "base", "head")                      \
    BIND(repo_commit_diff_stat,      history::commit_diff_stat, "oid")                              \
    BIND(repo_commit_message,        history::commit_message, "oid")                                \
    BIND(repo_list_tree,             history::list_tree, "rev", "treePath")                         \
    BIND(repo_read_blob,             Repository::read_blob, "rev", "treePath")                      \
    BIND(repo_search_code,           Repository::search_code, "query", "rev", "limit")              \
    BIND(repo_reflog,                history::reflog, "limit")                                      \
    BIND(repo_reflog_restore,        Repository::reflog_restore, "oid")                             \
    BIND(repo_insights,              Repository::insights)                                          \
    /* repository: remotes and transfers */                                                         \
    BIND(repo_fetch,                 remote::fetch)                                                 \
    BIND(repo_pull,                  remote::pull)                                                  \
    BIND(repo_push,                  remote::push)                                                  \
    BIND(repo_push_branch,           remote::push_branch, "branch")                                 \
    BIND(repo_push_tag,              remote::push_tag, "name")                                      \
    BIND(repo_force_push_plan,       Repository::force_push_plan)                                   \
    BIND(repo_force_push,            Repository::force_push, "expectedRemoteOid")                   \
    BIND(repo_restore_remote_branch, Repository::restore_remote_branch,                             \
         "remote", "remoteBranch", "restoreOid", "expectedCurrentOid")                              \
    BIND(repo_remotes,               Repository::remotes)                                           \
    BIND(repo_remote_add,            Repository::remote_add, "name", "url")                         \
    BIND(repo_remote_rename,         Repository::remote_rename, "old", "new")                       \
    BIND(repo_remote_remove,         Repository::remote_remove, "name")                             \
    BIND(repo_remote_set_url,        Repository::remote_set_url, "name", "url")                     \
    BIND(repo_remote_prune,          Repository::remote_prune, "name")                              \
    BIND(repo_transport_ssh_get,     Repository::transport_ssh_get)                                 \
    BIND(repo_transport_ssh_set,     Repository::transport_ssh_set, "keyPath")                      \
    BIND(ssh_keys,                   remote::ssh_keys)                                              \
    /* repository: clone */                                                                         \
    BIND(repo_clone,                 clones::clone, "url", "dest", "token")                         \
    BIND(repo_clone_cancel,          clones::cancel, "token")                                       \
    /* hosting: tokens */                                                                           \
    BIND(forge_set_token,            forge::set_token, "baseUrl", "token")                          \
    BIND(forge_clear_token,          forge::clear_token, "baseUrl")                                 \
    BIND(forge_has_token,            forge::has_token, "baseUrl")                                   \
    /* hosting: the local clone and the service's description */                                    \
    BIND(forge_repo,                 forge::repo_of_clone)                                          \
    BIND(pr_template,                forge::pr_template, "path")                                    \
    BIND(forge_pull_diff_stat,       forge::pull_diff_stat, "base", "head")                         \
    BIND(forge_pull_diff_files,      forge::pull_diff_files, "base", "head", "paths")               \
    BIND(forge_capabilities,         forge::capabilities, "repo")                                   \
    BIND(forge_pull_query_support,   forge::pull_query_support, "repo")                             \
    /* hosting: pull requests */                                                                    \
    BIND(forge_list_pulls,           forge::list_pulls, "repo")                                     \
    BIND(forge_list_pulls_page,      forge::list_pulls_page, "repo", "query")                       \
    BIND(forge_get_pull,             forge::get_pull, "repo", "number")                             \
    BIND(forge_create_pull,          forge::create_pull, "repo", "new")                             \
    BIND(forge_update_pull,          forge::update_pull, "repo", "number", "title", "body")         \
    BIND(forge_retarget_pull,        forge::retarget_pull, "repo", "number", "base")                \
    BIND(forge_set_pull_draft,       forge::set_pull_draft, "repo", "number", "draft")              \
    BIND(forge_merge_pull,           forge::merge_pull, "repo", "number", "method")                 \
    BIND(forge_submit_review,        forge::submit_review, "repo", "number", "state", "body")       \
    BIND(forge_request_reviewers,    forge::request_reviewers, "repo", "number", "reviewers")       \
    BIND(forge_set_pull_labels,      forge::set_pull_labels, "repo", "number", "labels")            \
    BIND(forge_list_checks,          forge::list_checks, "repo", "number")                          \
    BIND(forge_list_labels,          forge::list_labels, "repo")                                    \
    BIND(forge_list_members,         forge::list_members, "repo")                                   \
    BIND(forge_list_branches,        forge::list_branches, "repo")                                  \
    /* hosting: review conversation and commits */                                                  \
    BIND(forge_get_conversation,     forge::get_conversation, "repo", "number")                     \
    BIND(forge_comment_line,         forge::comment_line,                                           \
         "repo", "number", "path", "line", "startLine", "side", "body")                             \
    BIND(forge_reply_comment,        forge::reply_comment, "repo", "number", "commentId", "body")   \
    BIND(forge_resolve_comment,      forge::resolve_comment, "repo", "number", "commentId", "resolved") \
    BIND(forge_add_commit_comment,   forge::add_commit_comment, "repo", "sha", "body")              \
    BIND(forge_commit_detail,        forge::commit_detail, "repo", "sha")                           \
    BIND(forge_compare,              forge::compare, "repo", "base", "head")                        \
    BIND(forge_blame,                forge::blame, "repo", "reference", "path")                     \
    /* hosting: repositories to clone */                                                            \
    BIND(provider_list_repos,        forge::provider_list_repos, "provider", "host")                     \
    /* AI assistant: keys and the connection test */                                               \
    BIND(ai_has_key,                 commands::ai::has_key, "provider")                              \
    BIND(ai_set_key,                 commands::ai::set_key, "provider", "key")                       \
    BIND(ai_clear_key,               commands::ai::clear_key, "provider")                            \
    BIND(ai_test,                    commands::ai::test,                                             \
         "provider", "bedrockRegion", "bedrockModel", "bedrockProfile")                              \
    /* AI assistant: drafts, review, conflicts */                                                  \
    BIND(ai_commit_message,          commands::ai::commit_message, "path",                           \
         "files", "provider", "bedrockRegion", "bedrockModel", "bedrockProfile")                     \
    BIND(ai_generate_pr,             commands::ai::generate_pr, "path",                              \
         "base", "head", "provider", "bedrockRegion", "bedrockModel", "bedrockProfile")              \
    BIND(ai_generate_review,         commands::ai::review, "path", "base", "head",                   \
         "provider", "bedrockRegion", "bedrockModel", "bedrockProfile", "token")                     \
    BIND(ai_resolve_conflict,        commands::ai::resolve_conflict, "path",                         \
         "file", "provider", "bedrockRegion", "bedrockModel", "bedrockProfile")
// clang-format on

namespace tarnvik_desktop::commands {
// First of two readings of the list: here a RUN row becomes a prototype, so RUN(foo) gives "Reply
// foo(Call&);". The bodies live in family files compiled on their own, and the table further down
// takes their addresses, so they must be declared first and in this namespace. The semicolon
// belongs to the macro because the rows follow each other with nothing between them. A row whose
// body is not defined anywhere still compiles and fails only at link time.
#define TARNVIK_DECLARE(name) Reply name(Call&);
// BIND rows vanish in this reading: their operations are already declared by the family headers
// and repository.hpp, so a new BIND row needs its header included above rather than a prototype.
// The macro is variadic because rows differ in length, from a name and an operation alone, as in
// repo_fetch, to a long run of keys, as in forge_comment_line.
#define TARNVIK_SKIP(...)
// The list takes the two row macros as parameters, so the same rows serve for prototypes here and
// for table entries below, and the two cannot drift apart. A list without RUN rows expands to
// nothing, which is valid at namespace scope. Both helper macros are dropped right after, as they
// have no meaning outside this reading.
TARNVIK_COMMANDS(TARNVIK_DECLARE, TARNVIK_SKIP)
#undef TARNVIK_DECLARE
#undef TARNVIK_SKIP
}  // namespace tarnvik_desktop::commands

namespace tarnvik_desktop {

namespace {

using tarnvik_core::Repository;
using namespace commands;  // the families' use cases: remote::fetch

// Second reading, into table entries. One identifier gives both the name the page calls and the
// function that answers, so RUN(foo) becomes Command{"foo", &commands::foo}, and renaming the body
// renames the command with it. The trailing comma separates the array elements; the one left after
// the last row is allowed in a braced list.
#define TARNVIK_RUN(name) Command{#name, &commands::name},
// The operation and its keys are template arguments, so each combination is a function of its own
// and the table needs only a plain pointer, with no stored state. BIND(repo_rename_branch,
// branch::rename_branch, "old", "newName") points to command<&branch::rename_branch, "old",
// "newName">. __VA_OPT__ adds the comma only when keys follow: repo_fetch gives
// command<&remote::fetch>, where a stray comma would not compile. The same "&op" spelling serves
// free functions and Repository members, but an overloaded name would leave it ambiguous.
#define TARNVIK_BIND(name, op, ...) Command{#name, &commands::bind::command<&op __VA_OPT__(, ) __VA_ARGS__>},
// The array length comes from the rows, so adding a command means adding one row and no count to
// keep in step. The order here is that of the list, by family; nothing depends on it, since lookup
// uses the sorted copy below. Short operation names such as remote::fetch and Repository::status
// resolve through the two using lines above, which must therefore stay ahead of this expansion.
// Being constexpr, the table exists before any code runs, whatever the order of static
// initialisation.
constexpr Command kCommands[] = {TARNVIK_COMMANDS(TARNVIK_RUN, TARNVIK_BIND)};
#undef TARNVIK_RUN
#undef TARNVIK_BIND

// The table sorted by name, for lookup by binary search; a name given twice does not compile.
constexpr auto kByName = [] {
    // A std::array is used because a lambda can return it by value, which a built-in array does
    // not allow. Its size is taken from kCommands, so the copy below fills it exactly. The braces
    // start every element as an empty Command, which means Command must stay default constructible
    // and usable in constant expressions.
    std::array<Command, std::size(kCommands)> sorted{};
    // The sort needs a copy because kCommands is constant and cannot be reordered in place. Source
    // and target have the same length, so no empty entry is left over to sort to the front and be
    // mistaken for a command.
    std::copy(std::begin(kCommands), std::end(kCommands), sorted.begin());
    // Names compare character by character, and a name that is the beginning of another comes
    // first: repo_merge, then repo_merge_into, then repo_merge_preview_into. The search in
    // find_command relies on this very order, so a change to the comparison here, such as ignoring
    // case, must be made there as well or existing commands would stop being found. Sorting may
    // swap entries of equal name, which does no harm as the assertion below rules them out.
    std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    // The result initialises a constexpr variable, so the whole lambda runs during compilation:
    // the program starts with the table already sorted and pays nothing for it. Since the table
    // never changes afterwards, threads can read it at the same time without a lock.
    return sorted;
}();
// Looking at neighbours is enough because the sort has brought equal names together; reaching the
// end means no such pair exists. Without this check a second repo_pull row would build, and the
// search would settle on whichever of the two the sort happened to put first, leaving the other
// unreachable. RUN and BIND rows share the one table, so a name used once in each form is caught
// too.
static_assert(std::adjacent_find(kByName.begin(), kByName.end(), [](const Command& a, const Command& b) {
                  // Only the names are compared. Two commands may therefore share one operation
                  // under different names, and names differing only in case count as different,
                  // just as they do in the lookup.
                  return a.name == b.name;
              }) == kByName.end(),
              "a command name is listed twice");

}  // namespace

// The span refers to the static table itself, not to a copy, so it stays valid for the life of the
// program and callers have nothing to free. Entries come in name order, with ai_clear_key first
// and trust_list last, not grouped by family as in the list. kByName is private to this source
// file, so this function and find_command are the ways to reach it from elsewhere.
std::span<const Command> command_table() { return kByName; }

// Returns null for a name that is not in the table, so the caller must test the result before
// using it. A match must be exact, including case and length. The pointer leads into the static
// table: it never dangles, must not be deleted, and is the same for each call with the same name.
// The name itself is only read during the call, so it may be a view of a short-lived buffer.
const Command* find_command(std::string_view name) {
    // Finds the first entry whose name is not less than the one asked for, halving the range at
    // each step, so around eight comparisons cover the whole table. The comparison takes an entry
    // on the left and the bare name on the right, the order lower_bound calls it in, which avoids
    // building a Command just to search. The result is only the place where the name would stand,
    // not yet a match.
    auto it = std::lower_bound(kByName.begin(), kByName.end(), name,
                               [](const Command& c, std::string_view n) { return c.name < n; });
    // The end test must come first: a name sorting after trust_list, such as "zzz", yields the end
    // position, which must not be read. The equality test then rejects near misses:
    // "repo_merge_in" lands on repo_merge_into and gives null, and an empty name lands on the
    // first entry and gives null as well. "&*it" turns the iterator into a plain pointer, as an
    // array iterator is not a pointer in every standard library.
    return it != kByName.end() && it->name == name ? &*it : nullptr;
}

}  // namespace tarnvik_desktop
