#pragma once
// Recovery points: what a change did, in words, and the action that takes it back.
#include <expected>
#include <map>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"

#include "tarnvik_core/error.hpp"
#include "tarnvik_core/model.hpp"

namespace tarnvik_core::undo {

struct UndoAction {
    // Moves HEAD (and its branch) back to oid; without oid the repository had no commit and the
    // branch is removed again, only while it still points at `at` (the commit the step made) when
    // that is known.
    struct RestoreHead {
        std::optional<model::Oid> oid;
        bool keep_changes = false;
        std::optional<model::Oid> at;
        bool operator==(const RestoreHead&) const = default;
    };
    struct ResetMixed {
        model::Oid oid;
        bool operator==(const ResetMixed&) const = default;
    };
    struct DeleteBranch {
        std::string name;
        std::optional<model::Oid> at;
        bool operator==(const DeleteBranch&) const = default;
    };
    struct RenameBranch {
        std::string from;
        std::string to;
        bool operator==(const RenameBranch&) const = default;
    };
    struct CheckoutRef {
        std::string name;
        bool operator==(const CheckoutRef&) const = default;
    };
    struct Sequence {
        std::vector<UndoAction> steps;
        bool operator==(const Sequence&) const;
    };
    // Pops the stash entry the step created. `stash` is that entry's commit when known; the undo
    // then refuses to pop a newer, unrelated entry. Absent in older actions: the newest entry.
    struct StashPop {
        std::optional<model::Oid> stash;
        bool operator==(const StashPop&) const = default;
    };
    struct RestorePatch {
        std::string patch;
        bool operator==(const RestorePatch&) const = default;
    };
    struct Noop {
        bool operator==(const Noop&) const = default;
    };

    using Kind = std::variant<RestoreHead, ResetMixed, DeleteBranch, RenameBranch, CheckoutRef, Sequence,
                              StashPop, RestorePatch, Noop>;
    Kind kind = Noop{};

    UndoAction() = default;
    template <class K>
        requires std::is_constructible_v<Kind, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, UndoAction>)
    UndoAction(K&& k) : kind(std::forward<K>(k)) {}

    template <class K>
    const K* as() const {
        return std::get_if<K>(&kind);
    }
    // The kind's name as written in JSON ("restoreHead", "stashPop", ...).
    std::string_view kind_name() const;

    bool operator==(const UndoAction&) const = default;
};

inline bool UndoAction::Sequence::operator==(const Sequence& o) const { return steps == o.steps; }

struct RecoveryPoint {
    std::string label;
    UndoAction action;
    bool undoable = true;
    std::optional<model::Oid> expectHead;
    std::optional<std::string> key;
    std::map<std::string, std::string> args;

    static RecoveryPoint local(std::string label, UndoAction action);
    static RecoveryPoint with_key(RecoveryPoint point, std::string key,
                                  std::vector<std::pair<std::string, std::string>> args);

    bool operator==(const RecoveryPoint&) const = default;
};

// The nine kind names in tag order.
inline constexpr std::string_view kKindNames[] = {"restoreHead", "resetMixed",  "deleteBranch",
                                                 "renameBranch", "checkoutRef", "sequence",
                                                 "stashPop",    "restorePatch", "noop"};

void write_json(json::Writer& w, const UndoAction& a);
void write_json(json::Writer& w, const RecoveryPoint& p);

// Reads an undo action sent back by the page (json::read<UndoAction>); the error is the reader's
// message naming the key or kind concerned. The parser's depth limit bounds nested sequences.
std::expected<UndoAction, std::string> read_json(const json::Value& v, json::Tag<UndoAction>);

}  // namespace tarnvik_core::undo
