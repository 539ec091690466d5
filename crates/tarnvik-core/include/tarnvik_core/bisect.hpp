#pragma once
// Where a bisect stands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::bisect {

// What one piece of git's bisect output says; each field absent until a line sets it.
struct ParsedBisect {
    std::optional<std::string> current_commit;
    std::optional<std::string> current_summary;
    std::optional<std::string> bad_commit;
    std::optional<std::string> bad_summary;
    std::optional<std::uint32_t> revisions_left;
    std::optional<std::uint32_t> steps_left;

    bool operator==(const ParsedBisect&) const = default;
};

struct BisectState {
    bool active = false;
    std::string current;  // the commit under test
    std::string currentSummary;
    std::optional<std::uint32_t> revsLeft;
    std::optional<std::uint32_t> stepsLeft;
    std::string badCommit;  // empty until found
    std::string badSummary;

    bool operator==(const BisectState&) const = default;
};

void write_json(json::Writer& w, const BisectState& s);

// What git printed during a bisect (progress, the commit under test, the first bad commit) or its
// bisect log. Unknown lines are skipped; never fails. Commit ids are 7 to 64 hex digits (SHA-1 and
// SHA-256 repositories).
ParsedBisect parse_bisect(std::string_view output);

}  // namespace tarnvik_core::bisect
