#pragma once
// What every operation that talks to a remote shares: the sign-in help for authentication
// failures, the check of an address the user typed, the reading of git's machine-readable push
// output and the shape of an object id the page hands back for a lease.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tarnvik_core/error.hpp"

namespace tarnvik_git_cli {

// Turns an authentication failure of git into sign-in help that keeps git's own text at its end;
// other failures keep their text. Terminal control and bidirectional characters, which a remote
// can put in its messages, are removed from every failure text.
tarnvik_core::Error map_transport_error(tarnvik_core::Error error);

// Refuses an address still holding the credential mask, or one the address rules refuse.
tarnvik_core::Result<void> check_remote_url(std::string_view address);

// A full object id: exactly 40 or 64 hexadecimal digits, either case.
bool is_full_oid(std::string_view value) noexcept;

}  // namespace tarnvik_git_cli

namespace tarnvik_git_cli::parse {

// The ref line of `git push --porcelain`.
struct PushRefStatus {
    std::string branch;  // destination ref, "refs/heads/" removed
    std::optional<std::pair<std::string, std::string>> range;  // (old, new) abbreviated ids
    bool up_to_date = false;
    bool new_branch = false;
    bool operator==(const PushRefStatus&) const = default;
};

// The first accepted ref line of the output, or nothing (no ref line, or only a rejected one).
std::optional<PushRefStatus> push_porcelain(std::string_view output);

}  // namespace tarnvik_git_cli::parse
