#pragma once
// One worktree of the repository, the main one first.
#include <string>
#include <vector>
#include <string_view>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::worktree {

struct Worktree {
    std::string path;
    std::string head;    // empty when git gave none
    std::string branch;  // without "refs/heads/"; empty when detached
    bool detached = false;
    bool locked = false;
    bool bare = false;

    bool operator==(const Worktree&) const = default;
};

void write_json(json::Writer& w, const Worktree& t);

// The worktrees of "worktree list --porcelain", in listing order.
std::vector<Worktree> parse_worktrees(std::string_view output);

}  // namespace tarnvik_core::worktree
