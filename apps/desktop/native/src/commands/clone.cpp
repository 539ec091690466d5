// Clone with progress events and cancellation.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <variant>

#include <fmt/format.h>

#include "tarnvik_core/json.hpp"
#include "tarnvik_desktop/commands/clones.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_desktop::commands::clones {

void Registry::add(std::string_view token, std::uint32_t pid) {
    std::lock_guard lock(mu_);
    pids_.insert_or_assign(std::string(token), pid);
}

bool Registry::remove(std::string_view token) {
    std::lock_guard lock(mu_);
    auto it = pids_.find(token);
    if (it == pids_.end()) return false;
    pids_.erase(it);
    return true;
}

bool Registry::cancel(std::string_view token) {
    // The signal goes out under the lock: the clone takes its entry out, under the same lock,
    // before its git is reaped, so the id signalled here still belongs to that git.
    std::lock_guard lock(mu_);
    auto it = pids_.find(token);
    if (it == pids_.end()) return false;
    const auto pid = it->second;
    pids_.erase(it);
    tarnvik_git_cli::cancel_clone(pid);
    return true;
}

Registry& CLONES() {
    static Registry registry;
    return registry;
}

namespace {

namespace fs = std::filesystem;

bool exists_at(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The user's home folder: $HOME, else the password database's entry.
std::string home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// "~" and a leading "~/" name the home folder, as a shell would read the typed destination.
std::string expand_home(std::string_view dest) {
    if (dest != "~" && !dest.starts_with("~/")) return std::string(dest);
    const std::string home = home_dir();
    if (home.empty()) return std::string(dest);
    return home + std::string(dest.substr(1));
}

std::string progress_payload(std::string_view token, const tarnvik_core::CloneEvent::Progress& p) {
    std::string out;
    tarnvik_core::json::Writer w(out);
    w.begin_object();
    w.key("token");
    w.string(token);
    w.key("phase");
    w.string(p.phase);
    w.key("percent");
    if (p.percent) w.unsigned_integer(*p.percent);
    else w.null();
    w.end_object();
    return out;
}

// Handles the clone's events: registers its git, forwards progress to the page, and takes the
// entry out once git has ended (before its id can be reused). Remembers whether a cancel took the
// entry first.
class CloneTracked final : public tarnvik_core::CloneProgressReceiver {
public:
    CloneTracked(std::string token, EventSink& events) : token_(std::move(token)), events_(events) {}

    void on_event(const tarnvik_core::CloneEvent& event) override {
        if (auto* s = std::get_if<tarnvik_core::CloneEvent::Spawned>(&event.kind)) {
            CLONES().add(token_, s->pid);
            spawned_ = true;
        } else if (auto* p = std::get_if<tarnvik_core::CloneEvent::Progress>(&event.kind)) {
            events_.emit("clone-progress", progress_payload(token_, *p));
        } else {
            taken_back_ = CLONES().remove(token_);
            ended_ = true;
        }
    }

    // After the clone returned: whether a cancel took the entry while git ran.
    bool cancelled() {
        if (!ended_) taken_back_ = CLONES().remove(token_);
        return spawned_ && !taken_back_;
    }

private:
    std::string token_;
    EventSink& events_;
    bool spawned_ = false;
    bool ended_ = false;
    bool taken_back_ = false;
};

}  // namespace

std::expected<std::string, IpcError> clone(Shell& shell, std::string_view url, std::string_view typed_dest,
                                           std::string_view token) {
    const std::string dest = expand_home(typed_dest);
    const bool existed = exists_at(dest);
    if (existed) {
        // git would refuse too, after the page had shown a clone starting; say plainly why.
        std::error_code ec;
        const bool empty_folder = fs::is_directory(fs::symlink_status(dest, ec)) && fs::is_empty(dest, ec) && !ec;
        if (!empty_folder)
            return std::unexpected(IpcError::make(
                "destination_exists", fmt::format("{} already exists and is not an empty folder. Choose another folder or name.", dest)));
    }
    CloneTracked tracked(std::string(token), shell.events);
    auto backend = make_backend();
    if (!backend) return std::unexpected(IpcError::shell("no git backend"));
    auto repo = backend->clone_repo_with_progress(url, dest, tracked);
    const bool cancelled = tracked.cancelled();
    if (repo) return std::string((*repo)->workdir());
    if (cancelled) {
        if (!existed && exists_at(dest)) {
            std::error_code ec;
            fs::remove_all(dest, ec);
        }
        return std::unexpected(IpcError::from("clone cancelled"));
    }
    return std::unexpected(IpcError::from(repo.error()));
}

void cancel(std::string_view token) { CLONES().cancel(token); }

}  // namespace tarnvik_desktop::commands::clones
