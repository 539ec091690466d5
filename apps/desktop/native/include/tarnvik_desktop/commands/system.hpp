#pragma once
// The user's system outside one repository's history: the global git identity, a web address in the
// browser, a repository folder in the file manager or a terminal.
#include <expected>
#include <filesystem>
#include <string_view>

#include "tarnvik_desktop/ipc_error.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_desktop::commands::system {

// [name, email], each null when git has none. Never fails.
std::expected<tarnvik_git_cli::Identity, IpcError> identity_get();
// Writes the non-empty values globally; a value beginning with "-" is refused (code "git_failed").
tarnvik_core::Result<void> identity_set(std::string_view name, std::string_view email);

// The top-level folder of the repository holding path, opened as every repository command opens
// its path; "not a repository folder: {}" when that folder is not an existing absolute folder.
std::expected<std::filesystem::path, IpcError> repo_folder(std::string_view path);

// Hands an http(s) address to the desktop's opener (xdg-open); anything else is refused.
std::expected<void, IpcError> open_external(std::string_view url);
// Shows the repository folder selected in the file manager (its D-Bus interface), else opens it
// with xdg-open.
std::expected<void, IpcError> repo_reveal(std::string_view path);
// Opens a terminal in the repository folder: Debian's x-terminal-emulator, else the program $TERMINAL
// names. The folder is the terminal's working folder, never an argument.
std::expected<void, IpcError> repo_open_terminal(std::string_view path);

}  // namespace tarnvik_desktop::commands::system
