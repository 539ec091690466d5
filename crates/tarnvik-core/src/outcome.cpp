#include "tarnvik_core/outcome.hpp"

namespace tarnvik_core {

void write_json(json::Writer& w, const MergeOutcome& o) {
    w.begin_object();
    if (auto* f = std::get_if<MergeOutcome::FastForward>(&o.kind)) {
        w.field("kind", "fastForward");
        w.field("new_head", f->new_head);
    } else if (auto* m = std::get_if<MergeOutcome::Merged>(&o.kind)) {
        w.field("kind", "merged");
        w.field("merge_commit", m->merge_commit);
    } else {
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
    w.field("upToDate", r.up_to_date);
    w.end_object();
}

void write_json(json::Writer& w, const PullReport& r) {
    w.begin_object();
    w.field("upToDate", r.up_to_date);
    w.field("commits", r.commits);
    w.end_object();
}

void write_json(json::Writer& w, const PushReport& r) {
    w.begin_object();
    w.field("upToDate", r.up_to_date);
    w.field("newBranch", r.new_branch);
    w.field("commits", r.commits);
    w.field("branch", r.branch);
    w.end_object();
}

void write_json(json::Writer& w, const ForcePushPlan& p) {
    w.begin_object();
    w.field("branch", p.branch);
    w.field("remote", p.remote);
    w.field("remoteBranch", p.remote_branch);
    w.field("remoteOid", p.remote_oid);
    w.field("localOid", p.local_oid);
    w.field("replaced", p.replaced);
    w.field("replacedTotal", p.replaced_total);
    w.field("pushed", p.pushed);
    w.field("pushedTotal", p.pushed_total);
    w.end_object();
}

void write_json(json::Writer& w, const ForcePushReport& r) {
    w.begin_object();
    w.field("branch", r.branch);
    w.field("remote", r.remote);
    w.field("remoteBranch", r.remote_branch);
    w.field("previousOid", r.previous_oid);
    w.field("newOid", r.new_oid);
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
