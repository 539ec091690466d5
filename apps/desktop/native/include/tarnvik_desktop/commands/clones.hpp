#pragma once
// Clones in flight, by the token the page chose for each, so that another command can cancel one.
// An entry holds the process id of the clone's git from its start until git has ended; the clone
// removes its entry before that process is reaped and a cancel signals while holding the lock, so
// a cancel never reaches a process id the system has given to someone else.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tarnvik_desktop::commands::clones {

class Registry {
public:
    // Enters token -> pid, replacing an earlier entry of the same token.
    void add(std::string_view token, std::uint32_t pid);
    // Removes the token's entry; true when there was one.
    bool remove(std::string_view token);
    // Removes the token's entry and sends SIGTERM to its process group (to the process alone when
    // the group cannot be signalled); false when there was no entry.
    bool cancel(std::string_view token);

private:
    std::mutex mu_;
    std::map<std::string, std::uint32_t, std::less<>> pids_;
};

// The one registry of the process.
Registry& CLONES();

}  // namespace tarnvik_desktop::commands::clones
