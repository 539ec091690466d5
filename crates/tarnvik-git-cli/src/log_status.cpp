// Commit history and working-tree status.
#include "tarnvik_git_cli/log_status.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tarnvik_core/quote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;
using Commits = std::vector<tarnvik_core::model::Commit>;

namespace {

std::string max_count(std::uint64_t n) { return fmt::format("--max-count={}", n); }

// For output read whole: a failed run passes its error through untouched, and parsing starts only
// once git has ended. Listings that can be long go through streamed instead.
Result<Commits> parsed(Result<std::string> out) {
    if (!out) return std::unexpected(std::move(out.error()));
    return parse::log(*out);
}

// Parses while git writes: the listing is built as the output arrives, not after git ends.
// `each`, when given, sees every commit as soon as its last field has arrived. Without `keep` the
// commits are dropped once seen and the list returned holds at most the last one.
Result<Commits> streamed(const spawn::Git& git, const spawn::Args& args, std::uint64_t max,
                         const tarnvik_core::Repository::CommitVisitor& each = {}, bool keep = true) {
    tarnvik_core::parse::LogReader reader(keep ? max : 0);
    // Index of the first commit in the reader that `each` has not been given yet.
    std::size_t seen = 0;
    auto done = git.run_streaming(args, [&](std::string_view piece) {
        reader.feed(piece);
        // A piece may end in the middle of a commit, so only those counted by complete() are
        // handed out. If the first piece finishes three commits, `each` gets 0, 1 and 2 and seen
        // becomes 3; when the next piece finishes one more, only index 3 is visited.
        if (each)
            for (; seen < reader.complete(); ++seen) each(reader.at(seen));
        // Must come after the visit, since the finished commits are gone afterwards. Indexes then
        // start over, hence seen goes back to 0.
        if (!keep) {
            reader.forget_complete();
            seen = 0;
        }
    });
    // `each` may already have been given commits by the time git fails; the error does not take
    // them back.
    if (!done) return std::unexpected(std::move(done.error()));
    auto listed = std::move(reader).finish();
    // finish() can yield a commit that complete() had not counted yet, so the visitor gets
    // whatever remains from seen onwards.
    if (listed && each)
        for (; seen < listed->size(); ++seen) each((*listed)[seen]);
    return listed;
}

// A listing of log_args without message bodies.
void summaries_only(spawn::Args& args) {
    // The full format is found by value and swapped in place. The arguments must come from
    // log_args and still hold it, because the result of find is dereferenced without a check
    // against end().
    const auto format = std::find(args.begin(), args.end(), tarnvik_core::parse::kLogFormatArgs[1]);
    *format = tarnvik_core::parse::kLogSummaryFormatArgs[1];
}

}  // namespace

// "log" comes first, then the format arguments, then the extras in the order given. Callers build
// on this: they insert around the leading "log", and end their extras with revisions and paths.
spawn::Args log_args(std::initializer_list<std::string_view> extra) {
    spawn::Args args{"log"};
    args.reserve(extra.size() + 3);
    for (auto a : tarnvik_core::parse::kLogFormatArgs) args.emplace_back(a);
    for (auto a : extra) args.emplace_back(a);
    return args;
}

spawn::Args log_all_args(std::uint64_t n) {
    spawn::Args args = log_args({});
    // Position 1 keeps "log" in front as the subcommand, giving: log --all --topo-order, the
    // format arguments, --max-count=n.
    args.insert(args.begin() + 1, {"--all", "--topo-order"});
    args.push_back(max_count(n));
    return args;
}

spawn::Args log_all_summaries_args(std::uint64_t n) {
    spawn::Args args = log_all_args(n);
    summaries_only(args);
    return args;
}

// --branch adds the branch and upstream headers that status() reads, -z ends names with NUL
// instead of quoting them, and --untracked-files=all lists the files inside an untracked folder
// rather than just the folder.
spawn::Args status_args() { return {"status", "--porcelain=v2", "--branch", "--untracked-files=all", "-z"}; }

