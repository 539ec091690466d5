#pragma once
// The one place where git children are described and started. Every repository operation builds
// its argument vector, guards the outside values and calls one of the runners of `Git`.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnvik_core/error.hpp"

namespace tarnvik_git_cli::spawn {

using Args = std::vector<std::string>;
using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// A process ready to start: the program is looked up on the PATH given in `set_env`, never on the
// parent's own PATH.
struct Command {
    std::string program;
    Args args;                                // without the program name
    std::vector<std::string> unset_env;       // removed from the inherited environment
    EnvPairs set_env;                         // set after the removals, in order
    std::optional<std::filesystem::path> cwd; // the child's working folder
    // Why this run must not start (a repository setting no override can disarm); starting it
    // answers GitFailed with this text.
    std::optional<std::string> refusal;
};

// Output of a run whose exit status is returned rather than turned into an error.
struct Finished {
    std::string out;   // standard output, bytes exactly as written
    int code = -1;     // exit status, -1 when git was ended by a signal
    // Standard error decoded, trimmed and with credentials masked; on failure git's reason, also
    // when it gave none there (standard output, a held index lock, the exit status).
    std::string err;
};

// A started git whose standard error the caller reads as a stream (clone progress). The child
// leads its own process group, so signalling -pid() ends git and everything git started.
class ProgressChild {
public:
    ProgressChild(pid_t pid, int stderr_fd) : pid_(pid), err_(stderr_fd) {}
    ProgressChild(ProgressChild&& o) noexcept;
    ProgressChild& operator=(ProgressChild&& o) noexcept;
    ProgressChild(const ProgressChild&) = delete;
    ProgressChild& operator=(const ProgressChild&) = delete;
    // A child never waited for is killed with its group and reaped, so none is left behind.
    ~ProgressChild();

    pid_t pid() const noexcept { return pid_; }
    int stderr_fd() const noexcept { return err_; }
    // Reads a chunk of standard error: >0 bytes read, 0 at end, -1 on error (errno set).
    long read_stderr(char* buf, std::size_t size);
    // Waits for the child; the exit status, or -1 for a signal.
    tarnvik_core::Result<int> wait();

private:
    void release() noexcept;
    pid_t pid_ = -1;
    int err_ = -1;
};

// The git runner value: small, copied freely. A repository holds one with remote access off; the
// network operations run through a copy with remote access on.
struct Git {
    std::optional<std::filesystem::path> workdir;
    bool trusted = false;
    bool remote_access = false;
    // For git work that belongs to no repository (the user's global configuration and credential
    // helpers): no work folder, and git runs from "/" with GIT_CEILING_DIRECTORIES=/ so that no
    // repository around the application's own working folder is found and none of its
    // configuration (a credential helper, say) takes part.
    bool outside_repositories = false;

    static Git outside_any_repository(bool remote_access) {
        Git g;
        g.remote_access = remote_access;
        g.outside_repositories = true;
        return g;
    }

    // The full process description of one git call: environment, search path, working folder,
    // configuration overrides (in GIT_CONFIG_COUNT/KEY_n/VALUE_n) and argument hardening. Never
    // fails; a run that cannot be hardened carries its refusal.
    Command command(const Args& args) const;

