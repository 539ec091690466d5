#pragma once
// The page's own document per repository (undo stack, draft message, hidden branches), kept across
// restarts in "journal/{key}.json" of the application data folder. The back end never looks into it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::journal {

// 64-bit FNV-1a of the path's bytes exactly as the page sent them: two spellings of one folder are
// two journals.
std::uint64_t key(std::string_view path) noexcept;
// "{key as 16 lower-case hex digits}.json".
std::string file_name(std::string_view path);

// The application data folder joined with "journal" (not created here).
std::expected<std::filesystem::path, IpcError> journal_root();

// The saved text, or none when there is none or it cannot be read as UTF-8 text.
std::expected<std::optional<std::string>, IpcError> journal_load(std::string_view path);
// Replaces the saved text in one step (code "io" with the system's text on failure).
std::expected<void, IpcError> journal_save(std::string_view path, std::string_view data);
// Removes the saved text; none saved is success.
std::expected<void, IpcError> journal_clear(std::string_view path);

}  // namespace tarnvik_desktop::commands::journal
