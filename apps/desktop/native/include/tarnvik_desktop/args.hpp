#pragma once
// Reading a command's arguments: the page sends one JSON object whose keys are the camel-case names
// of the command's parameters. A command reads its parameters in order and stops at the first bad
// one; the dispatcher then rejects the call before the body runs.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnvik_desktop {

// Why one argument could not be read. `missing` is told apart because its wording names the
// command ("command {} missing required key {}"), which the dispatcher fills in.
struct ArgError {
    std::string key;
    std::string detail;  // empty when missing
    bool missing = false;
    bool operator==(const ArgError&) const = default;
};

// The detail text of a value that does not fit: "invalid type: null, expected a string" and the like.
namespace args_detail {
std::string describe(const nlohmann::json& v);
template <class T> struct Reader;
}  // namespace args_detail

class Args {
public:
    Args() : obj_(nlohmann::json::object()) {}
    // Parses the argument object strictly: duplicate keys, nesting deeper than 128 and anything but
    // an object are refused with a reason. Empty text counts as an empty object.
    static std::expected<Args, std::string> parse(std::string_view json_text);

    bool has(std::string_view key) const;  // present and not null

    // A required argument: absent -> missing; null or wrong type -> the detail.
    template <class T> std::expected<T, ArgError> get(std::string_view key) const {
        auto it = obj_.find(key);
        if (it == obj_.end()) return std::unexpected(ArgError{std::string(key), {}, true});
        auto v = args_detail::Reader<T>::read(*it);
        if (!v) return std::unexpected(ArgError{std::string(key), std::move(v.error()), false});
        return std::move(*v);
    }
    // An optional argument: absent or null -> no value.
    template <class T> std::expected<std::optional<T>, ArgError> opt(std::string_view key) const {
        auto it = obj_.find(key);
        if (it == obj_.end() || it->is_null()) return std::optional<T>{};
        auto v = args_detail::Reader<T>::read(*it);
        if (!v) return std::unexpected(ArgError{std::string(key), std::move(v.error()), false});
        return std::optional<T>(std::move(*v));
    }
    // The member's compact JSON text, for records that have their own strict reader.
    std::expected<std::string, ArgError> raw(std::string_view key) const;
    std::expected<std::optional<std::string>, ArgError> raw_opt(std::string_view key) const;

    const nlohmann::json& object() const { return obj_; }

private:
    explicit Args(nlohmann::json obj) : obj_(std::move(obj)) {}
    nlohmann::json obj_;
};

namespace args_detail {

template <> struct Reader<std::string> {
    static std::expected<std::string, std::string> read(const nlohmann::json& v) {
        if (!v.is_string()) return std::unexpected("invalid type: " + describe(v) + ", expected a string");
        return v.get<std::string>();
    }
};
template <> struct Reader<bool> {
    static std::expected<bool, std::string> read(const nlohmann::json& v) {
        if (!v.is_boolean()) return std::unexpected("invalid type: " + describe(v) + ", expected a boolean");
        return v.get<bool>();
    }
};

std::string int_name(bool is_signed, int bits);

// Integers: only whole JSON numbers that fit the target type; 1.0, 1e3 and -1 for unsigned are refused.
template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Reader<T> {
    static std::expected<T, std::string> read(const nlohmann::json& v) {
        const auto name = int_name(std::is_signed_v<T>, sizeof(T) * 8);
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return std::unexpected("invalid value: integer `" + std::to_string(u) + "`, expected " + name);
            return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
            auto s = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                return std::unexpected("invalid value: integer `" + std::to_string(s) + "`, expected " + name);
            } else {
                if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    return std::unexpected("invalid value: integer `" + std::to_string(s) + "`, expected " + name);
                return static_cast<T>(s);
            }
        }
        return std::unexpected("invalid type: " + describe(v) + ", expected " + name);
    }
};

template <class T> struct Reader<std::vector<T>> {
    static std::expected<std::vector<T>, std::string> read(const nlohmann::json& v) {
        if (!v.is_array()) return std::unexpected("invalid type: " + describe(v) + ", expected a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& e : v) {
            auto x = Reader<T>::read(e);
            if (!x) return std::unexpected(std::move(x.error()));
            out.push_back(std::move(*x));
        }
        return out;
    }
};

// Optional elements inside lists ([1, null]) and nested optionals read null as no value.
template <class T> struct Reader<std::optional<T>> {
    static std::expected<std::optional<T>, std::string> read(const nlohmann::json& v) {
        if (v.is_null()) return std::optional<T>{};
        auto x = Reader<T>::read(v);
        if (!x) return std::unexpected(std::move(x.error()));
        return std::optional<T>(std::move(*x));
    }
};

}  // namespace args_detail
}  // namespace tarnvik_desktop
