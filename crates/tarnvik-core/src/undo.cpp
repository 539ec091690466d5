/*
 * Converts undo actions to and from JSON, and builds recovery points and writes them. An action is
 * a variant whose "kind" text is found in kKindNames by the variant's index, so that table, the
 * order of the alternatives and the case numbers in read_json must all agree. Writing puts the
 * kind first and lets ActionWriter add the fields of the alternative; reading goes the other way
 * and returns the first failure as an error text. A sequence holds further actions, so both
 * directions can nest.
 */
#include "tarnvik_core/undo.hpp"

namespace tarnvik_core::undo {

std::string_view UndoAction::kind_name() const { return kKindNames[kind.index()]; }

// Marks the point undoable and leaves key, args and expectHead at their defaults; with_key can add
// the first two afterwards.
RecoveryPoint RecoveryPoint::local(std::string label, UndoAction action) {
    RecoveryPoint p;
    p.label = std::move(label);
    p.action = std::move(action);
    p.undoable = true;
    return p;
}

// Works on its own copy of the point and replaces any args it had. If a name occurs twice the last
// value wins: n=1 followed by n=2 leaves n=2.
RecoveryPoint RecoveryPoint::with_key(RecoveryPoint point, std::string key,
                                      std::vector<std::pair<std::string, std::string>> args) {
    point.key = std::move(key);
    point.args.clear();
    for (auto& [name, value] : args) point.args.insert_or_assign(std::move(name), std::move(value));
    return point;
}

namespace {

// Needs an overload for each alternative, or std::visit does not compile. It writes fields only;
// the caller opens and closes the object.
struct ActionWriter {
    json::Writer& w;
    void operator()(const UndoAction::RestoreHead& a) const {
        w.field("oid", a.oid);
        w.field("keep_changes", a.keep_changes);
        // An absent value leaves the key out altogether instead of writing null, and read_json
        // accepts the missing key.
        if (a.at) w.field("at", *a.at);
    }
    void operator()(const UndoAction::ResetMixed& a) const { w.field("oid", a.oid); }
    void operator()(const UndoAction::DeleteBranch& a) const {
        w.field("name", a.name);
        if (a.at) w.field("at", *a.at);
    }
    void operator()(const UndoAction::RenameBranch& a) const {
        w.field("from", a.from);
        w.field("to", a.to);
    }
    void operator()(const UndoAction::CheckoutRef& a) const { w.field("name", a.name); }
    void operator()(const UndoAction::Sequence& a) const {
        w.key("steps");
        w.begin_array();
        // Each step becomes a complete object with its own kind, so a sequence may contain
        // sequences.
        for (const auto& s : a.steps) write_json(w, s);
        w.end_array();
    }
    // Left out when unknown so actions made before the field existed keep their exact shape.
    void operator()(const UndoAction::StashPop& a) const {
        if (a.stash) w.field("stash", *a.stash);
    }
    void operator()(const UndoAction::RestorePatch& a) const { w.field("patch", a.patch); }
    void operator()(const UndoAction::Noop&) const {}
};

}  // namespace

void write_json(json::Writer& w, const UndoAction& a) {
    w.begin_object();
    w.field("kind", a.kind_name());
    std::visit(ActionWriter{w}, a.kind);
    w.end_object();
}

void write_json(json::Writer& w, const RecoveryPoint& p) {
    w.begin_object();
    w.field("label", p.label);
    w.field("action", p.action);
    w.field("undoable", p.undoable);
    if (p.expectHead) w.field("expectHead", *p.expectHead);
    if (p.key) w.field("key", *p.key);
    if (!p.args.empty()) w.field("args", p.args);
    w.end_object();
}

std::expected<UndoAction, std::string> read_json(const json::Value& v, json::Tag<UndoAction>) {
    // Gives the position of the kind in kKindNames, which the switch below relies on; a failure
    // here ends the reading before any field is looked at.
    auto kind = json::read_kind(v, "kind", kKindNames, "internally tagged enum UndoAction");
    if (!kind) return std::unexpected(std::move(kind.error()));
    const std::string_view what = "struct variant";
    // Starts as success, so a kind without fields passes the check at the end untouched.
    std::expected<void, std::string> ok;
    UndoAction out;
    switch (*kind) {
        case 0: {
            UndoAction::RestoreHead a;
            // The oid may be missing here, unlike in ResetMixed, while keep_changes is required.
            ok = json::read_fields(v, what, json::optional_field("oid", a.oid), json::field("keep_changes", a.keep_changes),
                                   json::optional_field("at", a.at));
            // Moved even if reading failed; the shared check after the switch then discards the
            // half-filled action.
            out = std::move(a);
            break;
        }
        case 1: {
            UndoAction::ResetMixed a;
            ok = json::read_fields(v, what, json::field("oid", a.oid));
            out = std::move(a);
            break;
        }
        case 2: {
            UndoAction::DeleteBranch a;
            ok = json::read_fields(v, what, json::field("name", a.name), json::optional_field("at", a.at));
            out = std::move(a);
            break;
        }
        case 3: {
            UndoAction::RenameBranch a;
            ok = json::read_fields(v, what, json::field("from", a.from), json::field("to", a.to));
            out = std::move(a);
            break;
        }
        case 4: {
            UndoAction::CheckoutRef a;
            ok = json::read_fields(v, what, json::field("name", a.name));
            out = std::move(a);
            break;
        }
        case 5: {
            UndoAction::Sequence a;
            ok = json::read_fields(v, what, json::field("steps", a.steps));
            out = std::move(a);
            break;
        }
        case 6: {
            UndoAction::StashPop a;
            ok = json::read_fields(v, what, json::optional_field("stash", a.stash));
            out = std::move(a);
            break;
        }
        case 7: {
            UndoAction::RestorePatch a;
            ok = json::read_fields(v, what, json::field("patch", a.patch));
            out = std::move(a);
            break;
        }
        default: break;  // noop has no fields
    }
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

}  // namespace tarnvik_core::undo
