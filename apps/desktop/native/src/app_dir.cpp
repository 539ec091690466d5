#include "tarnvik_desktop/app_dir.hpp"

#include <cstdlib>

namespace tarnvik_desktop {

std::optional<std::filesystem::path> app_data_dir(const char* xdg_data_home, const char* home) {
    if (xdg_data_home && xdg_data_home[0] == '/') return std::filesystem::path(xdg_data_home) / kAppIdentifier;
    if (home && home[0] == '/') return std::filesystem::path(home) / ".local" / "share" / kAppIdentifier;
    return std::nullopt;
}

std::optional<std::filesystem::path> app_data_dir() {
    return app_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace tarnvik_desktop
