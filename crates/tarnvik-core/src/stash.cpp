/*
 * Splits a stash listing into entries, one per line, each made of the text before the first NUL
 * and the text after it.
 */
#include "tarnvik_core/stash.hpp"

namespace tarnvik_core::parse {

std::vector<StashEntry> stash_list(std::string_view text) {
    std::vector<StashEntry> entries;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t nul = line.find('\0');
        // A line without a NUL, blank ones included, has no second field and is skipped.
        if (nul == std::string_view::npos) continue;
        entries.push_back({std::string(line.substr(0, nul)), std::string(line.substr(nul + 1))});
    }
    return entries;
}

}  // namespace tarnvik_core::parse
