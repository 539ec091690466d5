// Diffs, comparisons and merge previews.
#include <fmt/format.h>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/quote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;
namespace diff = tarnvik_core::diff;
namespace parse = tarnvik_core::parse;
namespace text = tarnvik_core::text;

namespace {

// Ids of the tree with no entries, one for each of git's hash formats. Diffing from it shows all
// files of the other side as added.
constexpr std::string_view kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
constexpr std::string_view kEmptyTreeSha256 = "6ef19b41225c5369f1c104d45d8d85efa9b057b53b14b4b9b939dd74decc5321";
constexpr std::uint32_t kDefaultContext = 3;
// The cap holds for each direction separately, so a list of exactly 300 commits may stand for a
// longer history.
constexpr std::uint64_t kCompareLimit = 300;

// For git diff, "A...B" compares the merge base of A and B with B. Changes made only on A since
// the two parted therefore don't appear.
std::string three_dot(std::string_view from, std::string_view to) { return fmt::format("{}...{}", from, to); }
std::string context_arg(std::uint32_t n) { return fmt::format("-U{}", n); }

// A name as git printed it on a line of its own: C-quoting (kept for control characters, quotes and
// backslashes even with core.quotePath off) undone.
std::string path_from_line(std::string_view line) {
    std::string decoded = text::decode_utf8_lossy(line);
    // A leading quote is a sure sign of quoting, because git also quotes a name that really begins
    // with one. For example, "a\tb" inside quotes becomes a name with a tab between a and b.
    if (!decoded.empty() && decoded.front() == '"') return tarnvik_core::quote::unquote_c(decoded);
    return decoded;
}

}  // namespace

auto CliRepository::diff_file(std::string_view path, bool staged) -> Result<diff::FileDiff> {
    return diff_file_context(path, staged, kDefaultContext);
}

// Unstaged compares the work tree with the index, staged compares the index with HEAD. An unstaged
// request that shows nothing may take up to two more git runs to find out whether the file is
// untracked.
auto CliRepository::diff_file_context(std::string_view path, bool staged, std::uint32_t context)
    -> Result<diff::FileDiff> {
    if (auto bad = guard_ref(path)) return std::unexpected(*bad);
    spawn::Args args{"diff", "--no-color", context_arg(context)};
    if (staged) args.emplace_back("--cached");
    args.emplace_back("--");
    args.emplace_back(path);
    auto out = git_.run_paths(args);
    if (!out) return std::unexpected(out.error());
    auto d = parse::file_diff(*out, path);
    // A binary file has no hunks even when it changed, so it is tested by its own flag. A staged
    // request ends here too, as an untracked file has nothing in the index to show.
    if (!d.hunks.empty() || staged || d.binary) return d;

    // No changes shown: either tracked and unchanged, or untracked, which git diff does not see.
    auto tracked = git_.run_paths_with_status({"ls-files", "--error-unmatch", "--", std::string(path)});
    if (!tracked) return std::unexpected(tracked.error());
    // With --error-unmatch, ls-files exits 0 only if the index knows the path, so here an empty
    // diff truly means no change.
    if (tracked->code == 0) return d;
    // Comparing with /dev/null outside the index shows the whole file as added. git exits 1 when
    // the two differ, which is the expected outcome, so the exit code is not treated as a failure.
    auto added = git_.run_with_stderr(
        {"diff", "--no-color", context_arg(context), "--no-index", "--", "/dev/null", std::string(path)});
    if (!added) return std::unexpected(added.error());
    return parse::file_diff(added->out, path);
}

