#pragma once
#include <expected>
#include <string>
#include <system_error>
#include <variant>

#include "tarnvik_core/capability.hpp"

namespace tarnvik_core {

// The error of every fallible core and backend operation. It never reaches the page as such: the
// command layer maps its kind to a code and uses to_string() as the message.
class Error {
public:
    enum class Kind { NotARepository, GitUnavailable, Unsupported, GitFailed, Io, Parse };

    static Error not_a_repository(std::string path) { return Error(Kind::NotARepository, std::move(path)); }
    static Error git_unavailable(std::string os_text) { return Error(Kind::GitUnavailable, std::move(os_text)); }
    static Error unsupported(capability::Capability c) {
        Error e(Kind::Unsupported, {});
        e.capability_ = c;
        return e;
    }
    static Error git_failed(std::string message) { return Error(Kind::GitFailed, std::move(message)); }
    // An I/O failure: the text is the system's description of the error, shown unchanged.
    static Error io(std::string system_text) { return Error(Kind::Io, std::move(system_text)); }
    static Error io(const std::error_code& ec) { return Error(Kind::Io, ec.message()); }
    static Error io_errno(int errnum) { return io(std::error_code(errnum, std::generic_category())); }
    static Error parse(std::string what, std::string message) {
        Error e(Kind::Parse, std::move(message));
        e.what_ = std::move(what);
        return e;
    }

    Kind kind() const noexcept { return kind_; }
    // The payload text: path, system text, git message or parse message.
    const std::string& text() const noexcept { return text_; }
    // For Parse: the fixed text naming the output being read.
    const std::string& parse_what() const noexcept { return what_; }
    capability::Capability unsupported_capability() const noexcept { return capability_; }

    // The display text of the kind with its payload filled in.
    std::string to_string() const;

    bool operator==(const Error&) const = default;

private:
    Error(Kind k, std::string text) : kind_(k), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
    std::string what_;
    capability::Capability capability_ = capability::Capability::Refs;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace tarnvik_core
