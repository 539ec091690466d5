#include "tarnvik_core/graph.hpp"

#include "tarnvik_core/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <deque>

namespace tarnvik_core::graph {
namespace {

using model::Commit;
using model::RefKind;
using model::RepoRef;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::string_view short_branch_name(std::string_view name) {
    if (name.starts_with("refs/heads/")) return name.substr(11);
    if (name.starts_with("refs/remotes/")) return name.substr(13);
    return name;
}

// Marks every loaded commit reachable from start (start included). Walks stop at commits already
// marked, so repeated calls over one mark list compute the union of the ancestries.
void mark_ancestors(const std::vector<Commit>& commits, const OidIndex& index, std::string_view start,
                    std::vector<char>& marks, std::vector<std::size_t>& stack) {
    auto it = index.find(start);
    if (it == index.end()) return;
    stack.clear();
    stack.push_back(it->second);
    while (!stack.empty()) {
        auto pos = stack.back();
        stack.pop_back();
        if (marks[pos]) continue;
        marks[pos] = 1;
        for (const auto& p : commits[pos].parents) {
            auto pit = index.find(p);
            if (pit != index.end() && !marks[pit->second]) stack.push_back(pit->second);
        }
    }
}

// The tip of the local branch refs/heads/{base}: the first such ref in the list.
const model::Oid* base_tip(const std::vector<RepoRef>& refs, std::string_view base) {
    for (const auto& r : refs)
        if (r.kind == RefKind::LocalBranch && r.name.starts_with("refs/heads/") &&
            std::string_view(r.name).substr(11) == base)
            return &r.target;
    return nullptr;
}

// Positions of the commits whose first parent is a given loaded commit, in input order (CSR form).
struct FirstParentChildren {
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> children;

    FirstParentChildren(const std::vector<Commit>& commits, const std::vector<std::size_t>& first_parent) {
        offsets.assign(commits.size() + 1, 0);
        for (auto fp : first_parent)
            if (fp != kNone) ++offsets[fp + 1];
        for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
        children.resize(offsets.back());
        auto fill = offsets;
        for (std::size_t i = 0; i < first_parent.size(); ++i)
            if (first_parent[i] != kNone) children[fill[first_parent[i]]++] = i;
    }
};

std::vector<CollapsedSegment> find_segments(const std::vector<Commit>& commits, const OidIndex& index,
                                            std::vector<std::vector<std::size_t>>& segment_positions) {
    std::vector<CollapsedSegment> out;
    bool any_merge = std::any_of(commits.begin(), commits.end(), [](const Commit& c) { return c.parents.size() >= 2; });
    if (!any_merge) return out;

    std::vector<std::size_t> first_parent(commits.size(), kNone);
    for (std::size_t i = 0; i < commits.size(); ++i) {
        if (commits[i].parents.empty()) continue;
        auto it = index.find(commits[i].parents.front());
        if (it != index.end()) first_parent[i] = it->second;
    }
    // Only children of loaded commits are ever asked for: a walk ends at the first unloaded id.
    FirstParentChildren kids(commits, first_parent);

    std::vector<char> claimed(commits.size(), 0);
    std::vector<std::uint32_t> walk_of(commits.size(), 0);  // walk number that took the commit
    std::uint32_t walk = 0;
    std::vector<std::size_t> taken;
    for (std::size_t m = 0; m < commits.size(); ++m) {
        const auto& parents = commits[m].parents;
        for (std::size_t k = 1; k < parents.size(); ++k) {
            ++walk;
            taken.clear();
            bool discarded = false;
            std::string_view current = parents[k];
            for (;;) {
                auto it = index.find(current);
                if (it == index.end() || claimed[it->second]) { discarded = true; break; }
                auto pos = it->second;
                if (walk_of[pos] == walk) break;  // a cycle in malformed input; cannot happen in git
                bool fork = false;
                for (auto i = kids.offsets[pos]; i < kids.offsets[pos + 1]; ++i) {
                    auto child = kids.children[i];
                    if (child != m && walk_of[child] != walk) { fork = true; break; }
                }
                if (fork) break;
                walk_of[pos] = walk;
                taken.push_back(pos);
                if (commits[pos].parents.empty()) break;
                current = commits[pos].parents.front();
            }
            if (discarded || taken.empty()) continue;
            CollapsedSegment seg;
            seg.merge = commits[m].oid;
            seg.count = taken.size();
            seg.label = segment_label(commits[m].summary, taken.size());
            seg.commits.reserve(taken.size());
            for (auto pos : taken) {
                claimed[pos] = 1;
                seg.commits.push_back(commits[pos].oid);
            }
            out.push_back(std::move(seg));
            segment_positions.push_back(taken);
        }
    }
    return out;
}

}  // namespace

OidIndex index_by_oid(const std::vector<Commit>& commits) {
    OidIndex index;
    index.reserve(commits.size());
    for (std::size_t i = 0; i < commits.size(); ++i) index.insert_or_assign(std::string_view(commits[i].oid), i);
    return index;
}

std::vector<std::size_t> ancestors(const std::vector<Commit>& commits, const OidIndex& index, std::string_view start) {
    std::vector<char> marks(commits.size(), 0);
    std::vector<std::size_t> stack;
    mark_ancestors(commits, index, start, marks, stack);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i]) out.push_back(i);
    return out;
}

