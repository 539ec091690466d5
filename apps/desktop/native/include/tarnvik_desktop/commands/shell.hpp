#pragma once
// The shell's own commands: the trust store and the repository watcher.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands {

// The trusted repositories' canonical paths, sorted.
std::expected<std::vector<std::string>, IpcError> trusted_repos();

// Watches the repository at path, replacing the watch before; answers its token. Failures are
// plain texts.
Reply watch_start(Shell& shell, std::string_view path);
// Ends the watch of that token; a stale or absent token is ignored.
void watch_stop(Shell& shell, std::optional<std::uint64_t> token);

}  // namespace tarnvik_desktop::commands
