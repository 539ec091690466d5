/*
 * Looks the command up before anything is queued, so an unknown name returns false and never calls
 * done, while a known one reports through done from the pool's task.
 */
#include "tarnvik_desktop/dispatcher.hpp"

namespace tarnvik_desktop {

bool Dispatcher::dispatch(std::string_view name, std::string args_json, Done done) {
    const Command* cmd = find_command(name);
    if (!cmd) return false;
    pool_.spawn([cmd, args = std::move(args_json), done = std::move(done), &shell = shell_]() mutable {
        auto [ok, json] = run_command(*cmd, args, shell);
        done(ok, std::move(json));
    });
    return true;
}

}  // namespace tarnvik_desktop