// Takes the same decisions as diff_file_context but writes the JSON reply directly, without
// building a FileDiff first. A missing context means the default of 3 lines.
auto CliRepository::diff_file_json(std::string_view path, bool staged, std::optional<std::uint32_t> context,
                                   parse::FileDiffJson::Room room) -> Result<std::string> {
    if (auto bad = guard_ref(path)) return std::unexpected(*bad);
    const std::string lines = context_arg(context.value_or(kDefaultContext));
    spawn::Args args{"diff", "--no-color", lines};
    if (staged) args.emplace_back("--cached");
    args.emplace_back("--");
    args.emplace_back(path);
    // Written as git writes, so the reply is ready about when git ends.
    parse::FileDiffJson out(path, room);
    auto done = git_.run_paths_streaming(args, [&out](std::string_view piece) { out.feed(piece); });
    if (!done) return std::unexpected(std::move(done.error()));
    // The input is closed before asking whether anything was shown, so the answer covers all of
    // git's output.
    out.end();
    if (!out.shows_nothing() || staged) return std::move(out).finish();

    // As diff_file_context: tracked and unchanged, or untracked, which git diff does not see.
    auto tracked = git_.run_paths_with_status({"ls-files", "--error-unmatch", "--", std::string(path)});
    if (!tracked) return std::unexpected(tracked.error());
    // The first writer supplies the reply for an unchanged file. Finishing uses the writer up, so
    // it must not be touched afterwards.
    if (tracked->code == 0) return std::move(out).finish();
    auto added = git_.run_with_stderr({"diff", "--no-color", lines, "--no-index", "--", "/dev/null", std::string(path)});
    if (!added) return std::unexpected(added.error());
    // A fresh writer is needed because the first has already been fed and ended on the empty diff.
    parse::FileDiffJson untracked(path, room);
    untracked.feed(added->out);
    return std::move(untracked).finish();
}

auto CliRepository::diff_refs(std::string_view from, std::string_view to) -> Result<FileDiffs> {
    return diff_refs_context(from, to, kDefaultContext);
}

auto CliRepository::diff_refs_context(std::string_view from, std::string_view to, std::uint32_t context)
    -> Result<FileDiffs> {
    if (auto bad = guard_refs({from, to})) return std::unexpected(*bad);
    // The range stands between the two markers: the first stops it being read as an option, the
    // last stops it being read as a path.
    auto out = git_.run({"diff", "--no-color", context_arg(context), "--end-of-options", three_dot(from, to), "--"});
    if (!out) return std::unexpected(out.error());
    return parse::multi_file_diff(*out);
}

// Uses the same three-dot range as diff_refs, so the names belong to the changes that diff shows
// and can be passed on to diff_refs_paths.
auto CliRepository::changed_paths(std::string_view from, std::string_view to) -> Result<Paths> {
    if (auto bad = guard_refs({from, to})) return std::unexpected(*bad);
    auto out = git_.run({"diff", "--no-color", "--name-only", "--end-of-options", three_dot(from, to), "--"});
    if (!out) return std::unexpected(out.error());
    Paths paths;
    std::string_view rest = *out;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        // Without a newline the position is npos and substr takes all that is left, so an
        // unterminated last line is still kept.
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        std::string decoded = text::decode_utf8_lossy(line);
        std::string_view trimmed = text::trim(decoded);
        if (trimmed.empty()) continue;
        paths.push_back(path_from_line(trimmed));
    }
    return paths;
}

auto CliRepository::diff_refs_paths(std::string_view from, std::string_view to, const Paths& paths)
    -> Result<FileDiffs> {
    if (auto bad = guard_refs({from, to})) return std::unexpected(*bad);
    // With nothing after "--" git would diff every file, so an empty selection has to be answered
    // here.
    if (paths.empty()) return FileDiffs{};
    // One path that begins with "-" refuses the whole request before git is run.
    for (const auto& p : paths)
        if (!p.empty() && p.front() == '-')
            return std::unexpected(Error::git_failed(fmt::format("unexpected path {}", tarnvik_core::quote::debug_literal(p))));
    spawn::Args args{"diff", "--no-color", context_arg(kDefaultContext), "--end-of-options", three_dot(from, to), "--"};
    // The paths must follow the "--" that ends the list above, or git could take them for
    // revisions.
    args.insert(args.end(), paths.begin(), paths.end());
    auto out = git_.run_paths(args);
    if (!out) return std::unexpected(out.error());
    return parse::multi_file_diff(*out);
}

