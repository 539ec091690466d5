/*
 * Turns text listings of commits and refs into repository statistics and writes the results as
 * JSON. Commit lines first become author stamps; aggregate then works over the whole list,
 * together with the ref counts its caller passes in. It groups the stamps by email, ranks the
 * authors and spreads the commits over equal slices of time. Lines that don't fit the expected
 * shape are passed over without an error, so they are missing from the totals as well.
 */
#include "tarnvik_core/insights.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "tarnvik_core/decimal.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::insights {

namespace {

// Calls each(line) for every line, without its line feed or a carriage return before it.
template <class F> void each_line(std::string_view text, F&& each) {
    for (std::size_t pos = 0; pos < text.size();) {
        auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        each(line);
    }
}

}  // namespace

// A line holds name, email and time, parted by the byte 0x1F, so names may contain spaces or
// commas. A line with fewer than two separators or a time that doesn't parse is dropped; an empty
// name or email is kept.
std::vector<AuthorStamp> parse_author_stamps(std::string_view text) {
    std::vector<AuthorStamp> out;
    each_line(text, [&](std::string_view line) {
        const auto s1 = line.find('\x1f');
        if (s1 == std::string_view::npos) return;
        const auto s2 = line.find('\x1f', s1 + 1);
        if (s2 == std::string_view::npos) return;
        const auto time = text::parse_decimal<std::int64_t>(text::trim(line.substr(s2 + 1)));
        if (!time) return;
        out.push_back(AuthorStamp{std::string(line.substr(0, s1)), std::string(line.substr(s1 + 1, s2 - s1 - 1)), *time});
    });
    return out;
}

std::pair<std::uint64_t, std::uint64_t> count_refs(std::string_view text) noexcept {
    std::uint64_t branches = 0, tags = 0;
    each_line(text, [&](std::string_view line) {
        if (line.size() >= 11 && line.starts_with("refs/heads/")) ++branches;
        else if (line.size() >= 10 && line.starts_with("refs/tags/")) ++tags;
    });
    return {branches, tags};
}

RepoInsights aggregate(const std::vector<AuthorStamp>& commits, std::uint64_t branch_count, std::uint64_t tag_count,
                       std::size_t top, std::size_t buckets) {
    RepoInsights r;
    r.totalCommits = commits.size();
    r.branchCount = branch_count;
    r.tagCount = tag_count;

    struct Address {
        std::uint64_t total = 0;
        std::map<std::string_view, std::uint64_t> names;  // byte order: ties go to the smallest
    };
    // The keys here and in names are views into the strings of commits, so they hold only while
    // that vector stays alive and unchanged. The contributors below get their own copies.
    std::unordered_map<std::string_view, Address> by_email;
    for (const auto& c : commits) {
        Address& a = by_email[c.email];
        ++a.total;
        ++a.names[c.name];
    }
    // Taken before the list is cut to top, so it counts every address and can exceed the number of
    // contributors returned.
    r.contributorCount = by_email.size();
    std::vector<Contributor> all;
    all.reserve(by_email.size());
    for (const auto& [email, a] : by_email) {
        auto best = a.names.begin();
        // A name must be strictly more frequent to replace an earlier one: with "Al" twice and
        // "Bo" twice, "Al" stays.
        for (auto it = a.names.begin(); it != a.names.end(); ++it)
            if (it->second > best->second) best = it;
        all.push_back(Contributor{std::string(best->first), std::string(email), a.total});
    }
    // Ties beyond name are decided by the address so the answer does not depend on hashing.
    std::sort(all.begin(), all.end(), [](const Contributor& a, const Contributor& b) {
        if (a.commits != b.commits) return a.commits > b.commits;
        if (a.name != b.name) return a.name < b.name;
        return a.email < b.email;
    });
    if (all.size() > top) all.resize(top);
    r.contributors = std::move(all);

    if (commits.empty()) return r;
    const auto [lo, hi] = std::minmax_element(commits.begin(), commits.end(),
                                              [](const AuthorStamp& a, const AuthorStamp& b) { return a.time < b.time; });
    const std::int64_t first = lo->time, last = hi->time;
    r.firstCommit = first;
    r.lastCommit = last;
    // Distances from the earliest time as unsigned numbers: exact for any two 64-bit times.
    const auto offset = [first](std::int64_t t) {
        return static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(first);
    };
    const std::uint64_t span = offset(last);
    // All commits share one second, so a single bucket holds them, whatever number of buckets was
    // asked for.
    if (span == 0) {
        r.activity.push_back(ActivityBucket{first, r.totalCommits});
        return r;
    }
    const std::uint64_t n = buckets == 0 ? 1 : buckets;
    // Rounded down but at least 1, as it divides below. Times 100 to 109 in 4 buckets give span 9
    // and width 2, so the starts are 100, 102, 104 and 106.
    const std::uint64_t width = std::max<std::uint64_t>(span / n, 1);
    r.activity.resize(n);
    // With fewer seconds than buckets the starts run past the last commit; they stop at the
    // largest time there is rather than wrap around.
    const std::uint64_t room = static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(first);
    for (std::uint64_t i = 0; i < n; ++i)
        r.activity[i].start = static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + std::min(i * width, room));
    // Rounding the width down can put late commits past the end, so the last bucket takes them: in
    // that example time 109 gives 9 / 2 = 4, held to index 3.
    for (const auto& c : commits) ++r.activity[std::min(offset(c.time) / width, n - 1)].commits;
    return r;
}

void write_json(json::Writer& w, const Contributor& c) {
    w.begin_object();
    w.field("name", c.name);
    w.field("email", c.email);
    w.field("commits", c.commits);
    w.end_object();
}

void write_json(json::Writer& w, const ActivityBucket& b) {
    w.begin_object();
    w.field("start", b.start);
    w.field("commits", b.commits);
    w.end_object();
}

void write_json(json::Writer& w, const RepoInsights& i) {
    w.begin_object();
    w.field("totalCommits", i.totalCommits);
    w.field("contributorCount", i.contributorCount);
    w.field("branchCount", i.branchCount);
    w.field("tagCount", i.tagCount);
    w.field("firstCommit", i.firstCommit);
    w.field("lastCommit", i.lastCommit);
    w.field("contributors", i.contributors);
    w.field("activity", i.activity);
    w.end_object();
}

}  // namespace tarnvik_core::insights
