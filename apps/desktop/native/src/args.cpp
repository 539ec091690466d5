#include "tarnvik_desktop/args.hpp"

#include <fmt/format.h>

#include <set>

namespace tarnvik_desktop {

namespace args_detail {

std::string describe(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case nlohmann::json::value_t::string: return fmt::format("string {}", v.dump());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", v.dump());
        case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

std::string int_name(bool is_signed, int bits) { return fmt::format("{}{}", is_signed ? 'i' : 'u', bits); }

}  // namespace args_detail

namespace {

struct StrictFailure {
    std::string reason;
};

}  // namespace

std::expected<Args, std::string> Args::parse(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Args();
    // Duplicate keys would otherwise be settled silently by "last one wins".
    std::vector<std::set<std::string>> seen;
    auto strict = [&](int depth, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (depth > 128) throw StrictFailure{"recursion limit exceeded"};
        switch (ev) {
            case E::object_start: seen.emplace_back(); break;
            case E::object_end: if (!seen.empty()) seen.pop_back(); break;
            case E::key:
                if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second)
                    throw StrictFailure{fmt::format("duplicate field `{}`", parsed.get<std::string>())};
                break;
            default: break;
        }
        return true;
    };
    try {
        auto j = nlohmann::json::parse(text.begin(), text.end(), strict);
        if (!j.is_object()) return std::unexpected("invalid type: " + args_detail::describe(j) + ", expected a map");
        return Args(std::move(j));
    } catch (const StrictFailure& f) {
        return std::unexpected(f.reason);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

bool Args::has(std::string_view key) const {
    auto it = obj_.find(key);
    return it != obj_.end() && !it->is_null();
}

std::expected<std::string, ArgError> Args::raw(std::string_view key) const {
    auto it = obj_.find(key);
    if (it == obj_.end()) return std::unexpected(ArgError{std::string(key), {}, true});
    return it->dump();
}

std::expected<std::optional<std::string>, ArgError> Args::raw_opt(std::string_view key) const {
    auto it = obj_.find(key);
    if (it == obj_.end() || it->is_null()) return std::optional<std::string>{};
    return std::optional<std::string>(it->dump());
}

}  // namespace tarnvik_desktop
