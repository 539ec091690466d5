#pragma once
// The summary of who committed and when.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::insights {

struct Contributor {
    std::string name;  // the name this address used most often
    std::string email;
    std::uint64_t commits = 0;

    bool operator==(const Contributor&) const = default;
};

struct ActivityBucket {
    std::int64_t start = 0;  // the bucket's first second
    std::uint64_t commits = 0;

    bool operator==(const ActivityBucket&) const = default;
};

struct RepoInsights {
    std::uint64_t totalCommits = 0;
    std::uint64_t contributorCount = 0;  // before the contributor list is cut
    std::uint64_t branchCount = 0;
    std::uint64_t tagCount = 0;
    std::optional<std::int64_t> firstCommit;
    std::optional<std::int64_t> lastCommit;
    std::vector<Contributor> contributors;  // busiest first
    std::vector<ActivityBucket> activity;   // ascending start

    bool operator==(const RepoInsights&) const = default;
};

void write_json(json::Writer& w, const Contributor& c);
void write_json(json::Writer& w, const ActivityBucket& b);
void write_json(json::Writer& w, const RepoInsights& i);

}  // namespace tarnvik_core::insights
