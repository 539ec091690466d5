// The git process backend lives in this library.
namespace tarnvik_git_cli {}
