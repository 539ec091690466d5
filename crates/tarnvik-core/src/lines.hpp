#pragma once
// Line splitting shared by the parsers of this library: at line feeds, a carriage return before
// each removed, no extra line after a final line feed.
#include <string_view>

namespace tarnvik_core::lines {

template <class F> void each(std::string_view text, F&& f) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        f(line);
    }
}

}  // namespace tarnvik_core::lines
