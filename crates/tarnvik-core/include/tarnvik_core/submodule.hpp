#pragma once
// One submodule of the repository.
#include <string>
#include <vector>
#include <string_view>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::submodule {

struct Submodule {
    std::string path;
    std::string url;  // credentials already masked; empty when not configured
    std::string sha;
    std::string status;  // "uptodate", "modified", "uninitialized" or "conflict"

    bool operator==(const Submodule&) const = default;
};

void write_json(json::Writer& w, const Submodule& s);

// The submodules of "submodule status --recursive", each with the URL the ".gitmodules" listings
// ("config --get-regexp" of the paths and of the URLs) give its path; empty when they give none.
std::vector<Submodule> parse_submodules(std::string_view status, std::string_view paths, std::string_view urls);

}  // namespace tarnvik_core::submodule