std::string segment_label(std::string_view summary, std::size_t count) {
    constexpr std::string_view kMergeBranch = "Merge branch '";
    if (summary.starts_with(kMergeBranch)) {
        auto close = summary.find('\'', kMergeBranch.size());
        if (close != std::string_view::npos)
            return std::string(summary.substr(kMergeBranch.size(), close - kMergeBranch.size()));
    }
    if (auto from = summary.find(" from "); from != std::string_view::npos) {
        auto words = text::split_whitespace(summary.substr(from + 6));
        if (!words.empty()) return std::string(words.front());
    }
    if (summary.starts_with("Merge ")) {
        auto rest = summary.substr(6);
        rest = rest.substr(0, rest.find(" into "));
        rest = text::trim(rest);
        if (!rest.empty() && rest.find(' ') == std::string_view::npos) return std::string(rest);
    }
    return fmt::format("{} commits", count);
}

Layout layout_with(const std::vector<Commit>& commits, const std::vector<RepoRef>& refs, std::string_view base,
                   const LayoutOptions& options) {
    const auto n = commits.size();
    const auto index = index_by_oid(commits);
    std::vector<char> visible(n, 1);
    std::vector<std::size_t> stack;

    // Branch filter.
    if (options.visible_branches && !options.visible_branches->empty()) {
        std::vector<char> kept(n, 0);
        for (const auto& r : refs) {
            if (r.kind != RefKind::LocalBranch && r.kind != RefKind::RemoteBranch) continue;
            if (options.visible_branches->contains(std::string(short_branch_name(r.name))))
                mark_ancestors(commits, index, r.target, kept, stack);
        }
        visible = std::move(kept);
    }

    const model::Oid* tip = base_tip(refs, base);

    // Focus: the focus commit's ancestry and the base branch's first-parent line.
    if (options.focus) {
        std::vector<char> focus(n, 0);
        mark_ancestors(commits, index, *options.focus, focus, stack);
        if (tip) {
            std::vector<char> on_line(n, 0);
            std::string_view current = *tip;
            for (;;) {
                auto it = index.find(current);
                if (it == index.end() || on_line[it->second]) break;
                on_line[it->second] = 1;
                focus[it->second] = 1;
                const auto& ps = commits[it->second].parents;
                if (ps.empty()) break;
                current = ps.front();
            }
        }
        for (std::size_t i = 0; i < n; ++i) visible[i] = visible[i] && focus[i];
    }

    // Foldable segments, over every commit whatever its visibility.
    std::vector<std::vector<std::size_t>> segment_positions;
    Layout out;
    out.foldable = find_segments(commits, index, segment_positions);

    // Folding.
    for (std::size_t s = 0; s < out.foldable.size(); ++s)
        if (options.collapsed.contains(out.foldable[s].merge))
            for (auto pos : segment_positions[s]) visible[pos] = 0;

    // Lane slots hold integer keys: a loaded id's key is its index position, an unloaded id gets
    // one past the end, so slot searches compare integers, never text.
    constexpr std::size_t kFree = kNone;
    std::unordered_map<std::string_view, std::size_t> unloaded;
    std::vector<std::string_view> unloaded_ids;
    auto key_of = [&](std::string_view oid) {
        if (auto it = index.find(oid); it != index.end()) return it->second;
        auto [it, inserted] = unloaded.try_emplace(oid, n + unloaded_ids.size());
        if (inserted) unloaded_ids.push_back(oid);
        return it->second;
    };

    // Visible list and lanes, in one pass over the visible commits.
    std::vector<std::size_t> slots;
    slots.push_back(tip ? key_of(*tip) : kFree);
    std::uint64_t lanes = 1;
    std::vector<std::size_t> lane_of_key(n, kFree);  // lane of each laid-out commit, for the fix-up
    std::vector<std::pair<const model::Oid*, std::size_t>> parents;  // kept parents and their keys
    auto lowest = [&](std::size_t key, std::size_t limit) {
        for (std::size_t s = 0; s < limit; ++s)
            if (slots[s] == key) return s;
        return kFree;
    };
    std::uint64_t row = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!visible[i]) continue;
        const auto& c = commits[i];
        const auto self = index.find(c.oid)->second;
        parents.clear();
        for (const auto& p : c.parents) {
            auto it = index.find(p);
            if (it == index.end()) parents.emplace_back(&p, key_of(p));
            else if (visible[it->second]) parents.emplace_back(&p, it->second);
            // a parent that is loaded but hidden is dropped
        }

        auto lane = lowest(self, slots.size());
        if (lane == kFree) lane = lowest(kFree, slots.size());
        if (lane == kFree) {
            lane = slots.size();
            slots.push_back(kFree);
        }
        for (std::size_t s = 0; s < slots.size(); ++s)
            if (s != lane && slots[s] == self) slots[s] = kFree;
        out.commits.push_back({c.oid, row++, lane});
        lane_of_key[self] = lane;

        if (parents.empty()) slots[lane] = kFree;
        for (std::size_t k = 0; k < parents.size(); ++k) {
            auto [p, key] = parents[k];
            std::size_t target;
            if (k == 0) {
                slots[lane] = kFree;
                target = lowest(kFree, lane + 1);
                slots[target] = key;
            } else {
                target = lowest(key, slots.size());
                if (target == kFree) {
                    target = lowest(kFree, slots.size());
                    if (target == kFree) {
                        target = slots.size();
                        slots.push_back(kFree);
                    }
                    slots[target] = key;
                }
            }
            out.edges.push_back({c.oid, *p, lane, target});
            lanes = std::max<std::uint64_t>(lanes, target + 1);
        }
        lanes = std::max<std::uint64_t>(lanes, lane + 1);
    }

    // Edge fix-up: a parent may have settled in a lower slot than the one reserved for it.
    for (auto& e : out.edges) {
        auto it = index.find(e.to);
        if (it != index.end() && lane_of_key[it->second] != kFree) e.toLane = lane_of_key[it->second];
    }
    out.laneCount = lanes;
    return out;
}

