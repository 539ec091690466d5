#pragma once
// Handing something to the desktop: a program started and left to run on its own (a browser, a
// file manager, a terminal). The command answers once the program has started; a background thread
// reaps it when it ends, so none is left behind as a zombie.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tarnvik_desktop::launch {

// Starts `program` (looked up on PATH when it holds no "/") with `args` exactly as given, in
// `folder` when one is given, with this process's environment and standard streams, in a session
// of its own (so a signal to the application's terminal does not reach it). Only a failure to start
// is reported; what the program does afterwards is not seen.
std::error_code start(const std::string& program, const std::vector<std::string>& args,
                      const std::optional<std::filesystem::path>& folder = std::nullopt);

}  // namespace tarnvik_desktop::launch
