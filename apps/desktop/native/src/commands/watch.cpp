// Shell commands of the repository watcher. Their failures are plain texts, not error objects.
#include <fmt/format.h>

#include <filesystem>

#include "tarnvik_desktop/commands/shell.hpp"
#include "tarnvik_desktop/watch.hpp"

namespace tarnvik_desktop::commands {

Reply watch_start(Shell& shell, std::string_view path) {
    // Only a repository's work tree: "/" or a git folder would have every change below it
    // reported as a change of the repository.
    namespace fs = std::filesystem;
    std::error_code ec;
    auto root = fs::canonical(fs::path(path), ec);
    if (!ec && fs::is_directory(root, ec) && !fs::exists(root / ".git", ec))
        return Reply::text(fmt::format("not a repository's work tree: {}", path));
    auto token = shell.watch.start(std::string(path));
    if (!token) return Reply::text(token.error());
    return Reply::json(std::to_string(*token));
}

void watch_stop(Shell& shell, std::optional<std::uint64_t> token) { shell.watch.stop(token); }

}  // namespace tarnvik_desktop::commands
