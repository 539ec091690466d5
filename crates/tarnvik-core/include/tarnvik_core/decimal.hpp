#pragma once
// Decimal numbers in git's output, read strictly: an optional leading "+" (and "-" for signed
// types), then digits only, in range. No white space, no other character.
#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tarnvik_core::text {

template <class T>
    requires std::is_integral_v<T>
std::optional<T> parse_decimal(std::string_view s) noexcept {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace tarnvik_core::text
