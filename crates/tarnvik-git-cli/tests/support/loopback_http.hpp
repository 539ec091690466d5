/*
 * A background thread accepts one connection at a time on a loopback port picked by the system,
 * reads the request head and answers it with 401. The constructor binds and listens before it
 * starts that thread, so url() can be given to git at once. The two threads share the request list
 * under a mutex and an atomic stop flag. A request is stored before its reply is written, so a
 * client that has its answer is already in requests().
 */
#pragma once
// A loopback HTTP server that answers every request with 401 and records what it was sent, to see
// which headers, proxies and credential prompts a git run produces.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnvik_git_cli_tests {

class LoopbackHttp {
public:
    LoopbackHttp() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port stays zero, which makes bind choose a free one; getsockname then reads back
        // which one it was.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 16);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttp() {
        stop_ = true;
        // The thread still polls fd_, so it has to end before the descriptor is closed. It sees
        // the flag within about 50 ms when no client is being served.
        thread_.join();
        close(fd_);
    }
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/repo.git") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string req;
            char buf[4096];
            // The head may arrive in several pieces, so reading goes on to the blank line. A
            // client that closes or stays silent for two seconds is recorded with what it sent,
            // which may be an empty string.
            while (req.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 2000) <= 0) break;
                auto n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(req);
            }
            static const std::string reply =
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"t\"\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n";
            (void)!write(c, reply.data(), reply.size());
            close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace tarnvik_git_cli_tests
