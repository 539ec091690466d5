#pragma once
// The records that travel between the page, the hosting commands and the hosting services. Every
// record is written with all its keys in the order of its fields (an absent value as null); field
// names are the JSON keys. ForgeComparison and ForgeBlameLine keep the services' snake-case keys,
// towards the page too.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"

namespace tarnvik_core::forge {

// A repository on a hosting service: the "repo" argument of every hosting command.
struct ForgeRepo {
    std::string baseUrl;  // "https://" and the host (and port) when derived from a remote
    std::string owner;
    std::string name;
    bool operator==(const ForgeRepo&) const = default;
};

enum class Mergeability : std::uint8_t { Unknown, Clean, Blocked, Conflicts, Behind, Draft };

struct ForgeLabel {
    std::string name;
    std::string color;
    bool operator==(const ForgeLabel&) const = default;
};

struct PullRequest {
    std::uint64_t number = 0;
    std::string title;
    std::string body;
    std::string state;  // the service's word, "merged" once merged
    std::string author;
    std::string baseBranch;
    std::string headBranch;
    bool draft = false;
    bool merged = false;
    std::string createdAt;
    Mergeability mergeability = Mergeability::Unknown;
    std::vector<std::string> mergeBlockers;
    std::vector<ForgeLabel> labels;
    std::vector<std::string> requestedReviewers;
    bool operator==(const PullRequest&) const = default;
};

struct PullPage {
    std::vector<PullRequest> items;
    bool hasMore = false;
    std::optional<std::uint64_t> total;
    bool operator==(const PullPage&) const = default;
};

struct PullQuerySupport {
    bool sort = false;
    bool search = false;
    bool operator==(const PullQuerySupport&) const = default;
};

enum class PullState : std::uint8_t { Open, Closed, All };
enum class PullSort : std::uint8_t { Created, Updated };
enum class SortDir : std::uint8_t { Asc, Desc };
enum class MergeMethod : std::uint8_t { Merge, Squash, Rebase };
enum class ReviewState : std::uint8_t { Comment, Approve, RequestChanges };

struct PullQuery {
    PullState state = PullState::Open;
    std::optional<std::string> search;
    PullSort sort = PullSort::Created;
    SortDir direction = SortDir::Desc;
    std::uint32_t page = 1;  // from 1; 0 counts as 1
    std::uint32_t perPage = 50;
    bool operator==(const PullQuery&) const = default;
};

struct NewPull {
    std::string title;
    std::string body;
    std::string base;
    std::string head;
    bool draft = false;
    std::vector<std::string> reviewers;
    std::vector<std::string> labels;
    bool operator==(const NewPull&) const = default;
};

struct Review {
    std::string author;
    std::string state;
    std::string body;
    std::string createdAt;
    bool operator==(const Review&) const = default;
};

struct InlineComment {
    std::int64_t id = 0;
    std::string author;
    std::string file;
    std::int64_t line = 0;
    std::optional<std::int64_t> startLine;
    std::string side;  // "old" or "new" (GitHub); the service's own word (Halvane)
    std::string body;
    bool resolved = false;
    bool pending = false;
    std::optional<std::int64_t> parentId;
    std::string suggestion;
    std::string createdAt;
    bool operator==(const InlineComment&) const = default;
};

struct PullConversation {
    std::vector<Review> reviews;
    std::vector<InlineComment> inlineComments;
    bool canWrite = false;
    bool operator==(const PullConversation&) const = default;
};

struct ForgeCheck {
    std::string name;
    std::string status;
    std::optional<std::string> description;
    std::optional<std::string> url;
    bool operator==(const ForgeCheck&) const = default;
};

struct ForgeMember {
    std::string login;
    std::optional<std::string> name;
    bool operator==(const ForgeMember&) const = default;
};

struct ForgeBranch {
    std::string name;
    std::string sha;  // empty when unknown
    std::optional<std::uint32_t> ahead;
    std::optional<std::uint32_t> behind;
    bool operator==(const ForgeBranch&) const = default;
};

// Read straight from either service; every key may be missing.
struct ForgeComparison {
    std::string status;
    std::uint32_t ahead_by = 0;
    std::uint32_t behind_by = 0;
    std::uint32_t total_commits = 0;
    bool operator==(const ForgeComparison&) const = default;
};

struct ForgeFileChange {
    std::string path;
    std::string status;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::optional<std::string> previousPath;
    bool operator==(const ForgeFileChange&) const = default;
};

struct ForgeCommitComment {
    std::int64_t id = 0;
    std::string author;
    std::string body;
    std::string createdAt;
    bool operator==(const ForgeCommitComment&) const = default;
};

struct ForgeCommitDetail {
    std::string sha;
    std::string message;
    std::string authorName;
    std::string authorEmail;
    std::string authoredAt;
    std::vector<std::string> parents;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::vector<ForgeFileChange> files;
    std::vector<ForgeCommitComment> comments;
    bool operator==(const ForgeCommitDetail&) const = default;
};

// Read straight from the service; every key may be missing.
struct ForgeBlameLine {
    std::string sha;
    std::string short_;  // JSON "short"
    std::string author;
    std::string date;
    std::string summary;
    std::uint32_t line_no = 0;
    std::string content;
    bool operator==(const ForgeBlameLine&) const = default;
};

struct ForgeBlame {
    std::vector<ForgeBlameLine> lines;
    bool operator==(const ForgeBlame&) const = default;
};

// The words of the enumerations, in declaration order.
std::string_view name(Mergeability m) noexcept;
std::string_view name(PullState s) noexcept;
std::string_view name(PullSort s) noexcept;
std::string_view name(SortDir d) noexcept;
std::string_view name(MergeMethod m) noexcept;
std::string_view name(ReviewState s) noexcept;

void write_json(json::Writer& w, Mergeability m);
void write_json(json::Writer& w, const ForgeRepo& r);
void write_json(json::Writer& w, const ForgeLabel& l);
void write_json(json::Writer& w, const PullRequest& p);
void write_json(json::Writer& w, const PullPage& p);
void write_json(json::Writer& w, const PullQuerySupport& s);
void write_json(json::Writer& w, const Review& r);
void write_json(json::Writer& w, const InlineComment& c);
void write_json(json::Writer& w, const PullConversation& c);
void write_json(json::Writer& w, const ForgeCheck& c);
void write_json(json::Writer& w, const ForgeMember& m);
void write_json(json::Writer& w, const ForgeBranch& b);
void write_json(json::Writer& w, const ForgeComparison& c);
void write_json(json::Writer& w, const ForgeFileChange& f);
void write_json(json::Writer& w, const ForgeCommitComment& c);
void write_json(json::Writer& w, const ForgeCommitDetail& d);
void write_json(json::Writer& w, const ForgeBlameLine& l);
void write_json(json::Writer& w, const ForgeBlame& b);

// Readers of the page's arguments: records from objects, enumerations from their exact words.
std::expected<ForgeRepo, std::string> read_json(const json::Value& v, json::Tag<ForgeRepo>);
std::expected<PullQuery, std::string> read_json(const json::Value& v, json::Tag<PullQuery>);
std::expected<NewPull, std::string> read_json(const json::Value& v, json::Tag<NewPull>);
std::expected<PullState, std::string> read_json(const json::Value& v, json::Tag<PullState>);
std::expected<PullSort, std::string> read_json(const json::Value& v, json::Tag<PullSort>);
std::expected<SortDir, std::string> read_json(const json::Value& v, json::Tag<SortDir>);
std::expected<MergeMethod, std::string> read_json(const json::Value& v, json::Tag<MergeMethod>);
std::expected<ReviewState, std::string> read_json(const json::Value& v, json::Tag<ReviewState>);
// Readers of the services' answers (missing keys take empty texts and zeros; "lines" required).
std::expected<ForgeComparison, std::string> read_json(const json::Value& v, json::Tag<ForgeComparison>);
std::expected<ForgeBlameLine, std::string> read_json(const json::Value& v, json::Tag<ForgeBlameLine>);
std::expected<ForgeBlame, std::string> read_json(const json::Value& v, json::Tag<ForgeBlame>);

}  // namespace tarnvik_core::forge
