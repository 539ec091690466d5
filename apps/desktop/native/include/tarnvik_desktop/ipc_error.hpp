#pragma once
// The error every command answers the page with: a machine-readable code and a readable message,
// sent as {"code","message"}. Each conversion takes its source over and cannot fail.
#include <string>
#include <string_view>
#include <system_error>

#include "tarnvik_core/error.hpp"
#include "tarnvik_core/forge/error.hpp"

namespace tarnvik_desktop::secrets {
class KeychainError;
}

namespace tarnvik_desktop::ipc_error {

class IpcError {
public:
    // An error with exactly this code and message (for codes a command chooses itself).
    static IpcError make(std::string code, std::string message);

    // A message text: it is its own code when it is 1..40 bytes of "a"-"z" and "_", else "error".
    static IpcError from(std::string message);
    static IpcError from(const char* message) { return from(std::string(message)); }
    static IpcError from(const tarnvik_core::Error& e);
    static IpcError from(const tarnvik_core::forge::ForgeError& e);
    // An input/output failure of the operating system: code "io", the system's text.
    static IpcError from(const std::error_code& ec);
    // A failure of the application shell itself (for example no application data folder).
    static IpcError shell(std::string message) { return make("error", std::move(message)); }
    // A keychain failure: code "keychain".
    static IpcError keychain(std::string message) { return make("keychain", std::move(message)); }
    static IpcError from(const secrets::KeychainError& e);

    const std::string& code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }

    // {"code":...,"message":...}, in that order and nothing else.
    std::string to_json() const;

    bool operator==(const IpcError&) const = default;

private:
    IpcError(std::string code, std::string message) : code_(std::move(code)), message_(std::move(message)) {}
    std::string code_;
    std::string message_;
};

// The code a message text would get (exposed for the table of code rules).
std::string code_of_text(std::string_view text);

}  // namespace tarnvik_desktop::ipc_error

namespace tarnvik_desktop {
using ipc_error::IpcError;
}
