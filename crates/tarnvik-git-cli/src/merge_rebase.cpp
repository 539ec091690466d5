// Bringing commits of one line of history onto another: merge (a fast-forward, a merge commit),
// cherry-pick, rebase onto a branch and the interactive rebase from a plan. A stop on conflicts is
// an outcome that leaves git's operation in progress for the conflict commands.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tarnvik_core/rebase_plan.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::MergeOutcome;
using tarnvik_core::Result;
using tarnvik_core::text::decoded_trimmed;

Result<MergeOutcome> CliRepository::merge(std::string_view source) {
    if (auto bad = guard_ref(source)) return std::unexpected(*bad);
    auto before = git_.run({"rev-parse", "HEAD"});
    if (!before) return std::unexpected(before.error());
    auto merged = git_.run({"-c", "merge.conflictStyle=zdiff3", "merge", "--no-edit", "--end-of-options",
                            std::string(source)});
    if (!merged) {
        if (auto files = unmerged_files(); files && !files->empty())
            return MergeOutcome{MergeOutcome::Conflicts{std::move(*files)}};
        return std::unexpected(merged.error());
    }
    auto after = git_.run({"rev-parse", "HEAD"});
    if (!after) return std::unexpected(after.error());
    const std::string head = decoded_trimmed(*after);
    auto parents = git_.run({"rev-list", "--parents", "-n", "1", "HEAD"});
    if (!parents) return std::unexpected(parents.error());
    const std::string listed = tarnvik_core::text::decode_utf8_lossy(*parents);
    const std::size_t words = tarnvik_core::text::split_whitespace(listed).size();
    if (words >= 3 && head != decoded_trimmed(*before)) return MergeOutcome{MergeOutcome::Merged{head}};
    return MergeOutcome{MergeOutcome::FastForward{head}};
}

Result<MergeOutcome> CliRepository::merge_into(std::string_view target, std::string_view source) {
    if (auto bad = guard_refs({target, source})) return std::unexpected(*bad);
    auto switched = git_.run({"checkout", std::string(target), "--"});
    if (!switched) return std::unexpected(switched.error());
    return merge(source);
}

