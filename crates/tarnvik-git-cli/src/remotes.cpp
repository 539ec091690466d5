// The repository's remotes and its pinned SSH key: listing, adding, renaming, removing, changing
// an address, pruning stale remote-tracking branches, and core.sshCommand.
#include <sys/stat.h>

#include <string>

#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_git_cli/transfer.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;

namespace {

// Runs git's remote and config subcommands and turns their outcome into Results, keeping no state
// between calls. Remote names pass guard_ref or guard_refs and new addresses pass check_remote_url
// before git starts, and "--" stops git from reading either as an option. Commands that only
// change something drop their output through this helper, while pruning takes the network runner
// and its own error mapping. The SSH key is stored as a whole command: transport_ssh_set builds it
// and transport_ssh_get parses the path back out.
Result<void> done(const Result<std::string>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

// stat follows symbolic links, so a link to a key file counts; a folder, a missing path or a
// failed lookup all give false.
bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Characters that would let a key path change what the ssh command line does.
bool unsafe_key_path(std::string_view path) {
    // One match anywhere refuses the path: "/k/a$b" is refused at the "$", while "/k/my key"
    // passes because a space is not listed.
    return path.find_first_of("\n\r\"$&';<>\\`|") != std::string_view::npos;
}

}  // namespace

Result<std::optional<std::string>> CliRepository::remote_url(std::string_view name) {
    if (auto bad = guard_ref(name)) return std::unexpected(*bad);
    auto out = git_.run({"remote", "get-url", "--", std::string(name)});
    // A failed run reads as "no address", so an unknown remote gives an empty optional; only a
    // refused name gives an error.
    if (!out) return std::nullopt;
    // Kept in a named local because `url` is a view into it.
    const std::string decoded = tarnvik_core::text::decode_utf8_lossy(*out);
    const std::string_view url = tarnvik_core::text::trim(decoded);
    if (url.empty()) return std::nullopt;
    return std::string(url);
}

Result<std::vector<tarnvik_core::remote::Remote>> CliRepository::remotes() {
    auto out = git_.run({"remote", "-v"});
    if (!out) return std::unexpected(out.error());
    // Redaction comes before parsing, so the parser is given only the redacted text.
    return tarnvik_core::remote::parse_remotes(
        tarnvik_core::url::redact_credentials(tarnvik_core::text::decode_utf8_lossy(*out)));
}

Result<void> CliRepository::remote_add(std::string_view name, std::string_view url) {
    if (auto bad = guard_ref(name)) return std::unexpected(*bad);
    if (auto ok = check_remote_url(url); !ok) return ok;
    return done(git_.run({"remote", "add", "--", std::string(name), std::string(url)}));
}

Result<void> CliRepository::remote_rename(std::string_view old_name, std::string_view new_name) {
    if (auto bad = guard_refs({old_name, new_name})) return std::unexpected(*bad);
    return done(git_.run({"remote", "rename", "--", std::string(old_name), std::string(new_name)}));
}

Result<void> CliRepository::remote_remove(std::string_view name) {
    if (auto bad = guard_ref(name)) return std::unexpected(*bad);
    return done(git_.run({"remote", "remove", "--", std::string(name)}));
}

Result<void> CliRepository::remote_set_url(std::string_view name, std::string_view url) {
    if (auto bad = guard_ref(name)) return std::unexpected(*bad);
    if (auto ok = check_remote_url(url); !ok) return ok;
    return done(git_.run({"remote", "set-url", "--", std::string(name), std::string(url)}));
}

// Pruning asks the remote which branches it still has, so it needs the user's ssh command and
// credential helpers like any other network run; without them every private remote fails.
Result<void> CliRepository::remote_prune(std::string_view name) {
    if (auto bad = guard_ref(name)) return std::unexpected(*bad);
    auto out = network_git().run({"remote", "prune", "--", std::string(name)});
    if (!out) return std::unexpected(map_transport_error(out.error()));
    return {};
}

Result<std::optional<std::string>> CliRepository::transport_ssh_get() {
    auto got = git_.run_with_stderr({"config", "--local", "--get", "core.sshCommand"});
    if (!got) return std::unexpected(got.error());
    // git exits non-zero when the key is unset, which here means no pinned key rather than a
    // failure.
    if (got->code != 0) return std::nullopt;
    const std::string decoded = tarnvik_core::text::decode_utf8_lossy(got->out);
    return tarnvik_core::sshcfg::parse_ssh_identity(tarnvik_core::text::trim(decoded));
}

Result<void> CliRepository::transport_ssh_set(std::optional<std::string_view> key_path) {
    if (!key_path) {
        // The exit code is not examined, because git also exits non-zero when there is nothing to
        // unset; clearing twice therefore succeeds.
        auto unset = git_.run_with_stderr({"config", "--local", "--unset", "core.sshCommand"});
        if (!unset) return std::unexpected(unset.error());
        return {};
    }
    const std::string path(*key_path);
    if (unsafe_key_path(path)) return std::unexpected(Error::git_failed("refusing unsafe key path"));
    if (!is_regular_file(path)) return std::unexpected(Error::git_failed("SSH key file not found"));
    // Both halves must sit side by side: "/k/id" is accepted only if "/k/id.pub" is a regular file
    // too.
    if (!is_regular_file(path + ".pub"))
        return std::unexpected(Error::git_failed("not an SSH key pair (no matching .pub)"));
    // Reached only after every check, so a refused path leaves the earlier setting in place.
    return done(git_.run({"config", "--local", "core.sshCommand", tarnvik_core::sshcfg::build_ssh_command(path)}));
}

}  // namespace tarnvik_git_cli
