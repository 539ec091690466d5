/*
 * Holds the JSON arguments of a command; parse lets only an object through, which is why find can
 * use its reader unchecked.
 */
#include "tarnvik_desktop/args.hpp"

namespace tarnvik_desktop {

namespace json = tarnvik_core::json;

Args::Args() : obj_(*json::parse("{}")) {}

std::expected<Args, std::string> Args::parse(std::string_view text) {
    // Blank text means no arguments, not a syntax error.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Args();
    auto v = json::parse(text);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!v->is_object()) return std::unexpected(json::invalid_type(*v, "a map"));
    return Args(std::move(*v));
}

std::expected<const json::Value*, ArgError> Args::find(std::string_view key) const {
    auto reader = json::ObjectReader::of(obj_);
    auto v = reader->find(key);
    if (!v) return std::unexpected(ArgError{std::string(key), std::move(v.error()), false});
    return *v;
}

std::optional<std::string> Args::nul_text(const json::Value& v) {
    if (v.is_string()) {
        if (v.text().find('\0') == std::string::npos) return std::nullopt;
        return json::invalid_value(v, "a text without NUL characters");
    }
    // Goes through nested arrays and object values in depth and stops at the first bad text;
    // object keys are not checked.
    for (const auto& item : v.items())
        if (auto bad = nul_text(item)) return bad;
    return std::nullopt;
}

}  // namespace tarnvik_desktop
