#pragma once
// Small JSON text helpers of the shell: quoting a string into compact JSON.
#include <string>
#include <string_view>

namespace tarnvik_desktop {

// Appends `s` as a JSON string: quote and backslash escaped, control characters as \b \t \n \f \r
// or \u00xx, everything else (UTF-8 included) unchanged.
void append_json_string(std::string& out, std::string_view s);
std::string json_string(std::string_view s);

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tarnvik_desktop
