/*
 * Turns GitHub's JSON into the forge's own types in two stages. The read_json overloads fill wire
 * structs that keep GitHub's names and leave optional values unset; the to_* functions then
 * consume those structs and settle the gaps, the vocabulary and the nesting. The overloads are
 * told apart by their Tag argument, and a struct that holds others, such as the pull with its user
 * and refs, relies on the overloads for those types. The conversions take rvalues and move strings
 * out, so a wire struct is spent once converted.
 */
#include "tarnvik_forge_github/wire.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "tarnvik_core/text.hpp"

namespace tarnvik_forge_github::wire {

namespace f = tarnvik_core::forge;
using json::defaulted_field;
using json::field;
using json::optional_field;

namespace {

// Finishes a read_json: passes on the error, or moves the filled struct out. The struct comes in
// by reference and is touched only in this body, after read_fields has run as the other argument,
// so it is already filled when moved.
template <class T>
std::expected<T, std::string> done(const std::expected<void, std::string>& ok, T& value) {
    if (!ok) return std::unexpected(ok.error());
    return std::move(value);
}

}  // namespace


std::expected<GhUser, std::string> read_json(const json::Value& v, json::Tag<GhUser>) {
    GhUser u;
    return done(json::read_fields(v, "struct GhUser", field("login", u.login), optional_field("name", u.name)), u);
}

// Serves both ends of a pull. The sha is optional here, and pull_head_sha turns its absence into
// an error where it is needed.
std::expected<GhRef, std::string> read_json(const json::Value& v, json::Tag<GhRef>) {
    GhRef r;
    return done(json::read_fields(v, "struct GhRef", field("ref", r.ref), optional_field("sha", r.sha)), r);
}

std::expected<GhPullLabel, std::string> read_json(const json::Value& v, json::Tag<GhPullLabel>) {
    GhPullLabel l;
    return done(json::read_fields(v, "struct GhPullLabel", defaulted_field("name", l.name),
                                  defaulted_field("color", l.color)),
                l);
}

// Shared by the list, the single read and the create and edit answers. Members read with
// optional_field land in std::optional, so a user of this struct has to test them before reading,
// as to_pull does.
std::expected<GhPull, std::string> read_json(const json::Value& v, json::Tag<GhPull>) {
    GhPull p;
    return done(json::read_fields(v, "struct GhPull", field("number", p.number), field("title", p.title),
                                  optional_field("body", p.body), field("state", p.state),
                                  defaulted_field("draft", p.draft), optional_field("node_id", p.node_id),
                                  optional_field("merged_at", p.merged_at),
                                  defaulted_field("created_at", p.created_at), optional_field("user", p.user),
                                  field("base", p.base), field("head", p.head), optional_field("labels", p.labels),
                                  optional_field("requested_reviewers", p.requested_reviewers),
                                  optional_field("mergeable_state", p.mergeable_state)),
                p);
}

std::expected<GhReview, std::string> read_json(const json::Value& v, json::Tag<GhReview>) {
    GhReview r;
    return done(json::read_fields(v, "struct GhReview", optional_field("user", r.user),
                                  optional_field("submitted_at", r.submitted_at), defaulted_field("state", r.state),
                                  defaulted_field("body", r.body)),
                r);
}

// Holds both line and original_line, because GitHub gives no current line once a comment's code
// has changed; to_comment chooses between them.
std::expected<GhReviewComment, std::string> read_json(const json::Value& v, json::Tag<GhReviewComment>) {
    GhReviewComment c;
    return done(json::read_fields(v, "struct GhReviewComment", field("id", c.id), optional_field("user", c.user),
                                  defaulted_field("path", c.path), optional_field("line", c.line),
                                  optional_field("original_line", c.original_line),
                                  optional_field("start_line", c.start_line), optional_field("side", c.side),
                                  defaulted_field("body", c.body), optional_field("in_reply_to_id", c.in_reply_to_id),
                                  defaulted_field("created_at", c.created_at)),
                c);
}

// A bare sha holder; to_commit_detail reads the parents through structs with this one member.
std::expected<GhSha, std::string> read_json(const json::Value& v, json::Tag<GhSha>) {
    GhSha s;
    return done(json::read_fields(v, "struct GhSha", defaulted_field("sha", s.sha)), s);
}

std::expected<GhCommitAuthor, std::string> read_json(const json::Value& v, json::Tag<GhCommitAuthor>) {
    GhCommitAuthor a;
    return done(json::read_fields(v, "struct GhCommitAuthor", defaulted_field("name", a.name),
                                  defaulted_field("email", a.email), defaulted_field("date", a.date)),
                a);
}

std::expected<GhCommitMeta, std::string> read_json(const json::Value& v, json::Tag<GhCommitMeta>) {
    GhCommitMeta m;
    return done(json::read_fields(v, "struct GhCommitMeta", defaulted_field("message", m.message),
                                  optional_field("author", m.author)),
                m);
}

std::expected<GhStats, std::string> read_json(const json::Value& v, json::Tag<GhStats>) {
    GhStats s;
    return done(json::read_fields(v, "struct GhStats", defaulted_field("additions", s.additions),
                                  defaulted_field("deletions", s.deletions)),
                s);
}

std::expected<GhCommitFile, std::string> read_json(const json::Value& v, json::Tag<GhCommitFile>) {
    GhCommitFile f;
    return done(json::read_fields(v, "struct GhCommitFile", defaulted_field("filename", f.filename),
                                  defaulted_field("status", f.status), defaulted_field("additions", f.additions),
                                  defaulted_field("deletions", f.deletions),
                                  optional_field("previous_filename", f.previous_filename)),
                f);
}

// The commit message and author sit in a nested commit object apart from the sha, so
// to_commit_detail has to flatten them.
std::expected<GhCommitResp, std::string> read_json(const json::Value& v, json::Tag<GhCommitResp>) {
    GhCommitResp c;
    return done(json::read_fields(v, "struct GhCommitResp", defaulted_field("sha", c.sha),
                                  defaulted_field("parents", c.parents), optional_field("commit", c.commit),
                                  optional_field("stats", c.stats), defaulted_field("files", c.files)),
                c);
}

std::expected<GhBranch, std::string> read_json(const json::Value& v, json::Tag<GhBranch>) {
    GhBranch b;
    return done(
        json::read_fields(v, "struct GhBranch", defaulted_field("name", b.name), optional_field("commit", b.commit)),
        b);
}

std::expected<StItem, std::string> read_json(const json::Value& v, json::Tag<StItem>) {
    StItem s;
    return done(json::read_fields(v, "struct StItem", defaulted_field("context", s.context),
                                  defaulted_field("state", s.state), optional_field("description", s.description),
                                  optional_field("target_url", s.target_url)),
                s);
}

std::expected<Combined, std::string> read_json(const json::Value& v, json::Tag<Combined>) {
    Combined c;
    return done(json::read_fields(v, "struct Combined", defaulted_field("statuses", c.statuses)), c);
}

std::expected<Run, std::string> read_json(const json::Value& v, json::Tag<Run>) {
    Run r;
    return done(json::read_fields(v, "struct Run", defaulted_field("name", r.name), defaulted_field("status", r.status),
                                  optional_field("conclusion", r.conclusion), optional_field("html_url", r.html_url)),
                r);
}

// Check runs arrive wrapped in an object, not as a bare array, so list_checks walks the pages
// itself where get_all expects a vector.
std::expected<Runs, std::string> read_json(const json::Value& v, json::Tag<Runs>) {
    Runs r;
    return done(json::read_fields(v, "struct Runs", defaulted_field("check_runs", r.check_runs)), r);
}

std::expected<GhLabel, std::string> read_json(const json::Value& v, json::Tag<GhLabel>) {
    GhLabel l;
    return done(
        json::read_fields(v, "struct GhLabel", defaulted_field("name", l.name), defaulted_field("color", l.color)), l);
}

// Only push is read, as it alone decides canWrite in get_conversation.
std::expected<Perms, std::string> read_json(const json::Value& v, json::Tag<Perms>) {
    Perms p;
    return done(json::read_fields(v, "struct Perms", defaulted_field("push", p.push)), p);
}

std::expected<RepoInfo, std::string> read_json(const json::Value& v, json::Tag<RepoInfo>) {
    RepoInfo r;
    return done(json::read_fields(v, "struct RepoInfo", optional_field("permissions", r.permissions)), r);
}

f::Mergeability mergeability_of(const std::optional<std::string>& mergeable_state, bool draft) {
    using M = f::Mergeability;
    // The draft flag outranks the state word: a draft whose state is "clean" still reports Draft.
    if (draft) return M::Draft;
    // GitHub works mergeability out in the background, so the value may be absent; that gives
    // Unknown, as does a word not listed below.
    if (!mergeable_state) return M::Unknown;
    const std::string& s = *mergeable_state;
    // These three words all allow a merge: "unstable" means that checks which are not required
    // have not passed, and "has_hooks" that hooks are present.
    if (s == "clean" || s == "unstable" || s == "has_hooks") return M::Clean;
    if (s == "dirty") return M::Conflicts;
    if (s == "blocked") return M::Blocked;
    if (s == "behind") return M::Behind;
    if (s == "draft") return M::Draft;
    return M::Unknown;
}

// Maps GitHub's review states to the forge's words. Others are only lowered, so "DISMISSED"
// becomes "dismissed".
std::string gh_review_state(std::string_view state) {
    if (state == "CHANGES_REQUESTED") return "request_changes";
    if (state == "COMMENTED") return "comment";
    if (state == "APPROVED") return "approve";
    return tarnvik_core::text::lower(state);
}

// Flattens the user to a login and the refs to branch names, with empty strings for an absent
// author or body. The node id and head sha are dropped, so callers that need them read the wire
// struct.
f::PullRequest to_pull(GhPull&& p) {
    f::PullRequest out;
    out.number = p.number;
    out.title = std::move(p.title);
    out.body = p.body ? std::move(*p.body) : std::string();
    out.merged = p.merged_at.has_value();
    // GitHub reports a merged pull as "closed"; a merged_at value is what separates it from one
    // closed without merging. State "closed" with merged_at set therefore becomes "merged", and
    // without it stays "closed".
    out.state = out.merged ? std::string("merged") : std::move(p.state);
    out.author = p.user ? std::move(p.user->login) : std::string();
    out.baseBranch = std::move(p.base.ref);
    out.headBranch = std::move(p.head.ref);
    out.draft = p.draft;
    out.createdAt = std::move(p.created_at);
    out.mergeability = mergeability_of(p.mergeable_state, p.draft);
    if (p.labels) {
        out.labels.reserve(p.labels->size());
        for (auto& l : *p.labels) out.labels.push_back({std::move(l.name), std::move(l.color)});
    }
    if (p.requested_reviewers) {
        out.requestedReviewers.reserve(p.requested_reviewers->size());
        for (auto& u : *p.requested_reviewers) out.requestedReviewers.push_back(std::move(u.login));
    }
    return out;
}

// A review not yet submitted has no submitted_at and gets an empty createdAt.
f::Review to_review(GhReview&& r) {
    f::Review out;
    out.author = r.user ? std::move(r.user->login) : std::string();
    out.state = gh_review_state(r.state);
    out.body = std::move(r.body);
    out.createdAt = r.submitted_at ? std::move(*r.submitted_at) : std::string();
    return out;
}

f::InlineComment to_comment(GhReviewComment&& c) {
    f::InlineComment out;
    out.id = c.id;
    out.author = c.user ? std::move(c.user->login) : std::string();
    out.file = std::move(c.path);
    // Prefers the current line, then the line the comment was first made on, then 0. A missing
    // line with original_line 42 gives 42.
    out.line = c.line ? *c.line : c.original_line ? *c.original_line : 0;
    out.startLine = c.start_line;
    // Only an exact "LEFT" counts as the old side; a missing side is taken as "new".
    out.side = c.side && *c.side == "LEFT" ? "old" : "new";
    out.body = std::move(c.body);
    // Set on replies only; it names the comment they answer, which lets a reader rebuild the
    // thread.
    out.parentId = c.in_reply_to_id;
    out.createdAt = std::move(c.created_at);
    return out;
}

f::ForgeCommitDetail to_commit_detail(GhCommitResp&& c) {
    f::ForgeCommitDetail out;
    out.sha = std::move(c.sha);
    // Commit, author and stats may each be absent; the fields they would fill then keep the
    // defaults of the result.
    if (c.commit) {
        out.message = std::move(c.commit->message);
        if (c.commit->author) {
            out.authorName = std::move(c.commit->author->name);
            out.authorEmail = std::move(c.commit->author->email);
            out.authoredAt = std::move(c.commit->author->date);
        }
    }
    out.parents.reserve(c.parents.size());
    for (auto& p : c.parents) out.parents.push_back(std::move(p.sha));
    if (c.stats) {
        out.additions = c.stats->additions;
        out.deletions = c.stats->deletions;
    }
    out.files.reserve(c.files.size());
    // Moves the strings and copies the counts, keeping GitHub's file order; previous_filename
    // carries the old name of a renamed file.
    for (auto& file : c.files)
        out.files.push_back({std::move(file.filename), std::move(file.status), file.additions, file.deletions,
                             std::move(file.previous_filename)});
    return out;
}

}  // namespace tarnvik_forge_github::wire
