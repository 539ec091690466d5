// Transfers to and from remotes: fetch, fast-forward, pull, push and the guarded force push, with
// the failure mapping they share.
#include "tarnvik_git_cli/transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tarnvik_core/quote.hpp"
#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_core/transport.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;

namespace {

// Matched as substrings of lowercased text, so each phrase here has to be lower case or it can
// never match.
constexpr std::array<std::string_view, 8> kAuthPhrases = {
    "permission denied",      "publickey",      "authentication failed",       "could not read username",
    "could not read password", "invalid username or password", "access denied", "terminal prompts disabled",
};

}  // namespace

// Turns a failed transfer into the error shown to the user. Errors of another kind pass through
// unchanged. A git failure loses its control characters, and when its text holds one of the auth
// phrases it is wrapped in sign-in advice with git's own words kept at the end.
Error map_transport_error(Error error) {
    if (error.kind() != Error::Kind::GitFailed) return error;
    const std::string message = tarnvik_core::transport::strip_controls(error.text());
    // The lowered copy serves the search alone; the returned text keeps git's original case.
    const std::string lower = tarnvik_core::text::ascii_lower(message);
    const bool auth = std::any_of(kAuthPhrases.begin(), kAuthPhrases.end(),
                                  [&](std::string_view p) { return lower.find(p) != std::string::npos; });
    if (!auth) return Error::git_failed(message);
    return Error::git_failed(fmt::format(
        "Authentication failed. For an SSH remote, set this repo's key in Remotes \u2192 SSH identity; if that key "
        "is passphrase-protected, add it to your ssh-agent first (ssh-add <key>) so it can be used without an "
        "interactive prompt. For HTTPS, sign in through your OS credential helper. [git: {}]",
        tarnvik_core::text::trim(message)));
}

// The mask is looked for before the general classification, so a URL copied back with its
// credential hidden gets advice about retyping it rather than a generic refusal.
Result<void> check_remote_url(std::string_view address) {
    if (address.find(tarnvik_core::url::kMask) != std::string_view::npos)
        return std::unexpected(Error::git_failed(
            "This URL still contains the hidden credential (\u2022\u2022\u2022). Type the full URL, or drop the "
            "credential and let your credential helper sign in."));
    if (auto refused = tarnvik_core::url::classify_remote_url(address))
        return std::unexpected(Error::git_failed(std::string(tarnvik_core::url::message(*refused))));
    return {};
}

