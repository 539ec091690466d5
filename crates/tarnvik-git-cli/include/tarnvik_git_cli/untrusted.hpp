#pragma once
// Hardening for repositories the user has not trusted: repository-chosen programs (filters, merge
// drivers, signing programs, ssh and proxy commands, editors, helpers) are overridden on the
// command line, and the trust report says which hooks and keys would be disarmed.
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

// The override texts ("-c" values) that disarm the entries. `user` holds the entries of the system
// and global scopes, read only for network runs that need them.
std::vector<std::string> neutralize(const std::vector<Entry>& entries, const std::filesystem::path& folder,
                                    bool remote_access, const std::vector<std::pair<std::string, Entry>>& user);

// Whether the repository redirected upload-pack and receive-pack.
std::pair<bool, bool> pack_program_overrides(const std::vector<Entry>& entries);

// Inserts the options that keep external diff and text conversion programs from running, and
// git's own pack programs when the repository redirected them.
std::vector<std::string> harden_args(const std::vector<std::string>& args, bool upload_pack_overridden,
                                     bool receive_pack_overridden);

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
