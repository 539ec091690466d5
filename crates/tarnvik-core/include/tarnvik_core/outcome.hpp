/*
 * Carries results from Repository operations to their JSON form: each record is a plain value
 * returned inside a Result and written out by its write_json overload. Stopping on conflicts is an
 * ordinary outcome here, not an error, so a caller must look inside a successful Result before
 * treating the work as done. The force-push records form a pair, a plan read before the push and a
 * report made after it.
 */
#pragma once
// How operations that can end in more than one way ended, and what transfers changed.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarnvik_core/json.hpp"

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/model.hpp"

namespace tarnvik_core {

struct MergeOutcome {
    struct FastForward {
        model::Oid new_head;
        bool operator==(const FastForward&) const = default;
    };
    struct Merged {
        model::Oid merge_commit;
        bool operator==(const Merged&) const = default;
    };
    struct Conflicts {
        std::vector<std::string> files;
        bool operator==(const Conflicts&) const = default;
    };
    // Exactly one ending is held at a time. A default-constructed outcome is a FastForward with an
    // empty new_head, so the order of the alternatives matters. Equality compares the alternative
    // first: FastForward{"a"} differs from Merged{"a"}.
    std::variant<FastForward, Merged, Conflicts> kind;
    bool operator==(const MergeOutcome&) const = default;
};

struct MergePreview {
    bool clean = true;
    std::vector<std::string> conflicts;
    bool changes = false;
    bool operator==(const MergePreview&) const = default;
};

struct FetchReport {
    bool upToDate = false;
    bool operator==(const FetchReport&) const = default;
};

struct PullReport {
    bool upToDate = false;
    std::uint32_t commits = 0;
    bool operator==(const PullReport&) const = default;
};

struct PushReport {
    bool upToDate = false;
    bool newBranch = false;
    std::uint32_t commits = 0;
    std::string branch;
    bool operator==(const PushReport&) const = default;
};

struct ForcePushPlan {
    std::string branch;
    std::string remote;
    std::string remoteBranch;
    // Absent is distinct from an empty id; test it before use.
    std::optional<model::Oid> remoteOid;
    model::Oid localOid;
    std::vector<model::Commit> replaced;
    // Held separately from the list; nothing in this type keeps it equal to replaced.size().
    std::uint32_t replacedTotal = 0;
    std::vector<model::Commit> pushed;
    std::uint32_t pushedTotal = 0;
};

struct ForcePushReport {
    std::string branch;
    std::string remote;
    std::string remoteBranch;
    std::string previousOid;
    std::string newOid;
    std::uint32_t replaced = 0;
    bool operator==(const ForcePushReport&) const = default;
};

void write_json(json::Writer& w, const MergeOutcome& o);
void write_json(json::Writer& w, const MergePreview& p);
void write_json(json::Writer& w, const FetchReport& r);
void write_json(json::Writer& w, const PullReport& r);
void write_json(json::Writer& w, const PushReport& r);
void write_json(json::Writer& w, const ForcePushPlan& p);
void write_json(json::Writer& w, const ForcePushReport& r);

}  // namespace tarnvik_core

namespace tarnvik_core::rebase {

struct RebaseOutcome {
    struct Completed {
        model::Oid new_head;
        bool operator==(const Completed&) const = default;
    };
    struct Conflicts {
        std::vector<std::string> files;
        bool operator==(const Conflicts&) const = default;
    };
    // Completed comes first, so a default-constructed value reads as completed with an empty
    // new_head; set kind before returning one.
    std::variant<Completed, Conflicts> kind;
    bool operator==(const RebaseOutcome&) const = default;
};

void write_json(json::Writer& w, const RebaseOutcome& o);

}  // namespace tarnvik_core::rebase

namespace tarnvik_core::compare {

struct BranchComparisonStat {
    std::vector<model::Commit> ahead;
    std::vector<model::Commit> behind;
    // Per-file statistics only; Repository::compare returns full file diffs instead.
    std::vector<diff::FileStat> files;
};

void write_json(json::Writer& w, const BranchComparisonStat& s);

}  // namespace tarnvik_core::compare
