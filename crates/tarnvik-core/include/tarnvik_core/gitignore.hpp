#pragma once
// Adding a line to an ignore file.
#include <optional>
#include <string>
#include <string_view>

namespace tarnvik_core::gitignore {

// The whole new file text with `pattern` (trimmed) appended as a line of its own; nothing when
// the pattern is blank or some line of `current` already says the same (compared trimmed).
std::optional<std::string> add_pattern(std::string_view current, std::string_view pattern);

}  // namespace tarnvik_core::gitignore
