#pragma once
// Hardening for repositories the user has not trusted: repository-chosen programs (filters, merge
// drivers, signing programs, ssh and proxy commands, editors, helpers), hosts and files are
// overridden through git's environment (key and value apart, so no subsection can be misread),
// what no override can reach is refused, and the trust report says which hooks and keys would be
// disarmed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvik_git_cli::untrusted {

// One configuration entry as git lists it (section and name lower-cased, subsection as written).
struct Entry {
    std::string key;
    std::string value;
    // From a submodule's own configuration: it matters where git runs inside that submodule, and
    // disarming it must not change what the repository's own runs use.
    bool submodule = false;
    bool operator==(const Entry&) const = default;
};

struct KeyParts {
    std::string_view section;
    std::optional<std::string_view> subsection;
    std::string_view name;
};
KeyParts split_key(std::string_view key);

// Parses `config -z --list` output ("key\nvalue\0" records).
std::vector<Entry> parse_config_list(std::string_view text);

// Parses `config --show-scope -z --list` output ("scope\0key\nvalue\0" records) into
// (scope, entry) pairs.
std::vector<std::pair<std::string, Entry>> parse_scoped_config_list(std::string_view text);

// The configuration the repository carries itself: the local and worktree scopes (with their
// includes) and the configuration of its submodules, whose programs would run when a command
// recurses into them. Cached while none of the files involved changes.
std::vector<Entry> local_entries(const std::filesystem::path& folder);

// One configuration override, key and value kept apart: git reads "-c key=value" up to the first
// "=", which a subsection may hold.
struct Override {
    std::string key;
    std::string value;
    bool operator==(const Override&) const = default;
};

// The overrides that disarm the entries. `user` holds the entries of the system and global scopes,
// read only for runs that need them.
std::vector<Override> neutralize(const std::vector<Entry>& entries, const std::filesystem::path& folder,
                                    bool remote_access, const std::vector<std::pair<std::string, Entry>>& user);

// Keys a network run cannot disarm: certificate and key files git would read, for which an
// override can only name another file. Refused unless the user's own configuration names one.
std::vector<std::string> unneutralizable(const std::vector<Entry>& entries, bool remote_access,
                                         const std::vector<std::pair<std::string, Entry>>& user);

// Whether the repository redirected upload-pack and receive-pack.
std::pair<bool, bool> pack_program_overrides(const std::vector<Entry>& entries);

// Whether missing objects are fetched on demand (a partial clone): any command may then start
// upload-pack.
bool is_promisor(const std::vector<Entry>& entries);

// The receive-pack a push to a repository on this machine runs for an untrusted repository: the
// receiving git runs with hooks off, no file-system monitor, no alternate-refs command and no
// work-tree update.
std::string hardened_local_receive_pack();

// Inserts the options that keep external diff and text conversion programs from running, and
// git's own pack programs when the repository redirected them (with no recursion into
// submodules, whose fetches and pushes do not take the option). `local_push` gives the push the
// hardened local receive-pack.
std::vector<std::string> harden_args(const std::vector<std::string>& args, bool upload_pack_overridden,
                                     bool receive_pack_overridden, bool local_push = false);

// Why a run cannot be hardened, or nothing: a redirected upload-pack that a command would start
// without the argument form (pruning, submodule updates, several remotes at once, a partial
// clone's on-demand fetches), or a key no override can disarm.
std::optional<std::string> refusal(const std::vector<std::string>& args, bool upload_pack_overridden,
                                   bool promisor, const std::vector<std::string>& unneutralizable_keys);

// Whether a remote address is reached on this machine (a path or file://), where git runs the
// receiving side itself.
bool is_local_address(std::string_view url);

// The keys a network run would override, sorted, without duplicates.
std::vector<std::string> neutralized_keys(const std::vector<Entry>& entries, const std::filesystem::path& folder);

// The standard hook scripts present in a hooks folder, sorted.
std::vector<std::string> hooks_in(const std::filesystem::path& folder);

}  // namespace tarnvik_git_cli::untrusted

namespace tarnvik_git_cli {

struct TrustReport {
    std::vector<std::string> hooks;
    std::vector<std::string> config;
};

// What trusting the repository would turn on: hook scripts present and local keys overridden.
TrustReport trust_report(const std::filesystem::path& folder);

}  // namespace tarnvik_git_cli
