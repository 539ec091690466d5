#include "tarnvik_desktop/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace tarnvik_desktop::atomic_file {

namespace {

std::string os_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// A name no other writer of this or another process picks at the same time: the process id, a
// counter of this process and a random part (O_EXCL below settles the rest).
std::string temp_name(const std::filesystem::path& file) {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format(".{}.{}-{}-{:016x}.tmp", file.filename().string(), ::getpid(), counter.fetch_add(1), random());
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> replace(const std::filesystem::path& file, std::string_view bytes) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(ec.message());

    std::filesystem::path tmp;
    Fd out;
    for (int attempt = 0; out.fd < 0; ++attempt) {
        tmp = folder / temp_name(file);
        out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd < 0 && (errno != EEXIST || attempt == 100)) return std::unexpected(os_text(errno));
    }
    auto fail = [&](int err) {
        ::unlink(tmp.c_str());
        return std::unexpected(os_text(err));
    };
    if (auto w = write_all(out.fd, bytes); !w) {
        ::unlink(tmp.c_str());
        return w;
    }
    // The rename must not land a file whose bytes are still only in memory.
    if (::fdatasync(out.fd) != 0) return fail(errno);
    if (::close(out.release()) != 0) return fail(errno);
    if (::rename(tmp.c_str(), file.c_str()) != 0) return fail(errno);

    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0 || ::fsync(dir.fd) != 0) return std::unexpected(os_text(errno));
    return {};
}

}  // namespace tarnvik_desktop::atomic_file
