#pragma once
// Replacing a file of the application data folder in one step: readers see the old content or the
// new, never a mix, and two writers at once each land one whole content.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnvik_desktop::atomic_file {

// Writes `bytes` to a temporary file of its own in the target's folder (created with its missing
// ancestors), syncs it to the device, renames it onto `file` and syncs the folder, so the rename
// itself survives a crash. Fails with the operating system's text; the temporary file is removed
// then and `file` keeps its previous content.
std::expected<void, std::string> replace(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tarnvik_desktop::atomic_file
