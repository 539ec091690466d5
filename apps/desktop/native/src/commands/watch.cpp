// Shell commands of the repository watcher. Their failures are plain texts, not error objects.
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/watch.hpp"

namespace tarnvik_desktop::commands {

Reply repo_watch(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto token = call.shell.watch.start(*path);
    if (!token) return Reply::text(token.error());
    return Reply::json(std::to_string(*token));
}

Reply repo_unwatch(Call& call) {
    auto token = call.args.opt<std::uint64_t>("token");
    if (!token) return token.error();
    call.shell.watch.stop(*token);
    return Reply::null();
}

}  // namespace tarnvik_desktop::commands