Layout linear_layout(const std::vector<Commit>& commits) {
    Layout out;
    const auto index = index_by_oid(commits);
    out.commits.reserve(commits.size());
    for (std::size_t i = 0; i < commits.size(); ++i) {
        out.commits.push_back({commits[i].oid, i, 0});
        for (const auto& p : commits[i].parents)
            if (index.contains(p)) out.edges.push_back({commits[i].oid, p, 0, 0});
    }
    out.laneCount = commits.empty() ? 0 : 1;
    return out;
}

void write_json(json::Writer& w, const PositionedCommit& c) {
    w.begin_object();
    w.field("oid", c.oid);
    w.field("row", c.row);
    w.field("lane", c.lane);
    w.end_object();
}

void write_json(json::Writer& w, const Edge& e) {
    w.begin_object();
    w.field("from", e.from);
    w.field("to", e.to);
    w.field("fromLane", e.fromLane);
    w.field("toLane", e.toLane);
    w.end_object();
}

void write_json(json::Writer& w, const CollapsedSegment& s) {
    w.begin_object();
    w.field("merge", s.merge);
    w.field("count", s.count);
    w.field("label", s.label);
    w.field("commits", s.commits);
    w.end_object();
}

void write_json(json::Writer& w, const Layout& l) {
    w.begin_object();
    w.field("commits", l.commits);
    w.field("edges", l.edges);
    w.field("laneCount", l.laneCount);
    w.field("foldable", l.foldable);
    w.end_object();
}

}  // namespace tarnvik_core::graph
