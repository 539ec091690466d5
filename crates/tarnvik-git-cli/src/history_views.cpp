// History views: blame, reflog, code search, tree and file reading at a revision, and insights.
// (Tags live with the branch operations.)
#include "tarnvik_git_cli/history_views.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <iterator>

#include "tarnvik_core/blame.hpp"
#include "tarnvik_core/decimal.hpp"
#include "tarnvik_core/insights.hpp"
#include "tarnvik_core/reflog.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;
namespace text = tarnvik_core::text;
namespace tree = tarnvik_core::tree;
namespace fs = std::filesystem;

namespace {

// The insights cover the newest commits git lists, enough for a picture without a minute's wait.
constexpr std::uint64_t kInsightsCommits = 100'000;
constexpr std::size_t kTopContributors = 8;
constexpr std::size_t kActivityBuckets = 12;
// Room for the asked-for entries up front (memory that is never written costs nothing), so a long
// reflog is not copied as it grows; past this it grows as it arrives.
constexpr std::uint64_t kReflogReserve = 1u << 18;

// "{rev}:{path}" with the path's leading and trailing slashes dropped.
std::string object_spec(std::string_view rev, std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return fmt::format("{}:{}", rev, path);
}

}  // namespace

Result<std::vector<tarnvik_core::grep::CodeMatch>> search_answer(const spawn::Finished& run, std::string_view rev,
                                                                 std::uint64_t limit) {
    if (run.code < 0) return std::unexpected(Error::git_failed(fmt::format("git grep (killed by a signal): {}", run.err)));
    if (run.code > 1) return std::unexpected(Error::git_failed(fmt::format("git grep (exit {}): {}", run.code, run.err)));
    if (limit == 0 || run.out.empty()) return std::vector<tarnvik_core::grep::CodeMatch>{};
    const std::size_t cap = limit > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(limit);
    return tarnvik_core::grep::parse_grep(text::decode_utf8_lossy(run.out), rev, cap);
}

auto CliRepository::blame(std::string_view path) -> Result<std::vector<tarnvik_core::blame::BlameLine>> {
    if (auto inside = resolve_in_workdir(path); !inside) return std::unexpected(std::move(inside.error()));
    // git blames the work-tree copy; a file deleted there is blamed as HEAD has it.
    std::error_code ec;
    const bool on_disk = fs::symlink_status(work_tree_ / fs::path(path), ec).type() != fs::file_type::not_found;
    spawn::Args args{"--literal-pathspecs", "blame", "--porcelain"};
    if (!on_disk) args.emplace_back("HEAD");
    args.emplace_back("--");
    args.emplace_back(path);
    auto out = git_.run(args);
    if (!out) return std::unexpected(std::move(out.error()));
    return tarnvik_core::blame::parse_porcelain(text::decode_utf8_lossy(*out));
}

namespace {

// HEAD's reflog read while git writes it: a long reflog is parsed by the time git ends.
Result<void> read_reflog(const spawn::Git& git, std::uint64_t limit, tarnvik_core::reflog::ReflogReader& reader) {
    return git.run_streaming({"reflog", "--date=unix", "--format=%H%x1f%gD%x1f%gs", "-n", std::to_string(limit)},
                             [&](std::string_view piece) { reader.feed(piece); });
}

// A folder of a revision's tree read while git lists it.
Result<void> read_tree(const spawn::Git& git, std::string_view rev, std::string_view dir, tree::LsTreeReader& reader) {
    if (auto bad = guard_ref(rev)) return std::unexpected(*bad);
    if (auto bad = guard_tree_dir(dir)) return std::unexpected(*bad);
    const std::string spec = dir.empty() ? std::string(rev) : object_spec(rev, dir);
    // -z: names verbatim and NUL-ended, never quoted.
    return git.run_streaming({"ls-tree", "-l", "-z", "--end-of-options", spec},
                             [&](std::string_view piece) { reader.feed(piece); });
}

}  // namespace

auto CliRepository::reflog(std::uint64_t limit) -> Result<std::vector<tarnvik_core::reflog::ReflogEntry>> {
    tarnvik_core::reflog::ReflogReader reader(static_cast<std::size_t>(std::min<std::uint64_t>(limit, kReflogReserve)));
    if (auto done = read_reflog(git_, limit, reader); !done) return std::unexpected(std::move(done.error()));
    return std::move(reader).finish();
}

auto CliRepository::stream_reflog(std::uint64_t limit, const tarnvik_core::reflog::ReflogReader::Visitor& each)
    -> Result<void> {
    tarnvik_core::reflog::ReflogReader reader(each);
    if (auto done = read_reflog(git_, limit, reader); !done) return done;
    std::move(reader).finish();
    return {};
}

