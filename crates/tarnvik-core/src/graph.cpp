#include "tarnvik_core/graph.hpp"

#include "tarnvik_core/refs.hpp"
#include "tarnvik_core/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

namespace tarnvik_core::graph {
namespace {

using model::Commit;
using model::RefKind;
using model::RepoRef;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A branch ref's short name; any other name as it is.
std::string_view short_branch_name(std::string_view name) { return refs::short_branch_name(name).value_or(name); }

// Frees a vector's memory, handed to give_back first (where there is one).
template <class V> void give_back_and_free(V& v, GiveBack give_back) {
    if (give_back && v.capacity()) give_back(v.data(), v.capacity() * sizeof(*v.data()));
    V().swap(v);
}

// The commits as integers: every id gets a key (a loaded id its index position, an unloaded
// parent one past the end), and each commit's parents are held as keys. All walks and lane
// searches below compare integers; ids are hashed once per parent link.
// Open addressing over id texts owned elsewhere: one flat array, no node per entry.
class FlatIndex {
public:
    explicit FlatIndex(std::size_t expected) {
        std::size_t cap = 16;
        while (cap < expected * 2) cap <<= 1;
        slots_.assign(cap, Slot{});
        mask_ = cap - 1;
    }
    // The value stored for id, or inserts `value` and answers it. `inserted` tells which.
    std::size_t emplace(std::string_view id, std::size_t value, bool& inserted) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        auto& s = probe(id);
        inserted = s.data == nullptr;
        if (inserted) {
            s = {id.data(), static_cast<std::uint32_t>(id.size()), static_cast<std::uint32_t>(value)};
            ++size_;
        }
        return s.value;
    }
    void assign(std::string_view id, std::size_t value) {
        bool inserted = false;
        emplace(id, value, inserted);
        if (!inserted) probe(id).value = static_cast<std::uint32_t>(value);
    }
    std::size_t find(std::string_view id) const {
        const auto& s = const_cast<FlatIndex*>(this)->probe(id);
        return s.data ? s.value : kNone;
    }
    std::size_t size() const { return size_; }
    // Empties the index, its memory handed to give_back first.
    void drop(GiveBack give_back) {
        give_back_and_free(slots_, give_back);
        mask_ = size_ = 0;
    }
    // emplace, with the entry of a new id pointing at keep(): the same bytes held elsewhere.
    template <class Keep> std::size_t emplace_kept(std::string_view id, std::size_t value, bool& inserted, Keep keep) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        auto& s = probe(id);
        inserted = s.data == nullptr;
        if (inserted) {
            s = {keep().data(), static_cast<std::uint32_t>(id.size()), static_cast<std::uint32_t>(value)};
            ++size_;
        }
        return s.value;
    }

private:
    struct Slot {
        const char* data = nullptr;
        std::uint32_t len = 0;
        std::uint32_t value = 0;
    };
    Slot& probe(std::string_view id) {
        for (auto i = OidHash{}(id) & mask_;; i = (i + 1) & mask_) {
            auto& s = slots_[i];
            if (!s.data || (s.len == id.size() && std::memcmp(s.data, id.data(), id.size()) == 0)) return s;
        }
    }
    void grow() {
        auto old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        for (const auto& s : old)
            if (s.data) probe({s.data, s.len}) = s;
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace

// Every distinct id text of a commit list gets a number in order of first sight; each commit
// holds its own id's number and its parents'. The texts are copied into chunks of our own, so the
// table stays valid however the commits it was fed from move.
struct LayoutIds::Table {
    static constexpr std::uint32_t kNoPos = static_cast<std::uint32_t>(-1);
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    // borrow: the texts stay where they are (the caller keeps the commits until the plan is made).
    explicit Table(std::size_t expected, bool borrow = false) : texts(expected + expected / 8), borrow_(borrow) {
        last_pos.reserve(expected + expected / 8);
        text_of.reserve(expected + expected / 8);
        commit_tid.reserve(expected);
        offsets.reserve(expected + 1);
        offsets.push_back(0);
        parent_tids.reserve(expected + expected / 8);
    }

    // The number of an id text, numbering it when new.
    std::uint32_t intern(std::string_view id) {
        bool inserted = false;
        std::string_view kept;
        const auto tid = static_cast<std::uint32_t>(
            texts.emplace_kept(id, last_pos.size(), inserted, [&] { return kept = keep(id); }));
        if (inserted) {
            text_of.push_back(kept);
            last_pos.push_back(kNoPos);
        }
        return tid;
    }
    std::uint32_t find(std::string_view id) const {
        const auto tid = texts.find(id);
        return tid == kNone ? kNoPos : static_cast<std::uint32_t>(tid);
    }
    void add(const Commit& c) {
        const auto pos = static_cast<std::uint32_t>(commit_tid.size());
        // In topological order a commit is most often the previous one's first parent: one
        // compare instead of a lookup.
        const auto tid = next_guess != kNoPos && text_of[next_guess] == c.oid ? next_guess : intern(c.oid);
        last_pos[tid] = pos;  // a duplicated id: the later position wins
        commit_tid.push_back(tid);
        for (const auto& p : c.parents) parent_tids.push_back(intern(p));
        offsets.push_back(static_cast<std::uint32_t>(parent_tids.size()));
        next_guess = c.parents.empty() ? kNoPos : parent_tids[offsets[pos]];
        id_bytes += c.oid.size();
        // A merge's summary labels the segment it brought in.
        if (c.parents.size() >= 2) merge_summaries.emplace_back(pos, keep(c.summary));
    }
    std::string_view oid(std::size_t pos) const { return text_of[commit_tid[pos]]; }
    std::string_view parent(std::size_t pos, std::size_t k) const { return text_of[parent_tids[offsets[pos] + k]]; }
    // The summary of a merge at pos; empty for any other commit.
    std::string_view merge_summary(std::size_t pos) const {
        auto it = std::lower_bound(merge_summaries.begin(), merge_summaries.end(), pos,
                                   [](const auto& m, std::size_t p) { return m.first < p; });
        return it != merge_summaries.end() && it->first == pos ? it->second : std::string_view();
    }
    // Drops what only finding ids needs; the texts stay readable by position.
    void forget_index(GiveBack give_back) {
        texts.drop(give_back);
        give_back_and_free(last_pos, give_back);
    }

    FlatIndex texts;                       // id text -> its number
    std::vector<std::uint32_t> last_pos;   // per number: the last position holding the id, or kNoPos
    std::vector<std::uint32_t> commit_tid; // per position: its id's number
    std::vector<std::uint32_t> offsets;    // parents of position i: parent_tids[offsets[i] .. offsets[i+1])
    std::vector<std::uint32_t> parent_tids;
    std::vector<std::string_view> text_of;  // per number: the id text
    std::uint32_t next_guess = kNoPos;      // the last commit's first parent
    std::size_t id_bytes = 0;               // of the commits' own ids
    std::vector<std::pair<std::uint32_t, std::string_view>> merge_summaries;  // by position

private:
    // A lasting copy of id.
    std::string_view keep(std::string_view id) {
        if (borrow_) return id;
        if (chunks_.empty() || kChunk - used_ < id.size()) {
            chunks_.push_back(std::make_unique<char[]>(std::max(kChunk, id.size())));
            used_ = 0;
        }
        char* at = chunks_.back().get() + used_;
        std::memcpy(at, id.data(), id.size());
        used_ += id.size();
        return {at, id.size()};
    }
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = 0;
    bool borrow_ = false;
};

LayoutIds::LayoutIds(std::size_t expected) : table_(std::make_unique<Table>(expected)) {}
LayoutIds::~LayoutIds() = default;
LayoutIds::LayoutIds(LayoutIds&&) noexcept = default;
LayoutIds& LayoutIds::operator=(LayoutIds&&) noexcept = default;
void LayoutIds::add(const model::Commit& c) {
    if (!table_) table_ = std::make_unique<Table>(0);  // moved from: starts again
    table_->add(c);
}
std::size_t LayoutIds::size() const { return table_ ? table_->commit_tid.size() : 0; }
bool LayoutIds::contains(std::string_view oid) const {
    if (!table_) return false;
    const auto tid = table_->find(oid);
    return tid != Table::kNoPos && table_->last_pos[tid] != Table::kNoPos;
}

namespace {

// The commits as integers: every id gets a key (a loaded id its index position, an unloaded
// parent one past the end, in order of first sight), and each commit's parents are held as keys.
// All walks and lane searches below compare integers.
struct Dag {
    std::size_t n = 0;
    LayoutIds::Table ids;
    std::vector<std::size_t> key_of_tid;
    std::vector<std::size_t> self;     // key of each position (differs only for duplicated ids)
    std::vector<std::size_t> offsets;  // parents of position i: keys[offsets[i] .. offsets[i+1])
    std::vector<std::size_t> keys;
    std::size_t unloaded = 0;

    explicit Dag(LayoutIds::Table&& table) : n(table.commit_tid.size()), ids(std::move(table)) {
        key_of_tid.resize(ids.last_pos.size());
        for (std::size_t t = 0; t < key_of_tid.size(); ++t)
            key_of_tid[t] = ids.last_pos[t] != LayoutIds::Table::kNoPos ? ids.last_pos[t] : n + unloaded++;
        self.resize(n);
        for (std::size_t i = 0; i < n; ++i) self[i] = key_of_tid[ids.commit_tid[i]];
        offsets.assign(ids.offsets.begin(), ids.offsets.end());
        keys.resize(ids.parent_tids.size());
        for (std::size_t k = 0; k < keys.size(); ++k) keys[k] = key_of_tid[ids.parent_tids[k]];
    }

    std::size_t key_of(std::string_view oid) {
        const auto tid = ids.intern(oid);
        if (tid == key_of_tid.size()) key_of_tid.push_back(n + unloaded++);
        return key_of_tid[tid];
    }
    // The position of a loaded id, else kNone.
    std::size_t find(std::string_view oid) const {
        const auto tid = ids.find(oid);
        if (tid == LayoutIds::Table::kNoPos) return kNone;
        const auto key = key_of_tid[tid];
        return key < n ? key : kNone;
    }
    bool loaded(std::size_t key) const { return key < n; }
    // After planning only the texts are read: the lookups and keys go.
    void forget_walks(GiveBack give_back) {
        ids.forget_index(give_back);
        give_back_and_free(key_of_tid, give_back);
        give_back_and_free(self, give_back);
        give_back_and_free(offsets, give_back);
        give_back_and_free(keys, give_back);
    }
    std::size_t parent_count(std::size_t pos) const { return offsets[pos + 1] - offsets[pos]; }
    std::size_t parent(std::size_t pos, std::size_t k) const { return keys[offsets[pos] + k]; }

    // Marks every loaded commit reachable from the start key (start included). Walks stop at
    // marked commits, so repeated calls over one mark list compute the union of the ancestries.
    void mark_ancestors(std::size_t start, std::vector<char>& marks, std::vector<std::size_t>& stack) const {
        if (!loaded(start)) return;
        stack.clear();
        stack.push_back(start);
        while (!stack.empty()) {
            auto pos = stack.back();
            stack.pop_back();
            if (marks[pos]) continue;
            marks[pos] = 1;
            for (auto i = offsets[pos]; i < offsets[pos + 1]; ++i)
                if (loaded(keys[i]) && !marks[keys[i]]) stack.push_back(keys[i]);
        }
    }
};

// The tip of the local branch refs/heads/{base}: the first such ref in the list.
const model::Oid* base_tip(const std::vector<RepoRef>& refs, std::string_view base) {
    for (const auto& r : refs)
        if (r.kind == RefKind::LocalBranch && refs::local_branch_name(r.name) == base)
            return &r.target;
    return nullptr;
}

// Positions of the commits whose first parent is a given loaded commit, in input order (CSR form).
// Only children of loaded commits are ever asked for: a walk ends at the first unloaded id.
struct FirstParentChildren {
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> children;

    explicit FirstParentChildren(const Dag& g) {
        auto first_parent = [&](std::size_t i) { return g.parent_count(i) ? g.parent(i, 0) : kNone; };
        offsets.assign(g.n + 1, 0);
        for (std::size_t i = 0; i < g.n; ++i)
            if (auto fp = first_parent(i); g.loaded(fp)) ++offsets[fp + 1];
        for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
        children.resize(offsets.back());
        auto fill = offsets;
        for (std::size_t i = 0; i < g.n; ++i)
            if (auto fp = first_parent(i); g.loaded(fp)) children[fill[fp]++] = i;
    }
};

// The lanes' slots while rows are laid out: each holds the key of the commit it waits for, or
// kFree. A count of the slots waiting for each key lets the searches for a commit that nothing
// waits for (most searches) end at once.
class Slots {
public:
    static constexpr std::size_t kFree = kNone;
    explicit Slots(std::size_t keys) : waiting_(keys, 0) {}

    std::size_t size() const { return slots_.size(); }
    std::size_t add() {
        slots_.push_back(kFree);
        return slots_.size() - 1;
    }
    void set(std::size_t s, std::size_t key) {
        if (slots_[s] != kFree) --waiting_[slots_[s]];
        slots_[s] = key;
        if (key != kFree) ++waiting_[key];
    }
    // The lowest slot below limit that holds key (kFree: a free one), else kNone.
    std::size_t lowest(std::size_t key, std::size_t limit) const {
        if (key != kFree && waiting_[key] == 0) return kNone;
        for (std::size_t s = 0; s < limit; ++s)
            if (slots_[s] == key) return s;
        return kNone;
    }
    // Frees the slots above lane that wait for key.
    void release_above(std::size_t lane, std::size_t key) {
        auto left = waiting_[key] - (slots_[lane] == key ? 1 : 0);
        for (auto s = lane + 1; left > 0 && s < slots_.size(); ++s)
            if (slots_[s] == key) {
                set(s, kFree);
                --left;
            }
    }

private:
    std::vector<std::size_t> slots_;
    std::vector<std::uint32_t> waiting_;
};

// The texts a plan's positions stand for: the commits' own, or those the ids kept while git
// listed (a listing that was not kept).
struct Texts {
    const std::vector<Commit>* commits = nullptr;
    const LayoutIds::Table* ids = nullptr;

    std::string_view oid(std::size_t pos) const { return commits ? (*commits)[pos].oid : ids->oid(pos); }
    std::string_view parent(std::size_t pos, std::size_t k) const {
        return commits ? (*commits)[pos].parents[k] : ids->parent(pos, k);
    }
    std::string_view merge_summary(std::size_t pos) const {
        return commits ? (*commits)[pos].summary : ids->merge_summary(pos);
    }
};

// A layout held as integers; the records and the JSON are both written from it, taking the id
// texts straight from the commits.
struct Plan {
    struct Link {
        std::uint32_t child;   // position of the child
        std::uint32_t parent;  // index within the child's parents
        std::uint32_t from_lane;
        std::uint32_t to_lane;
    };
    struct Segment {
        std::uint32_t merge;         // position of the merge
        std::uint32_t begin, end;    // its commits: members[begin .. end), newest first
        std::string label;
    };
    std::vector<std::uint32_t> order;  // position of each row's commit
    std::vector<std::uint32_t> lanes;  // lane of each row
    std::vector<Link> edges;
    std::uint64_t lane_count = 0;
    std::vector<Segment> segments;
    std::vector<std::uint32_t> members;
};

void find_segments(const Texts& commits, const Dag& g, Plan& plan) {
    bool any_merge = false;
    for (std::size_t i = 0; i < g.n && !any_merge; ++i) any_merge = g.parent_count(i) >= 2;
    if (!any_merge) return;

    FirstParentChildren kids(g);
    std::vector<char> claimed(g.n, 0);
    std::vector<std::uint32_t> walk_of(g.n, 0);  // number of the walk that took the commit
    std::uint32_t walk = 0;
    auto& taken = plan.members;
    for (std::size_t m = 0; m < g.n; ++m) {
        for (std::size_t k = 1; k < g.parent_count(m); ++k) {
            ++walk;
            const auto begin = taken.size();
            bool discarded = false;
            for (auto pos = g.parent(m, k);;) {
                if (!g.loaded(pos) || claimed[pos]) {
                    discarded = true;
                    break;
                }
                if (walk_of[pos] == walk) break;  // a cycle in malformed input; git cannot make one
                bool fork = false;
                for (auto i = kids.offsets[pos]; i < kids.offsets[pos + 1] && !fork; ++i)
                    fork = kids.children[i] != m && walk_of[kids.children[i]] != walk;
                if (fork) break;
                walk_of[pos] = walk;
                taken.push_back(static_cast<std::uint32_t>(pos));
                if (g.parent_count(pos) == 0) break;
                pos = g.parent(pos, 0);
            }
            if (discarded || taken.size() == begin) {
                taken.resize(begin);
                continue;
            }
            for (auto i = begin; i < taken.size(); ++i) claimed[taken[i]] = 1;
            plan.segments.push_back({static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(begin),
                                     static_cast<std::uint32_t>(taken.size()),
                                     segment_label(commits.merge_summary(m), taken.size() - begin)});
        }
    }
}

Plan plan_layout(const Texts& commits, Dag& g, const std::vector<RepoRef>& refs, std::string_view base,
                 const LayoutOptions& options) {
    const auto n = g.n;
    std::vector<char> visible(n, 1);
    std::vector<std::size_t> stack;

    // Branch filter.
    if (options.visible_branches && !options.visible_branches->empty()) {
        std::vector<char> kept(n, 0);
        for (const auto& r : refs) {
            if (r.kind != RefKind::LocalBranch && r.kind != RefKind::RemoteBranch) continue;
            if (options.visible_branches->contains(std::string(short_branch_name(r.name))))
                g.mark_ancestors(g.find(r.target), kept, stack);
        }
        visible = std::move(kept);
    }

    const model::Oid* tip = base_tip(refs, base);

    // Focus: the focus commit's ancestry and the base branch's first-parent line.
    if (options.focus) {
        std::vector<char> focus(n, 0);
        g.mark_ancestors(g.find(*options.focus), focus, stack);
        if (tip) {
            std::vector<char> on_line(n, 0);
            for (auto pos = g.find(*tip); g.loaded(pos) && !on_line[pos];) {
                on_line[pos] = 1;
                focus[pos] = 1;
                if (g.parent_count(pos) == 0) break;
                pos = g.parent(pos, 0);
            }
        }
        for (std::size_t i = 0; i < n; ++i) visible[i] = visible[i] && focus[i];
    }

    // The base tip's key first: it may add a key, and the Dag is only read from here on.
    const auto first_wait = tip ? g.key_of(*tip) : Slots::kFree;

    // Foldable segments, over every commit whatever its visibility. Unless some are folded they
    // do not change the lanes, and another thread finds them meanwhile.
    Plan plan;
    std::jthread segments;
    if (options.collapsed.empty()) {
        try {
            segments = std::jthread([&] { find_segments(commits, g, plan); });
        } catch (const std::system_error&) {
            find_segments(commits, g, plan);
        }
    } else {
        find_segments(commits, g, plan);
        for (const auto& s : plan.segments)
            if (options.collapsed.contains(std::string(commits.oid(s.merge))))
                for (auto i = s.begin; i < s.end; ++i) visible[plan.members[i]] = 0;
    }

    // Visible list and lanes, in one pass over the visible commits.
    constexpr auto kNoLane = static_cast<std::uint32_t>(-1);
    Slots slots(g.n + g.unloaded);
    slots.set(slots.add(), first_wait);
    std::uint64_t lanes = 1;
    std::vector<std::uint32_t> lane_of(n, kNoLane);  // lane of each laid-out commit, for the fix-up
    std::vector<std::size_t> kept;                   // parent indexes kept for the current commit
    std::size_t shown = 0;
    for (std::size_t i = 0; i < n; ++i) shown += visible[i] != 0;
    plan.order.reserve(shown);
    plan.lanes.reserve(shown);
    plan.edges.reserve(g.keys.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!visible[i]) continue;
        const auto self = g.self[i];
        kept.clear();
        for (std::size_t k = 0; k < g.parent_count(i); ++k) {
            auto key = g.parent(i, k);
            if (!g.loaded(key) || visible[key]) kept.push_back(k);  // loaded but hidden: dropped
        }

        auto lane = slots.lowest(self, slots.size());
        if (lane == kNone) lane = slots.lowest(Slots::kFree, slots.size());
        if (lane == kNone) lane = slots.add();
        slots.release_above(lane, self);
        plan.order.push_back(static_cast<std::uint32_t>(i));
        plan.lanes.push_back(static_cast<std::uint32_t>(lane));
        lane_of[self] = static_cast<std::uint32_t>(lane);

        if (kept.empty()) slots.set(lane, Slots::kFree);
        for (std::size_t j = 0; j < kept.size(); ++j) {
            auto key = g.parent(i, kept[j]);
            std::size_t target;
            if (j == 0) {
                slots.set(lane, Slots::kFree);
                target = slots.lowest(Slots::kFree, lane + 1);
                slots.set(target, key);
            } else {
                target = slots.lowest(key, slots.size());
                if (target == kNone) {
                    target = slots.lowest(Slots::kFree, slots.size());
                    if (target == kNone) target = slots.add();
                    slots.set(target, key);
                }
            }
            plan.edges.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(kept[j]),
                                  static_cast<std::uint32_t>(lane), static_cast<std::uint32_t>(target)});
            lanes = std::max<std::uint64_t>(lanes, target + 1);
        }
        lanes = std::max<std::uint64_t>(lanes, lane + 1);
    }

