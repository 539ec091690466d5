#include "tarnvik_desktop/commands/open_repo.hpp"

#include <sys/stat.h>

#include <mutex>
#include <string>

#include "tarnvik_desktop/trust.hpp"

namespace tarnvik_desktop::commands {

namespace {
std::mutex g_factory_mu;
BackendFactory& factory() {
    static BackendFactory f;
    return f;
}
}  // namespace

void set_backend_factory(BackendFactory f) {
    std::lock_guard lock(g_factory_mu);
    factory() = std::move(f);
}

std::unique_ptr<tarnvik_core::GitBackend> make_backend() {
    std::lock_guard lock(g_factory_mu);
    if (factory()) return factory()();
    return default_backend();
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
