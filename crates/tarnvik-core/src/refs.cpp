/*
 * Parses git's ref listings and works out which branches need extra ahead and behind counts and
 * which are merged. parse::refs() builds the list; needs_remote_names() tells whether the remote
 * names matter for it; count_requests() then names the branch pairs to count, and apply_count()
 * writes each result back into its ref. merged_branches() is separate and compares two listings
 * with a base branch. Parsing splits lines first and NUL-separated fields second.
 */
#include "tarnvik_core/refs.hpp"

#include <unordered_map>
#include <unordered_set>

#include "tarnvik_core/revisions.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::parse {
namespace {

// Splits at sep into at most `limit` pieces, the last one taking the rest.
std::vector<std::string_view> split_n(std::string_view s, char sep, std::size_t limit) {
    std::vector<std::string_view> out;
    // Stops one short of the limit so the rest fits in the last piece: "a,b,c" with limit 2 gives
    // "a" and "b,c". An empty input still gives one empty piece, so callers can read index 0.
    while (out.size() + 1 < limit) {
        auto at = s.find(sep);
        if (at == std::string_view::npos) break;
        out.push_back(s.substr(0, at));
        s.remove_prefix(at + 1);
    }
    out.push_back(s);
    return out;
}

template <class F>
void for_each_line(std::string_view s, F&& f) {
    // A final newline leaves s empty and ends the loop, so it adds no empty line.
    while (!s.empty()) {
        auto nl = s.find('\n');
        f(s.substr(0, nl));
        if (nl == std::string_view::npos) break;
        s.remove_prefix(nl + 1);
    }
}

}  // namespace

// Expects the text without brackets, such as "ahead 2, behind 1", which splits at the comma into
// two pairs of words. A side that is not mentioned keeps the default of Track, and a number that
// does not parse becomes 0.
Track track(std::string_view t) {
    Track out;
    if (text::trim(t) == "gone") {
        out.gone = true;
        return out;
    }
    for (auto piece : split_n(t, ',', static_cast<std::size_t>(-1))) {
        auto words = text::split_whitespace(piece);
        if (words.size() < 2) continue;
        if (words[0] == "ahead") out.ahead = u32(words[1]).value_or(0);
        else if (words[0] == "behind") out.behind = u32(words[1]).value_or(0);
    }
    return out;
}

Result<std::vector<model::RepoRef>> refs(std::string_view bytes) {
    const std::string s = text::decode_utf8_lossy(bytes);
    std::vector<model::RepoRef> out;
    std::optional<Error> failure;
    for_each_line(s, [&](std::string_view line) {
        // The callback cannot stop the walk, so after the first failure the remaining lines are
        // skipped and that first error is returned.
        if (failure || line.empty()) return;
        if (line.find('\0') == std::string_view::npos) {
            failure = Error::parse("for-each-ref", std::string(line));
            return;
        }
        // The NUL test above guarantees f[0] and f[1]; later fields may be missing and are tested
        // by size.
        auto f = split_n(line, '\0', 5);
        model::RepoRef r;
        if (f[0].starts_with("refs/heads/")) r.kind = model::RefKind::LocalBranch;
        else if (f[0].starts_with("refs/remotes/")) r.kind = model::RefKind::RemoteBranch;
        else if (f[0].starts_with("refs/tags/")) r.kind = model::RefKind::Tag;
        else return;
        r.name = f[0];
        // The third field wins over the second when it is filled.
        r.target = f.size() > 2 && !f[2].empty() ? f[2] : f[1];
        // Without an upstream the tracking text is ignored and the counts keep their defaults.
        if (f.size() > 3 && !f[3].empty()) {
            r.upstream = std::string(f[3]);
            auto t = f.size() > 4 ? track(f[4]) : Track{};
            r.ahead = t.ahead;
            r.behind = t.behind;
            r.upstreamGone = t.gone;
        }
        out.push_back(std::move(r));
    });
    if (failure) return std::unexpected(*failure);
    return out;
}

std::vector<std::vector<std::string>> nul_lines(std::string_view bytes) {
    const std::string s = text::decode_utf8_lossy(bytes);
    std::vector<std::vector<std::string>> out;
    for_each_line(s, [&](std::string_view line) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) return;
        auto& fields = out.emplace_back();
        for (auto f : split_n(line, '\0', static_cast<std::size_t>(-1))) fields.emplace_back(f);
    });
    return out;
}

std::vector<TrackingLine> tracking(std::string_view bytes) {
    std::vector<TrackingLine> out;
    for (auto& f : nul_lines(bytes)) {
        // Pads short lines with empty strings and cuts longer ones, so the five moves below have
        // an element each.
        f.resize(5);
        out.push_back({std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4])});
    }
    return out;
}

}  // namespace tarnvik_core::parse

