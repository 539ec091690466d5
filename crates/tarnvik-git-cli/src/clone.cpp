// Cloning with live progress. git leads a process group of its own so the caller can cancel the
// whole clone; the caller learns the process id first and is told when git has ended, before the
// id is released for reuse.
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_core/transport.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_git_cli/transfer.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::CloneEvent;
using tarnvik_core::Error;
using tarnvik_core::Result;

namespace {

// Blocks until the child has ended without reaping it: while it is a zombie its id, and so its
// process group id, cannot be given to another process.
void wait_unreaped(pid_t pid) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace

Result<std::unique_ptr<tarnvik_core::Repository>> CliBackend::clone_repo_with_progress(
    std::string_view url, std::string_view dest, tarnvik_core::CloneProgressReceiver& progress) {
    if (auto refused = tarnvik_core::url::classify_remote_url(url))
        return std::unexpected(Error::git_failed(std::string(tarnvik_core::url::message(*refused))));
    if (!tarnvik_core::text::is_valid_utf8(dest))
        return std::unexpected(Error::git_failed("destination path is not valid UTF-8"));
    if (dest.empty() || dest.front() != '/')
        return std::unexpected(Error::git_failed("the destination folder must be an absolute path"));

    const spawn::Git git{std::nullopt, false, true};
    auto child = git.spawn_progress({"clone", "--progress", "--", std::string(url), std::string(dest)});
    if (!child) return std::unexpected(map_transport_error(child.error()));
    const pid_t pid = child->pid();
    progress.on_event(CloneEvent{CloneEvent::Spawned{static_cast<std::uint32_t>(pid)}});

    tarnvik_core::transport::ProgressReader reader;
    int read_errno = 0;
    const bool has_stderr = child->stderr_fd() >= 0;
    if (has_stderr) {
        char buf[4096];
        while (true) {
            const long n = child->read_stderr(buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                read_errno = errno;
                break;
            }
            reader.feed(std::string_view(buf, static_cast<std::size_t>(n)),
                        [&](const CloneEvent::Progress& p) { progress.on_event(CloneEvent{p}); });
        }
    }
    if (!has_stderr || read_errno != 0) kill(-pid, SIGKILL);
    wait_unreaped(pid);
    progress.on_event(CloneEvent{CloneEvent::Exited{}});
    auto code = child->wait();

    if (!has_stderr) return std::unexpected(Error::git_failed("no stderr"));
    if (read_errno != 0) return std::unexpected(Error::io_errno(read_errno));
    if (!code) return std::unexpected(code.error());
    if (*code == 0) return open(dest, false);
    return std::unexpected(map_transport_error(
        Error::git_failed("git clone: " + tarnvik_core::url::redact_credentials(reader.failure_line()))));
}

void cancel_clone(std::uint32_t pid) noexcept {
    const auto id = static_cast<pid_t>(pid);
    if (id > 0 && kill(-id, SIGTERM) != 0) kill(id, SIGTERM);
}

}  // namespace tarnvik_git_cli
