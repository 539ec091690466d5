#pragma once
// One entry of HEAD's reflog, newest first.
#include <cstdint>
#include <string>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/model.hpp"

namespace tarnvik_core::reflog {

struct ReflogEntry {
    model::Oid oid;
    std::string selector;  // HEAD@{n}, numbered by us
    std::string message;
    std::int64_t time = 0;  // 0 when unreadable
    std::string kind;       // "commit", "checkout", ... or "other"

    bool operator==(const ReflogEntry&) const = default;
};

void write_json(json::Writer& w, const ReflogEntry& e);

}  // namespace tarnvik_core::reflog
