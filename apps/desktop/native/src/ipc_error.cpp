/*
 * Turns failures of the core, the forge, the keychain and the system into one shape, a short code
 * to branch on and a message to show, and writes that pair as JSON. Typed errors get their code
 * from their kind; a plain text is its own code if it looks like one.
 */
#include "tarnvik_desktop/ipc_error.hpp"

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/secrets.hpp"

namespace tarnvik_desktop::ipc_error {

// Accepts 1 to 40 characters of a-z and underscore as a code: "not_found" comes back unchanged,
// while "trust list unavailable" has spaces and becomes "error".
std::string code_of_text(std::string_view text) {
    if (text.empty() || text.size() > 40) return "error";
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || c == '_')) return "error";
    return std::string(text);
}

IpcError IpcError::make(std::string code, std::string message) { return IpcError(std::move(code), std::move(message)); }

IpcError IpcError::from(std::string message) {
    // Must run before the return, which moves the message away.
    auto code = code_of_text(message);
    return IpcError(std::move(code), std::move(message));
}

IpcError IpcError::from(const tarnvik_core::Error& e) {
    using K = tarnvik_core::Error::Kind;
    std::string code;
    switch (e.kind()) {
        case K::NotARepository: code = "not_a_repository"; break;
        case K::GitUnavailable: code = "git_unavailable"; break;
        case K::Unsupported: code = "unsupported"; break;
        case K::GitFailed:
            // The undo commands signal a moved HEAD or a dirty tree through the failure text.
            if (e.text().find("undo_stale") != std::string::npos) code = "undo_stale";
            else if (e.text().find("undo_dirty") != std::string::npos) code = "undo_dirty";
            else code = "git_failed";
            break;
        case K::Io: code = "io"; break;
        case K::Parse: code = "parse"; break;
    }
    return IpcError(std::move(code), e.to_string());
}

IpcError IpcError::from(const tarnvik_core::forge::ForgeError& e) {
    using K = tarnvik_core::forge::ForgeError::Kind;
    std::string code;
    switch (e.kind()) {
        case K::Unauthenticated: code = "forge_unauthenticated"; break;
        case K::Network: code = "forge_unreachable"; break;
        case K::Rejected:
            // A refused login and a missing one share a code: 403 gives forge_unauthenticated, 422
            // gives forge_rejected.
            code = (e.status() == 401 || e.status() == 403) ? "forge_unauthenticated" : "forge_rejected";
            break;
        case K::Unsupported: code = "unsupported"; break;
    }
    return IpcError(std::move(code), e.to_string());
}

IpcError IpcError::from(const secrets::KeychainError& e) { return keychain(e.message()); }

IpcError IpcError::from(const std::error_code& ec) { return IpcError("io", ec.message()); }

// Both texts go through append_escaped, so quotes or line breaks in a git message cannot break the
// object.
std::string IpcError::to_json() const {
    std::string out = "{\"code\":";
    tarnvik_core::json::append_escaped(out, code_);
    out += ",\"message\":";
    tarnvik_core::json::append_escaped(out, message_);
    out += '}';
    return out;
}

}  // namespace tarnvik_desktop::ipc_error
