#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnvik_git_cli::spawn::process {
namespace {

using tarnvik_core::Error;

std::string os_text(int errnum) { return std::error_code(errnum, std::generic_category()).message(); }

// A pipe whose ends are close-on-exec and never one of the standard descriptors, so the child's
// dup2 onto 0-2 cannot collide with them even when the parent runs without standard streams.
bool make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] > 2) continue;
        int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
        if (moved < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        close(fds[i]);
        fds[i] = moved;
    }
    return true;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::string_view env_name(std::string_view kv) { return kv.substr(0, kv.find('=')); }

// The PATH value the child receives: the last PATH the command sets, else the inherited one.
std::string child_path(const Command& cmd) {
    for (auto it = cmd.set_env.rbegin(); it != cmd.set_env.rend(); ++it)
        if (it->first == "PATH") return it->second;
    const char* p = getenv("PATH");
    return p ? p : "";
}

// The program looked up on the child's search path (empty entries are skipped rather than taken
// as the current folder).
std::optional<std::string> find_program(const Command& cmd) {
    if (cmd.program.find('/') != std::string::npos) return cmd.program;
    std::string path = child_path(cmd);
    std::string_view rest = path;
    while (true) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            std::string candidate(dir);
            if (candidate.back() != '/') candidate += '/';
            candidate += cmd.program;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::vector<std::string> child_environment(const Command& cmd) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv = *e;
        std::string_view name = env_name(kv);
        bool drop = false;
        for (const auto& u : cmd.unset_env)
            if (u == name) { drop = true; break; }
        if (!drop)
            for (const auto& [k, v] : cmd.set_env)
                if (k == name) { drop = true; break; }
        if (!drop) env.emplace_back(kv);
    }
    // Later pairs win over earlier ones with the same name.
    for (std::size_t i = 0; i < cmd.set_env.size(); ++i) {
        bool overridden = false;
        for (std::size_t j = i + 1; j < cmd.set_env.size(); ++j)
            if (cmd.set_env[j].first == cmd.set_env[i].first) overridden = true;
        if (!overridden) env.push_back(cmd.set_env[i].first + "=" + cmd.set_env[i].second);
    }
    return env;
}

// Appends what one read returns to `buf`, growing it geometrically without filling it first.
// Answers the byte count, 0 at the end, -1 on error.
ssize_t read_into(int fd, std::string& buf) {
    constexpr std::size_t kChunk = 256 * 1024;
    std::size_t old = buf.size();
    ssize_t n = 0;
    buf.resize_and_overwrite(old + kChunk, [&](char* p, std::size_t) {
        n = ::read(fd, p + old, kChunk);
        return old + (n > 0 ? static_cast<std::size_t>(n) : 0);
    });
    return n;
}

// Writes the whole input and closes the pipe. SIGPIPE is blocked in this thread only, so a child
// that exits without reading turns into EPIPE here instead of ending the application.
int feed(int fd, std::string_view input) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    int failure = 0;
    while (!input.empty()) {
        ssize_t n = ::write(fd, input.data(), input.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        input.remove_prefix(static_cast<std::size_t>(n));
    }
    close(fd);
    return failure;
}

}  // namespace

tarnvik_core::Result<Started> start(const Command& cmd, Input in, Output out) {
    if (cmd.refusal) return std::unexpected(Error::git_failed(*cmd.refusal));
    auto program = find_program(cmd);
    if (!program) return std::unexpected(Error::git_unavailable(os_text(ENOENT)));

    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* p : {in_pipe, out_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
    };
    bool files = false;
    if (out == Output::Capture || out == Output::Stream) {
        // One in-memory file per output, shared by parent and child (the parent keeps the same
        // descriptor in both slots of the pair so the cleanup below treats it like a pipe's read end).
        int o = memfd_create("git-stdout", MFD_CLOEXEC);
        int e = o >= 0 ? memfd_create("git-stderr", MFD_CLOEXEC) : -1;
        if (o >= 0 && e >= 0 && o > 2 && e > 2) {
            out_pipe[0] = o;
            err_pipe[0] = e;
            files = true;
        } else {
            if (o >= 0) close(o);
            if (e >= 0) close(e);
        }
    }
    if ((in == Input::Pipe && !make_pipe(in_pipe)) || (!files && out != Output::Progress && !make_pipe(out_pipe)) ||
        (!files && !make_pipe(err_pipe))) {
        int e = errno;
        close_all();
        return std::unexpected(Error::git_unavailable(os_text(e)));
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in == Input::Pipe) posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (files) {
        posix_spawn_file_actions_adddup2(&fa, out_pipe[0], 1);
        posix_spawn_file_actions_adddup2(&fa, err_pipe[0], 2);
    } else {
        if (out != Output::Progress) posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
        else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    }
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(&fa, cmd.cwd->c_str());
    // Descriptors other threads opened without close-on-exec must not leak into git (a leaked
    // write end of another child's pipe would keep that child's reader waiting forever).
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    std::vector<std::string> args;
    args.reserve(cmd.args.size() + 1);
    args.push_back(cmd.program);
    args.insert(args.end(), cmd.args.begin(), cmd.args.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto env = child_environment(cmd);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program->c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    if (rc != 0) {
        close_all();
        return std::unexpected(Error::git_unavailable(os_text(rc)));
    }
    // A larger pipe means fewer wake-ups for big outputs; refusal (a system limit) is harmless.
    if (!files && out_pipe[0] >= 0) fcntl(out_pipe[0], F_SETPIPE_SZ, 1 << 20);
    Started s{pid, in_pipe[1], out_pipe[0], err_pipe[0], files};
    return s;
}

tarnvik_core::Result<int> wait_for(pid_t pid) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) return std::unexpected(Error::io_errno(errno));
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

