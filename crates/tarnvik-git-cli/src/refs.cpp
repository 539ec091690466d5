// Which refs the repository has and where its branches stand: the ref listing with upstreams and
// counts, the merged mark against the base branch, and the small branch queries.
#include <algorithm>

#include "tarnvik_core/refs.hpp"
#include "tarnvik_core/revisions.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Result;
using tarnvik_core::model::RefKind;
using tarnvik_core::model::RepoRef;
namespace parse = tarnvik_core::parse;
namespace core_refs = tarnvik_core::refs;

namespace {

// Takes every requested count in one git run. git already counts a branch against its upstream
// and its push target in the ref listing, so each branch is given, for this run only, the remote
// namesake as upstream (inferred upstreams) or as push target (branches tracking another name).
// A branch whose listing does not name the expected ref (odd fetch or push refspecs, a name with
// "=" that a configuration key cannot hold) is counted on its own.
Result<void> take_counts(const CliRepository& repo, std::vector<RepoRef>& list,
                         const std::vector<core_refs::CountRequest>& requests) {
    spawn::Args args;
    bool any_push = false;
    std::vector<const core_refs::CountRequest*> alone;
    for (const auto& r : requests) {
        if (r.branch.find('=') != std::string::npos) {
            alone.push_back(&r);
            continue;
        }
        if (r.inferred) {
            args.insert(args.end(), {"-c", "branch." + r.branch + ".remote=" + r.remote, "-c",
                                     "branch." + r.branch + ".merge=refs/heads/" + r.branch});
        } else {
            args.insert(args.end(), {"-c", "branch." + r.branch + ".pushRemote=" + r.remote});
            any_push = true;
        }
    }
    if (alone.size() < requests.size()) {
        if (any_push) args.insert(args.end(), {"-c", "push.default=current"});
        args.insert(args.end(), {"for-each-ref", std::string(parse::kTrackingFormat), "--end-of-options"});
        for (const auto& r : requests)
            if (r.branch.find('=') == std::string::npos) args.push_back(r.local_ref());
        auto out = repo.git().run(args);
        if (!out) return std::unexpected(out.error());
        auto lines = parse::tracking(*out);
        for (const auto& r : requests) {
            if (r.branch.find('=') != std::string::npos) continue;
            auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.name == r.local_ref(); });
            const std::string* ref = line == lines.end() ? nullptr : r.inferred ? &line->upstream : &line->push;
            if (!ref || *ref != r.remote_ref()) {
                alone.push_back(&r);
                continue;
            }
            auto t = parse::track(r.inferred ? line->upstream_track : line->push_track);
            if (t.gone) {
                alone.push_back(&r);
                continue;
            }
            core_refs::apply_count(list[r.entry], r, t.ahead, t.behind);
        }
    }
    // Both sides are full ref names, so nothing here can read as an option.
    for (const auto* r : alone) {
        auto counts = repo.ahead_behind(r->local_ref(), r->remote_ref());
        if (!counts) return std::unexpected(counts.error());
        core_refs::apply_count(list[r->entry], *r, counts->first, counts->second);
    }
    return {};
}

// The base branch as a full ref name: the remote's default branch, else main, else master.
// Full names keep a tag or a local branch called "origin/main" from standing in for it.
std::optional<std::string> base_ref(const spawn::Git& git, const std::vector<RepoRef>& list) {
    if (auto out = git.run({"symbolic-ref", "refs/remotes/origin/HEAD"})) {
        auto name = tarnvik_core::text::decoded_trimmed(*out);
        if (!name.empty()) return name;
    }
    for (const char* candidate : {"refs/heads/main", "refs/heads/master"})
        if (std::any_of(list.begin(), list.end(), [&](const RepoRef& r) { return r.name == candidate; }))
            return std::string(candidate);
    return std::nullopt;
}

void mark_merged(const spawn::Git& git, std::vector<RepoRef>& list) {
    auto base = base_ref(git, list);
    if (!base) return;
    // One listing gives the trees of the local branches and the base's commit and tree.
    auto trees = git.run({"for-each-ref", "--format=%(refname)%00%(objectname)%00%(tree)", "--end-of-options",
                          "refs/heads", *base});
    if (!trees) return;
    auto merged = git.run({"branch", "--merged", *base, "--format=%(refname)"});
    auto names = core_refs::merged_branches(merged ? std::string_view(*merged) : std::string_view(), *trees, *base);
    for (auto& r : list)
        if (r.kind == RefKind::LocalBranch && names.contains(r.name)) r.merged = true;
}

}  // namespace

auto CliRepository::refs() -> Result<std::vector<RepoRef>> {
    auto out = git_.run({"for-each-ref", std::string(parse::kRefsFormat), "refs/heads", "refs/remotes", "refs/tags"});
    if (!out) return std::unexpected(out.error());
    auto list = parse::refs(*out);
    if (!list) return std::unexpected(list.error());

    if (core_refs::needs_remote_names(*list)) {
        auto remotes = remote_names();
        if (!remotes) return std::unexpected(remotes.error());
        auto requests = core_refs::count_requests(*list, *remotes);
        if (!requests.empty())
            if (auto done = take_counts(*this, *list, requests); !done) return std::unexpected(done.error());
    }

    mark_merged(git_, *list);

    auto head = git_.run({"rev-parse", "HEAD"});
    if (!head) return list;
    RepoRef entry;
    entry.name = "HEAD";
    entry.kind = RefKind::Head;
    entry.target = tarnvik_core::text::decoded_trimmed(*head);
    if (auto sym = git_.run({"symbolic-ref", "--quiet", "HEAD"})) {
        auto name = tarnvik_core::text::decoded_trimmed(*sym);
        if (!name.empty()) entry.symbolicTarget = std::move(name);
    }
    list->insert(list->begin(), std::move(entry));
    return list;
}

auto CliRepository::remote_tips() -> Result<std::vector<std::pair<std::string, std::string>>> {
    auto out = git_.run({"for-each-ref", "--format=%(refname)%00%(objectname)", "refs/remotes"});
    if (!out) return std::unexpected(out.error());
    std::vector<std::pair<std::string, std::string>> tips;
    for (auto& f : parse::nul_lines(*out))
        if (f.size() >= 2) tips.emplace_back(std::move(f[0]), std::move(f[1]));
    return tips;
}

auto CliRepository::local_branches() -> Result<std::vector<std::string>> {
    // Full names: git shortens a name that is also a tag or a remote to "heads/x".
    auto out = git_.run({"for-each-ref", "--format=%(refname)", "refs/heads"});
    if (!out) return std::unexpected(out.error());
    std::vector<std::string> names;
    for (auto& full : parse::trimmed_lines(*out))
        if (auto name = core_refs::local_branch_name(full)) names.emplace_back(*name);
    return names;
}

auto CliRepository::current_branch() -> Result<std::optional<std::string>> {
    auto out = git_.run({"symbolic-ref", "--quiet", "HEAD"});
    if (!out) return std::optional<std::string>();
    const auto full = tarnvik_core::text::decoded_trimmed(*out);
    auto name = core_refs::local_branch_name(full);
    if (!name || name->empty()) return std::optional<std::string>();
    return std::optional<std::string>(*name);
}

auto CliRepository::branch_merged(std::string_view branch) -> Result<bool> {
    if (auto bad = guard_ref(branch)) return std::unexpected(*bad);
    auto done = git_.run_with_stderr({"merge-base", "--is-ancestor", std::string(branch), "HEAD"});
    return done && done->code == 0;
}

}  // namespace tarnvik_git_cli
