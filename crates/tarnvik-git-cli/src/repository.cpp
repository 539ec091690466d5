// Opening, creating and describing repositories: the backend object and the repository object's
// own fields.
#include "tarnvik_git_cli/repository.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "tarnvik_core/text.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;
namespace fs = std::filesystem;

// work_tree_text_ and git_ read the member work_tree_, because the parameter has already been
// moved from. That needs work_tree_ to be declared ahead of both, as members are initialised in
// declaration order.
CliRepository::CliRepository(fs::path work_tree, bool trusted)
    : work_tree_(std::move(work_tree)),
      work_tree_text_(work_tree_.string()),
      git_{work_tree_, trusted, false},
      trusted_(trusted) {}

// The view points into this object's own string, so it must not outlive the repository.
std::string_view CliRepository::workdir() const { return work_tree_text_; }

bool CliRepository::trust() const { return trusted_; }

namespace {

// Requested path, exactly as passed, to the top-level folder found for it. Never emptied; an entry
// goes only when its folder no longer holds ".git".
struct WorkdirCache {
    std::mutex mutex;
    // The transparent comparator lets find() take a string_view without building a std::string for
    // each lookup.
    std::map<std::string, fs::path, std::less<>> map;
};

WorkdirCache& workdir_cache() {
    static WorkdirCache c;
    return c;
}

// Accepts ".git" as a folder or as a file, which is what a linked work tree has. A failing stat of
// any kind counts as absent.
bool has_dot_git(const fs::path& top) {
    struct stat st {};
    return stat((top / ".git").c_str(), &st) == 0;
}

std::unique_ptr<tarnvik_core::Repository> make_repository(fs::path top, bool trusted) {
    return std::make_unique<CliRepository>(std::move(top), trusted);
}

// The non-empty trimmed lines of git's output.
std::vector<std::string> lines_of(std::string_view bytes) {
    std::vector<std::string> out;
    auto text = tarnvik_core::text::decode_utf8_lossy(bytes);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        auto line = tarnvik_core::text::trim(rest.substr(0, nl));
        if (!line.empty()) out.emplace_back(line);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace

CliBackend::CliBackend() {
    // Relies on the capability values running from 0 to kCapabilityCount - 1 without gaps.
    for (int i = 0; i < tarnvik_core::capability::kCapabilityCount; ++i)
        capabilities_.insert(static_cast<tarnvik_core::capability::Capability>(i));
}

// The lock is held only around map accesses, never while git runs, so a slow repository does not
// hold up other callers. Trust is not part of the cached entry: it comes from each call.
Result<std::unique_ptr<tarnvik_core::Repository>> CliBackend::open(std::string_view path, bool trusted) {
    auto& cache = workdir_cache();
    std::optional<fs::path> cached;
    {
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.map.find(path); it != cache.map.end()) cached = it->second;
    }
    if (cached) {
        if (has_dot_git(*cached)) return make_repository(std::move(*cached), trusted);
        std::lock_guard lock(cache.mutex);
        // Looked up again, because the lock was released after the first search and another thread
        // may have erased the entry since.
        if (auto it = cache.map.find(path); it != cache.map.end()) cache.map.erase(it);
    }

    spawn::Git git{fs::path(path), trusted, false};
    // One run answers both questions in option order: for /w/a/src it prints the git folder, then
    // /w/a, so lines[1] is the top. Without a work tree --show-toplevel fails, and the separate
    // queries below take over.
    if (auto out = git.run({"rev-parse", "--git-dir", "--show-toplevel"})) {
        auto lines = lines_of(*out);
        if (lines.size() >= 2) {
            fs::path top(lines[1]);
            if (has_dot_git(top)) {
                std::lock_guard lock(cache.mutex);
                cache.map.insert_or_assign(std::string(path), top);
            }
            return make_repository(std::move(top), trusted);
        }
    }
    // A git folder without a work tree, or git's own complaint for a folder outside any repository.
    auto dir = git.run({"rev-parse", "--git-dir"});
    if (!dir) return std::unexpected(dir.error());
    if (dir->empty()) return std::unexpected(Error::not_a_repository(std::string(path)));
    auto top = git.run({"rev-parse", "--show-toplevel"});
    if (!top) return std::unexpected(top.error());
    auto trimmed = tarnvik_core::text::decoded_trimmed(*top);
    return make_repository(trimmed.empty() ? fs::path(path) : fs::path(trimmed), trusted);
}

Result<std::unique_ptr<tarnvik_core::Repository>> CliBackend::init_repo(std::string_view path) {
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    if (ec) return std::unexpected(Error::io(ec));
    auto made = spawn::Git{fs::path(path), false, false}.run({"init", "-b", "main"});
    if (!made) return std::unexpected(made.error());
    // Opened as untrusted; a caller who wants trust has to call open() again.
    return open(path, false);
}

// Only a success is remembered, so a failed run is tried again on the next call. Two threads may
// both run git at first; the text stored first is what both return.
Result<std::string> CliBackend::git_version() {
    static std::mutex mutex;
    static std::optional<std::string> version;
    {
        std::lock_guard lock(mutex);
        if (version) return *version;
    }
    auto out = spawn::Git{std::nullopt, false, false}.run({"version"});
    if (!out) return std::unexpected(out.error());
    auto text = tarnvik_core::text::decoded_trimmed(*out);
    std::lock_guard lock(mutex);
    if (!version) version = std::move(text);
    return *version;
}

}  // namespace tarnvik_git_cli
