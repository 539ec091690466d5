#pragma once
// The two small records the page sends for the history view and the interactive rebase.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik_core::rebase {

// What to do with one commit of the plan; written and read as "pick", "reword", "fixup",
// "squash", "drop".
enum class RebaseAction { Pick, Reword, Fixup, Squash, Drop };

std::string_view name(RebaseAction a) noexcept;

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

// The field trimmed of white space, absent when nothing is left.
std::optional<std::string> field(std::string_view text);

}  // namespace tarnvik_core::history
