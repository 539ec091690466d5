// Working-tree status.
#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands {

// A "path" that cannot be read ends the call here, before with_repo is asked for a repository.
Reply repo_status(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    return reply(with_repo(*path, [](tarnvik_core::Repository& r) { return r.status(); }));
}

}  // namespace tarnvik_desktop::commands
