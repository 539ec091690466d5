#pragma once
// The two small records the page sends for the history view and the interactive rebase.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"

namespace tarnvik_core::rebase {

// What to do with one commit of the plan; written and read as "pick", "reword", "fixup",
// "squash", "drop".
enum class RebaseAction { Pick, Reword, Fixup, Squash, Drop };

std::string_view name(RebaseAction a) noexcept;

// A commit id as a plan step may give it: 4 to 64 hexadecimal digits. The step's id is written
// into git's instruction file, where anything else (a line break above all) could add commands.
bool is_step_oid(std::string_view oid) noexcept;

// One line of the plan.
struct RebaseStep {
    std::string oid;
    RebaseAction action = RebaseAction::Pick;
    std::optional<std::string> newMessage;

    bool operator==(const RebaseStep&) const = default;
};

struct RebasePlan {
    std::string onto;
    std::vector<RebaseStep> steps;  // oldest commit first

    // Succeeds, or gives the first fault found as a plain message.
    std::expected<void, std::string> validate() const;

    bool operator==(const RebasePlan&) const = default;
};

void write_json(json::Writer& w, RebaseAction a);
void write_json(json::Writer& w, const RebaseStep& s);
void write_json(json::Writer& w, const RebasePlan& p);
// A step is read from an object or from [oid, action] or [oid, action, newMessage]; a plan from an
// object or [onto, steps].
std::expected<RebaseAction, std::string> read_json(const json::Value& v, json::Tag<RebaseAction>);
std::expected<RebaseStep, std::string> read_json(const json::Value& v, json::Tag<RebaseStep>);
std::expected<RebasePlan, std::string> read_json(const json::Value& v, json::Tag<RebasePlan>);

}  // namespace tarnvik_core::rebase

namespace tarnvik_core::history {

// The history view's filter; an empty or blank field is not set.
struct HistoryFilter {
    std::string author;
    std::string grep;
    std::string path;
    std::string since;
    std::string until;

    // True when every field is blank.
    bool is_empty() const;

    bool operator==(const HistoryFilter&) const = default;
};

void write_json(json::Writer& w, const HistoryFilter& f);
// From an object with the five keys (each absent key is empty) or an array of at most five texts.
std::expected<HistoryFilter, std::string> read_json(const json::Value& v, json::Tag<HistoryFilter>);

// The field trimmed of white space, absent when nothing is left.
std::optional<std::string> field(std::string_view text);

}  // namespace tarnvik_core::history
