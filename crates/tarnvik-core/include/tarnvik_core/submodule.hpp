#pragma once
// One submodule of the repository.
#include <string>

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

}  // namespace tarnvik_core::submodule
