/*
 * Adds a pattern to ignore-file text, or answers nothing when the pattern is blank or a line
 * already equals it once both are trimmed.
 */
#include "tarnvik_core/gitignore.hpp"

#include "tarnvik_core/text.hpp"

namespace tarnvik_core::gitignore {

std::optional<std::string> add_pattern(std::string_view current, std::string_view pattern) {
    const std::string_view want = text::trim(pattern);
    if (want.empty()) return std::nullopt;
    for (std::size_t pos = 0; pos <= current.size();) {
        auto nl = current.find('\n', pos);
        if (nl == std::string_view::npos) nl = current.size();
        if (text::trim(current.substr(pos, nl - pos)) == want) return std::nullopt;
        pos = nl + 1;
    }
    std::string out(current);
    // Without this, "a" plus "b" would become the single line "ab".
    if (!out.empty() && out.back() != '\n') out += '\n';
    out.append(want).append(1, '\n');
    return out;
}

}  // namespace tarnvik_core::gitignore