auto CliRepository::search_code(std::string_view query, std::string_view rev, std::uint64_t limit)
    -> Result<std::vector<tarnvik_core::grep::CodeMatch>> {
    if (auto bad = guard_ref(rev)) return std::unexpected(*bad);
    if (text::trim(text::decode_utf8_lossy(query)).empty()) return std::vector<tarnvik_core::grep::CodeMatch>{};
    // --null: paths verbatim and NUL-ended, so no name can be misread.
    auto run = git_.run_with_stderr(
        {"grep", "-n", "-I", "-F", "-i", "--null", "--no-color", "-e", std::string(query), std::string(rev), "--"});
    if (!run) return std::unexpected(std::move(run.error()));
    return search_answer(*run, rev, limit);
}

auto CliRepository::list_tree(std::string_view rev, std::string_view dir) -> Result<std::vector<tree::TreeEntry>> {
    tree::LsTreeReader reader(dir);
    if (auto done = read_tree(git_, rev, dir, reader); !done) return std::unexpected(std::move(done.error()));
    return std::move(reader).finish();
}

auto CliRepository::stream_tree(std::string_view rev, std::string_view dir, const tree::LsTreeReader::Visitor& each)
    -> Result<void> {
    tree::LsTreeReader reader(dir, each);
    if (auto done = read_tree(git_, rev, dir, reader); !done) return done;
    std::move(reader).finish();
    return {};
}

auto CliRepository::read_blob(std::string_view rev, std::string_view path) -> Result<tree::FileBlob> {
    if (auto bad = guard_ref(rev)) return std::unexpected(*bad);
    if (auto bad = guard_path(path)) return std::unexpected(*bad);
    const std::string spec = object_spec(rev, path);
    std::uint64_t size = 0;
    // The size only spares reading a large file; when git cannot tell, the content decides.
    if (auto sized = git_.run({"cat-file", "-s", "--end-of-options", spec})) {
        const std::string decoded = text::decode_utf8_lossy(*sized);
        size = text::parse_decimal<std::uint64_t>(text::trim(decoded)).value_or(0);
    }
    tree::FileBlob blob;
    blob.path = path;
    if (size > tree::kMaxBlobBytes) {
        blob.truncated = true;
        blob.size = size;
        return blob;
    }
    auto out = git_.run({"show", "--end-of-options", spec});
    if (!out) return std::unexpected(std::move(out.error()));
    blob.size = out->size();
    if (out->size() > tree::kMaxBlobBytes) {
        blob.truncated = true;
    } else if (out->find('\0') != std::string::npos) {
        blob.binary = true;
    } else {
        blob.text = text::decode_utf8_lossy(*out);
    }
    return blob;
}

auto CliRepository::insights() -> Result<tarnvik_core::insights::RepoInsights> {
    // The refs are counted beside the long listing, not after it.
    auto counted = std::async(std::launch::async,
                              [this] { return git_.run({"for-each-ref", "--format=%(refname)", "refs/heads", "refs/tags"}); });
    // The commits are read while git lists them, whole lines at a time (a line feed is never part of
    // a UTF-8 sequence, so decoding line by line decodes the whole the same).
    std::vector<tarnvik_core::insights::AuthorStamp> commits;
    std::string carry;
    const auto take = [&](std::string_view lines) {
        auto part = tarnvik_core::insights::parse_author_stamps(text::decode_utf8_lossy(lines));
        commits.insert(commits.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    };
    auto log = git_.run_streaming({"log", "--all", fmt::format("--max-count={}", kInsightsCommits), "--format=%an%x1f%ae%x1f%at"},
                                  [&](std::string_view piece) {
                                      const auto end = piece.rfind('\n');
                                      if (end == std::string_view::npos) {
                                          carry.append(piece);
                                          return;
                                      }
                                      if (carry.empty()) {
                                          take(piece.substr(0, end + 1));
                                      } else {
                                          carry.append(piece.substr(0, end + 1));
                                          take(carry);
                                          carry.clear();
                                      }
                                      carry.append(piece.substr(end + 1));
                                  });
    auto refs = counted.get();
    if (!log) return std::unexpected(std::move(log.error()));
    if (!refs) return std::unexpected(std::move(refs.error()));
    if (!carry.empty()) take(carry);
    const auto [branches, tags] = tarnvik_core::insights::count_refs(text::decode_utf8_lossy(*refs));
    return tarnvik_core::insights::aggregate(commits, branches, tags, kTopContributors, kActivityBuckets);
}

}  // namespace tarnvik_git_cli
