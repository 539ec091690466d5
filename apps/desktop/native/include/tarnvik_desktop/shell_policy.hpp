#pragma once
// What the window allows the page: its origin, the content security policy, the shell operations
// granted per window, and where links may go. Kept apart from the GTK code so it can be tested.
#include <string>
#include <string_view>

namespace tarnvik_desktop::policy {

inline constexpr std::string_view kScheme = "tarnvik";
inline constexpr std::string_view kAppOrigin = "tarnvik://localhost";
inline constexpr std::string_view kDevServerOrigin = "http://localhost:5173";
inline constexpr std::string_view kMainWindow = "main";

// Sent as a header with every page asset. The page talks to the back end only through the script
// message channel, so connect-src needs nothing beyond the app's own origin.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; "
    "connect-src 'self'";

// Whether a document at `uri` may use the command channel and stay in the window: the app's origin,
// and in debug builds with the development server on, that server.
bool in_app_origin(std::string_view uri, bool dev_server);

// Whether the window may perform the shell operation for the page.
bool granted(std::string_view window, std::string_view operation);
// "shell operation `{}` is not allowed in window `{}`"
std::string refusal_text(std::string_view operation, std::string_view window);

// Addresses handed to the system opener when the page follows them: web and mail links only.
bool opens_externally(std::string_view uri);

// The content type of an asset by its extension.
std::string_view content_type(std::string_view path);

// The asset path of a request path ("/" is the page).
std::string asset_path(std::string_view request_path);

}  // namespace tarnvik_desktop::policy
