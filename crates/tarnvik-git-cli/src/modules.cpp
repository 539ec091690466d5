// A repository's satellites and its ignore file: submodules, large-file storage, linked worktrees
// and ".gitignore" at the top of the work tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "tarnvik_core/gitignore.hpp"
#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_git_cli/transfer.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;
using tarnvik_core::text::decode_utf8_lossy;
namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

// Output of a run that may fail; empty when git could not start.
std::string output_or_empty(const Result<spawn::Finished>& r) { return r ? decode_utf8_lossy(r->out) : std::string(); }

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A top-level file the repository controls (".gitignore", ".gitattributes") read as UTF-8 text.
// A clone makes these symbolic links when they were committed as links, so only a regular file is
// read: opening does not follow a link. Absent when the file does not exist.
Result<std::optional<std::string>> read_top_file(const fs::path& file) {
    Fd in{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP) return std::unexpected(Error::git_failed(fmt::format("{} is a symbolic link, not a file", file.filename().string())));
        return std::unexpected(Error::git_failed(os_error(errno)));
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return std::unexpected(Error::git_failed(os_error(errno)));
    if (!S_ISREG(st.st_mode)) return std::unexpected(Error::git_failed(os_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)));
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::git_failed(os_error(errno)));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (!tarnvik_core::text::is_valid_utf8(text)) return std::unexpected(Error::git_failed("stream did not contain valid UTF-8"));
    return text;
}

// Replaces a top-level file through a temporary file in the same folder renamed into place, so a
// link standing there is replaced, never written through; anything else that is not a regular
// file is refused. The file keeps its permission bits.
Result<void> write_top_file(const fs::path& file, std::string_view bytes) {
    struct stat st {};
    mode_t mode = 0666;
    bool keep_mode = false;
    if (::lstat(file.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return std::unexpected(Error::git_failed(fmt::format("{} is a symbolic link, not a file", file.filename().string())));
        if (!S_ISREG(st.st_mode)) return std::unexpected(Error::git_failed(os_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)));
        mode = st.st_mode & 07777;
        keep_mode = true;
    } else if (errno != ENOENT) {
        return std::unexpected(Error::git_failed(os_error(errno)));
    }
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path tmp;
    Fd out;
    for (int attempt = 0; out.fd < 0; ++attempt) {
        tmp = file.parent_path() /
              fmt::format("{}.{}-{}-{:08x}.tmp", file.filename().string(), ::getpid(), counter.fetch_add(1),
                          static_cast<std::uint32_t>(random()));
        out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd < 0 && (errno != EEXIST || attempt == 100)) return std::unexpected(Error::git_failed(os_error(errno)));
    }
    auto fail = [&](int err) {
        ::unlink(tmp.c_str());
        return std::unexpected(Error::git_failed(os_error(err)));
    };
    if (keep_mode && ::fchmod(out.fd, mode) != 0) return fail(errno);
    for (std::string_view rest = bytes; !rest.empty();) {
        ssize_t n = ::write(out.fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(std::exchange(out.fd, -1)) != 0) return fail(errno);
    if (::rename(tmp.c_str(), file.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace

Result<std::vector<tarnvik_core::submodule::Submodule>> CliRepository::submodules() {
    auto status = git_.run({"submodule", "status", "--recursive"});
    auto paths = git_.run_with_stderr({"config", "-f", ".gitmodules", "--get-regexp", "path"});
    auto urls = git_.run_with_stderr({"config", "-f", ".gitmodules", "--get-regexp", "url"});
    return tarnvik_core::submodule::parse_submodules(
        status ? decode_utf8_lossy(*status) : std::string(), output_or_empty(paths),
        tarnvik_core::url::redact_credentials(output_or_empty(urls)));
}

Result<void> CliRepository::submodule_update(std::optional<std::string_view> path, bool init, bool recursive) {
    spawn::Args args = {"submodule", "update"};
    if (init) args.emplace_back("--init");
    if (recursive) args.emplace_back("--recursive");
    if (path) {
        if (auto bad = guard_ref(*path)) return std::unexpected(*bad);
        args.emplace_back("--");
        args.emplace_back(*path);
    }
    // Cloning and fetching submodules reaches their remotes: the user's sign-in and transport
    // settings apply, and a failure to sign in reads as such.
    auto out = network_git().run_paths(args);
    if (!out) return std::unexpected(map_transport_error(out.error()));
    return {};
}

Result<tarnvik_core::lfs::LfsStatus> CliRepository::lfs_status() {
    tarnvik_core::lfs::LfsStatus s;
    auto version = git_.run_with_stderr({"lfs", "version"});
    s.installed = version && version->code == 0;
    if (auto text = read_top_file(work_tree_ / ".gitattributes"); text && *text)
        s.patterns = tarnvik_core::lfs::parse_gitattributes(**text);
    if (s.installed) s.files = tarnvik_core::lfs::parse_ls_files(output_or_empty(git_.run_with_stderr({"lfs", "ls-files", "--long"})));
    return s;
}

Result<std::vector<tarnvik_core::worktree::Worktree>> CliRepository::worktrees() {
    auto out = git_.run({"worktree", "list", "--porcelain"});
    if (!out) return std::unexpected(out.error());
    return tarnvik_core::worktree::parse_worktrees(decode_utf8_lossy(*out));
}

Result<void> CliRepository::worktree_add(std::string_view path, std::optional<std::string_view> branch, bool create) {
    if (auto bad = guard_path(path)) return std::unexpected(*bad);
    spawn::Args args = {"worktree", "add"};
    if (!branch || branch->empty()) {
        args.insert(args.end(), {"--detach", "--", std::string(path)});
    } else {
        if (auto bad = guard_ref(*branch)) return std::unexpected(*bad);
        if (create) args.insert(args.end(), {"-b", std::string(*branch), "--", std::string(path)});
        else args.insert(args.end(), {"--", std::string(path), std::string(*branch)});
    }
    auto out = git_.run(args);
    if (!out) return std::unexpected(out.error());
    return {};
}

Result<void> CliRepository::worktree_remove(std::string_view path, bool force) {
    if (auto bad = guard_path(path)) return std::unexpected(*bad);
    spawn::Args args = {"worktree", "remove"};
    if (force) args.emplace_back("--force");
    args.insert(args.end(), {"--", std::string(path)});
    auto out = git_.run(args);
    if (!out) return std::unexpected(out.error());
    return {};
}

Result<std::string> CliRepository::gitignore_read() {
    auto text = read_top_file(work_tree_ / ".gitignore");
    if (!text) return std::unexpected(text.error());
    return text->value_or(std::string());
}

Result<void> CliRepository::gitignore_write(std::string_view text) { return write_top_file(work_tree_ / ".gitignore", text); }

Result<bool> CliRepository::gitignore_add(std::string_view pattern) {
    // One pattern is one line: a line break would slip further rules in.
    if (pattern.find_first_of("\r\n") != std::string_view::npos)
        return std::unexpected(Error::git_failed("an ignore pattern must be a single line"));
    auto current = gitignore_read();
    if (!current) return std::unexpected(current.error());
    auto next = tarnvik_core::gitignore::add_pattern(*current, pattern);
    if (!next) return false;
    if (auto w = gitignore_write(*next); !w) return std::unexpected(w.error());
    return true;
}

}  // namespace tarnvik_git_cli