// Accepts exactly 40 hex digits (SHA-1) or 64 (SHA-256), in either case. Abbreviated ids and names
// such as "HEAD" fail on length, which matters because the leases below must pin one exact commit.
bool is_full_oid(std::string_view value) noexcept {
    if (value.size() != 40 && value.size() != 64) return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace tarnvik_git_cli

namespace tarnvik_git_cli::parse {

// Reads `git push --porcelain` output line by line and reports the first usable ref line. For a
// line of "*", tab, "refs/heads/x:refs/heads/x", tab, "[new branch]", the branch is "x",
// new_branch is true and range stays unset. Nothing is returned when no line qualifies.
std::optional<PushRefStatus> push_porcelain(std::string_view output) {
    const std::string text = tarnvik_core::text::decode_utf8_lossy(output);
    // The views below all point into the decoded copy, so it has to outlive the loop; what goes
    // into the result is copied to its own strings.
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // When the last line has no newline, the rest becomes empty and the loop ends; adding 1 to
        // npos would wrap to 0 and read the same text again.
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return std::nullopt;
        const char flag = line.front();
        // Ref lines open with a one-character flag. Lines such as "To ..." or "Done" start with a
        // letter and are passed over here.
        if (flag != ' ' && flag != '!' && flag != '*' && flag != '+' && flag != '=') continue;
        const std::size_t t1 = line.find('\t');
        if (t1 == std::string_view::npos) continue;
        // The two tabs split the line into flag, refspec and summary; a line with fewer than two
        // tabs is not a ref line.
        const std::size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) continue;
        const std::string_view refs = line.substr(t1 + 1, t2 - t1 - 1);
        const std::size_t colon = refs.find(':');
        // A rejected ref ("!") changed nothing on the remote, so it is skipped and cannot be
        // reported as pushed.
        if (colon == std::string_view::npos || flag == '!') continue;

        PushRefStatus s;
        // The destination side names what changed on the remote:
        // "refs/heads/main:refs/heads/release" gives "release".
        std::string_view dest = refs.substr(colon + 1);
        dest = dest.substr(0, dest.find(':'));
        if (dest.starts_with("refs/heads/")) dest.remove_prefix(11);
        s.branch = std::string(dest);

        std::string_view summary = tarnvik_core::text::trim(line.substr(t2 + 1));
        // Cuts a trailing note before the ids are split. In "1a2b3c...4d5e6f (forced update)" the
        // note would otherwise end up inside the new id.
        if (summary.ends_with(")")) {
            const std::size_t note = summary.rfind(" (");
            if (note != std::string_view::npos) summary = summary.substr(0, note);
        }
        // Three dots mark a forced update and two a fast-forward. Three must be tried first: ".."
        // also matches inside "...", and "1a2b3c...4d5e6f" would then yield a new id of ".4d5e6f".
        for (std::string_view sep : {std::string_view("..."), std::string_view("..")}) {
            const std::size_t at = summary.find(sep);
            if (at == std::string_view::npos) continue;
            const std::string_view old_id = summary.substr(0, at), new_id = summary.substr(at + sep.size());
            // Both ends must be present, as the range is later joined into an "old..new" revision
            // expression.
            if (!old_id.empty() && !new_id.empty()) s.range = std::pair{std::string(old_id), std::string(new_id)};
            break;
        }
        s.up_to_date = flag == '=';
        s.new_branch = flag == '*' || summary.find("[new") != std::string_view::npos;
        return s;
    }
    return std::nullopt;
}

}  // namespace tarnvik_git_cli::parse

