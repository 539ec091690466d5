// History and content queries of more than one step.
#include "tarnvik_desktop/commands/history.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tarnvik_memory/memory.hpp"

namespace tarnvik_desktop::commands::history {

namespace {
// git's id of the tree with nothing in it: what a root commit is measured against.
constexpr std::string_view kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
// A reflog entry's JSON is about 160 bytes (keys, id, selector, a short message, time, kind).
constexpr std::size_t kReflogEntryBytes = 192;
constexpr std::uint64_t kReflogRoomEntries = 1u << 18;

// At most the bytes one commit's JSON takes: a text byte escapes to at most six ("\u0001"), and
// the keys, numbers and punctuation of a commit with a different committer stay under 320 bytes.
std::size_t commit_json_room(const tarnvik_core::model::Commit& c) {
    std::size_t text = c.oid.size() + c.author.name.size() + c.author.email.size() + c.summary.size() + c.message.size();
    for (const auto& p : c.parents) text += p.size() + 3;
    if (c.committer) text += c.committer->name.size() + c.committer->email.size();
    return 6 * text + 320;
}
}  // namespace

void write_json(tarnvik_core::json::Writer& w, const CommitDiffStat& s) {
    w.begin_object();
    w.field("base", s.base);
    w.field("files", s.files);
    w.end_object();
}

tarnvik_core::Result<CommitDiffStat> commit_diff_stat(tarnvik_core::Repository& repo, std::string_view oid) {
    auto parent = repo.ref_oid(fmt::format("{}^1", oid));
    if (!parent) return std::unexpected(std::move(parent.error()));
    CommitDiffStat stat{parent->value_or(std::string(kEmptyTree)), {}};
    auto files = repo.diff_stat(stat.base, oid);
    if (!files) return std::unexpected(std::move(files.error()));
    stat.files = std::move(*files);
    return stat;
}

std::expected<std::string, IpcError> commit_message(tarnvik_core::Repository& repo, std::string_view oid) {
    auto commits = repo.log(oid, 1);
    if (!commits) return std::unexpected(IpcError::from(commits.error()));
    if (commits->empty()) return std::unexpected(IpcError::from("unknown commit"));
    return std::move(commits->front().message);
}

std::expected<JsonText, IpcError> list_tree(tarnvik_core::Repository& repo, std::string_view rev,
                                            std::string_view tree_path) {
    tarnvik_core::tree::ListingJson listing(tarnvik_memory::make_room);
    auto done = repo.stream_tree(rev, tree_path, [&](const tarnvik_core::tree::TreeEntry& e) { listing.add(e); });
    if (!done) return std::unexpected(IpcError::from(done.error()));
    return JsonText{std::move(listing).finish()};
}

std::expected<JsonText, IpcError> file_history(tarnvik_core::Repository& repo, std::string_view file,
                                               std::uint64_t limit) {
    JsonText out;
    out.text += '[';
    bool first = true;
    auto done = repo.stream_file_history(file, limit, [&](const tarnvik_core::model::Commit& c) {
        tarnvik_memory::make_room(out.text, commit_json_room(c) + 2);
        if (!first) out.text += ',';
        first = false;
        tarnvik_core::json::Writer w(out.text);
        write_json(w, c);
    });
    if (!done) return std::unexpected(IpcError::from(done.error()));
    out.text += ']';
    return out;
}

std::expected<JsonText, IpcError> reflog(tarnvik_core::Repository& repo, std::uint64_t limit) {
    JsonText out;
    // Room for the asked-for entries at a usual length, so a long reflog's text is written once
    // into memory touched once; a page that is never written costs nothing, longer entries grow it.
    out.text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, kReflogRoomEntries)) * kReflogEntryBytes + 2);
    out.text += '[';
    bool first = true;
    auto done = repo.stream_reflog(limit, [&](const tarnvik_core::reflog::ReflogEntry& e) {
        if (!first) out.text += ',';
        first = false;
        tarnvik_core::json::Writer w(out.text);
        write_json(w, e);
    });
    if (!done) return std::unexpected(IpcError::from(done.error()));
    out.text += ']';
    return out;
}

}  // namespace tarnvik_desktop::commands::history
