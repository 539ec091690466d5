#pragma once
// Remote addresses: the safety check of an address the user typed, the masking of credentials in
// any text, the remote list parser, and the one SSH command form that pins a key to a repository.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::url {

// Why an address is refused.
enum class UrlError { UnsafeScheme, LeadingDash, Empty };

// The message shown for each refusal.
std::string_view message(UrlError e) noexcept;

// The mask that stands in for the user (and password or token) part of an address.
inline constexpr std::string_view kMask = "\u2022\u2022\u2022";

// Accepts an address that is safe to give to git as a remote, or says why not.
std::optional<UrlError> classify_remote_url(std::string_view address);
// user@host:path, the short ssh form.
bool is_scp_like(std::string_view text);
// Checks the authority and first path segment of an address holding "://".
std::optional<UrlError> check_authority(std::string_view address);
// Masks the user part of every "scheme://user@host" in a text.
std::string redact_credentials(std::string_view text);

}  // namespace tarnvik_core::url

namespace tarnvik_core::remote {

// One configured remote.
struct Remote {
    std::string name;
    std::string fetchUrl;
    std::string pushUrl;

    bool operator==(const Remote&) const = default;
};

void write_json(json::Writer& w, const Remote& r);

// Reads `git remote -v` output.
std::vector<Remote> parse_remotes(std::string_view text);

}  // namespace tarnvik_core::remote

namespace tarnvik_core::sshcfg {

// One SSH key pair of the user: the private key's file name and full path.
struct SshKey {
    std::string name;
    std::string path;
    bool operator==(const SshKey&) const = default;
};

void write_json(json::Writer& w, const SshKey& k);

// The core.sshCommand value that pins one key.
std::string build_ssh_command(std::string_view key_path);
// The key path of an ssh command line ("-i" and the word after it).
std::optional<std::string> parse_ssh_identity(std::string_view command);
// Splits a command line into words the way a POSIX shell would, without expansions.
std::vector<std::string> shell_split(std::string_view command);

}  // namespace tarnvik_core::sshcfg