namespace tarnvik_git_cli {

namespace {

// A branch's upstream as its configuration names it: the remote (whose name may hold "/") and the
// branch on that remote. Reading the keys, rather than splitting "origin/x" at its first "/",
// keeps remotes such as "team/origin" whole.
struct Upstream {
    std::string remote;
    // Held without "refs/heads/", so it can be joined into refspecs and tracking names.
    std::string branch;
};

std::optional<Upstream> configured_upstream(const spawn::Git& git, std::string_view branch) {
    // A missing key and a failed git call both come back as an empty string, which the check below
    // treats as no upstream.
    auto key = [&](std::string_view name) -> std::string {
        auto got = git.run_with_stderr({"config", "--get", fmt::format("branch.{}.{}", branch, name)});
        return got && got->code == 0 ? tarnvik_core::text::decoded_trimmed(got->out) : std::string();
    };
    Upstream u{key("remote"), key("merge")};
    // "." is the repository itself: the upstream is a local branch, nothing to transfer.
    if (u.remote.empty() || u.remote == "." || u.branch.empty()) return std::nullopt;
    // The merge key normally holds a full ref: "refs/heads/main" becomes "main", 11 being the
    // length of the prefix.
    if (u.branch.starts_with("refs/heads/")) u.branch.erase(0, 11);
    return u;
}

// The short upstream name git prints for "{branch}@{upstream}", or nothing without one.
std::optional<std::string> upstream_query(const spawn::Git& git, std::string_view branch) {
    // The doubled braces are fmt escapes; for branch "main" git receives "main@{upstream}".
    auto out = git.run({"rev-parse", "--abbrev-ref", "--symbolic-full-name", fmt::format("{}@{{upstream}}", branch)});
    if (!out) return std::nullopt;
    return tarnvik_core::text::decoded_trimmed(*out);
}

// Drops the command's output and keeps success or the mapped error, for transfers whose text the
// caller does not need.
Result<void> transferred(const Result<std::string>& r) {
    if (!r) return std::unexpected(map_transport_error(r.error()));
    return {};
}

// A "+" refspec forces with no lease at all; forced pushes go through the lease instead.
std::optional<Error> plus_refspec(std::string_view refspec) {
    if (!refspec.starts_with("+")) return std::nullopt;
    return Error::git_failed(
        fmt::format("refusing a forced refspec without a lease: {}", tarnvik_core::quote::debug_literal(refspec)));
}

// Returns the error itself, so callers can write `if (auto bad = ...)` and leave before any
// command runs.
std::optional<Error> not_full_oid(std::string_view value) {
    if (is_full_oid(value)) return std::nullopt;
    return Error::git_failed(fmt::format("not a full object id: {}", tarnvik_core::quote::debug_literal(value)));
}

}  // namespace

Result<void> CliRepository::fetch(std::string_view remote) {
    if (auto bad = guard_ref(remote)) return std::unexpected(*bad);
    // Pruning also deletes tracking refs whose branch is gone from the remote. The "--" keeps the
    // name from being read as an option.
    return transferred(network_git().run({"fetch", "--prune", "--", std::string(remote)}));
}

// Moves a local branch to its upstream by fetching straight into it, without a checkout or merge.
Result<void> CliRepository::fast_forward(std::string_view branch) {
    if (auto bad = guard_ref(branch)) return std::unexpected(*bad);
    auto shown = upstream_query(git_, branch);
    if (!shown) return std::unexpected(Error::git_failed(fmt::format("{} has no upstream to pull from", branch)));
    // The first query tells whether any upstream exists; this one tells whether it can be fetched.
    // An upstream that is a local branch passes the first and fails here, and so gets the other
    // error.
    auto upstream = configured_upstream(git_, branch);
    if (!upstream)
        return std::unexpected(
            Error::git_failed(fmt::format("unexpected upstream {}", tarnvik_core::quote::debug_literal(*shown))));
    // A local "feature" that follows "main" fetches "main:feature". With no leading "+", git
    // refuses the update unless it is a fast-forward, so local commits are not overwritten.
    return transferred(network_git().run(
        {"fetch", "--", upstream->remote, fmt::format("{}:{}", upstream->branch, branch)}));
}

// Finds what a pull should merge from: the configured upstream if there is one, otherwise a
// tracking branch with the same name as the current branch, which it also tries to record as the
// upstream.
Result<std::string> CliRepository::pull_ref() {
    if (git_.run({"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"})) return std::string("@{u}");
    auto head = git_.run({"symbolic-ref", "--quiet", "--short", "HEAD"});
    if (!head) return std::unexpected(Error::git_failed("Not on a branch \u2014 nothing to pull."));
    const std::string branch = tarnvik_core::text::decoded_trimmed(*head);
    auto remotes = remote_names();
    if (!remotes) return std::unexpected(remotes.error());
    // The first remote in the list that has a matching branch wins, so with several candidates the
    // order of the names decides.
    for (const auto& remote : *remotes) {
        const std::string candidate = fmt::format("{}/{}", remote, branch);
        if (!git_.run({"rev-parse", "--verify", "--quiet", fmt::format("refs/remotes/{}^{{commit}}", candidate)}))
            continue;
        // Later pulls and pushes then know where this branch comes from.
        (void)git_.run({"branch", fmt::format("--set-upstream-to={}", candidate), branch});
        // Returned even if recording the upstream failed: the candidate names an existing tracking
        // ref and works without that setting.
        return candidate;
    }
    return std::unexpected(Error::git_failed(fmt::format(
        "'{}' has no upstream and no matching remote branch to pull from \u2014 publish it first (push).", branch)));
}

// A forced push replaces whatever the remote branch holds; the lease names the tip this repository
// last saw there, so a tip that a background fetch brought in is not silently thrown away with it.
Result<spawn::Args> CliRepository::forced_lease(std::string_view remote, std::string_view refspec) const {
    // Takes the part after the first colon, or the whole refspec without one: "main:release" gives
    // "release", and "main" gives "main".
    std::string dest(refspec.substr(refspec.find(':') == std::string_view::npos ? 0 : refspec.find(':') + 1));
    // "HEAD" names no branch on the remote, so the checked-out branch stands in for it; a detached
    // HEAD has none and is refused.
    if (dest == "HEAD" || dest.empty()) {
        auto head = git_.run({"symbolic-ref", "--quiet", "--short", "HEAD"});
        if (!head) return std::unexpected(Error::git_failed("not on a branch (detached HEAD) \u2014 check out a branch to push it"));
        dest = tarnvik_core::text::decoded_trimmed(*head);
    }
    if (dest.starts_with("refs/heads/")) dest.erase(0, 11);
    // Branch prefixes are already gone, so a remaining "refs/" means another namespace, such as
    // tags, and is kept as written.
    const std::string full = dest.starts_with("refs/") ? dest : "refs/heads/" + dest;
    // Stays empty when no tracking ref resolves. For "main" on "origin" with a known tip, the
    // lease reads "refs/heads/main:" followed by that tip.
    std::string seen;
    if (!dest.starts_with("refs/"))
        if (auto tip = rev_parse_commit(fmt::format("refs/remotes/{}/{}", remote, dest))) seen = *tip;
    // An empty expected id asks that the remote branch does not exist yet.
    return spawn::Args{fmt::format("--force-with-lease={}:{}", full, seen)};
}

Result<void> CliRepository::push(std::string_view remote, std::string_view refspec, bool force) {
    if (auto bad = guard_refs({remote, refspec})) return std::unexpected(*bad);
    // Refused with force set as well, since a "+" would bypass the lease added below.
    if (auto bad = plus_refspec(refspec)) return std::unexpected(*bad);
    spawn::Args args{"push"};
    // Without force no lease is added, and git's own refusal of non-fast-forward updates applies.
    if (force) {
        auto lease = forced_lease(remote, refspec);
        if (!lease) return std::unexpected(lease.error());
        args.insert(args.end(), lease->begin(), lease->end());
    }
    args.insert(args.end(), {"--", std::string(remote), std::string(refspec)});
    return transferred(network_git().run(args));
}

Result<void> CliRepository::push_branch(std::string_view remote, std::string_view branch) {
    if (auto bad = guard_refs({remote, branch})) return std::unexpected(*bad);
    auto query = git_.run_with_stderr(
        {"rev-parse", "--abbrev-ref", "--symbolic-full-name", fmt::format("{}@{{upstream}}", branch)});
    // A query that could not run counts as no upstream, so the push sets one; an upstream that is
    // already configured is left alone.
    const bool has_upstream = query && query->code == 0;
    spawn::Args args{"push"};
    if (!has_upstream) args.push_back("--set-upstream");
    args.insert(args.end(), {"--", std::string(remote), std::string(branch)});
    return transferred(network_git().run(args));
}

Result<void> CliRepository::push_tag(std::string_view remote, std::string_view tag) {
    if (auto bad = guard_refs({remote, tag})) return std::unexpected(*bad);
    // The full ref name keeps a branch with the same name as the tag from being pushed or making
    // the name ambiguous.
    return transferred(network_git().run({"push", "--", std::string(remote), fmt::format("refs/tags/{}", tag)}));
}

Result<tarnvik_core::PushReport> CliRepository::push_report(std::string_view remote, std::string_view refspec,
                                                            bool force) {
    if (auto bad = guard_refs({remote, refspec})) return std::unexpected(*bad);
    if (auto bad = plus_refspec(refspec)) return std::unexpected(*bad);
    // Porcelain output is the tab-separated form that push_porcelain reads.
    spawn::Args args{"push", "--porcelain"};
    if (force) {
        auto lease = forced_lease(remote, refspec);
        if (!lease) return std::unexpected(lease.error());
        args.insert(args.end(), lease->begin(), lease->end());
    }
    args.insert(args.end(), {"--", std::string(remote), std::string(refspec)});
    auto out = network_git().run(args);
    if (!out) return std::unexpected(map_transport_error(out.error()));
    auto status = parse::push_porcelain(*out);
    // The push itself succeeded by now, so output without a usable ref line gives an empty report
    // rather than an error.
    if (!status) return tarnvik_core::PushReport{};
    std::uint32_t commits = 0;
    // Counts what the new tip has and the old one lacks; after a forced update, commits that were
    // dropped are not in this number.
    if (status->range) commits = rev_count(fmt::format("{}..{}", status->range->first, status->range->second));
    else if (status->new_branch) commits = rev_count(status->branch);
    return tarnvik_core::PushReport{status->up_to_date, status->new_branch, commits, status->branch};
}

// Chooses where a force push goes, for both the plan and the push itself. A usable upstream wins,
// even under another branch name; then "origin", then a sole remote, the last two with the local
// branch's own name.
Result<CliRepository::PushTarget> CliRepository::force_target() {
    auto current = current_branch();
    if (!current) return std::unexpected(current.error());
    if (!*current)
        return std::unexpected(
            Error::git_failed("not on a branch (detached HEAD) \u2014 check out a branch to push it"));
    const std::string& branch = **current;
    if (upstream_query(git_, branch))
        if (auto upstream = configured_upstream(git_, branch))
            return PushTarget{branch, upstream->remote, upstream->branch};
    auto remotes = remote_names();
    // A failed listing is treated as no remotes and ends in the "No configured push destination"
    // error.
    const std::vector<std::string> names = remotes ? *remotes : std::vector<std::string>{};
    std::string remote;
    if (std::find(names.begin(), names.end(), "origin") != names.end()) remote = "origin";
    else if (names.size() == 1) remote = names.front();
    else return std::unexpected(Error::git_failed("No configured push destination."));
    return PushTarget{branch, remote, branch};
}

// Previews a force push. It fetches first, so that the commits listed as replaced come from the
// remote's present tip and not from an older tracking ref.
Result<tarnvik_core::ForcePushPlan> CliRepository::force_push_plan() {
    auto target = force_target();
    if (!target) return std::unexpected(target.error());
    const std::string tracking = fmt::format("refs/remotes/{}/{}", target->remote, target->remote_branch);
    // The "+" lets the tracking ref follow a remote branch that was itself rewritten; it changes
    // no local branch.
    auto fetched = network_git().run(
        {"fetch", "--no-tags", "--", target->remote, fmt::format("+refs/heads/{}:{}", target->remote_branch, tracking)});
    auto local = rev_parse_commit(fmt::format("refs/heads/{}", target->branch));
    if (!local) return std::unexpected(local.error());

    tarnvik_core::ForcePushPlan plan;
    plan.branch = target->branch;
    plan.remote = target->remote;
    plan.remoteBranch = target->remote_branch;
    plan.localOid = *local;
    if (!fetched) {
        Error e = map_transport_error(fetched.error());
        // A remote branch that does not exist yet is a valid case: remoteOid stays unset and the
        // plan has nothing to replace. Any other fetch failure ends the plan, as the tracking ref
        // may be stale.
        if (e.kind() != Error::Kind::GitFailed || e.text().find("couldn't find remote ref") == std::string::npos)
            return std::unexpected(e);
    } else {
        auto remote_tip = rev_parse_commit(tracking);
        if (!remote_tip) return std::unexpected(remote_tip.error());
        plan.remoteOid = *remote_tip;
    }
    if (plan.remoteOid) {
        // "a..b" means commits reachable from b but not from a. With local A-B-C and remote A-B-D,
        // lost holds D and gained holds C.
        const std::string lost = fmt::format("{}..{}", *local, *plan.remoteOid);
        const std::string gained = fmt::format("{}..{}", *plan.remoteOid, *local);
        auto replaced = log_range(lost, 200);
        if (!replaced) return std::unexpected(replaced.error());
        auto pushed = log_range(gained, 200);
        if (!pushed) return std::unexpected(pushed.error());
        plan.replaced = std::move(*replaced);
        // The totals are counted separately from the lists, which are requested with 200, so a
        // total need not equal its list's length.
        plan.replacedTotal = rev_count(lost);
        plan.pushed = std::move(*pushed);
        plan.pushedTotal = rev_count(gained);
    } else {
        // With no remote tip to compare against, the local branch's own history stands as what
        // would be pushed.
        auto pushed = log_range(*local, 200);
        if (!pushed) return std::unexpected(pushed.error());
        plan.pushed = std::move(*pushed);
        plan.pushedTotal = rev_count(*local);
    }
    return plan;
}

// Overwrites the remote branch only while it still sits at the id the caller passes. That id, not
// the tracking ref, forms the lease, so a fetch made in between cannot quietly widen what gets
// replaced.
Result<tarnvik_core::ForcePushReport> CliRepository::force_push(std::string_view expected_remote_oid) {
    if (auto bad = not_full_oid(expected_remote_oid)) return std::unexpected(*bad);
    auto target = force_target();
    if (!target) return std::unexpected(target.error());
    auto local = rev_parse_commit(fmt::format("refs/heads/{}", target->branch));
    if (!local) return std::unexpected(local.error());
    // Counts commits on the expected remote tip that the local branch lacks, the ones this push
    // drops from the remote branch.
    const std::uint32_t replaced = rev_count(fmt::format("{}..{}", *local, expected_remote_oid));
    auto pushed = network_git().run(
        {"push", fmt::format("--force-with-lease=refs/heads/{}:{}", target->remote_branch, expected_remote_oid), "--",
         target->remote, fmt::format("refs/heads/{}:refs/heads/{}", target->branch, target->remote_branch)});
    if (!pushed) return std::unexpected(map_transport_error(pushed.error()));
    // Carries both the replaced tip and the pushed one, the two ids restore_remote_branch needs to
    // reverse the push.
    return tarnvik_core::ForcePushReport{target->branch,
                                         target->remote,
                                         target->remote_branch,
                                         std::string(expected_remote_oid),
                                         *local,
                                         replaced};
}

// Points a remote branch back at an earlier commit, provided it still holds expected_current_oid;
// if someone has pushed since, the lease makes git refuse.
Result<void> CliRepository::restore_remote_branch(std::string_view remote, std::string_view remote_branch,
                                                  std::string_view restore_oid, std::string_view expected_current_oid) {
    if (auto bad = guard_refs({remote, remote_branch})) return std::unexpected(*bad);
    if (auto bad = not_full_oid(restore_oid)) return std::unexpected(*bad);
    if (auto bad = not_full_oid(expected_current_oid)) return std::unexpected(*bad);
    auto remotes = remote_names();
    const std::vector<std::string> names = remotes ? *remotes : std::vector<std::string>{};
    // git push also accepts a URL or path in this position, so the name must match a configured
    // remote. A failed listing leaves no names and is refused too.
    if (std::find(names.begin(), names.end(), remote) == names.end())
        return std::unexpected(
            Error::git_failed(fmt::format("no remote named {}", tarnvik_core::quote::debug_literal(remote))));
    // The source is a bare id, from which git cannot infer a branch, so the destination is spelled
    // out in full. The commit must still exist in the local repository.
    return transferred(network_git().run(
        {"push", fmt::format("--force-with-lease=refs/heads/{}:{}", remote_branch, expected_current_oid), "--",
         std::string(remote), fmt::format("{}:refs/heads/{}", restore_oid, remote_branch)}));
}

}  // namespace tarnvik_git_cli
