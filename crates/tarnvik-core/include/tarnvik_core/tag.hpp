#pragma once
// One tag of the tag list.
#include <cstdint>
#include <optional>
#include <string>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::tag {

struct Tag {
    std::string name;  // without "refs/tags/"
    bool annotated = false;
    std::string target;  // abbreviated id of the object finally named
    std::optional<std::int64_t> date;
    std::string tagger;   // empty for a lightweight tag
    std::string subject;  // empty for a lightweight tag

    bool operator==(const Tag&) const = default;
};

void write_json(json::Writer& w, const Tag& t);

}  // namespace tarnvik_core::tag
