#pragma once
// Proposed resolutions of a conflicted file: the file with its markers goes to the model once, and
// each element of its answer becomes one proposal. Nothing is written here; the page applies a
// proposal through the ordinary conflict commands.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/ai/transport.hpp"

namespace tarnvik_desktop::ai {

struct HunkResolution {
    std::uint64_t index = 0;  // the conflict region, 0-based in file order
    std::string code;         // the region's proposed lines, without markers
    std::string rationale;
    std::string confidence = "medium";
    bool operator==(const HunkResolution&) const = default;
};
void write_json(tarnvik_core::json::Writer& w, const HunkResolution& r);

// The file text sent, at most: room for a large source file with the model's answer still fitting.
inline constexpr std::size_t kConflictTextBudget = 16'000;
inline constexpr std::string_view kFileTruncated = "\n… (file truncated)\n";
inline constexpr std::uint32_t kConflictTokens = 4096;

// One element of "resolutions"; missing or mistyped keys take defaults (the position as index).
HunkResolution parse_resolution(const tarnvik_core::json::Value& element, std::size_t position);

// The proposals for the file text (with markers), in the model's order, as many as it gave.
std::expected<std::vector<HunkResolution>, std::string> resolve_conflicts(const Model& model, std::string_view file,
                                                                          std::string_view text);

}  // namespace tarnvik_desktop::ai
