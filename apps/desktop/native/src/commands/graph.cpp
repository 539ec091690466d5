// The history graph: one page of commits of all refs laid out in lanes, with the refs, the default
// and base branches, and the branches whose tips lie beyond the page; and the fork-base query.
#include "tarnvik_desktop/commands/graph.hpp"

#include <algorithm>
#include <future>
#include <system_error>
#include <unordered_set>

#include "tarnvik_core/memory.hpp"
#include "tarnvik_core/rebase_plan.hpp"
#include "tarnvik_core/refs.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_git_cli/spawn.hpp"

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

// The focus as a commit id: a ref named by its full name or as a local branch, else a loaded
// commit with that id.
std::optional<std::string> resolve_focus(const std::string& focus, const std::vector<RepoRef>& refs,
                                         const std::vector<Commit>& commits) {
    for (const auto& r : refs)
        if (r.name == focus || refs::local_branch_name(r.name) == focus)
            return r.target;
    for (const auto& c : commits)
        if (c.oid == focus) return c.oid;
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

void write_graph_head(tarnvik_core::json::Writer& w, std::string_view default_branch, std::string_view base_branch,
                      const std::vector<RepoRef>& refs) {
    w.begin_object();
    w.field("defaultBranch", default_branch);
    w.field("baseBranch", base_branch);
    w.field("refs", refs);
    w.key("commits");
}

void write_graph_tail(tarnvik_core::json::Writer& w, const RepoGraph& g,
                      const std::function<void(tarnvik_core::json::Writer&)>& layout) {
    w.key("layout");
    layout(w);
    w.field("omittedBranches", g.omittedBranches);
    w.field("strandedTips", g.strandedTips);
    w.end_object();
}

}  // namespace history

