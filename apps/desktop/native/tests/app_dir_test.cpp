/*
 * Feeds pairs of directory settings to app_data_dir and app_cache_dir and compares both results
 * with a table of expected paths. An absolute first value becomes the parent of the application
 * folder in either function; when it is null or relative, each function falls back to its own
 * folder below home. Without an absolute home to fall back on, neither returns a path.
 */
#include "tarnvik_desktop/app_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using tarnvik_desktop::app_cache_dir;
using tarnvik_desktop::app_data_dir;

struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> data;
    std::optional<std::string> cache;
};

TEST(AppDir, FollowsTheBaseDirectoryRules) {
    const Case cases[] = {
        {"/x/data", "/home/ann", "/x/data/com.brelloc.tarnvik", "/x/data/com.brelloc.tarnvik"},
        {nullptr, "/home/ann", "/home/ann/.local/share/com.brelloc.tarnvik", "/home/ann/.cache/com.brelloc.tarnvik"},
        {"relative/dir", "/home/ann", "/home/ann/.local/share/com.brelloc.tarnvik", "/home/ann/.cache/com.brelloc.tarnvik"},
        {"", "/home/ann", "/home/ann/.local/share/com.brelloc.tarnvik", "/home/ann/.cache/com.brelloc.tarnvik"},
        {nullptr, "relative", std::nullopt, std::nullopt},
        {nullptr, nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A null pointer is spelled (unset) because building a std::string from null is undefined
        // behaviour.
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        auto data = app_data_dir(c.xdg, c.home);
        auto cache = app_cache_dir(c.xdg, c.home);
        EXPECT_EQ(data ? std::optional<std::string>(data->string()) : std::nullopt, c.data);
        EXPECT_EQ(cache ? std::optional<std::string>(cache->string()) : std::nullopt, c.cache);
    }
}

}  // namespace
