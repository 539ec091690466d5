// The watcher's questions to git.
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_git_cli/watch_queries.hpp"

namespace tarnvik_desktop::watch {

RepoWatch::Hooks RepoWatch::default_hooks() {
    Hooks h;
    h.ignored = &tarnvik_git_cli::all_ignored;
    h.locate_git_dirs = &tarnvik_git_cli::git_folders;
    return h;
}

}  // namespace tarnvik_desktop::watch