    // Edge fix-up: a parent may have settled in a lower slot than the one reserved for it.
    for (auto& e : plan.edges)
        if (auto key = g.parent(e.child, e.parent); g.loaded(key) && lane_of[key] != kNoLane) e.to_lane = lane_of[key];
    plan.lane_count = lanes;
    if (segments.joinable()) segments.join();  // before plan is handed out
    return plan;
}

// One lane, rows in input order, edges to the parents that are present.
Plan plan_linear(const std::vector<Commit>& commits) {
    Plan plan;
    FlatIndex present(commits.size());
    for (std::size_t i = 0; i < commits.size(); ++i) present.assign(commits[i].oid, i);
    plan.order.resize(commits.size());
    plan.lanes.assign(commits.size(), 0);
    for (std::size_t i = 0; i < commits.size(); ++i) {
        plan.order[i] = static_cast<std::uint32_t>(i);
        for (std::size_t k = 0; k < commits[i].parents.size(); ++k)
            if (present.find(commits[i].parents[k]) != kNone)
                plan.edges.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k), 0, 0});
    }
    plan.lane_count = commits.empty() ? 0 : 1;
    return plan;
}

Layout to_layout(const Texts& commits, const Plan& plan) {
    Layout out;
    out.commits.reserve(plan.order.size());
    for (std::size_t r = 0; r < plan.order.size(); ++r) out.commits.push_back({std::string(commits.oid(plan.order[r])), r, plan.lanes[r]});
    out.edges.reserve(plan.edges.size());
    for (const auto& e : plan.edges)
        out.edges.push_back({std::string(commits.oid(e.child)), std::string(commits.parent(e.child, e.parent)),
                             e.from_lane, e.to_lane});
    out.laneCount = plan.lane_count;
    out.foldable.reserve(plan.segments.size());
    for (const auto& s : plan.segments) {
        CollapsedSegment seg{std::string(commits.oid(s.merge)), s.end - s.begin, s.label, {}};
        seg.commits.reserve(s.end - s.begin);
        for (auto i = s.begin; i < s.end; ++i) seg.commits.emplace_back(commits.oid(plan.members[i]));
        out.foldable.push_back(std::move(seg));
    }
    return out;
}

