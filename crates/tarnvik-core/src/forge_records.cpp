/*
 * Maps the forge records to and from JSON. Writers emit one object per record, key by key, and
 * records nested in others are written through their own overloads. Readers fill a local record
 * through references handed to json::read_fields, then pass it to done, which gives back either
 * the record or the failure. Enums travel as words: one table per enum serves both directions, so
 * the words read and the words written cannot drift apart.
 */
#include "tarnvik_core/forge/records.hpp"

namespace tarnvik_core::forge {

namespace {

// In each of these tables a word's position is its enumerator's value. Reordering a table or its
// enum alone would silently change meanings, and a new enumerator needs its word at the same
// position.
constexpr std::string_view kMergeability[] = {"unknown", "clean", "blocked", "conflicts", "behind", "draft"};
constexpr std::string_view kPullState[] = {"open", "closed", "all"};
constexpr std::string_view kPullSort[] = {"created", "updated"};
constexpr std::string_view kSortDir[] = {"asc", "desc"};
constexpr std::string_view kMergeMethod[] = {"merge", "squash", "rebase"};
constexpr std::string_view kReviewState[] = {"comment", "approve", "request_changes"};

// N is deduced from the table, so a table can grow without any change here.
template <class E, std::size_t N>
std::expected<E, std::string> read_word(const json::Value& v, const std::string_view (&names)[N]) {
    auto i = json::read_enum(v, names);
    if (!i) return std::unexpected(std::move(i.error()));
    // The index found is the enumerator's value: "updated" is at 1 in kPullSort and becomes the
    // PullSort with value 1.
    return static_cast<E>(*i);
}

// The record once its fields are read, or the reading's failure.
template <class T>
std::expected<T, std::string> done(const std::expected<void, std::string>& ok, T& value) {
    // ok is const, so its error is copied rather than moved.
    if (!ok) return std::unexpected(ok.error());
    // value is a reference to the reader's local, which would be copied without the move. The
    // reader must not use its record after this call.
    return std::move(value);
}

}  // namespace

// The index is not checked, here or in the five overloads below: the value must be one of the
// enumerators its table covers. Each view points at static text and stays valid for the whole run.
std::string_view name(Mergeability m) noexcept { return kMergeability[static_cast<std::size_t>(m)]; }
std::string_view name(PullState s) noexcept { return kPullState[static_cast<std::size_t>(s)]; }
std::string_view name(PullSort s) noexcept { return kPullSort[static_cast<std::size_t>(s)]; }
std::string_view name(SortDir d) noexcept { return kSortDir[static_cast<std::size_t>(d)]; }
std::string_view name(MergeMethod m) noexcept { return kMergeMethod[static_cast<std::size_t>(m)]; }
std::string_view name(ReviewState s) noexcept { return kReviewState[static_cast<std::size_t>(s)]; }

// Mergeability is the only enum here with a writer of its own, and it has no reader.
void write_json(json::Writer& w, Mergeability m) { w.string(name(m)); }

// The keys match those in the ForgeRepo reader below, so a written record can be read back. Rename
// a key in both places.
void write_json(json::Writer& w, const ForgeRepo& r) {
    w.begin_object();
    w.field("baseUrl", r.baseUrl);
    w.field("owner", r.owner);
    w.field("name", r.name);
    w.end_object();
}

void write_json(json::Writer& w, const ForgeLabel& l) {
    w.begin_object();
    w.field("name", l.name);
    w.field("color", l.color);
    w.end_object();
}

// Keys come out in the order of these calls. mergeability is written as its word from
// kMergeability.
void write_json(json::Writer& w, const PullRequest& p) {
    w.begin_object();
    w.field("number", p.number);
    w.field("title", p.title);
    w.field("body", p.body);
    w.field("state", p.state);
    w.field("author", p.author);
    w.field("baseBranch", p.baseBranch);
    w.field("headBranch", p.headBranch);
    w.field("draft", p.draft);
    w.field("merged", p.merged);
    w.field("createdAt", p.createdAt);
    w.field("mergeability", p.mergeability);
    w.field("mergeBlockers", p.mergeBlockers);
    w.field("labels", p.labels);
    w.field("requestedReviewers", p.requestedReviewers);
    w.end_object();
}

// hasMore and total stand beside the items, so a page says for itself whether others follow.
void write_json(json::Writer& w, const PullPage& p) {
    w.begin_object();
    w.field("items", p.items);
    w.field("hasMore", p.hasMore);
    w.field("total", p.total);
    w.end_object();
}

void write_json(json::Writer& w, const PullQuerySupport& s) {
    w.begin_object();
    w.field("sort", s.sort);
    w.field("search", s.search);
    w.end_object();
}

void write_json(json::Writer& w, const Review& r) {
    w.begin_object();
    w.field("author", r.author);
    w.field("state", r.state);
    w.field("body", r.body);
    w.field("createdAt", r.createdAt);
    w.end_object();
}

// Writes every field on each call; nothing is left out here for a comment that lacks, say, a
// parent or a suggestion.
void write_json(json::Writer& w, const InlineComment& c) {
    w.begin_object();
    w.field("id", c.id);
    w.field("author", c.author);
    w.field("file", c.file);
    w.field("line", c.line);
    w.field("startLine", c.startLine);
    w.field("side", c.side);
    w.field("body", c.body);
    w.field("resolved", c.resolved);
    w.field("pending", c.pending);
    w.field("parentId", c.parentId);
    w.field("suggestion", c.suggestion);
    w.field("createdAt", c.createdAt);
    w.end_object();
}

// Reviews and inline comments stay two separate lists; a reply is tied to its thread by parentId,
// not by nesting.
void write_json(json::Writer& w, const PullConversation& c) {
    w.begin_object();
    w.field("reviews", c.reviews);
    w.field("inlineComments", c.inlineComments);
    w.field("canWrite", c.canWrite);
    w.end_object();
}

void write_json(json::Writer& w, const ForgeCheck& c) {
    w.begin_object();
    w.field("name", c.name);
    w.field("status", c.status);
    w.field("description", c.description);
    w.field("url", c.url);
    w.end_object();
}

void write_json(json::Writer& w, const ForgeMember& m) {
    w.begin_object();
    w.field("login", m.login);
    w.field("name", m.name);
    w.end_object();
}

void write_json(json::Writer& w, const ForgeBranch& b) {
    w.begin_object();
    w.field("name", b.name);
    w.field("sha", b.sha);
    w.field("ahead", b.ahead);
    w.field("behind", b.behind);
    w.end_object();
}

// These counts use snake_case keys, unlike most records here, and the reader below expects the
// same spelling.
void write_json(json::Writer& w, const ForgeComparison& c) {
    w.begin_object();
    w.field("status", c.status);
    w.field("ahead_by", c.ahead_by);
    w.field("behind_by", c.behind_by);
    w.field("total_commits", c.total_commits);
    w.end_object();
}

void write_json(json::Writer& w, const ForgeFileChange& f) {
    w.begin_object();
    w.field("path", f.path);
    w.field("status", f.status);
    w.field("additions", f.additions);
    w.field("deletions", f.deletions);
    w.field("previousPath", f.previousPath);
    w.end_object();
}

void write_json(json::Writer& w, const ForgeCommitComment& c) {
    w.begin_object();
    w.field("id", c.id);
    w.field("author", c.author);
    w.field("body", c.body);
    w.field("createdAt", c.createdAt);
    w.end_object();
}

// The commit's totals are written as held, not summed from files, so whoever fills the record must
// keep the two in step.
void write_json(json::Writer& w, const ForgeCommitDetail& d) {
    w.begin_object();
    w.field("sha", d.sha);
    w.field("message", d.message);
    w.field("authorName", d.authorName);
    w.field("authorEmail", d.authorEmail);
    w.field("authoredAt", d.authoredAt);
    w.field("parents", d.parents);
    w.field("additions", d.additions);
    w.field("deletions", d.deletions);
    w.field("files", d.files);
    w.field("comments", d.comments);
    w.end_object();
}

void write_json(json::Writer& w, const ForgeBlameLine& l) {
    w.begin_object();
    w.field("sha", l.sha);
    // The key is "short", but that is a reserved word in C++, so the member carries an underscore.
    w.field("short", l.short_);
    w.field("author", l.author);
    w.field("date", l.date);
    w.field("summary", l.summary);
    w.field("line_no", l.line_no);
    w.field("content", l.content);
    w.end_object();
}

// The lines are wrapped in an object, and the ForgeBlame reader expects that same shape rather
// than a bare array.
void write_json(json::Writer& w, const ForgeBlame& b) {
    w.begin_object();
    w.field("lines", b.lines);
    w.end_object();
}

// The Tag argument only selects the overload, since C++ cannot overload on the return type alone.
std::expected<ForgeRepo, std::string> read_json(const json::Value& v, json::Tag<ForgeRepo>) {
    ForgeRepo r;
    // Each json::field ties a key to a member of r, so r must exist before this call and is filled
    // in place. On failure r may be partly filled, and done then drops it.
    const auto ok = json::read_fields(v, "struct ForgeRepo", json::field("baseUrl", r.baseUrl), json::field("owner", r.owner),
                                  json::field("name", r.name));
    return done(ok, r);
}

std::expected<PullQuery, std::string> read_json(const json::Value& v, json::Tag<PullQuery>) {
    // Starts from PullQuery's own initial values; the reading then overwrites members in place.
    PullQuery q;
    // The fields are not all bound alike: search is optional, sort and direction are defaulted,
    // and the others use the plain form. Changing a field's form changes which input is accepted.
    const auto ok = json::read_fields(v, "struct PullQuery", json::field("state", q.state),
                                  json::optional_field("search", q.search), json::defaulted_field("sort", q.sort),
                                  json::defaulted_field("direction", q.direction), json::field("page", q.page),
                                  json::field("perPage", q.perPage));
    return done(ok, q);
}

std::expected<NewPull, std::string> read_json(const json::Value& v, json::Tag<NewPull>) {
    NewPull n;
    // Only reviewers and labels are bound as defaulted here; draft is a plain field like the title
    // and the branches.
    const auto ok = json::read_fields(v, "struct NewPull", json::field("title", n.title), json::field("body", n.body),
                                  json::field("base", n.base), json::field("head", n.head), json::field("draft", n.draft),
                                  json::defaulted_field("reviewers", n.reviewers),
                                  json::defaulted_field("labels", n.labels));
    return done(ok, n);
}

// This and the four readers below differ only in enum and table. The two must belong together: the
// compiler would accept a PullState read with another enum's table.
std::expected<PullState, std::string> read_json(const json::Value& v, json::Tag<PullState>) {
    return read_word<PullState>(v, kPullState);
}
std::expected<PullSort, std::string> read_json(const json::Value& v, json::Tag<PullSort>) {
    return read_word<PullSort>(v, kPullSort);
}
std::expected<SortDir, std::string> read_json(const json::Value& v, json::Tag<SortDir>) {
    return read_word<SortDir>(v, kSortDir);
}
std::expected<MergeMethod, std::string> read_json(const json::Value& v, json::Tag<MergeMethod>) {
    return read_word<MergeMethod>(v, kMergeMethod);
}
std::expected<ReviewState, std::string> read_json(const json::Value& v, json::Tag<ReviewState>) {
    return read_word<ReviewState>(v, kReviewState);
}

std::expected<ForgeComparison, std::string> read_json(const json::Value& v, json::Tag<ForgeComparison>) {
    ForgeComparison c;
    // All four fields are bound as defaulted, unlike those of ForgeRepo.
    const auto ok = json::read_fields(v, "struct ForgeComparison", json::defaulted_field("status", c.status),
                                  json::defaulted_field("ahead_by", c.ahead_by),
                                  json::defaulted_field("behind_by", c.behind_by),
                                  json::defaulted_field("total_commits", c.total_commits));
    return done(ok, c);
}

std::expected<ForgeBlameLine, std::string> read_json(const json::Value& v, json::Tag<ForgeBlameLine>) {
    ForgeBlameLine l;
    // Every field of a blame line is bound as defaulted, while lines in the enclosing ForgeBlame
    // is a plain field.
    const auto ok = json::read_fields(v, "struct ForgeBlameLine", json::defaulted_field("sha", l.sha),
                                  json::defaulted_field("short", l.short_), json::defaulted_field("author", l.author),
                                  json::defaulted_field("date", l.date), json::defaulted_field("summary", l.summary),
                                  json::defaulted_field("line_no", l.line_no),
                                  json::defaulted_field("content", l.content));
    return done(ok, l);
}

std::expected<ForgeBlame, std::string> read_json(const json::Value& v, json::Tag<ForgeBlame>) {
    ForgeBlame b;
    const auto ok = json::read_fields(v, "struct ForgeBlame", json::field("lines", b.lines));
    return done(ok, b);
}

}  // namespace tarnvik_core::forge
