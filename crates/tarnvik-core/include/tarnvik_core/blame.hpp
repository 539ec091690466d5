#pragma once
// One line of a blamed file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// About the length of the list's JSON (escapes aside).
std::size_t json_size_hint(const std::vector<BlameLine>& lines) noexcept;

// The lines of `git blame --porcelain` output (decoded), in file order. git describes a commit
// (author, time, summary) only in its first group; later groups of the same commit get the same
// description. Never fails: what it does not recognise is skipped.
std::vector<BlameLine> parse_porcelain(std::string_view text);

}  // namespace tarnvik_core::blame
