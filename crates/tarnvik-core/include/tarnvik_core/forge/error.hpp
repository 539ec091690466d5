#pragma once
// The error of every hosting-service operation. Commands read only its kind (and, when the service
// rejected a request, the HTTP status) to choose an error code; the display text goes to the page.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>

namespace tarnvik_core::forge {

class ForgeError {
public:
    enum class Kind { Unauthenticated, Network, Rejected, Unsupported };

    static ForgeError unauthenticated() { return ForgeError(Kind::Unauthenticated, 0, {}); }
    // A transport failure or an answer that could not be read.
    static ForgeError network(std::string text) { return ForgeError(Kind::Network, 0, std::move(text)); }
    static ForgeError rejected(std::uint16_t status, std::string message) {
        return ForgeError(Kind::Rejected, status, std::move(message));
    }
    static ForgeError unsupported() { return ForgeError(Kind::Unsupported, 0, {}); }

    Kind kind() const noexcept { return kind_; }
    // For Rejected: the HTTP status; 0 otherwise.
    std::uint16_t status() const noexcept { return status_; }
    // For Network: the failure text; for Rejected: the service's message; empty otherwise.
    const std::string& text() const noexcept { return text_; }

    std::string to_string() const {
        switch (kind_) {
            case Kind::Unauthenticated: return "not authenticated with the forge";
            case Kind::Network: return fmt::format("forge request failed: {}", text_);
            case Kind::Rejected: return fmt::format("forge rejected the request ({}): {}", status_, text_);
            case Kind::Unsupported: return "this forge does not support that operation";
        }
        return {};
    }

    bool operator==(const ForgeError&) const = default;

private:
    ForgeError(Kind k, std::uint16_t status, std::string text) : kind_(k), status_(status), text_(std::move(text)) {}
    Kind kind_;
    std::uint16_t status_;
    std::string text_;
};

}  // namespace tarnvik_core::forge