// Where the row and edge objects are written: appended to the text with the writer's escaping...
struct TextOut {
    std::string& out;
    template <std::size_t N> void literal(const char (&s)[N]) { out.append(s, N - 1); }
    void id(std::string_view s) { json::append_escaped(out, s); }
    void number(std::uint64_t v) {
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }
};

// ...or, when every id is plain (hexadecimal digits, as git gives them, which JSON never escapes),
// through a pointer into room made for the whole array: no call and no bounds check per piece.
struct RawOut {
    char* end;
    template <std::size_t N> void literal(const char (&s)[N]) {
        std::memcpy(end, s, N - 1);
        end += N - 1;
    }
    void id(std::string_view s) {
        *end++ = '"';
        std::memcpy(end, s.data(), s.size());
        end += s.size();
        *end++ = '"';
    }
    void number(std::uint64_t v) { end = std::to_chars(end, end + 20, v).ptr; }
};

bool plain_id(std::string_view id) {
    bool hex = true;
    for (char c : id) hex &= (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    return hex;
}

// Writes the elements of one array. room: the most the elements can take with plain ids.
template <class Put> void put_array(std::string& out, bool plain, std::size_t room, const Put& put) {
    if (!plain) {
        TextOut o{out};
        put(o);
        return;
    }
    const auto old = out.size();
    out.resize_and_overwrite(old + room, [&](char* data, std::size_t) {
        RawOut o{data + old};
        put(o);
        return static_cast<std::size_t>(o.end - data);
    });
}

// The longest a row or an edge can be besides its ids: keys, brackets, comma, quotes and two
// numbers of up to 20 digits.
constexpr std::size_t kRowRoom = sizeof(R"(,{"oid":"","row":,"lane":})") - 1 + 40;
constexpr std::size_t kEdgeRoom = sizeof(R"(,{"from":"","to":"","fromLane":,"toLane":})") - 1 + 40;
// A foldable segment besides its merge id, label and commits: keys, brackets and a count.
constexpr std::size_t kSegmentRoom = sizeof(R"(,{"merge":"","count":,"label":"","commits":[]})") - 1 + 20;


// The JSON of the Layout the plan stands for, as write_json(Layout) writes it. The many small
// objects of the rows and edges go straight into the buffer between the writer's own brackets.
// rows_and_edges_written: called once the rows and edges are written; only the foldable
// segments (merge and member ids, labels) are read after it.
void write_plan(json::Writer& w, const Texts& commits, const Plan& plan,
                const std::function<void()>& rows_and_edges_written = {}) {
    auto& out = w.buffer();
    std::size_t row_room = 0, edge_room = 0;
    bool rows_plain = true, edges_plain = true;
    for (auto pos : plan.order) {
        const auto oid = commits.oid(pos);
        row_room += kRowRoom + oid.size();
        rows_plain = rows_plain && plain_id(oid);
    }
    for (const auto& e : plan.edges) {
        const auto from = commits.oid(e.child);
        const auto to = commits.parent(e.child, e.parent);
        edge_room += kEdgeRoom + from.size() + to.size();
        edges_plain = edges_plain && plain_id(from) && plain_id(to);
    }
    // Room for everything, so the text is not copied while it grows (escapes aside).
    out.reserve(out.size() + row_room + edge_room + 64 * (plan.segments.size() + 1));

    w.begin_object();
    w.key("commits");
    w.begin_array();
    put_array(out, rows_plain, row_room, [&](auto& o) {
        for (std::size_t r = 0; r < plan.order.size(); ++r) {
            if (r) o.literal(R"(,{"oid":)");
            else o.literal(R"({"oid":)");
            o.id(commits.oid(plan.order[r]));
            o.literal(R"(,"row":)");
            o.number(r);
            o.literal(R"(,"lane":)");
            o.number(plan.lanes[r]);
            o.literal("}");
        }
    });
    w.end_array();
    w.key("edges");
    w.begin_array();
    put_array(out, edges_plain, edge_room, [&](auto& o) {
        for (std::size_t i = 0; i < plan.edges.size(); ++i) {
            const auto& e = plan.edges[i];
            if (i) o.literal(R"(,{"from":)");
            else o.literal(R"({"from":)");
            o.id(commits.oid(e.child));
            o.literal(R"(,"to":)");
            o.id(commits.parent(e.child, e.parent));
            o.literal(R"(,"fromLane":)");
            o.number(e.from_lane);
            o.literal(R"(,"toLane":)");
            o.number(e.to_lane);
            o.literal("}");
        }
    });
    w.end_array();
    w.field("laneCount", plan.lane_count);
    if (rows_and_edges_written) rows_and_edges_written();
    w.key("foldable");
    w.begin_array();
    for (const auto& s : plan.segments) {
        w.begin_object();
        w.field("merge", commits.oid(s.merge));
        w.field("count", static_cast<std::uint64_t>(s.end - s.begin));
        w.field("label", s.label);
        w.key("commits");
        w.begin_array();
        for (auto i = s.begin; i < s.end; ++i) w.string(commits.oid(plan.members[i]));
        w.end_array();
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

}  // namespace

std::size_t OidHash::operator()(std::string_view oid) const noexcept {
    // Object ids are hexadecimal digests, so their first bytes are already well spread; mixing
    // 16 of them is much cheaper than hashing all 40. Short texts take the general hash.
    if (oid.size() < 16) return std::hash<std::string_view>{}(oid);
    std::uint64_t a, b;
    std::memcpy(&a, oid.data(), 8);
    std::memcpy(&b, oid.data() + 8, 8);
    std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 31) ^ oid.size());
}