namespace {

namespace fs = std::filesystem;
using tarnvik_core::rebase::RebaseAction;
using tarnvik_core::rebase::RebaseOutcome;

constexpr std::string_view kTodoFile = "tarnvik-rebase-todo";
constexpr std::string_view kMessagesDir = "tarnvik-rebase-msgs";

Result<std::string> head_of(const spawn::Git& git) {
    auto out = git.run({"rev-parse", "HEAD"});
    if (!out) return std::unexpected(out.error());
    return decoded_trimmed(*out);
}

// A POSIX shell word for text: single-quoted, a quote inside written as '\''.
std::string shell_quote(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// The git folder of an untrusted repository is its author's: the file is made anew, never through
// a link or over a file someone left there.
Result<void> write_fresh(const fs::path& p, std::string_view bytes) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return std::unexpected(Error::io_errno(errno));
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(Error::io_errno(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return std::unexpected(Error::io_errno(e));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return std::unexpected(Error::io_errno(errno));
    return {};
}

// A path that goes into git's instruction file and a shell command: one line, no control bytes.
bool fits_a_line(std::string_view path) {
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

Result<MergeOutcome> CliRepository::cherry_pick_opts(std::string_view oid, bool record_origin, bool no_commit) {
    if (auto bad = guard_ref(oid)) return std::unexpected(*bad);
    spawn::Args args{"-c", "merge.conflictStyle=zdiff3", "cherry-pick"};
    if (record_origin) args.emplace_back("-x");
    if (no_commit) args.emplace_back("--no-commit");
    args.emplace_back(oid);
    if (auto picked = git_.run(args); !picked) {
        auto files = unmerged_files();
        if (!files) return std::unexpected(files.error());
        if (!files->empty()) return MergeOutcome{MergeOutcome::Conflicts{std::move(*files)}};
        return std::unexpected(picked.error());
    }
    auto head = head_of(git_);
    if (!head) return std::unexpected(head.error());
    return MergeOutcome{MergeOutcome::Merged{std::move(*head)}};
}

Result<RebaseOutcome> CliRepository::rebase_branch_onto(std::string_view branch, std::string_view onto) {
    if (auto bad = guard_refs({branch, onto})) return std::unexpected(*bad);
    if (auto switched = git_.run({"checkout", std::string(branch), "--"}); !switched)
        return std::unexpected(switched.error());
    if (auto rebased = git_.run({"-c", "merge.conflictStyle=zdiff3", "rebase", "--end-of-options", std::string(onto)});
        !rebased) {
        auto files = unmerged_files();
        if (!files) return std::unexpected(files.error());
        if (!files->empty()) return RebaseOutcome{RebaseOutcome::Conflicts{std::move(*files)}};
        // Nothing for the user to resolve: put the branch back where it was.
        (void)git_.run({"rebase", "--abort"});
        return std::unexpected(rebased.error());
    }
    auto head = head_of(git_);
    if (!head) return std::unexpected(head.error());
    return RebaseOutcome{RebaseOutcome::Completed{std::move(*head)}};
}

// git's interactive rebase with our instruction list in place of its own. Reworded and squashed
// commits get their new message from an exec line that amends them with a message file. Both files
// live in the absolute git folder (a linked work tree's or a submodule's own), named in the
// commands shell-quoted.
Result<RebaseOutcome> CliRepository::rebase(const tarnvik_core::rebase::RebasePlan& plan) {
    if (auto valid = plan.validate(); !valid) return std::unexpected(Error::git_failed(valid.error()));
    if (auto bad = guard_ref(plan.onto)) return std::unexpected(*bad);
    auto gd = git_dir();
    if (!gd) return std::unexpected(gd.error());
    std::error_code ec;
    const fs::path g = fs::absolute(*gd, ec).lexically_normal();
    if (ec) return std::unexpected(Error::io(ec));
    if (!fits_a_line(g.string()))
        return std::unexpected(Error::git_failed(fmt::format("the git folder's path cannot be named in a rebase: {}", g.string())));
    const fs::path messages = g / kMessagesDir;
    const fs::path todo = g / kTodoFile;

    fs::remove_all(messages, ec);
    if (!fs::create_directories(messages, ec) && ec) return std::unexpected(Error::io(ec));

    std::string text;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const auto& step = plan.steps[i];
        if (auto bad = guard_ref(step.oid)) return std::unexpected(*bad);
        // The id is written into git's instruction list: only hexadecimal digits may go there.
        if (!tarnvik_core::rebase::is_step_oid(step.oid))
            return std::unexpected(Error::git_failed(fmt::format("not a commit id: {}", step.oid)));
        switch (step.action) {
            case RebaseAction::Pick: text += fmt::format("pick {}\n", step.oid); break;
            case RebaseAction::Fixup: text += fmt::format("fixup {}\n", step.oid); break;
            case RebaseAction::Reword:
            case RebaseAction::Squash: {
                const fs::path file = messages / std::to_string(i);
                if (auto w = write_fresh(file, step.newMessage.value_or("")); !w) return std::unexpected(w.error());
                text += fmt::format("{} {}\n", step.action == RebaseAction::Reword ? "pick" : "fixup", step.oid);
                text += fmt::format("exec git commit --amend -F {}\n", shell_quote(file.string()));
                break;
            }
            case RebaseAction::Drop: break;
        }
    }
    if (auto w = write_fresh(todo, text); !w) return std::unexpected(w.error());

    auto ran = git_.run_sequenced({"rebase", "-i", "--end-of-options", plan.onto},
                                  {{"GIT_SEQUENCE_EDITOR", "cp " + shell_quote(todo.string())}, {"GIT_EDITOR", "true"}});
    fs::remove(todo, ec);
    if (!ran) return std::unexpected(ran.error());
    if (ran->first == 0) {
        fs::remove_all(messages, ec);
        auto head = head_of(git_);
        if (!head) return std::unexpected(head.error());
        return RebaseOutcome{RebaseOutcome::Completed{std::move(*head)}};
    }
    // Stopped with the rebase in progress (a conflict, or an exec line that failed): the message
    // files stay for the exec lines still ahead.
    if (fs::exists(g / "rebase-merge", ec) || fs::exists(g / "rebase-apply", ec)) {
        auto files = unmerged_files();
        if (!files) return std::unexpected(files.error());
        return RebaseOutcome{RebaseOutcome::Conflicts{std::move(*files)}};
    }
    return std::unexpected(Error::git_failed(fmt::format("rebase failed: {}", decoded_trimmed(ran->second))));
}

}  // namespace tarnvik_git_cli
