// The history graph: one page of commits of all refs laid out in lanes, with the refs, the default
// and base branches, and the branches whose tips lie beyond the page; and the fork-base query.
#include "tarnvik_desktop/commands/graph.hpp"

#include <algorithm>
#include <set>
#include <future>
#include <system_error>
#include <unordered_set>

#include "tarnvik_core/graph.hpp"
#include "tarnvik_core/rebase_plan.hpp"
#include "tarnvik_core/refs.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_git_cli/spawn.hpp"
#include "tarnvik_memory/memory.hpp"

namespace tarnvik_desktop::commands {

using tarnvik_core::model::Commit;
using tarnvik_core::model::RefKind;
using tarnvik_core::model::RepoRef;
namespace graph = tarnvik_core::graph;
namespace refs = tarnvik_core::refs;

namespace history {

namespace {

bool has_local(const std::vector<RepoRef>& refs, std::string_view name) {
    return std::any_of(refs.begin(), refs.end(), [&](const RepoRef& r) {
        return r.kind == RefKind::LocalBranch && refs::local_branch_name(r.name) == name;
    });
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Runs f on a thread of its own when one can be started, else when its result is asked for.
template <class F> auto beside(F f) {
    try {
        return std::async(std::launch::async, f);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, f);
    }
}

std::string_view without_heads(std::string_view name) { return refs::local_branch_name(name).value_or(name); }

// The focus as a commit id: a ref named by its full name or as a local branch, else a listed
// commit with that id.
std::optional<std::string> resolve_focus(std::string_view focus, const std::vector<RepoRef>& refs,
                                         const graph::LayoutIds& listed) {
    for (const auto& r : refs)
        if (r.name == focus || refs::local_branch_name(r.name) == focus) return r.target;
    if (listed.contains(focus)) return std::string(focus);
    return std::nullopt;
}

}  // namespace

std::string default_branch(const std::vector<RepoRef>& refs) {
    auto head = std::find_if(refs.begin(), refs.end(), [](const RepoRef& r) { return r.kind == RefKind::Head; });
    if (head != refs.end() && head->symbolicTarget) return std::string(without_heads(*head->symbolicTarget));
    if (has_local(refs, "main")) return "main";
    if (has_local(refs, "master")) return "master";
    return "main";
}

std::string resolve_base_branch_from(tarnvik_core::Repository& repo, const std::vector<std::string>& local_names,
                                     std::string_view fallback) {
    auto answer = repo.base_branch();
    if (answer && *answer) {
        if (contains(local_names, **answer)) return **answer;
        return refs::default_remote_branch(**answer);
    }
    if (contains(local_names, "main")) return "main";
    if (contains(local_names, "master")) return "master";
    return std::string(fallback);
}

namespace {

using tarnvik_core::json::Writer;

// One page of the history view, when the page names no limit.
constexpr std::uint64_t kPageCommits = 2000;
// The commits' JSON is written while git lists, into blocks that start small and grow to this
// size: a block is never copied, and the reply is sized once, from what git listed.
constexpr std::size_t kFirstBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLargestBlockBytes = std::size_t{32} << 20;
// A new block starts when less than this is left; a commit that outgrows its block's room grows
// that block (one copy of one block).
constexpr std::size_t kCommitRoom = 4096;
// Room for one stranded tip in the reply (a commit without its message), so the last of the
// reply does not copy the rest; a longer tip grows the reply.
constexpr std::size_t kTipRoom = 2048;

// The commits' JSON while git lists them: comma-separated elements of an array whose brackets
// the reply writes.
class CommitBlocks {
public:
    void add(const Commit& c) {
        auto& b = room();
        if (count_++) b += ',';
        Writer w(b);
        write_json(w, c);
    }
    std::size_t bytes() const {
        std::size_t n = 0;
        for (const auto& b : blocks_) n += b.size();
        return n;
    }
    // Appends every block to out a few MiB at a time, giving each part's pages back once copied
    // and freeing each block, so the text is held about once while the reply fills.
    void move_into(std::string& out) {
        constexpr std::size_t kStep = std::size_t{2} << 20;
        for (auto& b : blocks_) {
            for (std::size_t at = 0; at < b.size(); at += kStep) {
                const auto n = std::min(kStep, b.size() - at);
                out.append(b, at, n);
                tarnvik_memory::discard(b.data() + at, n);
            }
            std::string().swap(b);
        }
        blocks_.clear();
    }

private:
    std::string& room() {
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < kCommitRoom) {
            const auto size = blocks_.empty() ? kFirstBlockBytes : std::min(kLargestBlockBytes, 2 * blocks_.back().capacity());
            blocks_.emplace_back().reserve(size);
            tarnvik_memory::ask_huge_pages(blocks_.back().data(), blocks_.back().capacity());
        }
        return blocks_.back();
    }
    std::vector<std::string> blocks_;
    std::size_t count_ = 0;
};

// What the refs side reads while git lists the commits.
struct RefSide {
    tarnvik_core::Result<std::vector<RepoRef>> refs;
    std::string default_branch, base_branch;
};

RefSide read_ref_side(tarnvik_core::Repository& repo) {
    RefSide side{repo.refs(), {}, {}};
    if (!side.refs) return side;
    side.default_branch = default_branch(*side.refs);
    std::vector<std::string> locals;
    for (const auto& ref : *side.refs)
        if (ref.kind == RefKind::LocalBranch) locals.emplace_back(without_heads(ref.name));
    side.base_branch = resolve_base_branch_from(repo, locals, side.default_branch);
    return side;
}

void write_head(Writer& w, const RefSide& side) {
    w.begin_object();
    w.field("defaultBranch", side.default_branch);
    w.field("baseBranch", side.base_branch);
    w.field("refs", *side.refs);
    w.key("commits");
}

void write_tail(Writer& w, const std::vector<std::string>& omitted, const std::vector<Commit>& stranded) {
    w.field("omittedBranches", omitted);
    w.field("strandedTips", stranded);
    w.end_object();
}

// The short names of the branches whose tips were not listed, sorted and unique.
template <class Listed> std::vector<std::string> omitted_branches(const std::vector<RepoRef>& refs, Listed listed) {
    std::vector<std::string> out;
    for (const auto& ref : refs) {
        if (ref.kind != RefKind::LocalBranch && ref.kind != RefKind::RemoteBranch) continue;
        auto s = refs::short_branch_name(ref.name);
        if (s && !listed(ref.target)) out.emplace_back(*s);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The tips of the omitted branches, read by git on another thread while the layout is written.
std::future<tarnvik_core::Result<std::vector<Commit>>> read_stranded(tarnvik_core::Repository& repo,
                                                                      const std::vector<RepoRef>& refs,
                                                                      const std::vector<std::string>& omitted) {
    if (omitted.empty()) return {};
    std::vector<tarnvik_core::model::Oid> tip_ids;
    std::unordered_set<std::string_view> seen;
    for (const auto& ref : refs) {
        auto s = refs::short_branch_name(ref.name);
        if (!s || !std::binary_search(omitted.begin(), omitted.end(), *s)) continue;
        if (seen.insert(ref.target).second) tip_ids.push_back(ref.target);
    }
    return beside([&repo, tip_ids = std::move(tip_ids)] { return repo.commits_at(tip_ids); });
}

std::vector<Commit> stranded_tips(std::future<tarnvik_core::Result<std::vector<Commit>>>& pending) {
    std::vector<Commit> tips;
    // A failure leaves them out.
    if (pending.valid())
        if (auto got = pending.get()) tips = std::move(*got);
    for (auto& c : tips) c.message.clear();
    return tips;
}

graph::LayoutOptions layout_options(const std::vector<RepoRef>& refs, const graph::LayoutIds& ids,
                                    std::optional<std::string_view> focus,
                                    const std::optional<std::vector<std::string>>& collapsed,
                                    const std::optional<std::vector<std::string>>& hidden) {
    graph::LayoutOptions options;
    if (focus) options.focus = resolve_focus(*focus, refs, ids);
    if (hidden && !hidden->empty()) {
        const std::set<std::string, std::less<>> hide(hidden->begin(), hidden->end());
        options.visible_branches.emplace();
        for (const auto& ref : refs) {
            if (ref.kind != RefKind::LocalBranch && ref.kind != RefKind::RemoteBranch) continue;
            if (auto s = refs::short_branch_name(ref.name); s && !hide.contains(*s)) options.visible_branches->emplace(*s);
        }
    }
    if (collapsed) options.collapsed.insert(collapsed->begin(), collapsed->end());
    return options;
}

// A filtered history: HEAD's commits through the filter, in one lane. Pages are small, so the
// listing is kept and written at the end.
std::expected<JsonText, IpcError> filtered_graph(tarnvik_core::Repository& repo, std::uint64_t limit,
                                                 const tarnvik_core::history::HistoryFilter& filter) {
    auto pending = beside([&repo] { return read_ref_side(repo); });
    auto listed = repo.history_summaries("HEAD", limit, filter);
    if (!listed) {
        // A branch without commits yet has no history to filter; anything else is a failure.
        auto head = repo.head_oid();
        if (head && !*head) listed.emplace();
    }
    auto side = pending.get();
    if (!side.refs) return std::unexpected(IpcError::from(side.refs.error()));
    if (!listed) return std::unexpected(IpcError::from(listed.error()));
    JsonText out;
    Writer w(out.text);
    write_head(w, side);
    w.value(*listed);
    w.key("layout");
    graph::write_linear_layout(w, *listed);
    write_tail(w, {}, {});
    return out;
}

}  // namespace

}  // namespace history

std::expected<JsonText, IpcError> history::graph(tarnvik_core::Repository& repo, std::optional<std::uint64_t> limit,
                                                 std::optional<std::string_view> focus,
                                                 const std::optional<std::vector<std::string>>& collapsed,
                                                 const std::optional<std::vector<std::string>>& hidden_branches,
                                                 const std::optional<tarnvik_core::history::HistoryFilter>& filter) {
    const auto max = limit.value_or(kPageCommits);
    if (filter && !filter->is_empty()) return filtered_graph(repo, max, *filter);

    // The refs, and the base branch they lead to, take a few short git runs; the commit listing
    // is one long run. They go side by side, and failures still count refs first.
    auto pending = beside([&repo] { return read_ref_side(repo); });
    // git orders the whole history before it lists the first commit; from then on each commit's
    // JSON is written and its ids read for the layout while git still lists, and the commit
    // itself is dropped.
    CommitBlocks blocks;
    graph::LayoutIds ids;
    auto listed = repo.stream_all_summaries(max, [&](const Commit& c) {
        blocks.add(c);
        ids.add(c);
    });
    auto side = pending.get();
    if (!side.refs) return std::unexpected(IpcError::from(side.refs.error()));
    if (!listed) return std::unexpected(IpcError::from(listed.error()));
    const auto& refs = *side.refs;

    auto options = layout_options(refs, ids, focus, collapsed, hidden_branches);
    auto omitted = omitted_branches(refs, [&](std::string_view tip) { return ids.contains(tip); });
    auto stranded = read_stranded(repo, refs, omitted);

    // The layout is planned before the reply grows, and the memory planning used goes back to
    // the system: the reply is the largest thing held, and is held beside as little as can be.
    graph::LayoutPlan layout(std::move(ids), refs, side.default_branch, options, tarnvik_memory::discard);

    // The reply, sized once from what git listed: the commits' blocks move in (each freed once
    // copied) and the layout and the tail fit in the room left.
    JsonText out;
    Writer w(out.text);
    write_head(w, side);
    std::size_t tail_room = omitted.size() * kTipRoom;
    for (const auto& name : omitted) tail_room += 6 * name.size() + 3;
    out.text.reserve(out.text.size() + blocks.bytes() + 2 + layout.json_room() + tail_room);
    tarnvik_memory::ask_huge_pages(out.text.data(), out.text.capacity());
    w.begin_array();
    blocks.move_into(out.text);
    w.end_array();
    w.key("layout");
    std::move(layout).write(w);
    write_tail(w, omitted, stranded_tips(stranded));
    return out;
}

namespace history {

std::expected<std::optional<std::string>, IpcError> fork_base(tarnvik_core::Repository& repo, std::string_view branch) {
    // An option-shaped or empty name is refused, not answered as "no fork base".
    if (auto bad = tarnvik_git_cli::guard_ref(branch)) return std::unexpected(IpcError::from(*bad));
    auto locals = repo.local_branches();
    if (!locals) return std::unexpected(IpcError::from(locals.error()));

    std::string fallback;
    if (auto current = repo.current_branch(); current && *current) fallback = **current;
    else if (contains(*locals, "main")) fallback = "main";
    else if (contains(*locals, "master")) fallback = "master";
    else fallback = "main";

    auto base = resolve_base_branch_from(repo, *locals, fallback);
    std::vector<std::string> candidates{base};
    for (const auto& name : *locals)
        if (name != base && name != branch) candidates.push_back(name);
    // A branch git cannot place answers no fork base rather than a failure.
    auto found = repo.fork_base(branch, candidates);
    if (!found) return std::optional<std::string>();
    return std::move(*found);
}

}  // namespace history

}  // namespace tarnvik_desktop::commands
