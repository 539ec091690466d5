#pragma once
// Commit-graph lane layout for the history view: rows, lanes, parent edges and the side segments a
// merge brought in, which the page may fold. Pure: no I/O, no shared state, no errors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/model.hpp"

namespace tarnvik_core::graph {

struct PositionedCommit {
    model::Oid oid;
    std::uint64_t row = 0;
    std::uint64_t lane = 0;

    bool operator==(const PositionedCommit&) const = default;
};

struct Edge {
    model::Oid from;  // the child
    model::Oid to;    // the parent; may be a commit that is not laid out
    std::uint64_t fromLane = 0;
    std::uint64_t toLane = 0;

    bool operator==(const Edge&) const = default;
};

// A side line brought in by a merge, which the page may fold away.
struct CollapsedSegment {
    model::Oid merge;
    std::uint64_t count = 0;
    std::string label;
    std::vector<model::Oid> commits;  // newest first

    bool operator==(const CollapsedSegment&) const = default;
};

struct Layout {
    std::vector<PositionedCommit> commits;  // in row order
    std::vector<Edge> edges;
    std::uint64_t laneCount = 0;
    std::vector<CollapsedSegment> foldable;

    bool operator==(const Layout&) const = default;
};

// Built by the caller for one layout; never sent to the page.
struct LayoutOptions {
    // Short branch names (main, origin/main) whose history is shown; absent or empty: no filter.
    std::optional<std::set<std::string>> visible_branches;
    // A commit whose ancestry (plus the base branch's first-parent line) is singled out.
    std::optional<model::Oid> focus;
    // Merge commits whose foldable segment is folded away.
    std::set<model::Oid> collapsed;
};

// A hash for hexadecimal object ids.
struct OidHash {
    std::size_t operator()(std::string_view oid) const noexcept;
};

// Commit id -> position in the input list. The views point into the commits it was built from,
// which must outlive it. On a duplicated id the later position wins.
using OidIndex = std::unordered_map<std::string_view, std::size_t, OidHash>;

OidIndex index_by_oid(const std::vector<model::Commit>& commits);

// Positions (ascending) of every loaded commit reachable from start through parent links, start
// included; empty when start is not loaded.
std::vector<std::size_t> ancestors(const std::vector<model::Commit>& commits, const OidIndex& index,
                                   std::string_view start);

// Lays out the commits of all refs (newest first) in lanes; base is the short name of the local
// branch whose line keeps lane 0.
Layout layout_with(const std::vector<model::Commit>& commits, const std::vector<model::RepoRef>& refs,
                   std::string_view base, const LayoutOptions& options);

// One lane for a filtered history: rows in input order, edges to the parents that are present.
Layout linear_layout(const std::vector<model::Commit>& commits);

// The ids of a commit list, read as the commits arrive (while git still lists them), so that
// laying the list out afterwards does not read every commit again, or need the list at all
// (write_layout). Add each commit of the list, in order; the ids and merge summaries are copied,
// so the commits may move or go meanwhile.
class LayoutIds {
public:
    explicit LayoutIds(std::size_t expected_commits = 0);
    ~LayoutIds();
    LayoutIds(LayoutIds&&) noexcept;
    LayoutIds& operator=(LayoutIds&&) noexcept;
    void add(const model::Commit& c);
    std::size_t size() const;  // commits added
    bool contains(std::string_view oid) const;  // a commit with this id was added
    // The most write_layout can write for these ids when they are plain hexadecimal, as git gives
    // them: room to reserve so the reply is not copied while the layout is written.
    std::size_t json_room() const;

    struct Table;

private:
    std::unique_ptr<Table> table_;
    friend class LayoutPlan;
    friend void write_layout_with(json::Writer&, const std::vector<model::Commit>&, LayoutIds,
                                  const std::vector<model::RepoRef>&, std::string_view, const LayoutOptions&);
    friend void write_layout(json::Writer&, LayoutIds, const std::vector<model::RepoRef>&, std::string_view,
                             const LayoutOptions&);
};

// The JSON of layout_with(...) and linear_layout(...), byte for byte as write_json writes those
// Layouts, written without building them: ids are copied from the commits into w's buffer only.
void write_layout_with(json::Writer& w, const std::vector<model::Commit>& commits,
                       const std::vector<model::RepoRef>& refs, std::string_view base, const LayoutOptions& options);
void write_linear_layout(json::Writer& w, const std::vector<model::Commit>& commits);
// write_layout_with with the ids already read from exactly these commits (else they are read again).
void write_layout_with(json::Writer& w, const std::vector<model::Commit>& commits, LayoutIds ids,
                       const std::vector<model::RepoRef>& refs, std::string_view base, const LayoutOptions& options);

// write_layout_with for a listing that was not kept: ids, parents and merge summaries come from
// what the ids read while git listed. Byte for byte the same JSON.
void write_layout(json::Writer& w, LayoutIds ids, const std::vector<model::RepoRef>& refs, std::string_view base,
                  const LayoutOptions& options);

// write_layout in two steps: the layout is planned from the ids (and what only planning needs is
// freed), then written. A caller planning before its reply grows keeps the planning's working
// memory and the reply from being held at once.
// Told of a big buffer about to be freed, so the caller can have its pages returned at once
// rather than held for reuse by its allocator.
using GiveBack = void (*)(void* data, std::size_t size);

class LayoutPlan {
public:
    // give_back: told of the lookups planning used, before they are freed.
    LayoutPlan(LayoutIds ids, const std::vector<model::RepoRef>& refs, std::string_view base,
               const LayoutOptions& options, GiveBack give_back = nullptr);
    ~LayoutPlan();
    LayoutPlan(LayoutPlan&&) noexcept;
    LayoutPlan& operator=(LayoutPlan&&) noexcept;
    // The most write can add when the ids are plain hexadecimal, as LayoutIds::json_room.
    std::size_t json_room() const { return room_; }
    // Writes the layout's JSON (byte for byte write_layout's), once.
    void write(json::Writer& w) &&;

    struct State;

private:
    std::unique_ptr<State> state_;
    std::size_t room_ = 0;
};

// The label of a folded segment, from the merge commit's summary.
std::string segment_label(std::string_view merge_summary, std::size_t count);

void write_json(json::Writer& w, const PositionedCommit& c);
void write_json(json::Writer& w, const Edge& e);
void write_json(json::Writer& w, const CollapsedSegment& s);
void write_json(json::Writer& w, const Layout& l);

}  // namespace tarnvik_core::graph
