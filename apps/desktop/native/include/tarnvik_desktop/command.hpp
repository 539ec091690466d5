#pragma once
// The command framework: what a command body receives (its arguments and the shell's services) and
// what it answers (a JSON value, an error object, or for bad arguments the shell's text).
//
// Every command is one row of src/commands/table.cpp: a declared row (commands/bind.hpp) that reads
// the arguments of one typed function, or a body `Reply name(Call& call)` in its family file.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tarnvik_desktop/args.hpp"
#include "tarnvik_desktop/events.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_forge_http {
class Client;
}

namespace tarnvik_desktop {

namespace watch {
class RepoWatch;
}

// Services the shell supplies to commands in place of arguments.
struct Shell {
    EventSink& events;
    watch::RepoWatch& watch;
    // The HTTPS client of the AI commands; none: the AI assistant's own agent. Only tests set it.
    const tarnvik_forge_http::Client* ai = nullptr;
    // The HTTPS client of the hosting commands; none: the process's hosting agent. Only tests set
    // it, to reach a loopback server.
    const tarnvik_forge_http::Client* hosting = nullptr;
};

// A value already written as JSON text, answered as it stands: for replies too large to be
// built as records first (the history graph).
struct JsonText {
    std::string text;
};

class Reply {
public:
    // Success with the value's compact JSON text ("null" for commands without a result).
    static Reply json(std::string json_text) { return Reply(Kind::Value, std::move(json_text)); }
    static Reply null() { return json("null"); }
    // Failure with the error object {"code","message"}.
    static Reply error(const IpcError& e) { return Reply(Kind::Rejected, e.to_json()); }
    // Failure answered as a plain JSON string (the watch command's texts).
    static Reply text(std::string_view message);

    Reply(const IpcError& e) : Reply(error(e)) {}  // NOLINT: lets bodies `return IpcError::from(...)`
    Reply(ArgError e) : kind_(Kind::BadArgs), arg_(std::move(e)) {}  // NOLINT: lets bodies `return x.error()`

    bool ok() const noexcept { return kind_ == Kind::Value; }
    bool bad_args() const noexcept { return kind_ == Kind::BadArgs; }
    // The JSON text sent to the page, with the command's name filled into argument failures. Moves
    // the text out: a history page can be tens of MiB.
    std::string finish(std::string_view command) &&;

private:
    enum class Kind { Value, Rejected, BadArgs };
    Reply(Kind k, std::string json) : kind_(k), json_(std::move(json)) {}
    Kind kind_;
    std::string json_;
    ArgError arg_;
};

// "invalid args `{}` for command `{}`: {}" and "command {} missing required key {}".
std::string invalid_args_text(std::string_view command, const ArgError& e);
// "Command {} not found".
std::string not_found_text(std::string_view command);

struct Call {
    std::string_view name;
    const Args& args;
    Shell& shell;
};

using CommandFn = Reply (*)(Call&);

struct Command {
    std::string_view name;
    CommandFn run;
};

// The table of every command (src/commands/table.cpp), sorted by name, and exact lookup by name.
std::span<const Command> command_table();
const Command* find_command(std::string_view name);

// Runs one command to completion on the calling thread: reads nothing itself, the body reads its
// arguments; an argument text that is not a JSON object is refused like a bad argument.
// Answers {ok, reply JSON}. Never throws: an escaping exception becomes an "error" reply.
std::pair<bool, std::string> run_command(const Command& cmd, std::string_view args_json, Shell& shell);

}  // namespace tarnvik_desktop
