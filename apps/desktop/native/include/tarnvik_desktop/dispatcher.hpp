#pragma once
// The one handler of the page's named calls: finds the command and starts it as a task.
#include <functional>
#include <string>
#include <string_view>

#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/task_pool.hpp"

namespace tarnvik_desktop {

class Dispatcher {
public:
    // Receives the reply exactly once, on the task's thread: ok, and the JSON text.
    using Done = std::function<void(bool ok, std::string json)>;

    Dispatcher(Shell& shell, TaskPool& pool) : shell_(shell), pool_(pool) {}

    // True when the name is a command (the task now owns `args_json` and `done`); false otherwise,
    // and then `done` is dropped without a call: the caller rejects with "Command {} not found".
    bool dispatch(std::string_view name, std::string args_json, Done done);

private:
    Shell& shell_;
    TaskPool& pool_;
};

}  // namespace tarnvik_desktop
