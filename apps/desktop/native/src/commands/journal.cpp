/*
 * Keeps one text per path as a file in the application data folder. Load, save and clear each
 * derive the same file name by hashing the path, so they share no state in memory and meet only on
 * disk.
 */
#include "tarnvik_desktop/commands/journal.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/app_dir.hpp"
#include "tarnvik_desktop/atomic_file.hpp"

namespace tarnvik_desktop::commands::journal {

namespace fs = std::filesystem;

// Hashes the path's bytes as given, so two spellings of one folder get two files. Saved files are
// found again only while this result stays the same.
std::uint64_t key(std::string_view path) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // Unsigned, so that byte 0xE9 enters as 0xE9 and is not sign-extended into the upper bits.
    for (unsigned char c : path) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Zero-padded to 16 hex digits: a key of 0x2a gives 000000000000002a.json.
std::string file_name(std::string_view path) { return fmt::format("{:016x}.json", key(path)); }

std::expected<fs::path, IpcError> journal_root() {
    auto dir = app_data_dir();
    if (!dir) return std::unexpected(IpcError::shell("could not determine the application data folder"));
    return *dir / "journal";
}

// A file that cannot be opened or read, or is not UTF-8, answers nullopt like one never saved; an
// empty file answers an empty string.
std::expected<std::optional<std::string>, IpcError> journal_load(std::string_view path) {
    auto root = journal_root();
    if (!root) return std::unexpected(root.error());
    std::ifstream in(*root / file_name(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !tarnvik_core::text::is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::expected<void, IpcError> journal_save(std::string_view path, std::string_view data) {
    auto root = journal_root();
    if (!root) return std::unexpected(root.error());
    // A temporary file of its own per save: two saves at once each land whole, the later one wins.
    if (auto done = atomic_file::replace(*root / file_name(path), data); !done)
        return std::unexpected(IpcError::make("io", std::move(done.error())));
    return {};
}

std::expected<void, IpcError> journal_clear(std::string_view path) {
    auto root = journal_root();
    if (!root) return std::unexpected(root.error());
    std::error_code ec;
    fs::remove(*root / file_name(path), ec);
    // A file already gone counts as cleared.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return std::unexpected(IpcError::from(ec));
    return {};
}

}  // namespace tarnvik_desktop::commands::journal
