#pragma once
// The summary of who committed and when.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// One listed commit, as the aggregation reads it.
struct AuthorStamp {
    std::string name;
    std::string email;
    std::int64_t time = 0;  // author time, seconds since the epoch

    bool operator==(const AuthorStamp&) const = default;
};

// The commits of `git log --format=%an%x1f%ae%x1f%at` output (decoded); lines without a readable
// time are left out.
std::vector<AuthorStamp> parse_author_stamps(std::string_view text);

// (branches, tags) among the lines of `git for-each-ref --format=%(refname)` output.
std::pair<std::uint64_t, std::uint64_t> count_refs(std::string_view text) noexcept;

// The summary of `commits`: at most `top` contributors, busiest first, and `buckets` bars of
// activity (1 when 0). Times may be anything a history holds (before 1970, far ahead, out of
// order): the span and every offset are unsigned distances from the earliest time, which are
// exact for any two 64-bit times, so nothing overflows or turns negative.
RepoInsights aggregate(const std::vector<AuthorStamp>& commits, std::uint64_t branch_count, std::uint64_t tag_count,
                       std::size_t top, std::size_t buckets);

void write_json(json::Writer& w, const Contributor& c);
void write_json(json::Writer& w, const ActivityBucket& b);
void write_json(json::Writer& w, const RepoInsights& i);

}  // namespace tarnvik_core::insights