namespace {

// The whole content of an in-memory output file, read into a string of exactly its size.
int read_file(int fd, std::string& out) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    auto size = static_cast<std::size_t>(st.st_size);
    int failure = 0;
    out.resize_and_overwrite(size, [&](char* p, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            ssize_t r = pread(fd, p + got, n - got, static_cast<off_t>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                failure = r < 0 ? errno : 0;
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        return got;
    });
    return failure;
}

// Hands standard output to `sink` as git writes it into its in-memory file. What is there is read
// at once; when nothing new is, the reader waits for git to end (its process descriptor, where the
// system has them) for a millisecond, or up to 8 while git stays silent, and looks again. git so
// writes as into any file, never waking a reader, and the reader ends as soon as git does. Read
// parts are given back a few MiB at a time, so the file never holds the whole output.
int follow_file(const Started& child, Collected& c, const std::function<void(std::string_view)>& sink) {
    constexpr std::size_t kChunk = 256 * 1024;
    constexpr off_t kGiveBack = off_t{4} << 20;
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) close(fd);
        }
    } pidfd{static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0))};
    off_t at = 0, given_back = 0;
    bool ended = false, give_back = true;
    int wait_ms = 1;
    while (true) {
        ssize_t n = 0;
        c.out.resize_and_overwrite(kChunk, [&](char* p, std::size_t size) {
            n = ::pread(child.out, p, size, at);
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        });
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n > 0) {
            at += n;
            wait_ms = 1;
            sink(c.out);
            if (give_back && at - given_back >= kGiveBack) {
                const off_t upto = at & ~off_t{4095};
                // Where the file cannot give pages back it keeps the whole output, as a capture does.
                give_back = fallocate(child.out, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, given_back, upto - given_back) == 0;
                given_back = upto;
            }
            continue;
        }
        if (ended) break;
        if (pidfd.fd >= 0) {
            pollfd p{pidfd.fd, POLLIN, 0};
            const int r = poll(&p, 1, wait_ms);
            if (r > 0) {
                ended = true;
            } else if (r < 0 && errno != EINTR) {
                close(pidfd.fd);  // waited for below from now on
                pidfd.fd = -1;
            }
        } else {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == child.pid)
                ended = true;
            else
                usleep(static_cast<useconds_t>(wait_ms) * 1000);
        }
        wait_ms = std::min(2 * wait_ms, 8);
    }
    c.out.clear();
    return 0;
}

int read_pipes(Started& child, Collected& c, const std::function<void(std::string_view)>* out_sink) {
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    std::string* sinks[2] = {&c.out, &c.err};
    int open_count = (child.out >= 0) + (child.err >= 0);
    int read_errno = 0;
    while (open_count > 0) {
        int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            read_errno = errno;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool streamed = i == 0 && out_sink;
            if (streamed) c.out.clear();  // one reused buffer
            ssize_t r = read_into(fds[i].fd, *sinks[i]);
            if (streamed && r > 0) (*out_sink)(c.out);
            if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (r <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    child.out = child.err = -1;
    return read_errno;
}

}  // namespace

tarnvik_core::Result<Collected> collect(Started child, std::string_view input,
                                        const std::function<void(std::string_view)>* out_sink) {
    Collected c;
    std::thread writer;
    if (child.in >= 0) {
        try {
            writer = std::thread([&c, fd = child.in, input] { c.write_errno = feed(fd, input); });
        } catch (const std::system_error& e) {
            close_fd(child.in);
            c.write_errno = e.code().value();
        }
    }
    int read_errno = 0;
    if (child.files && out_sink) {
        read_errno = follow_file(child, c, *out_sink);
        if (read_errno != 0) kill(child.pid, SIGKILL);
    } else if (!child.files) {
        read_errno = read_pipes(child, c, out_sink);
        if (out_sink) c.out.clear();
        if (read_errno != 0) kill(child.pid, SIGKILL);
    }
    auto code = wait_for(child.pid);
    if (writer.joinable()) writer.join();
    if (child.files) {
        if (!out_sink) read_errno = read_file(child.out, c.out);
        if (int e = read_file(child.err, c.err); read_errno == 0) read_errno = e;
        close_fd(child.out);
        close_fd(child.err);
    }
    if (!code) return std::unexpected(code.error());
    if (read_errno != 0) return std::unexpected(Error::io_errno(read_errno));
    c.code = *code;
    return c;
}

}  // namespace tarnvik_git_cli::spawn::process
