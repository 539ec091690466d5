#include "tarnvik_desktop/shell_policy.hpp"

#include <gtest/gtest.h>

using namespace tarnvik_desktop::policy;

namespace {

TEST(ShellPolicy, AppOriginIsExact) {
    struct Case {
        const char* uri;
        bool dev, in;
    } cases[] = {
        {"tarnvik://localhost/index.html", false, true},
        {"tarnvik://localhost", false, true},
        {"tarnvik://localhost/?x#y", false, true},
        {"tarnvik://localhost.evil/index.html", false, false},
        {"tarnvik://localhost:8080/", false, false},
        {"tarnvik://other/", false, false},
        {"http://localhost:5173/", false, false},
        {"http://localhost:5173/", true, true},
        {"http://localhost:51730/", true, false},
        {"https://example.com/", true, false},
        {"about:blank", false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(in_app_origin(c.uri, c.dev), c.in) << c.uri << " dev=" << c.dev;
}

TEST(ShellPolicy, GrantsOfTheMainWindow) {
    for (auto op : {"dialog:open", "process:restart", "updater:check", "updater:download_and_install", "app:version",
                    "path:home"})
        EXPECT_TRUE(granted("main", op)) << op;
    for (auto op : {"dialog:save", "dialog:message", "dialog:ask", "dialog:confirm", "process:exit", "shell:open",
                    "fs:read", "", "dialog:open "})
        EXPECT_FALSE(granted("main", op)) << op;
    EXPECT_FALSE(granted("other", "dialog:open"));
    EXPECT_EQ(refusal_text("process:exit", "main"), "shell operation `process:exit` is not allowed in window `main`");
}

TEST(ShellPolicy, AssetPathsAndTypes) {
    EXPECT_EQ(asset_path("/"), "/index.html");
    EXPECT_EQ(asset_path(""), "/index.html");
    EXPECT_EQ(asset_path("/assets/index-AbC123_-.js?v=1#x"), "/assets/index-AbC123_-.js");
    EXPECT_EQ(asset_path("/assets/a%20b.css"), "/assets/a b.css");
    EXPECT_EQ(asset_path("/bad%2"), "/bad%2");
    EXPECT_EQ(content_type("/assets/x.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type("/assets/inter-latin-400-normal.woff2"), "font/woff2");
    EXPECT_EQ(content_type("/assets/inter-latin-400-normal.woff"), "font/woff");
    EXPECT_EQ(content_type("/blob"), "application/octet-stream");
    EXPECT_TRUE(opens_externally("https://example.com/"));
    EXPECT_FALSE(opens_externally("file:///etc/passwd"));
    EXPECT_FALSE(opens_externally("javascript:alert(1)"));
}

}  // namespace
