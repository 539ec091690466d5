#pragma once
// The records most of the system exchanges: object ids, signatures, commits, refs, working-tree
// status and stash entries. Plain values; each writes itself as JSON through write_json.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::model {

// The full hexadecimal id of a git object, as git prints it. Ordered by its bytes.
using Oid = std::string;

struct Signature {
    std::string name;
    std::string email;
    std::int64_t time = 0;           // seconds since the Unix epoch
    std::int32_t offsetMinutes = 0;  // offset from UTC

    bool operator==(const Signature&) const = default;
};

struct Commit {
    Oid oid;
    std::vector<Oid> parents;  // first parent first; empty for a root commit
    Signature author;
    std::optional<Signature> committer;  // present only when it differs from the author
    std::string summary;
    std::string message;  // full raw message; left out of the JSON when empty

    // The committer when any of its four fields differs from the author's, otherwise nothing.
    static std::optional<Signature> committer_if_different(const Signature& author, const Signature& committer);

    bool operator==(const Commit&) const = default;
};

enum class RefKind : std::uint8_t { Head, LocalBranch, RemoteBranch, Tag };

struct RepoRef {
    std::string name;  // full name ("refs/heads/main") or "HEAD"
    RefKind kind = RefKind::LocalBranch;
    Oid target;
    std::optional<std::string> symbolicTarget;
    std::optional<std::string> upstream;  // short name, "origin/main"
    std::optional<std::uint32_t> ahead;
    std::optional<std::uint32_t> behind;
    bool upstreamGone = false;
    bool merged = false;

    bool operator==(const RepoRef&) const = default;
};

enum class StatusCode : std::uint8_t {
    Unmodified, Modified, TypeChanged, Added, Deleted, Renamed, Copied, Unmerged, Untracked, Ignored,
};

struct FileStatus {
    std::string path;
    std::optional<std::string> origPath;
    StatusCode index = StatusCode::Unmodified;
    StatusCode worktree = StatusCode::Unmodified;

    bool operator==(const FileStatus&) const = default;
};

struct Status {
    std::optional<std::string> branch;  // absent on a detached HEAD
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    std::vector<FileStatus> files;

    bool operator==(const Status&) const = default;
};

// Written names ("local_branch", "type_changed").
std::string_view name(RefKind k) noexcept;
std::string_view name(StatusCode c) noexcept;

void write_json(json::Writer& w, const Signature& s);
void write_json(json::Writer& w, const Commit& c);
void write_json(json::Writer& w, RefKind k);
void write_json(json::Writer& w, const RepoRef& r);
void write_json(json::Writer& w, StatusCode c);
void write_json(json::Writer& w, const FileStatus& f);
void write_json(json::Writer& w, const Status& s);

}  // namespace tarnvik_core::model

namespace tarnvik_core {

struct StashEntry {
    std::string id;  // stash@{n}, n counting from 0 for the newest
    std::string summary;

    bool operator==(const StashEntry&) const = default;
};

void write_json(json::Writer& w, const StashEntry& s);

namespace model {
using tarnvik_core::StashEntry;
}

}  // namespace tarnvik_core
