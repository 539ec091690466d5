#include "tarnvik_desktop/commands/repo.hpp"

#include <sys/stat.h>

#include <future>
#include <system_error>

#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/trust.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_git_cli/untrusted.hpp"

namespace tarnvik_desktop::commands::repo {

namespace {

bool is_directory(std::string_view path) {
    std::string p(path);
    struct stat st {};
    return !p.empty() && p.find('\0') == std::string::npos && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string display(std::string_view path) { return tarnvik_core::text::decode_utf8_lossy(path); }

}  // namespace

void write_json(tarnvik_core::json::Writer& w, const RepoOverview& o) {
    w.begin_object();
    w.field("gitVersion", o.gitVersion);
    w.field("status", o.status);
    w.field("commits", o.commits);
    w.end_object();
}

void write_json(tarnvik_core::json::Writer& w, const TrustInfo& t) {
    w.begin_object();
    w.field("trusted", t.trusted);
    w.field("hooks", t.hooks);
    w.field("config", t.config);
    w.end_object();
}

std::expected<RepoOverview, IpcError> overview(std::string_view path) {
    if (!is_directory(path)) return std::unexpected(IpcError::from("not_a_directory"));
    auto version = tarnvik_git_cli::CliBackend::git_version();
    if (!version) return std::unexpected(IpcError::from(version.error()));
    auto repo = open_repo(path);
    if (!repo) return std::unexpected(std::move(repo.error()));
    // The latest commits in topological order walk the whole history before the first is known,
    // which on a long history takes as long as the status of a large work tree: the two run side
    // by side (the graph's reading of refs beside its listing does the same on one repository).
    auto& r = **repo;
    auto latest = [&r] { return r.log("HEAD", kOverviewCommits); };
    std::future<tarnvik_core::Result<tarnvik_core::Repository::Commits>> pending;
    try {
        pending = std::async(std::launch::async, latest);
    } catch (const std::system_error&) {
        pending = std::async(std::launch::deferred, latest);
    }
    auto status = r.status();
    auto commits = pending.get();
    if (!status) return std::unexpected(IpcError::from(status.error()));
    return RepoOverview{std::move(*version), std::move(*status), commits ? std::move(*commits) : tarnvik_core::Repository::Commits{}};
}

std::expected<std::string, IpcError> root(tarnvik_core::Repository& repo) { return display(repo.workdir()); }

std::expected<std::string, IpcError> init(std::string_view dest) {
    auto backend = make_backend();
    if (!backend) return std::unexpected(IpcError::from(tarnvik_core::Error::git_unavailable("no git backend")));
    auto repo = backend->init_repo(dest);
    if (!repo) return std::unexpected(IpcError::from(repo.error()));
    return display((*repo)->workdir());
}

std::expected<void, IpcError> set_trust(std::string_view path, bool trusted) {
    if (!is_directory(path)) return std::unexpected(IpcError::from("not_a_directory"));
    std::string top;
    {
        // Opened untrusted whatever the store says: only its top level is wanted.
        auto backend = make_backend();
        if (!backend) return std::unexpected(IpcError::from(tarnvik_core::Error::git_unavailable("no git backend")));
        auto repo = backend->open(path, false);
        if (!repo) return std::unexpected(IpcError::from(repo.error()));
        top = std::string((*repo)->workdir());
    }
    auto* store = trust::store();
    if (!store) return std::unexpected(IpcError::from("trust list unavailable"));
    // The set changes only once the file holding it is safely written.
    if (auto done = store->set(top, trusted); !done) return std::unexpected(IpcError::from(std::move(done.error())));
    return {};
}

std::expected<TrustInfo, IpcError> trust_info(tarnvik_core::Repository& repo) {
    const std::string top(repo.workdir());
    auto report = tarnvik_git_cli::trust_report(top);
    return TrustInfo{trust::level(top), std::move(report.hooks), std::move(report.config)};
}

tarnvik_core::Result<void> worktree_add(tarnvik_core::Repository& repo, std::string_view wt_path, std::string_view branch,
                                        bool create) {
    return repo.worktree_add(wt_path, branch, create);
}

}  // namespace tarnvik_desktop::commands::repo
