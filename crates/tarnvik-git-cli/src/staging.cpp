// Staging, discarding and commits. Path lists and messages travel on git's standard input, so
// neither a large selection nor a long message can outgrow the argument limit.
#include <fmt/format.h>

#include "stash_restore.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Result;
using tarnvik_core::model::Oid;

namespace {

constexpr std::string_view kDiscardMessage = "tarnvik: discard";

std::string nul_joined(const CliRepository::Paths& paths) {
    std::string out;
    for (const auto& p : paths) {
        out += p;
        out += '\0';
    }
    return out;
}

// Runs a path-taking command with the paths read literally from standard input.
Result<void> run_with_paths(const spawn::Git& git, spawn::Args args, const CliRepository::Paths& paths) {
    args.insert(args.begin(), "--literal-pathspecs");
    args.emplace_back("--pathspec-from-file=-");
    args.emplace_back("--pathspec-file-nul");
    auto out = git.run_stdin(args, nul_joined(paths));
    if (!out) return std::unexpected(out.error());
    return {};
}

Result<Oid> new_head(const spawn::Git& git) {
    auto out = git.run({"rev-parse", "HEAD"});
    if (!out) return std::unexpected(out.error());
    std::string decoded = tarnvik_core::text::decode_utf8_lossy(*out);
    return std::string(tarnvik_core::text::trim(decoded));
}

// git commit with the message on standard input; then the new HEAD.
Result<Oid> commit_with(const spawn::Git& git, spawn::Args args, std::optional<std::string_view> message) {
    Result<std::string> out;
    if (message) {
        args.emplace_back("-F");
        args.emplace_back("-");
        out = git.run_stdin(args, *message);
    } else {
        out = git.run(args);
    }
    if (!out) return std::unexpected(out.error());
    return new_head(git);
}

}  // namespace

auto CliRepository::stage(const Paths& paths) -> Result<void> { return run_with_paths(git_, {"add"}, paths); }

auto CliRepository::unstage(const Paths& paths) -> Result<void> {
    // Before the first commit there is no HEAD to restore from ("could not resolve HEAD"): taking the
    // paths out of the index is the same thing there, and leaves the work tree as it is.
    auto head = head_oid();
    if (head && !*head) return run_with_paths(git_, {"rm", "--cached", "-r", "-f", "-q"}, paths);
    return run_with_paths(git_, {"restore", "--staged"}, paths);
}

auto CliRepository::discard(const Paths& paths) -> Result<std::optional<Oid>> {
    auto held = stash_restore::lock_for(*git_.workdir);
    const auto before = stash_restore::newest(git_);
    auto run = git_.run_stdin_with_stderr({"--literal-pathspecs", "stash", "push", "--include-untracked", "-m",
                                           std::string(kDiscardMessage), "--pathspec-from-file=-",
                                           "--pathspec-file-nul"},
                                          nul_joined(paths));
    if (!run) return std::unexpected(run.error());
    const auto after = stash_restore::newest(git_);
    const bool made = after && after != before;
    if (run->code == 0) return made ? after : std::nullopt;
    auto refused = tarnvik_core::Error::git_failed(fmt::format("git stash: {}", run->err));
    if (made) {
        // git saved the changes, then failed: whatever it took goes back, and no entry stays.
        if (auto back = stash_restore::put_back(git_, *after); !back)
            return std::unexpected(tarnvik_core::Error::git_failed(
                fmt::format("{}; the changes it saved are kept in stash entry {} ({})", refused.text(), *after,
                            back.error().text())));
    }
    return std::unexpected(std::move(refused));
}

auto CliRepository::apply_patch(std::string_view patch, bool cached, bool reverse) -> Result<void> {
    spawn::Args args{"apply", "--recount"};
    if (cached) args.emplace_back("--cached");
    if (reverse) args.emplace_back("--reverse");
    args.emplace_back("-");
    auto out = git_.run_stdin(args, patch);
    if (!out) return std::unexpected(out.error());
    return {};
}

auto CliRepository::commit(std::string_view message) -> Result<Oid> {
    return commit_with(git_, {"commit", "--no-edit"}, message);
}

auto CliRepository::amend(std::optional<std::string_view> message) -> Result<Oid> {
    if (message) return commit_with(git_, {"commit", "--amend"}, message);
    return commit_with(git_, {"commit", "--amend", "--no-edit"}, std::nullopt);
}

auto CliRepository::reword_head(std::string_view message) -> Result<Oid> {
    return commit_with(git_, {"commit", "--amend", "--only"}, message);
}

}  // namespace tarnvik_git_cli
