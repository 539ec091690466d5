#pragma once
// Clone with progress events and cancellation: the use cases of repo_clone and repo_clone_cancel,
// and the registry between them.
//
// Clones in flight, by the token the page chose for each, so that another command can cancel one.
// An entry holds the process id of the clone's git from its start until git has ended; the clone
// removes its entry before that process is reaped and a cancel signals while holding the lock, so
// a cancel never reaches a process id the system has given to someone else.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::clones {

class Registry {
public:
    // Enters token -> pid, replacing an earlier entry of the same token.
    void add(std::string_view token, std::uint32_t pid);
    // Removes the token's entry; true when there was one.
    bool remove(std::string_view token);
    // Removes the token's entry and stops its git (tarnvik_git_cli::cancel_clone); false when there
    // was no entry.
    bool cancel(std::string_view token);

private:
    std::mutex mu_;
    std::map<std::string, std::uint32_t, std::less<>> pids_;
};

// The one registry of the process.
Registry& CLONES();

// Clones url into dest, sending "clone-progress" events {token, phase, percent} as git reports;
// answers the new work tree. A clone cancelled under its token answers "clone cancelled" and
// leaves nothing it created behind.
std::expected<std::string, IpcError> clone(Shell& shell, std::string_view url, std::string_view dest,
                                           std::string_view token);
// Cancels the clone running under token; nothing when there is none.
void cancel(std::string_view token);

}  // namespace tarnvik_desktop::commands::clones
