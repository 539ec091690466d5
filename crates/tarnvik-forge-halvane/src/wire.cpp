/*
 * Turns the service's JSON into the shared forge types in two steps. The read_json overloads first
 * fill plain wire structs and report a mismatch as a string; the Tag parameter selects the
 * overload, as a return type alone could not. The to_ functions then move the contents into the
 * forge types, applying rules such as when a pull request counts as merged. They have no error
 * path, so whatever can be rejected has to be rejected while reading. They also consume their
 * argument, which must not be used again.
 */
#include "tarnvik_forge_halvane/wire.hpp"

#include "tarnvik_core/text.hpp"

namespace tarnvik_forge_halvane {

namespace f = tarnvik_core::forge;
using json::defaulted_field;
using json::field;
using json::optional_field;

namespace {

// Finishes each reader below. The fields are written into the value while the first argument is
// evaluated, and the value itself is passed by reference, so it is complete when this body runs.
// On an error the half-filled value is dropped.
template <class T>
std::expected<T, std::string> done(const std::expected<void, std::string>& ok, T& value) {
    if (!ok) return std::unexpected(ok.error());
    // The move is needed because value is a reference; a plain return would copy it.
    return std::move(value);
}

std::vector<f::ForgeLabel> to_labels(std::vector<HvLabel>&& labels) {
    std::vector<f::ForgeLabel> out;
    out.reserve(labels.size());
    for (auto& l : labels) out.push_back({std::move(l.name), std::move(l.color)});
    return out;
}

}  // namespace

// Serves both the labels inside a pull request and the repository's own list. The quoted keys in
// these readers are the service's spelling and must not follow a rename of the members.
std::expected<HvLabel, std::string> read_json(const json::Value& v, json::Tag<HvLabel>) {
    HvLabel l;
    return done(
        json::read_fields(v, "struct HvLabel", defaulted_field("name", l.name), defaulted_field("color", l.color)), l);
}

// The merge time is kept as an optional because its mere presence is what later marks the pull
// request as merged.
std::expected<HvPull, std::string> read_json(const json::Value& v, json::Tag<HvPull>) {
    HvPull p;
    return done(json::read_fields(v, "struct HvPull", field("number", p.number), field("title", p.title),
                                  defaulted_field("body", p.body), field("state", p.state),
                                  defaulted_field("author", p.author), field("base_branch", p.base_branch),
                                  field("head_branch", p.head_branch), defaulted_field("draft", p.draft),
                                  optional_field("merged_at", p.merged_at), defaulted_field("created_at", p.created_at),
                                  optional_field("labels", p.labels)),
                p);
}

// The two counts are stored apart; to_page picks or adds them according to the state that was
// asked for.
std::expected<PullList, std::string> read_json(const json::Value& v, json::Tag<PullList>) {
    PullList l;
    return done(json::read_fields(v, "struct PullList", field("pulls", l.pulls), defaulted_field("has_more", l.has_more),
                                  defaulted_field("open", l.open), defaulted_field("merged", l.merged)),
                l);
}

// Holds the verdict and its reasons together. The reasons are handed on even when the verdict is
// not used.
std::expected<HvGate, std::string> read_json(const json::Value& v, json::Tag<HvGate>) {
    HvGate g;
    return done(json::read_fields(v, "struct HvGate", defaulted_field("blocked", g.blocked),
                                  defaulted_field("reasons", g.reasons)),
                g);
}

std::expected<HvRequested, std::string> read_json(const json::Value& v, json::Tag<HvRequested>) {
    HvRequested r;
    return done(json::read_fields(v, "struct HvRequested", defaulted_field("username", r.username)), r);
}

// Mergeable and merge_status stay optional so that to_pull can tell an answer that was not given
// from one that says no.
std::expected<PullDetail, std::string> read_json(const json::Value& v, json::Tag<PullDetail>) {
    PullDetail d;
    return done(json::read_fields(v, "struct PullDetail", field("pull", d.pull), optional_field("mergeable", d.mergeable),
                                  optional_field("merge_status", d.merge_status),
                                  optional_field("requested_reviewers", d.requested_reviewers)),
                d);
}

// The state is stored in the service's own letter case; to_checks lowers it.
std::expected<HvCheck, std::string> read_json(const json::Value& v, json::Tag<HvCheck>) {
    HvCheck c;
    return done(json::read_fields(v, "struct HvCheck", defaulted_field("context", c.context),
                                  defaulted_field("state", c.state), optional_field("description", c.description),
                                  optional_field("target_url", c.target_url)),
                c);
}

// Reads just the checks out of the pull request answer, so list_checks doesn't depend on the shape
// of the rest.
std::expected<Detail, std::string> read_json(const json::Value& v, json::Tag<Detail>) {
    Detail d;
    return done(json::read_fields(v, "struct Detail", defaulted_field("checks", d.checks)), d);
}

std::expected<HvReview, std::string> read_json(const json::Value& v, json::Tag<HvReview>) {
    HvReview r;
    return done(json::read_fields(v, "struct HvReview", defaulted_field("author", r.author),
                                  defaulted_field("state", r.state), defaulted_field("body", r.body),
                                  defaulted_field("created_at", r.created_at)),
                r);
}

// The id is what reply_comment and resolve_comment need to address the comment, and parent_id ties
// a reply to the comment it answers.
std::expected<HvInlineComment, std::string> read_json(const json::Value& v, json::Tag<HvInlineComment>) {
    HvInlineComment c;
    return done(json::read_fields(v, "struct HvInlineComment", field("id", c.id), defaulted_field("author", c.author),
                                  defaulted_field("file", c.file), defaulted_field("line", c.line),
                                  optional_field("start_line", c.start_line), defaulted_field("side", c.side),
                                  defaulted_field("body", c.body), defaulted_field("resolved", c.resolved),
                                  defaulted_field("pending", c.pending), optional_field("parent_id", c.parent_id),
                                  defaulted_field("suggestion", c.suggestion),
                                  defaulted_field("created_at", c.created_at)),
                c);
}

// Covers the conversation part of the same pull request answer from which PullDetail and Detail
// take theirs.
std::expected<ConvDetail, std::string> read_json(const json::Value& v, json::Tag<ConvDetail>) {
    ConvDetail c;
    return done(json::read_fields(v, "struct ConvDetail", defaulted_field("reviews", c.reviews),
                                  defaulted_field("inline_comments", c.inline_comments),
                                  defaulted_field("can_write", c.can_write)),
                c);
}

std::expected<HvCollaborator, std::string> read_json(const json::Value& v, json::Tag<HvCollaborator>) {
    HvCollaborator c;
    return done(json::read_fields(v, "struct HvCollaborator", field("username", c.username)), c);
}

std::expected<CollaboratorList, std::string> read_json(const json::Value& v, json::Tag<CollaboratorList>) {
    CollaboratorList l;
    return done(json::read_fields(v, "struct CollaboratorList", defaulted_field("collaborators", l.collaborators)), l);
}

std::expected<LabelList, std::string> read_json(const json::Value& v, json::Tag<LabelList>) {
    LabelList l;
    return done(json::read_fields(v, "struct LabelList", defaulted_field("labels", l.labels)), l);
}

// Only the sha of a branch's commit is read, since to_branch uses nothing else.
std::expected<GhSha, std::string> read_json(const json::Value& v, json::Tag<GhSha>) {
    GhSha s;
    return done(json::read_fields(v, "struct GhSha", defaulted_field("sha", s.sha)), s);
}

// The commit may be absent, and so may the ahead and behind counts. The counts stay optional all
// the way to the caller, so unknown is not mistaken for zero.
std::expected<GhBranch, std::string> read_json(const json::Value& v, json::Tag<GhBranch>) {
    GhBranch b;
    return done(json::read_fields(v, "struct GhBranch", defaulted_field("name", b.name),
                                  json::nullable_field("commit", b.commit), optional_field("ahead", b.ahead),
                                  optional_field("behind", b.behind)),
                b);
}

// Subject and body arrive separately here and are joined into one message by to_commit_detail.
std::expected<HvCommitMeta, std::string> read_json(const json::Value& v, json::Tag<HvCommitMeta>) {
    HvCommitMeta m;
    return done(json::read_fields(v, "struct HvCommitMeta", defaulted_field("hash", m.hash),
                                  defaulted_field("author", m.author), defaulted_field("email", m.email),
                                  defaulted_field("date", m.date), defaulted_field("subject", m.subject),
                                  defaulted_field("body", m.body), defaulted_field("parents", m.parents)),
                m);
}

std::expected<HvStats, std::string> read_json(const json::Value& v, json::Tag<HvStats>) {
    HvStats s;
    return done(json::read_fields(v, "struct HvStats", defaulted_field("additions", s.additions),
                                  defaulted_field("deletions", s.deletions)),
                s);
}

std::expected<HvCommitFile, std::string> read_json(const json::Value& v, json::Tag<HvCommitFile>) {
    HvCommitFile file;
    return done(json::read_fields(v, "struct HvCommitFile", defaulted_field("filename", file.filename),
                                  defaulted_field("status", file.status), defaulted_field("additions", file.additions),
                                  defaulted_field("deletions", file.deletions)),
                file);
}

std::expected<HvCommitComment, std::string> read_json(const json::Value& v, json::Tag<HvCommitComment>) {
    HvCommitComment c;
    return done(json::read_fields(v, "struct HvCommitComment", defaulted_field("id", c.id),
                                  defaulted_field("author", c.author), defaulted_field("body", c.body),
                                  defaulted_field("created_at", c.created_at)),
                c);
}

// Commit and stats can each be missing on their own, so the conversion tests them one by one.
std::expected<HvCommitResp, std::string> read_json(const json::Value& v, json::Tag<HvCommitResp>) {
    HvCommitResp c;
    return done(json::read_fields(v, "struct HvCommitResp", json::nullable_field("commit", c.commit),
                                  json::nullable_field("stats", c.stats), defaulted_field("files", c.files),
                                  defaulted_field("comments", c.comments)),
                c);
}

// Converts the short form used in lists and after opening. Mergeability, blockers and requested
// reviewers are not touched; the PullDetail overload adds those.
f::PullRequest to_pull(HvPull&& p) {
    f::PullRequest out;
    out.number = p.number;
    out.title = std::move(p.title);
    out.body = std::move(p.body);
    out.merged = p.merged_at.has_value();
    // A merge time outweighs the state the service sent: "closed" with merged_at set becomes
    // "merged", while without it the text passes through as it is. The flag has to be set on the
    // line before.
    out.state = out.merged ? std::string("merged") : std::move(p.state);
    out.author = std::move(p.author);
    out.baseBranch = std::move(p.base_branch);
    out.headBranch = std::move(p.head_branch);
    out.draft = p.draft;
    out.createdAt = std::move(p.created_at);
    if (p.labels) out.labels = to_labels(std::move(*p.labels));
    return out;
}

// The state must be the one the list was requested with, as the total is chosen by it.
f::PullPage to_page(PullList&& list, f::PullState state) {
    f::PullPage page;
    page.items.reserve(list.pulls.size());
    for (auto& p : list.pulls) page.items.push_back(to_pull(std::move(p)));
    page.hasMore = list.has_more;
    // With 12 open and 30 merged, Open gives a total of 12 and All gives 42. For any other state
    // the total is left as PullPage creates it, as no single count is assigned.
    if (state == f::PullState::Open) page.total = list.open;
    else if (state == f::PullState::All) page.total = list.open + list.merged;
    return page;
}

// Builds on the short form, then reduces three signals to one verdict. The order of the tests is
// the rule: draft first, then conflicts, then the gate, then the bare mergeable flag.
f::PullRequest to_pull(PullDetail&& d) {
    f::PullRequest out = to_pull(std::move(d.pull));
    using M = f::Mergeability;
    // A pull request with mergeable true and a blocked gate is Blocked, since the gate is asked
    // before the flag is believed. With mergeable false it is Conflicts whatever the gate says,
    // and with neither signal it is Unknown. The optional is tested for presence before its value
    // is read.
    if (out.draft) out.mergeability = M::Draft;
    else if (d.mergeable && !*d.mergeable) out.mergeability = M::Conflicts;
    else if (d.merge_status) out.mergeability = d.merge_status->blocked ? M::Blocked : M::Clean;
    else if (d.mergeable) out.mergeability = M::Clean;
    else out.mergeability = M::Unknown;
    // Copied over independently of the verdict, so a draft or a conflicting pull request can carry
    // blockers too. It must come after the chain above, which still reads the gate.
    if (d.merge_status) out.mergeBlockers = std::move(d.merge_status->reasons);
    if (d.requested_reviewers)
        for (auto& r : *d.requested_reviewers) out.requestedReviewers.push_back(std::move(r.username));
    return out;
}

// The members are filled by position, so the order has to match InlineComment. Neighbours of the
// same type, such as resolved and pending, could be swapped without an error from the compiler.
f::InlineComment to_comment(HvInlineComment&& c) {
    return {c.id,         std::move(c.author), std::move(c.file), c.line,     c.start_line,
            std::move(c.side), std::move(c.body), c.resolved,     c.pending,  c.parent_id,
            std::move(c.suggestion), std::move(c.created_at)};
}

// Reviews and comments keep the order in which the service sent them. Replies are not nested under
// their comment; the reader of the result has to group them by parent id.
f::PullConversation to_conversation(ConvDetail&& c) {
    f::PullConversation out;
    out.reviews.reserve(c.reviews.size());
    for (auto& r : c.reviews)
        out.reviews.push_back({std::move(r.author), std::move(r.state), std::move(r.body), std::move(r.created_at)});
    out.inlineComments.reserve(c.inline_comments.size());
    for (auto& i : c.inline_comments) out.inlineComments.push_back(to_comment(std::move(i)));
    out.canWrite = c.can_write;
    return out;
}

// States are lowered so that callers can compare against one spelling: "SUCCESS" and "success"
// both arrive as "success". Description and target address stay optional.
std::vector<f::ForgeCheck> to_checks(Detail&& d) {
    std::vector<f::ForgeCheck> out;
    out.reserve(d.checks.size());
    for (auto& c : d.checks)
        out.push_back({std::move(c.context), tarnvik_core::text::ascii_lower(c.state), std::move(c.description),
                       std::move(c.target_url)});
    return out;
}

// A branch without a commit gets an empty sha instead of being left out.
f::ForgeBranch to_branch(GhBranch&& b) {
    return {std::move(b.name), b.commit ? std::move(b.commit->sha) : std::string(), b.ahead, b.behind};
}

f::ForgeCommitComment to_commit_comment(HvCommitComment&& c) {
    return {c.id, std::move(c.author), std::move(c.body), std::move(c.created_at)};
}

// Each part is converted on its own, so an answer without commit data still delivers its files and
// comments, with the commit fields at their defaults.
f::ForgeCommitDetail to_commit_detail(HvCommitResp&& c) {
    f::ForgeCommitDetail out;
    if (c.commit) {
        auto& m = *c.commit;
        out.sha = std::move(m.hash);
        out.authorName = std::move(m.author);
        out.authorEmail = std::move(m.email);
        out.authoredAt = std::move(m.date);
        out.parents = std::move(m.parents);
        // Trimming is applied only to valid UTF-8. A body with broken bytes counts as blank only
        // when it is empty, so its content is kept.
        const bool blank_body = tarnvik_core::text::is_valid_utf8(m.body) ? tarnvik_core::text::trim(m.body).empty()
                                                                           : m.body.empty();
        // Subject "Fix" with a body of spaces gives just "Fix"; with the body "Details" it gives
        // "Fix", an empty line and "Details". The body is appended untrimmed, and the subject is
        // moved only in the branch that doesn't read it again.
        out.message = blank_body ? std::move(m.subject) : m.subject + "\n\n" + m.body;
    }
    // Without stats both totals keep their defaults; they are not summed up from the files.
    if (c.stats) {
        out.additions = c.stats->additions;
        out.deletions = c.stats->deletions;
    }
    out.files.reserve(c.files.size());
    // The last member of each file entry stays empty, because the wire form has only the name, the
    // status and the two counts.
    for (auto& file : c.files)
        out.files.push_back({std::move(file.filename), std::move(file.status), file.additions, file.deletions,
                             std::nullopt});
    out.comments.reserve(c.comments.size());
    for (auto& comment : c.comments) out.comments.push_back(to_commit_comment(std::move(comment)));
    return out;
}

}  // namespace tarnvik_forge_halvane
