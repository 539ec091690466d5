#pragma once
// The application data folder: $XDG_DATA_HOME/com.brelloc.tarnvik, else
// $HOME/.local/share/com.brelloc.tarnvik. Not created here.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarnvik_desktop {

inline constexpr std::string_view kAppIdentifier = "com.brelloc.tarnvik";
inline constexpr std::string_view kProductName = "Tarnvik";
inline constexpr std::string_view kVersion = "0.1.121";

// From the two variables' values (null when unset). A relative or empty XDG_DATA_HOME is ignored,
// as the base-directory rules say; without a usable HOME there is no folder.
std::optional<std::filesystem::path> app_data_dir(const char* xdg_data_home, const char* home);
// From the process environment.
std::optional<std::filesystem::path> app_data_dir();

// The cache folder (the web view's caches): $XDG_CACHE_HOME/com.brelloc.tarnvik, else
// $HOME/.cache/com.brelloc.tarnvik, by the same rules. Not created here.
std::optional<std::filesystem::path> app_cache_dir(const char* xdg_cache_home, const char* home);
std::optional<std::filesystem::path> app_cache_dir();

}  // namespace tarnvik_desktop