namespace tarnvik_core::refs {

// The returned view points into ref and is valid only as long as that text is.
std::optional<std::string_view> local_branch_name(std::string_view ref) noexcept {
    if (!ref.starts_with(kHeads)) return std::nullopt;
    return ref.substr(kHeads.size());
}

std::optional<std::string_view> short_branch_name(std::string_view ref) noexcept {
    if (ref.starts_with(kHeads)) return ref.substr(kHeads.size());
    if (ref.starts_with(kRemotes)) return ref.substr(kRemotes.size());
    return std::nullopt;
}

std::string local_ref(std::string_view branch) { return std::string(kHeads).append(branch); }

std::string remote_ref(std::string_view remote, std::string_view branch) {
    return std::string(kRemotes).append(remote).append("/").append(branch);
}

std::string default_remote_branch(std::string_view branch) {
    return std::string(kDefaultRemote).append("/").append(branch);
}

namespace {

// The name of a local branch entry (its ref name starts with refs/heads/).
std::string_view branch_name(const model::RepoRef& r) { return *local_branch_name(r.name); }

// The slash makes the comparison cover a whole name part: for branch main, "origin/main" matches
// but "origin/remain" does not. branch_name() dereferences its optional, so callers test
// local_branch_name() first.
bool tracks_other_name(const model::RepoRef& r) {
    if (!r.upstream) return false;
    return !r.upstream->ends_with("/" + std::string(branch_name(r)));
}

}  // namespace

// Uses the same conditions as count_requests(), minus the search for a namesake. False means no
// request can arise and the remote names need not be fetched; true only means that one may.
bool needs_remote_names(const std::vector<model::RepoRef>& refs) {
    for (const auto& r : refs)
        if (r.kind == model::RefKind::LocalBranch && local_branch_name(r.name) &&
            (!r.upstream || tracks_other_name(r)))
            return true;
    return false;
}

std::optional<std::string> remote_of_upstream(std::string_view upstream, const std::vector<std::string>& remotes) {
    const std::string* best = nullptr;
    // Remote names can contain slashes, so the longest match wins: with remotes "team" and
    // "team/x", the upstream "team/x/main" belongs to "team/x". The size test keeps the index of
    // the slash in range.
    for (const auto& r : remotes)
        if (upstream.size() > r.size() && upstream.starts_with(r) && upstream[r.size()] == '/' &&
            (!best || r.size() >= best->size()))
            best = &r;
    if (!best) return std::nullopt;
    return *best;
}

std::vector<CountRequest> count_requests(const std::vector<model::RepoRef>& refs,
                                         const std::vector<std::string>& remotes) {
    // Holds views of the names in refs, which does not change while this function runs.
    std::unordered_set<std::string_view> remote_refs;
    for (const auto& r : refs)
        if (r.kind == model::RefKind::RemoteBranch) remote_refs.insert(r.name);
    std::vector<CountRequest> out;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const auto& r = refs[i];
        if (r.kind != model::RefKind::LocalBranch || !local_branch_name(r.name)) continue;
        const std::string x(branch_name(r));
        auto has_namesake = [&](const std::string& remote) { return remote_refs.contains(remote_ref(remote, x)); };
        // No upstream: the first remote, in the given order, that has a branch of the same name is
        // taken as the inferred one.
        if (!r.upstream) {
            for (const auto& remote : remotes)
                if (has_namesake(remote)) {
                    // i is the position in refs, so a request stays meaningful only while that
                    // list keeps its order.
                    out.push_back({i, x, remote, true});
                    break;
                }
        } else if (tracks_other_name(r)) {
            auto remote = remote_of_upstream(*r.upstream, remotes);
            if (remote && has_namesake(*remote)) out.push_back({i, x, *remote, false});
        }
    }
    return out;
}

void apply_count(model::RepoRef& ref, const CountRequest& request, std::uint32_t ahead, std::uint32_t behind) {
    ref.ahead = ahead;
    // A configured upstream stays, and so does its behind count: only ahead is replaced by the
    // count against the namesake. An inferred request fills in the upstream and both counts.
    if (!request.inferred) return;
    ref.upstream = request.remote + "/" + request.branch;
    ref.behind = behind;
    ref.upstreamGone = false;
}

// Each line of trees holds a ref name, a commit and a tree. The names in merged must be full ref
// names, since they are compared with the first field.
std::set<std::string> merged_branches(std::string_view merged, std::string_view trees, std::string_view base_ref) {
    std::set<std::string> out;
    const auto lines = parse::nul_lines(trees);
    const std::vector<std::string>* base = nullptr;
    for (const auto& f : lines)
        if (f.size() >= 3 && f[0] == base_ref) base = &f;
    if (!base) return out;
    const std::string base_commit(text::trim((*base)[1]));
    const std::string base_tree(text::trim((*base)[2]));
    if (base_commit.empty() || base_tree.empty()) return out;

    std::unordered_set<std::string> contained;
    for (auto& name : parse::trimmed_lines(merged)) contained.insert(std::move(name));
    for (const auto& f : lines) {
        if (f.size() < 3 || !local_branch_name(f[0])) continue;
        const bool in_base = contained.contains(f[0]);
        // A contained branch counts as merged unless its tip is the base commit itself, as with a
        // branch just created there. One that is not contained still counts when its tree equals
        // the base tree, as after a squash merge that left the same files.
        if ((in_base && f[1] != base_commit) || (!in_base && f[2] == base_tree)) out.insert(f[0]);
    }
    return out;
}

}  // namespace tarnvik_core::refs
