#pragma once
// A smart-HTTP git remote on 127.0.0.1 for tests: `git http-backend` behind a small server that
// the test starts and stops, optionally asking for HTTP Basic sign-in.
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarnvik_testing {

class GitHttpServer {
public:
    // Serves the bare repositories under root; with a user, every request must sign in as
    // user:password.
    explicit GitHttpServer(const std::filesystem::path& root, const std::string& user = {},
                           const std::string& password = {}) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> argv = {"python3", TARNVIK_TESTING_DIR "/git_http_server.py", root.string(), user,
                                         password};
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, "python3", &fa, nullptr, cargv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start python3");
        }
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.empty()) {
            stop();
            throw std::runtime_error("git http server did not start");
        }
        port_ = std::stoi(line);
    }
    ~GitHttpServer() { stop(); }
    GitHttpServer(const GitHttpServer&) = delete;
    GitHttpServer& operator=(const GitHttpServer&) = delete;

    int port() const { return port_; }
    // The address of a repository under the root, with an optional user part.
    std::string url(const std::string& repo, const std::string& userinfo = {}) const {
        return fmt::format("http://{}127.0.0.1:{}/{}", userinfo.empty() ? "" : userinfo + "@", port_, repo);
    }

private:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st = 0;
            waitpid(pid_, &st, 0);
            pid_ = -1;
        }
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace tarnvik_testing
