/*
 * Checks interactive rebase plans and moves them and history filters to and from JSON. Reading a
 * plan tests its shape and, through the step reader, each commit id; the rules about the order of
 * steps live in validate(), which the readers do not call. The history part treats blank text as
 * absent, both when it tests a whole filter and when it trims a single value.
 */
#include "tarnvik_core/rebase_plan.hpp"

#include "tarnvik_core/text.hpp"

namespace tarnvik_core {
namespace rebase {
namespace {

// Used in both directions: name() indexes it by enum value and read_json casts the found index
// back to the enum. The order must therefore match RebaseAction, and a new action needs its entry
// here, since name() has no bounds check.
constexpr std::string_view kActionNames[] = {"pick", "reword", "fixup", "squash", "drop"};

// A message of white space alone counts as none.
bool has_message(const RebaseStep& s) { return s.newMessage && !text::trim(*s.newMessage).empty(); }

}  // namespace

std::string_view name(RebaseAction a) noexcept { return kActionNames[static_cast<std::size_t>(a)]; }

bool is_step_oid(std::string_view oid) noexcept {
    // Short ids are accepted from 4 digits on: "abcd" passes, "abc" is too short, and "HEAD" fails
    // on its H, so ref names never count as ids.
    if (oid.size() < 4 || oid.size() > 64) return false;
    for (char c : oid)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Walks the steps in order and returns the first broken rule. A fixup or squash needs an earlier
// pick or reword to fold into; drops in between do not matter, so pick, drop, fixup is valid while
// drop, fixup is not.
std::expected<void, std::string> RebasePlan::validate() const {
    bool kept = false;
    for (const RebaseStep& s : steps) {
        switch (s.action) {
        case RebaseAction::Pick: kept = true; break;
        case RebaseAction::Reword:
            if (!has_message(s)) return std::unexpected("reword and squash require a non-empty message");
            kept = true;
            break;
        case RebaseAction::Fixup:
            if (!kept) return std::unexpected("a fixup or squash must follow a kept commit");
            break;
        case RebaseAction::Squash:
            if (!kept) return std::unexpected("a fixup or squash must follow a kept commit");
            if (!has_message(s)) return std::unexpected("reword and squash require a non-empty message");
            break;
        case RebaseAction::Drop: break;
        }
    }
    // Reached with no steps at all, this loop finds nothing to keep, so an empty plan gets the
    // same error as one that only drops.
    for (const RebaseStep& s : steps)
        if (s.action != RebaseAction::Drop) return {};
    return std::unexpected("a plan cannot drop every commit");
}

void write_json(json::Writer& w, RebaseAction a) { w.string(name(a)); }

void write_json(json::Writer& w, const RebaseStep& s) {
    w.begin_object();
    w.field("oid", s.oid);
    w.field("action", s.action);
    w.field("newMessage", s.newMessage);
    w.end_object();
}

void write_json(json::Writer& w, const RebasePlan& p) {
    w.begin_object();
    w.field("onto", p.onto);
    w.field("steps", p.steps);
    w.end_object();
}

std::expected<RebaseAction, std::string> read_json(const json::Value& v, json::Tag<RebaseAction>) {
    auto i = json::read_enum(v, kActionNames);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<RebaseAction>(*i);
}

std::expected<RebaseStep, std::string> read_json(const json::Value& v, json::Tag<RebaseStep>) {
    RebaseStep s;
    auto ok = json::read_fields(v, "struct RebaseStep", json::field("oid", s.oid), json::field("action", s.action),
                                json::optional_field("newMessage", s.newMessage));
    if (!ok) return std::unexpected(std::move(ok.error()));
    // Checked after the fields are read, so a missing or mistyped oid reports the reader's own
    // error first.
    if (!is_step_oid(s.oid))
        return std::unexpected("invalid value: string " + json::quote(s.oid) +
                               ", expected a commit id of 4 to 64 hexadecimal digits");
    return s;
}

std::expected<RebasePlan, std::string> read_json(const json::Value& v, json::Tag<RebasePlan>) {
    RebasePlan p;
    auto ok = json::read_fields(v, "struct RebasePlan", json::field("onto", p.onto), json::field("steps", p.steps));
    if (!ok) return std::unexpected(std::move(ok.error()));
    return p;
}

}  // namespace rebase

namespace history {

bool HistoryFilter::is_empty() const {
    for (const std::string* f : {&author, &grep, &path, &since, &until})
        if (!text::trim(*f).empty()) return false;
    return true;
}

// Returns a trimmed copy, so the result does not depend on the lifetime of t: "  x " gives "x",
// and blank text gives nullopt.
std::optional<std::string> field(std::string_view t) {
    const std::string_view kept = text::trim(t);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

void write_json(json::Writer& w, const HistoryFilter& f) {
    w.begin_object();
    w.field("author", f.author);
    w.field("grep", f.grep);
    w.field("path", f.path);
    w.field("since", f.since);
    w.field("until", f.until);
    w.end_object();
}

std::expected<HistoryFilter, std::string> read_json(const json::Value& v, json::Tag<HistoryFilter>) {
    HistoryFilter f;
    // These are defaulted fields, unlike the required ones of a plan.
    auto ok = json::read_fields(v, "struct HistoryFilter", json::defaulted_field("author", f.author),
                                json::defaulted_field("grep", f.grep), json::defaulted_field("path", f.path),
                                json::defaulted_field("since", f.since), json::defaulted_field("until", f.until));
    if (!ok) return std::unexpected(std::move(ok.error()));
    return f;
}

}  // namespace history
}  // namespace tarnvik_core
