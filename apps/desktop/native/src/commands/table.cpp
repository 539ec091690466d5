// Every command the page can call, one row each: the name is also the function that runs it, in
// its family file under src/commands/ (`Reply name(Call&)` in namespace tarnvik_desktop::commands).
#include "tarnvik_desktop/command.hpp"

#define TARNVIK_COMMANDS(X) \
    /* shell: trust */      \
    X(trust_list)           \
    /* shell: watcher */    \
    X(repo_watch)           \
    X(repo_unwatch)         \
    /* repository: status */\
    X(repo_status)          \
    /* repository: working-tree changes */ \
    X(repo_stage)           \
    X(repo_unstage)         \
    X(repo_discard)         \
    X(repo_commit)          \
    X(repo_amend)           \
    X(repo_reword)          \
    X(repo_uncommit)        \
    X(repo_diff)            \
    X(repo_stage_lines)     \
    X(repo_discard_lines)   \
    X(repo_undo)            \
    /* repository: graph */ \
    X(repo_graph)           \
    X(repo_fork_base) \
    /* repository: remotes and transfers */ \
    X(repo_fetch)           \
    X(repo_pull)            \
    X(repo_push)            \
    X(repo_push_branch)     \
    X(repo_push_tag)        \
    X(repo_force_push_plan) \
    X(repo_force_push)      \
    X(repo_restore_remote_branch) \
    X(repo_remotes)         \
    X(repo_remote_add)      \
    X(repo_remote_rename)   \
    X(repo_remote_remove)   \
    X(repo_remote_set_url)  \
    X(repo_remote_prune)    \
    X(repo_transport_ssh_get) \
    X(repo_transport_ssh_set) \
    /* repository: clone */ \
    X(repo_clone)           \
    X(repo_clone_cancel)

namespace tarnvik_desktop::commands {
#define TARNVIK_DECLARE(name) Reply name(Call&);
TARNVIK_COMMANDS(TARNVIK_DECLARE)
#undef TARNVIK_DECLARE
}  // namespace tarnvik_desktop::commands

namespace tarnvik_desktop {

namespace {
#define TARNVIK_ROW(name) Command{#name, &commands::name},
constexpr Command kCommands[] = {TARNVIK_COMMANDS(TARNVIK_ROW)};
#undef TARNVIK_ROW
}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace tarnvik_desktop