Result<tarnvik_core::model::Status> CliRepository::status() {
    auto out = git_.run(status_args());
    if (!out) return std::unexpected(std::move(out.error()));
    auto st = parse::status_v2(*out);
    // Without a branch there is no name to look for on a remote, and a configured upstream wins
    // over the search below.
    if (!st.branch || st.upstream) return st;
    // No configured upstream: take the first remote that has a branch of the same name.
    auto remotes = remote_names();
    if (!remotes) return std::unexpected(std::move(remotes.error()));
    for (const auto& remote : *remotes) {
        const std::string remote_ref = fmt::format("refs/remotes/{}/{}", remote, *st.branch);
        // On branch main with remote origin this asks for refs/remotes/origin/main. A failed probe
        // is no error, it just moves on to the next remote; if none matches, the status is
        // returned as parsed.
        auto probe = git_.run({"rev-parse", "--verify", "--quiet", remote_ref});
        if (!probe) continue;
        // The full refs/heads/ name keeps a tag of the same name from being counted instead.
        auto counts = ahead_behind("refs/heads/" + *st.branch, remote_ref);
        if (!counts) return std::unexpected(std::move(counts.error()));
        st.upstream = fmt::format("{}/{}", remote, *st.branch);
        st.ahead = counts->first;
        st.behind = counts->second;
        break;
    }
    return st;
}

Result<Commits> CliRepository::log(std::string_view rev, std::uint64_t n) {
    // --end-of-options keeps a revision that starts with a dash from being read as an option, and
    // the closing "--" keeps it from being taken for a path.
    return streamed(git_, log_args({"--topo-order", max_count(n), "--end-of-options", rev, "--"}), n);
}

Result<Commits> CliRepository::log_all(std::uint64_t n) { return streamed(git_, log_all_args(n), n); }

Result<Commits> CliRepository::log_all_summaries(std::uint64_t n, const CommitVisitor& each) {
    return streamed(git_, log_all_summaries_args(n), n, each);
}

// Counts in the visitor because the returned list does not hold the commits already seen. `each`
// is called without a test, so it must be set.
Result<std::size_t> CliRepository::stream_all_summaries(std::uint64_t n, const CommitVisitor& each) {
    std::size_t count = 0;
    auto listed = streamed(
        git_, log_all_summaries_args(n), n,
        [&](const tarnvik_core::model::Commit& c) {
            ++count;
            each(c);
        },
        false);
    if (!listed) return std::unexpected(std::move(listed.error()));
    return count;
}

// The range takes the revision's place in the arguments: main..topic lists commits reachable from
// topic but not from main.
Result<Commits> CliRepository::log_range(std::string_view range, std::uint64_t n) {
    return streamed(git_, log_args({"--topo-order", max_count(n), "--end-of-options", range, "--"}), n);
}

Result<Commits> CliRepository::commits_at(const std::vector<tarnvik_core::model::Oid>& oids) {
    if (oids.empty()) return Commits{};
    std::string input;
    for (const auto& oid : oids) {
        // One refused id fails the whole call before git is started.
        if (auto bad = guard_ref(oid)) return std::unexpected(std::move(*bad));
        // The ids travel one per line on standard input (no argument-length limit); a line break
        // inside one would smuggle in a second revision.
        if (oid.find_first_of("\n\r") != std::string::npos)
            return std::unexpected(Error::git_failed(
                fmt::format("refusing multi-line ref: {}", tarnvik_core::quote::debug_literal(oid))));
        input += oid;
        input += '\n';
    }
    // --no-walk shows the named commits without their ancestors. git sorts them by commit time, so
    // match results by id, not by position in oids.
    return parsed(git_.run_stdin(log_args({"--no-walk", "--stdin"}), input));
}

