#pragma once
// Reading git's ref listings and deciding where branches stand: upstreams, the counts git's
// listing leaves open, and which branches the base branch already holds.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/error.hpp"
#include "tarnvik_core/model.hpp"

namespace tarnvik_core::parse {

// Fields of the ref listing, NUL-separated: name, id, peeled id, upstream (short), track text.
inline constexpr std::string_view kRefsFormat =
    "--format=%(refname)%00%(objectname)%00%(*objectname)%00%(upstream:short)%00%(upstream:track,nobracket)";

// One entry per line under refs/heads, refs/remotes or refs/tags, in line order; other names are
// dropped. A line without any NUL fails with Parse("for-each-ref", the line).
Result<std::vector<model::RepoRef>> refs(std::string_view bytes);

// git's track text without brackets ("ahead 3, behind 2", "behind 1", "gone", "").
struct Track {
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    bool gone = false;

    bool operator==(const Track&) const = default;
};
Track track(std::string_view text);

// Fields of the tracking listing: name, upstream (full), its track text, push ref (full), its
// track text.
inline constexpr std::string_view kTrackingFormat =
    "--format=%(refname)%00%(upstream)%00%(upstream:track,nobracket)%00%(push)%00%(push:track,nobracket)";
struct TrackingLine {
    std::string name;
    std::string upstream;
    std::string upstream_track;
    std::string push;
    std::string push_track;
};
std::vector<TrackingLine> tracking(std::string_view bytes);

// Lines split at NUL into fields (the line end, "\r\n" included, removed); empty lines skipped.
std::vector<std::vector<std::string>> nul_lines(std::string_view bytes);

}  // namespace tarnvik_core::parse

namespace tarnvik_core::refs {

// git's ref name conventions, in one place.
inline constexpr std::string_view kHeads = "refs/heads/";
inline constexpr std::string_view kRemotes = "refs/remotes/";
// The remote the commands fetch from, pull from and push to.
inline constexpr std::string_view kDefaultRemote = "origin";

// "refs/heads/x" -> "x"; nothing for any other name.
std::optional<std::string_view> local_branch_name(std::string_view ref) noexcept;
// "refs/heads/x" -> "x", "refs/remotes/origin/x" -> "origin/x"; nothing for any other name.
std::optional<std::string_view> short_branch_name(std::string_view ref) noexcept;
// "x" -> "refs/heads/x".
std::string local_ref(std::string_view branch);
// ("origin", "x") -> "refs/remotes/origin/x".
std::string remote_ref(std::string_view remote, std::string_view branch);
// "x" -> "origin/x": the default remote's branch as a short name.
std::string default_remote_branch(std::string_view branch);

// A count the listing leaves open for one local branch X (entry index in the ref list):
// - inferred: X has no upstream but the remote R has a namesake; X takes R/X as its upstream
//   with both counts against it;
// - namesake: X tracks a differently named branch; its ahead count is taken against R/X instead,
//   the commits not yet on its namesake.
struct CountRequest {
    std::size_t entry = 0;
    std::string branch;  // X
    std::string remote;  // R
    bool inferred = false;

    std::string local_ref() const { return refs::local_ref(branch); }
    std::string remote_ref() const { return refs::remote_ref(remote, branch); }
    bool operator==(const CountRequest&) const = default;
};

// True when some local branch may need the remote names to settle its upstream.
bool needs_remote_names(const std::vector<model::RepoRef>& refs);

// The counts to take, in ref-list order, given the configured remotes in git's order.
std::vector<CountRequest> count_requests(const std::vector<model::RepoRef>& refs,
                                         const std::vector<std::string>& remotes);

// The remote an upstream short name belongs to: the longest remote name that, followed by "/",
// begins it (between equally long names the later one in the list).
std::optional<std::string> remote_of_upstream(std::string_view upstream, const std::vector<std::string>& remotes);

// Applies one count to its entry.
void apply_count(model::RepoRef& ref, const CountRequest& request, std::uint32_t ahead, std::uint32_t behind);

// The local branches whose work the base holds: a branch in `merged` (full names the base
// contains) whose tip is not the base commit itself, or a branch not in it whose tree equals the
// base's tree (squashed or rebased work). `trees` is the "name NUL commit NUL tree" listing,
// which must hold the base ref's own line; without it nothing is merged.
std::set<std::string> merged_branches(std::string_view merged, std::string_view trees, std::string_view base_ref);

}  // namespace tarnvik_core::refs
