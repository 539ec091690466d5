#pragma once
// git's porcelain-v2 status ("status --porcelain=v2 --branch -z") read into a Status.
#include <string_view>

#include "tarnvik_core/model.hpp"

namespace tarnvik_core::parse {

// The code of one XY byte ("." and any unknown byte are unmodified).
model::StatusCode status_code(char xy) noexcept;

// Never fails: records it does not understand are skipped, entries with an empty path dropped.
// With -z every path comes back byte for byte (no quoting), spaces, tabs and line feeds included.
model::Status status_v2(std::string_view bytes);

}  // namespace tarnvik_core::parse
