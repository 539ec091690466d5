/*
 * Runs one command and turns its outcome into a success flag and a JSON text. run_command parses
 * the arguments, calls the command body and lets the Reply finish itself, while unreadable
 * arguments and exceptions become failures. The text for a bad argument is made only in finish,
 * where the command's name is known.
 */
#include "tarnvik_desktop/command.hpp"

#include <fmt/format.h>

#include <exception>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_desktop {

Reply Reply::text(std::string_view message) { return Reply(Kind::Rejected, tarnvik_core::json::to_json(message)); }

std::string invalid_args_text(std::string_view command, const ArgError& e) {
    // For a missing key the detail is ignored and a fixed wording takes its place.
    auto detail = e.missing ? fmt::format("command {} missing required key {}", command, e.key) : e.detail;
    return fmt::format("invalid args `{}` for command `{}`: {}", e.key, command, detail);
}

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string Reply::finish(std::string_view command) && {
    if (kind_ == Kind::BadArgs) return tarnvik_core::json::to_json(invalid_args_text(command, arg_));
    // Moves the text out, so a reply can be finished only once.
    return std::move(json_);
}

std::pair<bool, std::string> run_command(const Command& cmd, std::string_view args_json, Shell& shell) {
    try {
        auto args = Args::parse(args_json);
        if (!args) {
            return {false, tarnvik_core::json::to_json(fmt::format("invalid args for command `{}`: {}", cmd.name, args.error()))};
        }
        Call call{cmd.name, *args, shell};
        Reply r = cmd.run(call);
        // Read before finish, which empties the reply.
        const bool ok = r.ok();
        return {ok, std::move(r).finish(cmd.name)};
    } catch (const std::exception& e) {
        // A command body must not take the process down; the page gets a readable failure.
        return {false, IpcError::shell(fmt::format("command {} failed: {}", cmd.name, e.what())).to_json()};
    } catch (...) {
        return {false, IpcError::shell(fmt::format("command {} failed", cmd.name)).to_json()};
    }
}

}  // namespace tarnvik_desktop