// Runs git twice, once for each file's kind of change and once for its added and removed line
// counts, and joins the two outputs.
auto CliRepository::diff_stat(std::string_view from, std::string_view to) -> Result<std::vector<diff::FileStat>> {
    if (auto bad = guard_refs({from, to})) return std::unexpected(*bad);
    // The empty tree shares no history with anything, so a root commit is measured against it
    // directly: the three-dot form would ask for a merge base git cannot find.
    spawn::Args endpoints = from == kEmptyTree || from == kEmptyTreeSha256
                                ? spawn::Args{std::string(from), std::string(to)}
                                : spawn::Args{three_dot(from, to)};
    // Both runs need -M and the same endpoints so that they agree on which files were renamed.
    // With -z the names end in NUL and come unquoted, so path_from_line is not needed.
    spawn::Args name_args{"diff", "--name-status", "-z", "-M", "--end-of-options"},
        num_args{"diff", "--numstat", "-z", "-M", "--end-of-options"};
    name_args.insert(name_args.end(), endpoints.begin(), endpoints.end());
    num_args.insert(num_args.end(), endpoints.begin(), endpoints.end());
    name_args.emplace_back("--");
    num_args.emplace_back("--");
    auto names = git_.run(name_args);
    if (!names) return std::unexpected(names.error());
    auto nums = git_.run(num_args);
    if (!nums) return std::unexpected(nums.error());
    return parse::diff_stat(*names, *nums);
}

namespace {

// Commits on head that base lacks, and on base that head lacks, each list capped.
Result<std::pair<CliRepository::Commits, CliRepository::Commits>> sides(CliRepository& repo, std::string_view base,
                                                                        std::string_view head) {
    // "base..head" lists what head reaches and base does not; the swapped range below gives the
    // other direction.
    auto ahead = repo.log_range(fmt::format("{}..{}", base, head), kCompareLimit);
    if (!ahead) return std::unexpected(ahead.error());
    auto behind = repo.log_range(fmt::format("{}..{}", head, base), kCompareLimit);
    if (!behind) return std::unexpected(behind.error());
    return std::make_pair(std::move(*ahead), std::move(*behind));
}

}  // namespace

auto CliRepository::compare_stat(std::string_view base, std::string_view head)
    -> Result<tarnvik_core::compare::BranchComparisonStat> {
    // The names are guarded one by one, before sides joins them into a single range string.
    if (auto bad = guard_refs({base, head})) return std::unexpected(*bad);
    auto both = sides(*this, base, head);
    if (!both) return std::unexpected(both.error());
    // The commit lists run both ways, but the files run one way only: from the merge base to head.
    auto files = diff_stat(base, head);
    if (!files) return std::unexpected(files.error());
    return tarnvik_core::compare::BranchComparisonStat{std::move(both->first), std::move(both->second),
                                                       std::move(*files)};
}

// Like compare_stat, but with full diffs in place of counts, which makes a much larger result for
// branches far apart.
auto CliRepository::compare(std::string_view base, std::string_view head)
    -> Result<std::tuple<Commits, Commits, FileDiffs>> {
    if (auto bad = guard_refs({base, head})) return std::unexpected(*bad);
    auto both = sides(*this, base, head);
    if (!both) return std::unexpected(both.error());
    auto files = diff_refs(base, head);
    if (!files) return std::unexpected(files.error());
    return std::make_tuple(std::move(both->first), std::move(both->second), std::move(*files));
}

namespace {

// The first parent of a commit, or the empty tree for a root commit.
Result<std::string> parent_of(const spawn::Git& git, std::string_view oid) {
    // %P prints the parent ids on one line with spaces between them, and an empty line for a root
    // commit.
    auto out = git.run({"log", "-1", "--format=%P", "--end-of-options", std::string(oid), "--"});
    if (!out) return std::unexpected(out.error());
    std::string decoded = text::decode_utf8_lossy(*out);
    auto words = text::split_whitespace(decoded);
    // For a merge that prints "p1 p2" this gives p1, so the callers show what the merge brought
    // into the branch it was made on.
    return words.empty() ? std::string(kEmptyTree) : std::string(words.front());
}

}  // namespace

auto CliRepository::commit_diff(std::string_view oid) -> Result<FileDiffs> {
    if (auto bad = guard_ref(oid)) return std::unexpected(*bad);
    auto parent = parent_of(git_, oid);
    if (!parent) return std::unexpected(parent.error());
    // Two separate endpoints compare the trees directly. A three-dot range would fail for a root
    // commit, because the empty tree has no merge base.
    auto out = git_.run({"diff", "--no-color", context_arg(kDefaultContext), "--end-of-options", *parent, std::string(oid), "--"});
    if (!out) return std::unexpected(out.error());
    return parse::multi_file_diff(*out);
}