Reply repo_graph(Call& call) {
    auto path = call.args.get<std::string>("path");
    if (!path) return path.error();
    auto limit = call.args.opt<std::uint64_t>("limit");
    if (!limit) return limit.error();
    auto focus = call.args.opt<std::string>("focus");
    if (!focus) return focus.error();
    auto collapsed = call.args.opt<std::vector<std::string>>("collapsed");
    if (!collapsed) return collapsed.error();
    auto hidden = call.args.opt<std::vector<std::string>>("hiddenBranches");
    if (!hidden) return hidden.error();
    auto filter = call.args.opt<tarnvik_core::history::HistoryFilter>("filter");
    if (!filter) return filter.error();
    const bool filtered = *filter && !(*filter)->is_empty();

    auto repo = open_repo(*path);
    if (!repo) return repo.error();
    auto& r = **repo;

    // The refs, and the base branch they lead to, take a few short git runs; the commit listing
    // is one long run. They go side by side, and failures still count refs first.
    struct RefSide {
        tarnvik_core::Result<std::vector<RepoRef>> refs;
        std::string default_branch, base_branch;
    };
    auto read_refs = [&r]() -> RefSide {
        RefSide side{r.refs(), {}, {}};
        if (!side.refs) return side;
        side.default_branch = history::default_branch(*side.refs);
        std::vector<std::string> locals;
        for (const auto& ref : *side.refs)
            if (ref.kind == RefKind::LocalBranch) locals.emplace_back(history::without_heads(ref.name));
        side.base_branch = history::resolve_base_branch_from(r, locals, side.default_branch);
        return side;
    };
    auto pending = history::beside(read_refs);
    std::optional<RefSide> side;
    auto refs_ready = [&]() -> RefSide& {
        if (!side) side.emplace(pending.get());
        return *side;
    };
    std::string reply;
    std::optional<tarnvik_core::memory::Prefault> prefault;
    tarnvik_core::json::Writer w(reply);
    // The reply up to its list of commits; false when the refs could not be read.
    auto start_reply = [&] {
        auto& s = refs_ready();
        if (!s.refs) return false;
        history::write_graph_head(w, s.default_branch, s.base_branch, *s.refs);
        return true;
    };

    const auto max = limit->value_or(2000);
    tarnvik_core::Result<std::vector<Commit>> listed;
    graph::LayoutIds ids;  // the layout's ids, read while git lists
    bool commits_written = false;
    if (filtered) {
        listed = r.history("HEAD", max, **filter);
        if (!listed) {
            // A branch without commits yet has no history to filter; anything else is a failure.
            auto head = r.head_oid();
            if (head && !*head) listed.emplace();
        }
    } else {
        // git orders the whole history before it lists the first commit, and the refs are known
        // by then: from that commit on the reply is written while git still lists (messages are
        // never read), so little is left to write once the listing ends. One allocation holds the
        // whole reply: commits and layout take about 480 bytes a commit, and the layout writer
        // asks for room for its longest possible text (about 300 bytes a commit) before it writes.
        const auto expected = std::min<std::uint64_t>(max, 1u << 18);
        ids = graph::LayoutIds(expected);
        reply.reserve(expected * 640 + 64 * 1024);
        // git takes a while to list; meanwhile another thread faults the pages the reply will
        // likely fill, so writing the layout at the end does not wait for fresh memory.
        prefault.emplace(reply.data(), expected * 500);
        bool started = false;
        auto start_commits = [&] {
            started = true;
            commits_written = start_reply();
            if (commits_written) w.begin_array();
        };
        listed = r.log_all_summaries(max, [&](const Commit& c) {
            if (!started) start_commits();
            if (commits_written) write_json(w, c);
            ids.add(c);
        });
        if (!started) start_commits();
        if (commits_written) w.end_array();
    }
    auto& refs_side = refs_ready();
    if (!refs_side.refs) return IpcError::from(refs_side.refs.error());
    if (!listed) return IpcError::from(listed.error());

    history::RepoGraph out;
    out.refs = std::move(*refs_side.refs);
    out.commits = std::move(*listed);
    out.defaultBranch = std::move(refs_side.default_branch);
    out.baseBranch = std::move(refs_side.base_branch);

    std::function<void(tarnvik_core::json::Writer&)> layout;
    graph::LayoutOptions options;
    std::future<tarnvik_core::Result<std::vector<Commit>>> stranded;
    if (filtered) {
        layout = [&](tarnvik_core::json::Writer& lw) { graph::write_linear_layout(lw, out.commits); };
    } else {
        if (*focus) options.focus = history::resolve_focus(**focus, out.refs, out.commits);
        if (*hidden && !(*hidden)->empty()) {
            const std::set<std::string> hide((*hidden)->begin(), (*hidden)->end());
            options.visible_branches.emplace();
            for (const auto& ref : out.refs) {
                if (ref.kind != RefKind::LocalBranch && ref.kind != RefKind::RemoteBranch) continue;
                if (auto s = refs::short_branch_name(ref.name); s && !hide.contains(std::string(*s)))
                    options.visible_branches->emplace(*s);
            }
        }
        if (*collapsed) options.collapsed.insert((*collapsed)->begin(), (*collapsed)->end());

        // Branch tips beyond the page: the page still places them from their tip commits.
        std::unordered_set<std::string_view> tips, loaded_tips;
        for (const auto& ref : out.refs)
            if (ref.kind == RefKind::LocalBranch || ref.kind == RefKind::RemoteBranch) tips.insert(ref.target);
        for (const auto& c : out.commits)
            if (tips.contains(c.oid)) loaded_tips.insert(c.oid);
        for (const auto& ref : out.refs) {
            if (ref.kind != RefKind::LocalBranch && ref.kind != RefKind::RemoteBranch) continue;
            auto s = refs::short_branch_name(ref.name);
            if (s && !loaded_tips.contains(ref.target)) out.omittedBranches.emplace_back(*s);
        }
        std::sort(out.omittedBranches.begin(), out.omittedBranches.end());
        out.omittedBranches.erase(std::unique(out.omittedBranches.begin(), out.omittedBranches.end()),
                                  out.omittedBranches.end());
        if (!out.omittedBranches.empty()) {
            std::vector<tarnvik_core::model::Oid> tip_ids;
            std::unordered_set<std::string_view> seen;
            for (const auto& ref : out.refs) {
                auto s = refs::short_branch_name(ref.name);
                if (!s || !std::binary_search(out.omittedBranches.begin(), out.omittedBranches.end(), *s)) continue;
                if (seen.insert(ref.target).second) tip_ids.push_back(ref.target);
            }
            // git reads the tips while the layout is written.
            stranded = history::beside([&r, tip_ids = std::move(tip_ids)] { return r.commits_at(tip_ids); });
        }
        layout = [&](tarnvik_core::json::Writer& lw) {
            graph::write_layout_with(lw, out.commits, std::move(ids), out.refs, out.defaultBranch, options);
            // The tips come after the layout in the reply. A failure leaves them out.
            if (stranded.valid())
                if (auto got = stranded.get()) out.strandedTips = std::move(*got);
            for (auto& c : out.strandedTips) c.message.clear();
        };
    }

    // The page fetches a full message when it shows one.
    for (auto& c : out.commits) c.message.clear();
    if (!commits_written) {
        history::write_graph_head(w, out.defaultBranch, out.baseBranch, out.refs);
        w.value(out.commits);
    }
    history::write_graph_tail(w, out, layout);
    repo->reset();
    return Reply::json(std::move(reply));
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
