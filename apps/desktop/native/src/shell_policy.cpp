/*
 * Answers the shell's policy questions as plain functions over text: whether an address belongs to
 * the app, which operations a window is granted, which schemes count as external, and how a
 * requested path becomes an asset name with a content type. The functions keep no state and carry
 * nothing out; the caller acts on the answer. For an asset, the path is stripped and decoded
 * first, and its ending then picks the type.
 */
#include "tarnvik_desktop/shell_policy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tarnvik_desktop::policy {

namespace {

// The origin must be given without a trailing slash. The character after it decides, so an origin
// that included the slash would leave "index.html" as the rest and be refused.
bool same_origin(std::string_view uri, std::string_view origin) {
    if (!uri.starts_with(origin)) return false;
    auto rest = uri.substr(origin.size());
    // "tarnvik://localhost.evil/" or "tarnvik://localhost:1/" is another origin.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The operations the window "main" is granted; everything else is refused (no save dialog, no
// message boxes, no exit).
constexpr std::array<std::string_view, 13> kMainGrants = {
    "app:identifier", "app:name",        "app:shell_version", "app:version",
    "dialog:open",    "path:home",         "process:restart",
    "updater:cancel", "updater:check",  "updater:download", "updater:download_and_install", "updater:install",
    "window:toggle_maximize",
};

}  // namespace

bool in_app_origin(std::string_view uri, bool dev_server) {
    if (same_origin(uri, kAppOrigin)) return true;
    return dev_server && same_origin(uri, kDevServerOrigin);
}

// Both names must match in full, so a new operation stays refused until it is added to the list.
bool granted(std::string_view window, std::string_view operation) {
    if (window != kMainWindow) return false;
    return std::find(kMainGrants.begin(), kMainGrants.end(), operation) != kMainGrants.end();
}

std::string refusal_text(std::string_view operation, std::string_view window) {
    return fmt::format("shell operation `{}` is not allowed in window `{}`", operation, window);
}

bool opens_externally(std::string_view uri) {
    return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

std::string_view content_type(std::string_view path) {
    struct Type {
        std::string_view ext, type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},           {".map", "application/json"},
        {".svg", "image/svg+xml"},               {".png", "image/png"},
        {".ico", "image/x-icon"},                {".woff2", "font/woff2"},
        {".woff", "font/woff"},                  {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // Endings are compared, not substrings: "app.js.map" is JSON, and "data.json" does not match
    // ".js".
    for (const auto& t : kTypes)
        if (path.ends_with(t.ext)) return t.type;
    return "application/octet-stream";
}

std::string asset_path(std::string_view request_path) {
    // The query is cut before decoding, so an encoded "%3F" stays part of the name: "/a%3Fb?x=1"
    // becomes "/a?b".
    auto p = request_path.substr(0, request_path.find_first_of("?#"));
    if (p.empty() || p == "/") return "/index.html";
    std::string out;
    // Percent-decoding: asset names are plain, but a browser may encode any byte.
    for (std::size_t i = 0; i < p.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // "%20" gives 2 * 16 + 0 = 32, a space. An incomplete or non-hex escape is kept as it
        // stands, so "/50%" is unchanged.
        if (p[i] == '%' && i + 2 < p.size() && hex(p[i + 1]) >= 0 && hex(p[i + 2]) >= 0) {
            out += static_cast<char>(hex(p[i + 1]) * 16 + hex(p[i + 2]));
            i += 2;
        } else {
            out += p[i];
        }
    }
    if (out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

}  // namespace tarnvik_desktop::policy
