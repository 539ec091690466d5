/*
 * Starts a program that runs independently of the application, in its own session and with default
 * signal handling. The call returns once the spawn has succeeded or failed; the exit status is
 * collected in the background and dropped.
 */
#include "tarnvik_desktop/launch.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tarnvik_desktop::launch {

std::error_code start(const std::string& program, const std::vector<std::string>& args,
                      const std::optional<std::filesystem::path>& folder) {
    if (program.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    // The pointers borrow from program and args, which outlive the spawn call; the null entry ends
    // the list.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (folder) posix_spawn_file_actions_addchdir_np(&fa, folder->c_str());
    // The standard streams are shared; nothing else of ours (pipes of running git children, the
    // keychain's bus connection) leaks into a program that may outlive us.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the blocked mask survive an exec, so both are reset for the child.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself; errno is not consulted.
    if (rc != 0) return {rc, std::generic_category()};
    // Without a wait the finished child would stay a zombie. EINTR only means the wait was
    // interrupted, so it is repeated.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace tarnvik_desktop::launch
