/*
 * Runs child processes with captured output and builds throwaway git repositories on top of that.
 * A TempRepo owns one TempDir with two folders in it, repo and home, and its git calls all end in
 * git_in, which builds the environment, passes it to run_process and turns a non-zero status into
 * an exception. The state carried between calls is a tick counter that moves the commit dates on
 * by a second per git run. The constructor has to write home/.gitconfig before the first git run,
 * because that file sets the default branch.
 */
#pragma once
// Temporary folders and repositories for tests, made with the real git under an isolated HOME so
// the developer's own configuration never leaks into a test.
#include <fmt/format.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarnvik_testing {

struct RunResult {
    // The child's exit code, or -1 when a signal ended it, so a test for non-zero catches both.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs argv (looked up on PATH) in cwd with the given extra environment, capturing both outputs.
inline RunResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                             const std::vector<std::string>& env_extra = {}, const std::string& input = {}) {
    // Done once per process. A child that exits without reading its input would otherwise kill the
    // test with SIGPIPE; now write() returns -1 and the loop below closes the pipe.
    static const bool sigpipe_ignored = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)sigpipe_ignored;
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // Close-on-exec keeps the child from inheriting the raw pipe ends; dup2 clears the flag on its
    // copies 0, 1 and 2. A child holding the write end of its own input would never see end of
    // file.
    if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC) || pipe2(in_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        bool overridden = false;
        // Names are compared with their "=", so an extra "HOME=/t/home" drops the inherited
        // "HOME=/root" but leaves "HOMEPAGE=x" alone.
        for (const auto& x : env_extra)
            if (x.substr(0, x.find('=') + 1) == kv.substr(0, kv.find('=') + 1)) overridden = true;
        if (!overridden) env.push_back(kv);
    }
    env.insert(env.end(), env_extra.begin(), env_extra.end());
    // These arrays point into the strings of argv and env, so neither vector may change until the
    // spawn is done. Both lists must end in a null pointer.
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up the child's ends: while it still held a write end, reading the
    // outputs would never reach end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(in_pipe[1]);
        throw std::runtime_error("spawn failed: " + argv[0]);
    }
    RunResult r;
    size_t written = 0;
    // With no input the child sees end of file at once. poll() ignores a negative descriptor, so
    // -1 switches the entry off.
    if (input.empty()) { close(in_pipe[1]); in_pipe[1] = -1; }
    // Both outputs are drained in one loop, since reading one to its end first could hang once the
    // child filled the other pipe.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    int open_fds = 2;
    while (open_fds > 0 || fds[2].fd >= 0) {
        if (poll(fds, 3, -1) < 0) break;
        char buf[65536];
        for (int i = 0; i < 2; ++i) {
            // A closed pipe with nothing left in it may report POLLHUP alone; read() then returns
            // 0 and the entry is retired.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) { close(fds[i].fd); fds[i].fd = -1; --open_fds; }
                else (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // A failed write means the child stopped reading, which is not an error here. Closing
            // after the last byte is what gives the child its end of file.
            if (n <= 0 || written == input.size()) { close(fds[2].fd); fds[2].fd = -1; }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A fresh folder under the system temporary folder, removed with its content on destruction.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the string must be writable.
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarnvik-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        // Symbolic links are resolved so that the path equals what programs print after resolving
        // it themselves.
        path_ = std::filesystem::canonical(tmpl);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would be a second owner that removes the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A repository in a temporary folder with its own HOME (empty global configuration), a fixed
// author and committer, and fixed dates, so hashes and output are the same on every run.
class TempRepo {
public:
    // With init false, dir() is an empty folder and not yet a repository.
    explicit TempRepo(bool init = true) {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(dir());
        write_file_abs(home() / ".gitconfig",
                       "[user]\n\tname = Test Author\n\temail = author@example.com\n"
                       "[init]\n\tdefaultBranch = main\n[protocol \"file\"]\n\tallow = always\n");
        if (init) git({"init", "-q"});
    }

    const std::filesystem::path& root() const { return tmp_.path(); }
    std::filesystem::path dir() const { return tmp_.path() / "repo"; }
    std::filesystem::path home() const { return tmp_.path() / "home"; }

    // The environment every git run of the fixture gets: isolated HOME, no system config.
    std::vector<std::string> env() const {
        // With the default constructor "git init" runs at tick 0, so the first commit_file stages
        // at 1700000001 and commits at 1700000002. Calling env() by itself does not advance the
        // tick.
        return {"HOME=" + home().string(),
                "XDG_CONFIG_HOME=" + (home() / ".config").string(),
                "GIT_CONFIG_NOSYSTEM=1",
                "GIT_AUTHOR_NAME=Test Author",
                "GIT_AUTHOR_EMAIL=author@example.com",
                "GIT_COMMITTER_NAME=Test Author",
                "GIT_COMMITTER_EMAIL=author@example.com",
                fmt::format("GIT_AUTHOR_DATE=@{} +0000", 1700000000 + tick_),
                fmt::format("GIT_COMMITTER_DATE=@{} +0000", 1700000000 + tick_),
                "LC_ALL=C"};
    }

    // Runs git in the repository (or in cwd); throws with git's complaint when it fails.
    std::string git(std::initializer_list<std::string> args, const std::string& input = {}) {
        return git_in(dir(), std::vector<std::string>(args), input);
    }
    std::string git_v(const std::vector<std::string>& args, const std::string& input = {}) {
        return git_in(dir(), args, input);
    }
    std::string git_in(const std::filesystem::path& cwd, std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), "git");
        auto r = run_process(args, cwd, env(), input);
        // Advanced before the status check, so a git run that fails still moves the clock.
        ++tick_;
        if (r.status != 0) {
            std::string cmd;
            for (auto& a : args) cmd += a + " ";
            throw std::runtime_error("git failed: " + cmd + "\n" + r.err);
        }
        // The output is returned untouched, including git's final newline.
        return r.out;
    }

    void write(const std::string& rel, const std::string& content) const { write_file_abs(dir() / rel, content); }
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::string read(const std::string& rel) const {
        std::ifstream f(dir() / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // Writes a file, stages everything and commits; returns the new commit's id.
    std::string commit_file(const std::string& rel, const std::string& content, const std::string& message) {
        write(rel, content);
        git({"add", "-A"});
        git({"commit", "-q", "-m", message});
        return head();
    }
    // Throws while the repository has no commit, because rev-parse then fails.
    std::string head() {
        auto out = git({"rev-parse", "HEAD"});
        return out.substr(0, out.find('\n'));
    }

    static void write_file_abs(const std::filesystem::path& p, const std::string& content) {
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f << content;
    }

private:
    TempDir tmp_;
    long tick_ = 0;
};

}  // namespace tarnvik_testing
