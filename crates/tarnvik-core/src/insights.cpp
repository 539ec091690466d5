#include "tarnvik_core/insights.hpp"

namespace tarnvik_core::insights {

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
