#include "tarnvik_desktop/commands/open_repo.hpp"

#include <sys/stat.h>

#include <mutex>
#include <string>

#include "tarnvik_desktop/trust.hpp"

namespace tarnvik_desktop::commands {

namespace {
// Never destroyed: commands may still be running on pool threads while the process exits.
std::mutex& factory_mu() {
    static auto* mu = new std::mutex;
    return *mu;
}
BackendFactory& factory() {
    static auto* f = new BackendFactory;
    return *f;
}
}  // namespace

void set_backend_factory(BackendFactory f) {
    std::lock_guard lock(factory_mu());
    factory() = std::move(f);
}

std::unique_ptr<tarnvik_core::GitBackend> make_backend() {
    BackendFactory f;
    {
        std::lock_guard lock(factory_mu());
        f = factory();
    }
    return f ? f() : default_backend();
}

std::expected<RepoHandle, IpcError> open_repo(std::string_view path) {
    // The path is kept exactly as sent: no trimming, no "~", no canonical form.
    std::string p(path);
    struct stat st {};
    if (p.empty() || p.find('\0') != std::string::npos || ::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::unexpected(IpcError::from("not_a_directory"));
    auto backend = make_backend();
    if (!backend) return std::unexpected(IpcError::from(tarnvik_core::Error::git_unavailable("no git backend")));
    const bool trusted = trust::level(p);
    auto repo = backend->open(p, trusted);
    if (!repo) return std::unexpected(IpcError::from(repo.error()));
    return std::move(*repo);
}

}  // namespace tarnvik_desktop::commands
