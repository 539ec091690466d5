#pragma once
// Reading a command's arguments: the page sends one JSON object whose keys are the camel-case names
// of the command's parameters. A command reads its parameters in order and stops at the first bad
// one; the dispatcher then rejects the call before the body runs. Values are read by the strict
// core reader, so records with a read_json (undo actions, rebase plans, filters) read the same way.
//
// No text read here may hold a NUL character: paths travel to git NUL-separated, and argument
// vectors end at the first NUL, so one such value would turn into several paths or into a shorter
// name. Only a raw `json::Value` (read by hand, for content the command stores as it is) is exempt.
#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tarnvik_core/json_reader.hpp"

namespace tarnvik_desktop {

// Why one argument could not be read. A missing key is told apart because its wording names the
// command ("command {} missing required key {}"), which the dispatcher fills in.
struct ArgError {
    std::string key;
    std::string detail;  // empty when missing
    bool missing = false;
    bool operator==(const ArgError&) const = default;
};

class Args {
public:
    Args();
    // Parses the argument text; anything but an object is refused with the reader's reason. Empty
    // text counts as an empty object.
    static std::expected<Args, std::string> parse(std::string_view json_text);

    // A required argument: absent -> missing; null or wrong type -> the reader's detail.
    template <class T> std::expected<T, ArgError> get(std::string_view key) const {
        auto v = find(key);
        if (!v) return std::unexpected(std::move(v.error()));
        if (!*v) return std::unexpected(ArgError{std::string(key), {}, true});
        if (auto bad = refuse_nul<T>(key, **v)) return std::unexpected(std::move(*bad));
        auto x = tarnvik_core::json::read<T>(**v);
        if (!x) return std::unexpected(ArgError{std::string(key), std::move(x.error()), false});
        return std::move(*x);
    }
    // An optional argument: absent or null -> no value.
    template <class T> std::expected<std::optional<T>, ArgError> opt(std::string_view key) const {
        auto v = find(key);
        if (!v) return std::unexpected(std::move(v.error()));
        if (!*v || (*v)->is_null()) return std::optional<T>{};
        if (auto bad = refuse_nul<T>(key, **v)) return std::unexpected(std::move(*bad));
        auto x = tarnvik_core::json::read<T>(**v);
        if (!x) return std::unexpected(ArgError{std::string(key), std::move(x.error()), false});
        return std::optional<T>(std::move(*x));
    }
    // The member itself (nullptr when absent), for hand-written readers.
    std::expected<const tarnvik_core::json::Value*, ArgError> find(std::string_view key) const;

    const tarnvik_core::json::Value& object() const noexcept { return obj_; }

    // The reader's detail for the first text inside the value that holds a NUL character, if any.
    static std::optional<std::string> nul_text(const tarnvik_core::json::Value& v);

private:
    template <class T>
    static std::optional<ArgError> refuse_nul(std::string_view key, const tarnvik_core::json::Value& v) {
        if constexpr (std::same_as<T, tarnvik_core::json::Value>) {
            return std::nullopt;
        } else {
            auto bad = nul_text(v);
            if (!bad) return std::nullopt;
            return ArgError{std::string(key), std::move(*bad), false};
        }
    }
    explicit Args(tarnvik_core::json::Value obj) : obj_(std::move(obj)) {}
    tarnvik_core::json::Value obj_;
};

}  // namespace tarnvik_desktop
