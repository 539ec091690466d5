// Shell commands of the repository watcher. Their failures are plain texts, not error objects.
#include "tarnvik_desktop/commands/shell.hpp"
#include "tarnvik_desktop/watch.hpp"

namespace tarnvik_desktop::commands {

Reply watch_start(Shell& shell, std::string_view path) {
    auto token = shell.watch.start(std::string(path));
    if (!token) return Reply::text(token.error());
    return Reply::json(std::to_string(*token));
}

void watch_stop(Shell& shell, std::optional<std::uint64_t> token) { shell.watch.stop(token); }

}  // namespace tarnvik_desktop::commands
