// Local branches, switching the work tree and the stash. Each operation is one git run; the
// commands build the recovery points. Page values are guarded and reach git after "--", so a name
// is never read as an option or a path.
#include <fmt/format.h>

#include "tarnvik_core/stash.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Result;

namespace {

Result<void> run(const spawn::Git& git, const spawn::Args& args) {
    auto out = git.run(args);
    if (!out) return std::unexpected(out.error());
    return {};
}

std::string stash_ref(std::uint64_t index) { return fmt::format("stash@{{{}}}", index); }

}  // namespace

auto CliRepository::create_branch(std::string_view name, std::string_view start) -> Result<void> {
    if (auto bad = guard_refs({name, start})) return std::unexpected(*bad);
    return run(git_, {"branch", "--", std::string(name), std::string(start)});
}

auto CliRepository::delete_branch(std::string_view name) -> Result<void> {
    if (auto bad = guard_ref(name)) return std::unexpected(*bad);
    return run(git_, {"branch", "-D", "--", std::string(name)});
}

auto CliRepository::rename_branch(std::string_view old_name, std::string_view new_name) -> Result<void> {
    if (auto bad = guard_refs({old_name, new_name})) return std::unexpected(*bad);
    return run(git_, {"branch", "-m", "--", std::string(old_name), std::string(new_name)});
}

// The trailing "--" makes git read the ref as a revision even when a file of that name exists.
auto CliRepository::checkout(std::string_view ref) -> Result<void> {
    if (auto bad = guard_ref(ref)) return std::unexpected(*bad);
    return run(git_, {"checkout", std::string(ref), "--"});
}

auto CliRepository::checkout_force(std::string_view ref) -> Result<void> {
    if (auto bad = guard_ref(ref)) return std::unexpected(*bad);
    return run(git_, {"checkout", "--force", std::string(ref), "--"});
}

auto CliRepository::stash_list() -> Result<std::vector<tarnvik_core::StashEntry>> {
    auto out = git_.run({"stash", "list", std::string(tarnvik_core::parse::kStashListFormat)});
    if (!out) return std::unexpected(out.error());
    return tarnvik_core::parse::stash_list(tarnvik_core::text::decode_utf8_lossy(*out));
}

// The message is the one argument after "-m", so a message beginning with "-" stays a message.
auto CliRepository::stash_push(std::string_view message, bool include_untracked) -> Result<void> {
    spawn::Args args{"stash", "push"};
    if (include_untracked) args.emplace_back("--include-untracked");
    args.emplace_back("-m");
    args.emplace_back(message);
    return run(git_, args);
}

auto CliRepository::stash_save(std::string_view message) -> Result<void> { return stash_push(message, true); }

auto CliRepository::stash_apply(std::uint64_t index) -> Result<void> {
    return run(git_, {"stash", "apply", stash_ref(index)});
}

auto CliRepository::stash_pop() -> Result<void> { return run(git_, {"stash", "pop"}); }

auto CliRepository::stash_pop_at(std::uint64_t index) -> Result<void> {
    return run(git_, {"stash", "pop", stash_ref(index)});
}

auto CliRepository::stash_drop(std::uint64_t index) -> Result<void> {
    return run(git_, {"stash", "drop", stash_ref(index)});
}

}  // namespace tarnvik_git_cli
