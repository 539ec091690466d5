#pragma once
// One line of a blamed file.
#include <cstdint>
#include <string>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::blame {

struct BlameLine {
    std::string oid;  // as git printed it in the group header
    std::uint64_t lineNo = 0;  // 1-based, in the final file
    std::string author;
    std::int64_t authorTime = 0;
    std::string summary;
    std::string content;  // without the leading tab and the line feed

    bool operator==(const BlameLine&) const = default;
};

void write_json(json::Writer& w, const BlameLine& l);

}  // namespace tarnvik_core::blame