namespace {

// The filtered listing; with `summaries` git leaves every message body out.
Result<Commits> filtered(const spawn::Git& git, std::string_view rev, std::uint64_t n,
                         const tarnvik_core::history::HistoryFilter& filter, bool summaries) {
    if (auto bad = guard_ref(rev)) return std::unexpected(std::move(*bad));
    spawn::Args args = log_args({"--topo-order", max_count(n), "--regexp-ignore-case"});
    if (summaries) summaries_only(args);
    // Each value is joined to its option in one argument, so a value starting with a dash cannot
    // become an option of its own.
    if (auto author = tarnvik_core::history::field(filter.author)) args.push_back("--author=" + *author);
    if (auto grep = tarnvik_core::history::field(filter.grep)) {
        // The message text is matched as written: "fix(ui)" looks for those very characters, not
        // for a regular expression.
        args.emplace_back("--fixed-strings");
        args.push_back("--grep=" + *grep);
    }
    if (auto since = tarnvik_core::history::field(filter.since)) args.push_back("--since=" + *since);
    if (auto until = tarnvik_core::history::field(filter.until)) args.push_back("--until=" + *until);
    // Every option has to be added before this point; after it git expects revisions and paths.
    args.emplace_back("--end-of-options");
    args.emplace_back(rev);
    args.emplace_back("--");
    if (auto path = tarnvik_core::history::field(filter.path)) args.push_back(*path);
    return streamed(git, args, n);
}

}  // namespace

Result<Commits> CliRepository::history(std::string_view rev, std::uint64_t n,
                                       const tarnvik_core::history::HistoryFilter& filter) {
    return filtered(git_, rev, n, filter, false);
}

Result<Commits> CliRepository::history_summaries(std::string_view rev, std::uint64_t n,
                                                 const tarnvik_core::history::HistoryFilter& filter) {
    return filtered(git_, rev, n, filter, true);
}

// Three outcomes: the commit id, an empty optional for a branch without commits, or an error. A
// failed rev-parse cannot tell the last two apart, so the following steps look at what HEAD names.
Result<std::optional<tarnvik_core::model::Oid>> CliRepository::head_oid() {
    if (auto out = git_.run({"rev-parse", "--verify", "--quiet", "HEAD"})) {
        auto oid = tarnvik_core::text::decoded_trimmed(*out);
        if (!oid.empty()) return oid;
    }
    const auto unreadable = [] { return std::unexpected(Error::git_failed("could not read HEAD")); };
    auto sym = git_.run_with_stderr({"symbolic-ref", "-q", "HEAD"});
    if (!sym) return std::unexpected(std::move(sym.error()));
    const auto ref = tarnvik_core::text::decoded_trimmed(sym->out);
    // symbolic-ref exits non-zero when HEAD is detached. Such a HEAD names no branch that could be
    // unborn, so failing to resolve it is an error.
    if (sym->code != 0 || ref.empty()) return unreadable();
    auto exists = git_.run_with_stderr({"show-ref", "--verify", "--quiet", ref});
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (exists->code != 0) return std::optional<tarnvik_core::model::Oid>{};  // unborn branch
    // The branch ref exists, yet HEAD gave no commit id.
    return unreadable();
}

namespace {

// A file's history across renames; its path is checked to stay inside the work tree.
Result<spawn::Args> file_history_args(const CliRepository& repo, std::string_view path, std::uint64_t n) {
    // Only the check is used; git gets the path as the caller wrote it.
    if (auto inside = repo.resolve_in_workdir(path); !inside) return std::unexpected(std::move(inside.error()));
    spawn::Args args = log_args({"--follow", max_count(n), "--", path});
    // A global git option, so it must stand before "log". With it a file named a[1].txt is looked
    // up by that name, not as a pattern.
    args.insert(args.begin(), "--literal-pathspecs");
    return args;
}

}  // namespace

Result<Commits> CliRepository::file_history(std::string_view path, std::uint64_t n) {
    auto args = file_history_args(*this, path, n);
    if (!args) return std::unexpected(std::move(args.error()));
    return streamed(git_, *args, n);
}

Result<void> CliRepository::stream_file_history(std::string_view path, std::uint64_t n, const CommitVisitor& each) {
    auto args = file_history_args(*this, path, n);
    if (!args) return std::unexpected(std::move(args.error()));
    // keep is off: commits reach the caller through `each` alone, and some may have arrived before
    // an error is returned.
    auto listed = streamed(git_, *args, n, each, false);
    if (!listed) return std::unexpected(std::move(listed.error()));
    return {};
}

}  // namespace tarnvik_git_cli
