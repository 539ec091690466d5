// Tags: the listing, newest first, and creating and deleting them.
#include <fmt/format.h>

#include "tarnvik_core/tag.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Result;

auto CliRepository::tags() -> Result<std::vector<tarnvik_core::tag::Tag>> {
    auto out = git_.run({"for-each-ref", "--sort=-creatordate",
                         fmt::format("--format={}", tarnvik_core::tag::kTagFormat), "refs/tags"});
    if (!out) return std::unexpected(out.error());
    if (tarnvik_core::text::is_valid_utf8(*out)) return tarnvik_core::tag::parse_tags(*out);
    return tarnvik_core::tag::parse_tags(tarnvik_core::text::decode_utf8_lossy(*out));
}

// A message that is not blank makes an annotated tag. It travels on standard input with git's
// clean-up off, so the tag keeps it byte for byte (blank lines, edge spaces, lines starting "#").
auto CliRepository::create_tag(std::string_view name, std::string_view target, std::optional<std::string_view> message)
    -> Result<void> {
    if (auto bad = guard_refs({name, target})) return std::unexpected(*bad);
    const bool annotated = message && !tarnvik_core::text::trim(tarnvik_core::text::decode_utf8_lossy(*message)).empty();
    Result<std::string> out;
    if (annotated)
        out = git_.run_stdin({"tag", "-a", "--cleanup=verbatim", "-F", "-", "--", std::string(name), std::string(target)},
                             *message);
    else
        out = git_.run({"tag", "--", std::string(name), std::string(target)});
    if (!out) return std::unexpected(out.error());
    return {};
}

auto CliRepository::delete_tag(std::string_view name) -> Result<void> {
    if (auto bad = guard_ref(name)) return std::unexpected(*bad);
    auto out = git_.run({"tag", "-d", "--", std::string(name)});
    if (!out) return std::unexpected(out.error());
    return {};
}

}  // namespace tarnvik_git_cli
