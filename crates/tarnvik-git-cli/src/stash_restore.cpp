// Bringing a discard's stash entry back. `git stash pop --index` cannot do it once other files are
// staged: a discard of some paths still records the whole index, so the entry's index part clashes
// with what is staged, and a plain pop would drop the staged versions it never restored. Here
// only the paths the discard took are restored, each part from its own tree, and the entry is
// dropped only when every part is back.
#include "stash_restore.hpp"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tarnvik_core/text.hpp"

namespace tarnvik_git_cli::stash_restore {

namespace fs = std::filesystem;
using tarnvik_core::Error;
using tarnvik_core::Result;
using tarnvik_core::model::Oid;
using Names = std::set<std::string>;

std::unique_lock<std::mutex> lock_for(const fs::path& workdir) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::mutex* m = nullptr;
    {
        std::lock_guard g(guard);
        auto& slot = locks[workdir.string()];
        if (!slot) slot = std::make_unique<std::mutex>();
        m = slot.get();
    }
    return std::unique_lock(*m);
}

std::optional<Oid> newest(const spawn::Git& git) {
    auto out = git.run_with_stderr({"rev-parse", "--verify", "-q", "refs/stash"});
    if (!out || out->code != 0) return std::nullopt;
    auto text = tarnvik_core::text::decode_utf8_lossy(out->out);
    auto oid = std::string(tarnvik_core::text::trim(text));
    if (oid.empty()) return std::nullopt;
    return oid;
}

namespace {

bool names_lock(const Error& e) { return e.text().find("index.lock") != std::string::npos; }

// Runs a step again while another git holds the index lock, for a short while.
template <class F>
auto retrying(F&& step) {
    auto r = step();
    for (int i = 0; i < 40 && !r && names_lock(r.error()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        r = step();
    }
    return r;
}

Names split_nul(std::string_view text) {
    Names out;
    while (!text.empty()) {
        auto nul = text.find('\0');
        if (nul != 0) out.emplace(text.substr(0, nul));
        if (nul == std::string_view::npos) break;
        text.remove_prefix(nul + 1);
    }
    return out;
}

Result<Names> names(const spawn::Git& git, spawn::Args args) {
    auto out = git.run(args);
    if (!out) return std::unexpected(out.error());
    return split_nul(*out);
}

Result<Names> diff_names(const spawn::Git& git, std::initializer_list<std::string> what) {
    spawn::Args args{"diff", "--name-only", "-z", "--no-renames", "--ignore-submodules=all"};
    args.insert(args.end(), what.begin(), what.end());
    return retrying([&] { return names(git, args); });
}

std::string nul_joined(const Names& paths) {
    std::string out;
    for (const auto& p : paths) {
        out += p;
        out += '\0';
    }
    return out;
}

Result<void> restore(const spawn::Git& git, const std::string& source, const char* part, const Names& paths) {
    if (paths.empty()) return {};
    auto out = retrying([&] {
        return git.run_stdin({"--literal-pathspecs", "restore", "--source=" + source, part, "--pathspec-from-file=-",
                              "--pathspec-file-nul"},
                             nul_joined(paths));
    });
    if (!out) return std::unexpected(out.error());
    return {};
}

std::string listed(const Names& paths) {
    std::string out;
    std::size_t n = 0;
    for (const auto& p : paths) {
        if (n == 3) {
            out += fmt::format(" and {} more", paths.size() - 3);
            break;
        }
        out += n++ ? ", " + p : p;
    }
    return out;
}

std::optional<std::string> read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Drops the entry wherever it now stands in the list, so an entry pushed since stays.
Result<void> drop(const spawn::Git& git, const Oid& entry) {
    auto list = retrying([&] { return git.run({"stash", "list", "--format=%H"}); });
    if (!list) return std::unexpected(list.error());
    std::string_view rest = *list;
    for (std::size_t n = 0; !rest.empty(); ++n) {
        auto nl = rest.find('\n');
        if (rest.substr(0, nl) == entry) {
            auto dropped = retrying([&] { return git.run({"stash", "drop", "-q", fmt::format("stash@{{{}}}", n)}); });
            if (!dropped) return std::unexpected(dropped.error());
            return {};
        }
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return {};
}

}  // namespace

Result<void> put_back(const spawn::Git& git, const Oid& entry) {
    const std::string base = entry + "^1", index = entry + "^2", untracked = entry + "^3";
    auto in_work = diff_names(git, {base, entry});
    auto in_index = diff_names(git, {base, index});
    auto work_vs_index = diff_names(git, {index, entry});
    auto index_now_vs_entry = diff_names(git, {"--cached", index});
    auto work_now_vs_entry = diff_names(git, {entry});
    auto index_now_vs_base = diff_names(git, {"--cached", base});
    auto work_now_vs_base = diff_names(git, {base});
    for (auto* r : {&in_work, &in_index, &work_vs_index, &index_now_vs_entry, &work_now_vs_entry, &index_now_vs_base,
                    &work_now_vs_base})
        if (!*r) return std::unexpected(r->error());

    // The paths the discard took. The entry holds the whole index, so a file that was only staged
    // and left alone (its index still as recorded, nothing unstaged recorded) is not one of them.
    Names taken;
    for (const auto* set : {&*in_work, &*in_index})
        for (const auto& p : *set)
            if (index_now_vs_entry->count(p) || work_vs_index->count(p)) taken.insert(p);

    Names to_index, to_work, to_untracked, in_the_way;
    for (const auto& p : taken) {
        if (index_now_vs_entry->count(p)) {
            to_index.insert(p);
            if (index_now_vs_base->count(p)) in_the_way.insert(p);
        }
        if (work_now_vs_entry->count(p)) {
            to_work.insert(p);
            if (work_now_vs_base->count(p)) in_the_way.insert(p);
        }
    }
    if (auto has_u = git.run_with_stderr({"rev-parse", "--verify", "-q", untracked + "^{tree}"}); has_u && has_u->code == 0) {
        auto files = names(git, {"ls-tree", "-r", "-z", "--name-only", "--full-tree", untracked});
        if (!files) return std::unexpected(files.error());
        for (const auto& u : *files) {
            auto now = read_file(*git.workdir / u);
            std::error_code ec;
            if (!now && !fs::exists(fs::symlink_status(*git.workdir / u, ec))) {
                to_untracked.insert(u);
                continue;
            }
            auto kept = git.run({"cat-file", "blob", fmt::format("{}:{}", untracked, u)});
            if (!kept || !now || *kept != *now) in_the_way.insert(u);
        }
    }
    if (!in_the_way.empty())
        return std::unexpected(Error::git_failed(fmt::format(
            "undo_conflict: {} changed since the discard, so bringing the discarded changes back would overwrite "
            "{}; they are kept in the stash",
            listed(in_the_way), in_the_way.size() == 1 ? "it" : "them")));

    if (auto r = restore(git, entry, "--worktree", to_work); !r) return r;
    if (auto r = restore(git, index, "--staged", to_index); !r) return r;
    if (auto r = restore(git, untracked, "--worktree", to_untracked); !r) return r;
    return drop(git, entry);
}

}  // namespace tarnvik_git_cli::stash_restore
