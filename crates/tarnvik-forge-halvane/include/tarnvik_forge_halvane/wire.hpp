/*
 * Brings Halvane's JSON answers into the hosting interface's records in two steps. A read_json
 * overload, picked by its Tag argument, gives either a filled wire record or an error text. A to_*
 * function then consumes that record by rvalue and returns the interface's record, so the wire
 * record should not be used afterwards. The collaborator and label lists have no conversion
 * declared here. The records are plain values and share no state.
 */
#pragma once
// Halvane's answers as the Halvane client reads them, and their conversion into the hosting
// interface's records. Only the keys listed are read; a required key that is missing, a key given
// twice, a null outside the optional keys or a value of the wrong type makes the answer unreadable.
// A record is also read from the array form (its values in declaration order).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tarnvik_core/forge/records.hpp"
#include "tarnvik_core/json_reader.hpp"

namespace tarnvik_forge_halvane {

namespace json = tarnvik_core::json;

struct HvLabel {
    std::string name;
    std::string color;
};

// The order of the fields matters because of the array form: swapping two neighbours of the same
// type, such as title and body, would still compile and read, but put the values in the wrong
// places.
struct HvPull {
    std::uint64_t number = 0;  // required
    std::string title;         // required
    std::string body;
    std::string state;  // required
    std::string author;
    std::string base_branch;  // required
    std::string head_branch;  // required
    bool draft = false;
    // Optional so that null can be read; a plain string such as created_at refuses it.
    std::optional<std::string> merged_at;
    std::string created_at;
    std::optional<std::vector<HvLabel>> labels;
};

// The counts default to 0, so a 0 can mean none or that the service did not send the key.
struct PullList {
    std::vector<HvPull> pulls;  // required
    bool has_more = false;
    std::uint64_t open = 0;
    std::uint64_t merged = 0;
};

// The service's merge gate.
struct HvGate {
    // A gate object without this key reads as not blocked.
    bool blocked = false;
    std::vector<std::string> reasons;
};

struct HvRequested {
    std::string username;
};

// Wraps the pull request with facts that stand beside it in the answer, which is why to_pull has a
// second overload. mergeable has three states: true, false and not told.
struct PullDetail {
    HvPull pull;  // required
    std::optional<bool> mergeable;
    std::optional<HvGate> merge_status;
    std::optional<std::vector<HvRequested>> requested_reviewers;
};

struct HvCheck {
    std::string context;
    std::string state;
    std::optional<std::string> description;
    std::optional<std::string> target_url;
};

// A missing checks key reads as an empty list, while a null one makes the answer unreadable.
struct Detail {
    std::vector<HvCheck> checks;
};

struct HvReview {
    std::string author;
    std::string state;
    std::string body;
    std::string created_at;
};

// Only the id is needed. A line of 0 therefore also stands for a missing one, whereas start_line
// and parent_id keep absence apart from a number.
struct HvInlineComment {
    std::int64_t id = 0;  // required
    std::string author;
    std::string file;
    std::int64_t line = 0;
    std::optional<std::int64_t> start_line;
    std::string side;
    std::string body;
    bool resolved = false;
    bool pending = false;
    std::optional<std::int64_t> parent_id;
    std::string suggestion;
    std::string created_at;
};

// can_write falls back to false, so an answer that leaves it out grants nothing.
struct ConvDetail {
    std::vector<HvReview> reviews;
    std::vector<HvInlineComment> inline_comments;
    bool can_write = false;
};

struct HvCollaborator {
    std::string username;  // required
};

struct CollaboratorList {
    std::vector<HvCollaborator> collaborators;
};

struct LabelList {
    std::vector<HvLabel> labels;
};

// Halvane's own branch records (not GitHub's records of the same names).
struct GhSha {
    std::string sha;
};

// ahead and behind are optional so that an unknown distance is not mistaken for 0, a branch level
// with its base.
struct GhBranch {
    std::string name;
    std::optional<GhSha> commit;
    std::optional<std::uint32_t> ahead;
    std::optional<std::uint32_t> behind;
};

// Subject and body arrive separately here, while the interface's ForgeCommitDetail has a single
// message.
struct HvCommitMeta {
    std::string hash;
    std::string author;
    std::string email;
    std::string date;
    std::string subject;
    std::string body;
    std::vector<std::string> parents;
};

struct HvStats {
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
};

// There is no key for an earlier path, so a renamed file is known by its present name alone.
struct HvCommitFile {
    std::string filename;
    std::string status;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
};

struct HvCommitComment {
    std::int64_t id = 0;
    std::string author;
    std::string body;
    std::string created_at;
};

// Nothing is required, so an empty object is readable. The conversion has to expect commit and
// stats to be absent.
struct HvCommitResp {
    std::optional<HvCommitMeta> commit;
    std::optional<HvStats> stats;
    std::vector<HvCommitFile> files;
    std::vector<HvCommitComment> comments;
};

// The Tag parameter carries no data; it exists because overloads cannot differ by their return
// type alone.
std::expected<HvLabel, std::string> read_json(const json::Value& v, json::Tag<HvLabel>);
std::expected<HvPull, std::string> read_json(const json::Value& v, json::Tag<HvPull>);
std::expected<PullList, std::string> read_json(const json::Value& v, json::Tag<PullList>);
std::expected<HvGate, std::string> read_json(const json::Value& v, json::Tag<HvGate>);
std::expected<HvRequested, std::string> read_json(const json::Value& v, json::Tag<HvRequested>);
std::expected<PullDetail, std::string> read_json(const json::Value& v, json::Tag<PullDetail>);
std::expected<HvCheck, std::string> read_json(const json::Value& v, json::Tag<HvCheck>);
std::expected<Detail, std::string> read_json(const json::Value& v, json::Tag<Detail>);
std::expected<HvReview, std::string> read_json(const json::Value& v, json::Tag<HvReview>);
std::expected<HvInlineComment, std::string> read_json(const json::Value& v, json::Tag<HvInlineComment>);
std::expected<ConvDetail, std::string> read_json(const json::Value& v, json::Tag<ConvDetail>);
std::expected<HvCollaborator, std::string> read_json(const json::Value& v, json::Tag<HvCollaborator>);
std::expected<CollaboratorList, std::string> read_json(const json::Value& v, json::Tag<CollaboratorList>);
std::expected<LabelList, std::string> read_json(const json::Value& v, json::Tag<LabelList>);
std::expected<GhSha, std::string> read_json(const json::Value& v, json::Tag<GhSha>);
std::expected<GhBranch, std::string> read_json(const json::Value& v, json::Tag<GhBranch>);
std::expected<HvCommitMeta, std::string> read_json(const json::Value& v, json::Tag<HvCommitMeta>);
std::expected<HvStats, std::string> read_json(const json::Value& v, json::Tag<HvStats>);
std::expected<HvCommitFile, std::string> read_json(const json::Value& v, json::Tag<HvCommitFile>);
std::expected<HvCommitComment, std::string> read_json(const json::Value& v, json::Tag<HvCommitComment>);
std::expected<HvCommitResp, std::string> read_json(const json::Value& v, json::Tag<HvCommitResp>);

// Conversions into the interface's records; lists keep the service's order.
tarnvik_core::forge::PullRequest to_pull(HvPull&& p);
// The list answer does not say which state was asked for, so the caller passes it along.
tarnvik_core::forge::PullPage to_page(PullList&& list, tarnvik_core::forge::PullState state);
tarnvik_core::forge::PullRequest to_pull(PullDetail&& d);
tarnvik_core::forge::PullConversation to_conversation(ConvDetail&& c);
std::vector<tarnvik_core::forge::ForgeCheck> to_checks(Detail&& d);
tarnvik_core::forge::ForgeBranch to_branch(GhBranch&& b);
tarnvik_core::forge::InlineComment to_comment(HvInlineComment&& c);
// Converts a single comment, the form add_commit_comment returns; HvCommitResp holds a list of the
// same record.
tarnvik_core::forge::ForgeCommitComment to_commit_comment(HvCommitComment&& c);
tarnvik_core::forge::ForgeCommitDetail to_commit_detail(HvCommitResp&& c);

}  // namespace tarnvik_forge_halvane
