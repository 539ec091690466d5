#pragma once
// One tag of the tag list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The for-each-ref format parse_tags reads: seven fields separated by U+001F (name, object type,
// object, peeled object, creator date, tagger, subject).
inline constexpr std::string_view kTagFormat =
    "%(refname:short)%1f%(objecttype)%1f%(objectname:short)%1f%(*objectname:short)%1f"
    "%(creatordate:unix)%1f%(taggername)%1f%(contents:subject)";

// One tag per line of that listing (decoded text), in input order. Never fails: a blank line or
// one without a name yields no tag, a missing field reads as empty, a date that is not a number
// as absent; text after a seventh separator is not read.
std::vector<Tag> parse_tags(std::string_view text);

}  // namespace tarnvik_core::tag
