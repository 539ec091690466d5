/*
 * Writes the results of merge, fetch, pull, push, rebase and branch comparison as JSON objects.
 * The reports and plans are flat, one key for each member written. The merge and rebase outcomes
 * hold a variant instead, which becomes a "kind" string followed by the one value that belongs to
 * that alternative, so a reader has to look at "kind" before it picks the next key.
 */
#include "tarnvik_core/outcome.hpp"

namespace tarnvik_core {

void write_json(json::Writer& w, const MergeOutcome& o) {
    w.begin_object();
    // get_if returns null when another alternative is held, so the chain tests them in turn and f
    // points into o without a copy.
    if (auto* f = std::get_if<MergeOutcome::FastForward>(&o.kind)) {
        w.field("kind", "fastForward");
        w.field("new_head", f->new_head);
    } else if (auto* m = std::get_if<MergeOutcome::Merged>(&o.kind)) {
        w.field("kind", "merged");
        w.field("merge_commit", m->merge_commit);
    } else {
        // The last branch takes whatever the two tests above did not match. An alternative added
        // to the variant would land here, and std::get would throw std::bad_variant_access after
        // "kind" had already been written as "conflicts".
        w.field("kind", "conflicts");
        w.field("files", std::get<MergeOutcome::Conflicts>(o.kind).files);
    }
    w.end_object();
}

void write_json(json::Writer& w, const MergePreview& p) {
    w.begin_object();
    w.field("clean", p.clean);
    w.field("conflicts", p.conflicts);
    w.field("changes", p.changes);
    w.end_object();
}

void write_json(json::Writer& w, const FetchReport& r) {
    w.begin_object();
    w.field("upToDate", r.upToDate);
    w.end_object();
}

void write_json(json::Writer& w, const PullReport& r) {
    w.begin_object();
    w.field("upToDate", r.upToDate);
    w.field("commits", r.commits);
    w.end_object();
}

void write_json(json::Writer& w, const PushReport& r) {
    w.begin_object();
    w.field("upToDate", r.upToDate);
    w.field("newBranch", r.newBranch);
    w.field("commits", r.commits);
    w.field("branch", r.branch);
    w.end_object();
}

void write_json(json::Writer& w, const ForcePushPlan& p) {
    w.begin_object();
    w.field("branch", p.branch);
    w.field("remote", p.remote);
    w.field("remoteBranch", p.remoteBranch);
    w.field("remoteOid", p.remoteOid);
    w.field("localOid", p.localOid);
    w.field("replaced", p.replaced);
    w.field("replacedTotal", p.replacedTotal);
    w.field("pushed", p.pushed);
    w.field("pushedTotal", p.pushedTotal);
    w.end_object();
}

void write_json(json::Writer& w, const ForcePushReport& r) {
    w.begin_object();
    w.field("branch", r.branch);
    w.field("remote", r.remote);
    w.field("remoteBranch", r.remoteBranch);
    w.field("previousOid", r.previousOid);
    w.field("newOid", r.newOid);
    w.field("replaced", r.replaced);
    w.end_object();
}

}  // namespace tarnvik_core

namespace tarnvik_core::rebase {

void write_json(json::Writer& w, const RebaseOutcome& o) {
    w.begin_object();
    if (auto* c = std::get_if<RebaseOutcome::Completed>(&o.kind)) {
        w.field("kind", "completed");
        w.field("new_head", c->new_head);
    } else {
        // Same scheme with two alternatives: anything that is not Completed has to be Conflicts,
        // or std::get throws.
        w.field("kind", "conflicts");
        w.field("files", std::get<RebaseOutcome::Conflicts>(o.kind).files);
    }
    w.end_object();
}

}  // namespace tarnvik_core::rebase

namespace tarnvik_core::compare {

void write_json(json::Writer& w, const BranchComparisonStat& s) {
    w.begin_object();
    w.field("ahead", s.ahead);
    w.field("behind", s.behind);
    w.field("files", s.files);
    w.end_object();
}

}  // namespace tarnvik_core::compare