OidIndex index_by_oid(const std::vector<Commit>& commits) {
    OidIndex index;
    index.reserve(commits.size());
    for (std::size_t i = 0; i < commits.size(); ++i) index.insert_or_assign(std::string_view(commits[i].oid), i);
    return index;
}

std::vector<std::size_t> ancestors(const std::vector<Commit>& commits, const OidIndex& index, std::string_view start) {
    std::vector<std::size_t> out;
    auto it = index.find(start);
    if (it == index.end()) return out;
    std::vector<char> marks(commits.size(), 0);
    std::vector<std::size_t> queue{it->second};
    while (!queue.empty()) {
        auto pos = queue.back();
        queue.pop_back();
        if (marks[pos]) continue;
        marks[pos] = 1;
        for (const auto& p : commits[pos].parents)
            if (auto pit = index.find(p); pit != index.end() && !marks[pit->second]) queue.push_back(pit->second);
    }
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

namespace {

LayoutIds::Table&& ids_of(const std::vector<Commit>& commits, LayoutIds::Table&& table) {
    for (const auto& c : commits) table.add(c);
    return std::move(table);
}

}  // namespace

Layout layout_with(const std::vector<Commit>& commits, const std::vector<RepoRef>& refs, std::string_view base,
                   const LayoutOptions& options) {
    Dag g(ids_of(commits, LayoutIds::Table(commits.size(), true)));
    const Texts texts{&commits};
    return to_layout(texts, plan_layout(texts, g, refs, base, options));
}

void write_layout_with(json::Writer& w, const std::vector<Commit>& commits, const std::vector<RepoRef>& refs,
                       std::string_view base, const LayoutOptions& options) {
    write_layout_with(w, commits, LayoutIds(0), refs, base, options);
}

void write_layout_with(json::Writer& w, const std::vector<Commit>& commits, LayoutIds ids,
                       const std::vector<RepoRef>& refs, std::string_view base, const LayoutOptions& options) {
    // Ids fed from another list (or not at all) are read again from these commits.
    const bool fed = ids.table_ && ids.size() == commits.size();
    Dag g(fed ? std::move(*ids.table_) : ids_of(commits, LayoutIds::Table(commits.size(), true)));
    const Texts texts{&commits};
    write_plan(w, texts, plan_layout(texts, g, refs, base, options));
}

struct LayoutPlan::State {
    Dag g;
    Plan plan;
    GiveBack give_back;
};

LayoutPlan::LayoutPlan(LayoutIds ids, const std::vector<RepoRef>& refs, std::string_view base,
                       const LayoutOptions& options, GiveBack give_back)
    : room_(ids.json_room()) {
    state_ = std::make_unique<State>(
        State{Dag(ids.table_ ? std::move(*ids.table_) : LayoutIds::Table(0)), {}, give_back});
    auto& g = state_->g;
    state_->plan = plan_layout(Texts{nullptr, &g.ids}, g, refs, base, options);
    // Only the texts are read from here on: the lookups go before the reply grows.
    g.forget_walks(give_back);
}

LayoutPlan::~LayoutPlan() = default;
LayoutPlan::LayoutPlan(LayoutPlan&&) noexcept = default;
LayoutPlan& LayoutPlan::operator=(LayoutPlan&&) noexcept = default;

void LayoutPlan::write(json::Writer& w) && {
    if (!state_) return;
    const auto state = std::move(state_);
    auto& plan = state->plan;
    auto& ids = state->g.ids;
    // The rows and edges are most of the text: what only they read goes before the rest is
    // written, so the reply's last pages are not taken beside it.
    write_plan(w, Texts{nullptr, &ids}, plan, [&] {
        give_back_and_free(plan.order, state->give_back);
        give_back_and_free(plan.lanes, state->give_back);
        give_back_and_free(plan.edges, state->give_back);
        give_back_and_free(ids.offsets, state->give_back);
        give_back_and_free(ids.parent_tids, state->give_back);
        give_back_and_free(ids.merge_summaries, state->give_back);
    });
}

void write_layout(json::Writer& w, LayoutIds ids, const std::vector<RepoRef>& refs, std::string_view base,
                  const LayoutOptions& options) {
    LayoutPlan(std::move(ids), refs, base, options).write(w);
}

std::size_t LayoutIds::json_room() const {
    constexpr std::size_t kObjectRoom = 128;  // the layout's own keys and brackets, the lane count
    if (!table_) return kObjectRoom;
    const auto& t = *table_;
    const auto n = t.commit_tid.size();
    // Rows: one per commit. Edges: at most one per parent link, each naming child and parent.
    std::size_t room = kObjectRoom + n * kRowRoom + t.id_bytes + t.parent_tids.size() * kEdgeRoom;
    for (std::size_t pos = 0; pos < n; ++pos) {
        room += (t.offsets[pos + 1] - t.offsets[pos]) * t.oid(pos).size();
        for (auto k = t.offsets[pos]; k < t.offsets[pos + 1]; ++k) room += t.text_of[t.parent_tids[k]].size();
    }
    // Segments: each commit in one at most (quoted, comma), one per merge with its label escaped.
    room += t.id_bytes + 3 * n;
    for (const auto& [pos, summary] : t.merge_summaries)
        room += kSegmentRoom + t.oid(pos).size() + 6 * std::max<std::size_t>(summary.size(), 32);
    return room;
}

Layout linear_layout(const std::vector<Commit>& commits) {
    const Texts texts{&commits};
    return to_layout(texts, plan_linear(commits));
}

void write_linear_layout(json::Writer& w, const std::vector<Commit>& commits) {
    write_plan(w, Texts{&commits}, plan_linear(commits));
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
