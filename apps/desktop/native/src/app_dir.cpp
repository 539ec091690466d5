/*
 * Works out the per-user data and cache folders from the XDG variables or the home folder; the
 * overloads without parameters read the environment, and no folder is created.
 */
#include "tarnvik_desktop/app_dir.hpp"

#include <cstdlib>

namespace tarnvik_desktop {

namespace {

std::optional<std::filesystem::path> xdg_dir(const char* xdg, const char* home, const std::filesystem::path& under_home) {
    // A relative or empty value counts as unset, so the home folder is tried next; if that is not
    // absolute either, there is no result.
    if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / kAppIdentifier;
    if (home && home[0] == '/') return std::filesystem::path(home) / under_home / kAppIdentifier;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir(const char* xdg_data_home, const char* home) {
    return xdg_dir(xdg_data_home, home, std::filesystem::path(".local") / "share");
}

std::optional<std::filesystem::path> app_cache_dir(const char* xdg_cache_home, const char* home) {
    return xdg_dir(xdg_cache_home, home, ".cache");
}

std::optional<std::filesystem::path> app_cache_dir() {
    return app_cache_dir(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

std::optional<std::filesystem::path> app_data_dir() {
    return app_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace tarnvik_desktop
