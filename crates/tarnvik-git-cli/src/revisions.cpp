// Revision queries: the remote's default branch, fork bases, ids, counts and ancestry.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tarnvik_core/revisions.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;
using tarnvik_core::model::Oid;
namespace parse = tarnvik_core::parse;
namespace fs = std::filesystem;

namespace {

bool option_shaped_or_empty(std::string_view v) { return v.empty() || v.front() == '-'; }

// Whole-component prefix test: /a/bc is not inside /a/b.
bool inside(const fs::path& root, const fs::path& p) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *r != *q) return false;
    return true;
}

}  // namespace

Result<std::optional<std::string>> CliRepository::base_branch() {
    auto out = git_.run({"symbolic-ref", "--short", "refs/remotes/origin/HEAD"});
    if (!out) return std::optional<std::string>{};
    return parse::base_branch(*out);
}

Result<std::optional<Oid>> CliRepository::ref_oid(std::string_view rev) {
    if (auto bad = guard_ref(rev)) return std::unexpected(std::move(*bad));
    auto oid = rev_parse_commit(rev);
    if (!oid) return std::optional<Oid>{};
    return std::optional<Oid>{std::move(*oid)};
}

Result<std::optional<std::string>> CliRepository::resolve_rev(std::string_view rev) {
    if (auto bad = guard_ref(rev)) return std::unexpected(std::move(*bad));
    auto names_commit = [&](std::string_view r) {
        return git_.run({"rev-parse", "--verify", "--quiet", fmt::format("{}^{{commit}}", r)}).has_value();
    };
    if (names_commit(rev)) return std::optional<std::string>{std::string(rev)};
    for (const auto& remote : remote_names().value_or(std::vector<std::string>{})) {
        std::string qualified = fmt::format("{}/{}", remote, rev);
        if (names_commit(qualified)) return std::optional<std::string>{std::move(qualified)};
    }
    return std::optional<std::string>{};
}

Result<std::optional<std::string>> CliRepository::fork_base(std::string_view branch,
                                                            const std::vector<std::string>& candidates) {
    if (auto bad = guard_ref(branch)) return std::unexpected(std::move(*bad));
    // The branch's creation record settles it when it names a known branch.
    if (auto reflog = git_.run({"reflog", "show", "--format=%gs", fmt::format("refs/heads/{}", branch), "--"})) {
        if (auto from = parse::created_from(*reflog); from && *from != branch) {
            if (std::find(candidates.begin(), candidates.end(), *from) != candidates.end() ||
                ref_exists(fmt::format("refs/remotes/origin/{}", *from)))
                return from;
        }
    }
    if (candidates.empty() || candidates.size() > 50) return std::optional<std::string>{};
    std::vector<std::string> primary_tips{candidates.front()};
    if (const auto remote = fmt::format("refs/remotes/origin/{}", candidates.front()); ref_exists(remote))
        primary_tips.push_back(remote);
    std::optional<std::string> best;
    std::uint32_t best_count = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& candidate = candidates[i];
        if (candidate == branch || option_shaped_or_empty(candidate)) continue;
        auto base = git_.run({"merge-base", std::string(branch), candidate});
        if (!base) continue;
        const std::string fork_point = tarnvik_core::text::decoded_trimmed(*base);
        if (fork_point.empty()) continue;
        // A secondary candidate that forked from the primary line earlier says nothing new.
        if (i > 0 && std::any_of(primary_tips.begin(), primary_tips.end(),
                                 [&](const std::string& tip) { return is_ancestor(fork_point, tip); }))
            continue;
        const std::uint32_t count = rev_count(fmt::format("{}..{}", fork_point, branch));
        if (count == 0) continue;
        if (!best || count < best_count) {
            best = candidate;
            best_count = count;
        }
    }
    return best;
}

std::uint32_t CliRepository::commit_count(std::string_view range) { return rev_count(range); }

bool CliRepository::ref_exists(std::string_view ref) const {
    auto r = git_.run_with_stderr({"show-ref", "--verify", "--quiet", std::string(ref)});
    return r && r->code == 0;
}

bool CliRepository::is_ancestor(std::string_view a, std::string_view b) const {
    auto r = git_.run_with_stderr({"merge-base", "--is-ancestor", std::string(a), std::string(b)});
    return r && r->code == 0;
}

Result<std::pair<std::uint32_t, std::uint32_t>> CliRepository::ahead_behind(std::string_view a,
                                                                            std::string_view b) const {
    auto out = git_.run({"rev-list", "--left-right", "--count", fmt::format("{}...{}", a, b)});
    if (!out) return std::unexpected(std::move(out.error()));
    return parse::ahead_behind(*out);
}

std::uint32_t CliRepository::rev_count(std::string_view range) const {
    // The range may come from the page: after --end-of-options it can only be read as a revision.
    auto out = git_.run({"rev-list", "--count", "--end-of-options", std::string(range)});
    return out ? parse::rev_count(*out) : 0;
}

Result<std::vector<std::string>> CliRepository::remote_names() const {
    auto out = git_.run({"remote"});
    if (!out) return std::unexpected(std::move(out.error()));
    return parse::trimmed_lines(*out);
}

Result<Oid> CliRepository::rev_parse_commit(std::string_view rev) const {
    auto out = git_.run({"rev-parse", "--verify", "--quiet", fmt::format("{}^{{commit}}", rev)});
    if (!out) return std::unexpected(Error::git_failed(fmt::format("{} does not name a commit", rev)));
    return tarnvik_core::text::decoded_trimmed(*out);
}

Result<fs::path> CliRepository::resolve_in_workdir(std::string_view rel) const {
    std::error_code ec;
    const fs::path root = fs::canonical(work_tree_, ec);
    if (ec) return std::unexpected(Error::git_failed(ec.message()));
    // A path that no longer exists (a file deleted in the work tree) still has a history: the
    // longest part of it that exists is resolved on disk, the rest is taken as written. Taken
    // once as written and once with its ".." applied first, as git reads a path: both readings
    // must stay inside, or a missing folder and ".." could step through a link that leads out.
    const fs::path joined = work_tree_ / fs::path(rel);
    const fs::path full = fs::weakly_canonical(joined, ec);
    if (ec) return std::unexpected(Error::git_failed(fmt::format("{}: {}", rel, ec.message())));
    const fs::path lexical = fs::weakly_canonical(joined.lexically_normal(), ec);
    if (ec) return std::unexpected(Error::git_failed(fmt::format("{}: {}", rel, ec.message())));
    if (!inside(root, full.lexically_normal()) || !inside(root, lexical.lexically_normal()))
        return std::unexpected(Error::git_failed(fmt::format("path escapes repository: {}", rel)));
    return full;
}

Result<fs::path> CliRepository::git_dir() const {
    auto out = git_.run({"rev-parse", "--git-dir"});
    if (!out) return std::unexpected(std::move(out.error()));
    const fs::path dir = tarnvik_core::text::decoded_trimmed(*out);
    return dir.is_absolute() ? dir : work_tree_ / dir;
}

}  // namespace tarnvik_git_cli
