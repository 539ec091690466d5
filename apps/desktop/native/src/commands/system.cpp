#include "tarnvik_desktop/commands/system.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/launch.hpp"

namespace tarnvik_desktop::commands::system {

namespace fs = std::filesystem;

namespace {

// How long the file manager may take to take the request; past it, the request is in its hands.
constexpr int kShowItemsTimeoutMs = 5000;

std::expected<void, IpcError> started(std::error_code ec) {
    if (ec) return std::unexpected(IpcError::from(ec));
    return {};
}

enum class Shown { Yes, NoFileManager };

// org.freedesktop.FileManager1.ShowItems for the folder. Only a bus or file manager that is not
// there is a reason to try another way: a time-out means the request was delivered.
Shown show_in_file_manager(const fs::path& folder) {
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!bus) {
        g_clear_error(&err);
        return Shown::NoFileManager;
    }
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr), &g_free);
    if (!uri) {
        g_object_unref(bus);
        return Shown::NoFileManager;
    }
    const gchar* uris[] = {uri.get(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
        nullptr, &err);
    g_object_unref(bus);
    if (reply) {
        g_variant_unref(reply);
        return Shown::Yes;
    }
    const bool timed_out = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    g_clear_error(&err);
    return timed_out ? Shown::Yes : Shown::NoFileManager;
}

}  // namespace

std::expected<tarnvik_git_cli::Identity, IpcError> identity_get() { return tarnvik_git_cli::CliBackend().identity_get(); }

tarnvik_core::Result<void> identity_set(std::string_view name, std::string_view email) {
    return tarnvik_git_cli::CliBackend().identity_set(name, email);
}

std::expected<fs::path, IpcError> repo_folder(std::string_view path) {
    auto repo = open_repo(path);
    if (!repo) return std::unexpected(std::move(repo.error()));
    const fs::path folder((*repo)->workdir());
    repo->reset();
    std::error_code ec;
    if (!folder.is_absolute() || !fs::is_directory(folder, ec))
        return std::unexpected(IpcError::shell(fmt::format("not a repository folder: {}", folder.string())));
    return folder;
}

std::expected<void, IpcError> open_external(std::string_view url) {
    // Only web and mail addresses: a file, a program or an option must never reach the opener. A mail
    // address goes without its fields: mail programs honour "attach=" and would attach a local file.
    const bool web = url.starts_with("https://") || url.starts_with("http://");
    const bool mail = url.starts_with("mailto:") && url.size() > 7 &&
                      url.find_first_of("?& \t\r\n") == std::string_view::npos;
    if (!web && !mail) return std::unexpected(IpcError::shell("only http(s) URLs are allowed"));
    return started(launch::start("xdg-open", {std::string(url)}));
}

std::expected<void, IpcError> repo_reveal(std::string_view path) {
    auto folder = repo_folder(path);
    if (!folder) return std::unexpected(std::move(folder.error()));
    if (show_in_file_manager(*folder) == Shown::Yes) return {};
    // An absolute path: it starts with "/", so the opener cannot read it as an option.
    return started(launch::start("xdg-open", {folder->string()}));
}

std::expected<void, IpcError> repo_open_terminal(std::string_view path) {
    auto folder = repo_folder(path);
    if (!folder) return std::unexpected(std::move(folder.error()));
    auto ec = launch::start("x-terminal-emulator", {}, *folder);
    if (!ec) return {};
    const char* terminal = std::getenv("TERMINAL");
    if (terminal && *terminal) ec = launch::start(terminal, {}, *folder);
    return started(ec);
}

}  // namespace tarnvik_desktop::commands::system
