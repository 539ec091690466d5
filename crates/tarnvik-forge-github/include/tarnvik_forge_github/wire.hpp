#pragma once
// GitHub's answers as the GitHub client reads them, and their conversion into the hosting
// interface's records. Only the keys listed are read; every other key GitHub sends is skipped.
// A required key that is missing, a key given twice, a null where a value is expected (outside the
// optional keys) or a value of the wrong type makes the whole answer unreadable.
//
// Private to the GitHub client (its tests read them too); nothing else sees these records.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/forge/records.hpp"
#include "tarnvik_core/json_reader.hpp"

namespace tarnvik_forge_github::wire {

namespace json = tarnvik_core::json;

struct GhUser {
    std::string login;                // required
    std::optional<std::string> name;  // optional
};

// The base or head of a pull request.
struct GhRef {
    std::string ref;                 // required: the branch name
    std::optional<std::string> sha;  // optional
};

struct GhPullLabel {
    std::string name;
    std::string color;
};

struct GhPull {
    std::uint64_t number = 0;  // required
    std::string title;         // required
    std::optional<std::string> body;
    std::string state;  // required
    bool draft = false;
    std::optional<std::string> node_id;
    std::optional<std::string> merged_at;
    std::string created_at;
    std::optional<GhUser> user;
    GhRef base;  // required
    GhRef head;  // required
    std::optional<std::vector<GhPullLabel>> labels;
    std::optional<std::vector<GhUser>> requested_reviewers;
    std::optional<std::string> mergeable_state;
};

struct GhReview {
    std::optional<GhUser> user;
    std::optional<std::string> submitted_at;
    std::string state;
    std::string body;
};

struct GhReviewComment {
    std::int64_t id = 0;  // required
    std::optional<GhUser> user;
    std::string path;
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> original_line;
    std::optional<std::int64_t> start_line;
    std::optional<std::string> side;
    std::string body;
    std::optional<std::int64_t> in_reply_to_id;
    std::string created_at;
};

struct GhSha {
    std::string sha;
};

struct GhCommitAuthor {
    std::string name;
    std::string email;
    std::string date;
};

struct GhCommitMeta {
    std::string message;
    std::optional<GhCommitAuthor> author;
};

struct GhStats {
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
};

struct GhCommitFile {
    std::string filename;
    std::string status;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::optional<std::string> previous_filename;
};

struct GhCommitResp {
    std::string sha;
    std::vector<GhSha> parents;
    std::optional<GhCommitMeta> commit;
    std::optional<GhStats> stats;
    std::vector<GhCommitFile> files;
};

struct GhBranch {
    std::string name;
    std::optional<GhSha> commit;
};

// A commit status of the combined status answer.
struct StItem {
    std::string context;
    std::string state;
    std::optional<std::string> description;
    std::optional<std::string> target_url;
};

struct Combined {
    std::vector<StItem> statuses;
};

// A check run.
struct Run {
    std::string name;
    std::string status;
    std::optional<std::string> conclusion;
    std::optional<std::string> html_url;
};

struct Runs {
    std::vector<Run> check_runs;
};

struct GhLabel {
    std::string name;
    std::string color;
};

struct Perms {
    bool push = false;
};

struct RepoInfo {
    std::optional<Perms> permissions;
};

std::expected<GhUser, std::string> read_json(const json::Value& v, json::Tag<GhUser>);
std::expected<GhRef, std::string> read_json(const json::Value& v, json::Tag<GhRef>);
std::expected<GhPullLabel, std::string> read_json(const json::Value& v, json::Tag<GhPullLabel>);
std::expected<GhPull, std::string> read_json(const json::Value& v, json::Tag<GhPull>);
std::expected<GhReview, std::string> read_json(const json::Value& v, json::Tag<GhReview>);
std::expected<GhReviewComment, std::string> read_json(const json::Value& v, json::Tag<GhReviewComment>);
std::expected<GhSha, std::string> read_json(const json::Value& v, json::Tag<GhSha>);
std::expected<GhCommitAuthor, std::string> read_json(const json::Value& v, json::Tag<GhCommitAuthor>);
std::expected<GhCommitMeta, std::string> read_json(const json::Value& v, json::Tag<GhCommitMeta>);
std::expected<GhStats, std::string> read_json(const json::Value& v, json::Tag<GhStats>);
std::expected<GhCommitFile, std::string> read_json(const json::Value& v, json::Tag<GhCommitFile>);
std::expected<GhCommitResp, std::string> read_json(const json::Value& v, json::Tag<GhCommitResp>);
std::expected<GhBranch, std::string> read_json(const json::Value& v, json::Tag<GhBranch>);
std::expected<StItem, std::string> read_json(const json::Value& v, json::Tag<StItem>);
std::expected<Combined, std::string> read_json(const json::Value& v, json::Tag<Combined>);
std::expected<Run, std::string> read_json(const json::Value& v, json::Tag<Run>);
std::expected<Runs, std::string> read_json(const json::Value& v, json::Tag<Runs>);
std::expected<GhLabel, std::string> read_json(const json::Value& v, json::Tag<GhLabel>);
std::expected<Perms, std::string> read_json(const json::Value& v, json::Tag<Perms>);
std::expected<RepoInfo, std::string> read_json(const json::Value& v, json::Tag<RepoInfo>);


// Whether a pull request can be merged now, from GitHub's mergeable_state (compared exactly).
tarnvik_core::forge::Mergeability mergeability_of(const std::optional<std::string>& mergeable_state, bool draft);

// The interface's word for a review state: "CHANGES_REQUESTED" -> "request_changes", "COMMENTED" ->
// "comment", "APPROVED" -> "approve", any other word in lower case.
std::string gh_review_state(std::string_view state);

tarnvik_core::forge::PullRequest to_pull(GhPull&& p);
tarnvik_core::forge::Review to_review(GhReview&& r);
// Unresolved; the conversation reads resolution from the review threads.
tarnvik_core::forge::InlineComment to_comment(GhReviewComment&& c);
tarnvik_core::forge::ForgeCommitDetail to_commit_detail(GhCommitResp&& c);

}  // namespace tarnvik_forge_github::wire