    // Output bytes on exit status 0; GitFailed "git {sub}: {stderr}" otherwise.
    tarnvik_core::Result<std::string> run(const Args& args) const;
    // `run` that hands standard output over piece by piece as git writes it, so a reader can
    // parse while git still works and the whole output is never held at once.
    tarnvik_core::Result<void> run_streaming(const Args& args,
                                             const std::function<void(std::string_view)>& on_output) const;
    // `run` with "--literal-pathspecs" first, so every path after "--" is literal.
    tarnvik_core::Result<std::string> run_paths(const Args& args) const;
    // `run_streaming` with "--literal-pathspecs" first.
    tarnvik_core::Result<void> run_paths_streaming(const Args& args,
                                                   const std::function<void(std::string_view)>& on_output) const;
    // Whatever the exit: output, exit code and cleaned standard error.
    tarnvik_core::Result<Finished> run_with_stderr(const Args& args) const;
    // `run_with_stderr` with "--literal-pathspecs" first; the error text is left empty.
    tarnvik_core::Result<Finished> run_paths_with_status(const Args& args) const;
    // `run` with the input fed to git's standard input from its own thread. Use it for anything
    // that can outgrow one argument: messages (`commit -F -`), path lists
    // (`--pathspec-from-file=- --pathspec-file-nul`), revisions (`--stdin`).
    tarnvik_core::Result<std::string> run_stdin(const Args& args, std::string_view input) const;
    // `run_stdin` that also returns the exit status instead of failing on it.
    tarnvik_core::Result<Finished> run_stdin_with_stderr(const Args& args, std::string_view input) const;
    // Runs with extra environment pairs set last; answers (exit code, stdout + stderr decoded and
    // masked, untrimmed) whatever the exit.
    tarnvik_core::Result<std::pair<int, std::string>> run_sequenced(const Args& args, const EnvPairs& env) const;
    // Starts git with standard output discarded and standard error as a pipe.
    tarnvik_core::Result<ProgressChild> spawn_progress(const Args& args) const;
};

// git without overrides or hardening, for configuration reads. Empty output stands for any failure.
std::string plain_git(const std::filesystem::path& folder, const Args& args);

// The child's search path: fixed folders, then ~/.local/bin and ~/bin, then the inherited PATH,
// duplicates (compared as paths) dropped.
std::string augmented_path();
// The same from explicit inputs (tests inject the fixed list and the variables).
std::string augmented_path_from(const std::vector<std::string>& fixed, const std::optional<std::string>& home,
                                const std::optional<std::string>& path);
// The fixed folders searched first.
const std::vector<std::string>& fixed_path_dirs();

// One configuration override, key and value apart.
using ConfigPair = std::pair<std::string, std::string>;

// Overrides applied to every run: no editor, pager or ext transport; output in the shape the
// parsers read; for local runs no configured ssh command and no credential helper.
std::vector<ConfigPair> always_config_overrides(bool remote_access);

// The environment pairs that hand overrides to git: GIT_CONFIG_COUNT, then GIT_CONFIG_KEY_n and
// GIT_CONFIG_VALUE_n for each.
EnvPairs config_env(const std::vector<ConfigPair>& overrides);

// The subcommand of an argument list: "-c" pairs and options skipped, the first other argument.
std::string_view subcommand_of(const Args& args);

// The overrides and pack-program flags for an untrusted run in a work folder.
struct LocalOverrides {
    std::vector<ConfigPair> overrides;
    bool upload_pack = false;
    bool receive_pack = false;
    bool promisor = false;
    std::vector<std::string> unneutralizable;
};
LocalOverrides local_overrides(const std::filesystem::path& folder, bool remote_access);

namespace empty_hooks_dir {
// The hooks folder given to untrusted runs.
inline constexpr std::string_view DIR = "/dev/null";
}  // namespace empty_hooks_dir

}  // namespace tarnvik_git_cli::spawn

namespace tarnvik_git_cli {

// Guards for values from the page, applied before any git run: an empty or option-shaped value is
// refused with GitFailed. They answer the error to return, or nothing when the value is fine.
std::optional<tarnvik_core::Error> guard_ref(std::string_view value);
std::optional<tarnvik_core::Error> guard_path(std::string_view value);
// A folder of a tree listing: empty is the root; only a leading "-" is refused.
std::optional<tarnvik_core::Error> guard_tree_dir(std::string_view value);
// Checks several values in order and names the first one refused.
std::optional<tarnvik_core::Error> guard_refs(std::initializer_list<std::string_view> values);

}  // namespace tarnvik_git_cli