// Limiting the diff to one path hides the old name of a renamed file, so a file renamed in this
// commit appears as added.
auto CliRepository::file_diff_at(std::string_view oid, std::string_view path) -> Result<diff::FileDiff> {
    if (auto bad = guard_ref(oid)) return std::unexpected(*bad);
    auto parent = parent_of(git_, oid);
    if (!parent) return std::unexpected(parent.error());
    auto out = git_.run_paths(
        {"diff", "--no-color", context_arg(kDefaultContext), "--end-of-options", *parent, std::string(oid), "--", std::string(path)});
    if (!out) return std::unexpected(out.error());
    return parse::file_diff(*out, path);
}

auto CliRepository::stash_show(std::uint64_t index) -> Result<FileDiffs> {
    // -p asks for the patch instead of the summary, and -u includes the untracked files that
    // stash_push may have stored.
    auto out = git_.run({"stash", "show", "--no-color", "-p", "-u", context_arg(kDefaultContext),
                         fmt::format("stash@{{{}}}", index)});
    if (!out) return std::unexpected(out.error());
    return parse::multi_file_diff(*out);
}

auto CliRepository::merge_preview(std::string_view source) -> Result<tarnvik_core::MergePreview> {
    // HEAD stands for whatever is checked out, so this previews merging source into the current
    // branch.
    return merge_preview_into("HEAD", source);
}

// merge-tree does the merge in git's object store and leaves the index and work tree alone, so a
// preview is possible with uncommitted changes present. It exits 0 for a clean merge and 1 for
// conflicts.
auto CliRepository::merge_preview_into(std::string_view target, std::string_view source)
    -> Result<tarnvik_core::MergePreview> {
    if (auto bad = guard_refs({target, source})) return std::unexpected(*bad);
    auto run = git_.run_with_stderr(
        {"merge-tree", "--write-tree", "--name-only", std::string(target), std::string(source)});
    if (!run) return std::unexpected(run.error());
    tarnvik_core::MergePreview preview;
    std::string_view out = run->out;
    // Each call takes one line off the front of out, so the calls must follow the order of git's
    // output. The lines are views into run->out and are valid only while run lives.
    auto next_line = [&out]() {
        std::size_t nl = out.find('\n');
        std::string_view line = out.substr(0, nl);
        out = nl == std::string_view::npos ? std::string_view() : out.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    // An unknown revision also exits 1, with nothing on standard output.
    if (run->code == 1 && !out.empty()) {
        preview.clean = false;
        // A conflicted merge counts as a change without comparing any trees.
        preview.changes = true;
        next_line();  // the written tree
        while (!out.empty()) {
            std::string_view line = next_line();
            std::string decoded = text::decode_utf8_lossy(line);
            // An empty line ends the names; git's messages come after it and must not be taken for
            // paths. From a tree id, "a.txt", an empty line and "CONFLICT ..." only "a.txt" is
            // kept.
            if (text::trim(decoded).empty()) break;
            preview.conflicts.push_back(path_from_line(line));
        }
        return preview;
    }
    if (run->code == 0) {
        std::string tree = text::decode_utf8_lossy(next_line());
        // The suffix resolves the commit to its tree, because merge-tree printed a tree id and not
        // a commit id. The doubled braces are fmt's escape: HEAD becomes "HEAD^{tree}".
        auto target_tree = git_.run({"rev-parse", fmt::format("{}^{{tree}}", target)});
        if (!target_tree) return std::unexpected(target_tree.error());
        std::string decoded = text::decode_utf8_lossy(*target_tree);
        preview.clean = true;
        // Equal trees mean the merge would alter no file, for instance when source is already
        // contained in target.
        preview.changes = text::trim(decoded) != text::trim(tree);
        return preview;
    }
    // Reached by exit codes above 1 and by an exit of 1 without output, so an unknown revision is
    // reported as an error and not as a conflict.
    return std::unexpected(Error::git_failed(fmt::format("git merge-tree (exit {}): {}", run->code, run->err)));
}

}  // namespace tarnvik_git_cli
