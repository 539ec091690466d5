// Undo application: carrying out an undo action with git, and restoring a reflog position.
// (Filled in once the repository object lands; uncommit lives with the rest of undo.cpp.)
namespace tarnvik_git_cli {}
