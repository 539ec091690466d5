#pragma once
// Readers for the small answers of revision queries: counts, ahead/behind pairs, remote lists,
// the remote's default branch and a branch's creation record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnvik_core/error.hpp"

namespace tarnvik_core::parse {

// An unsigned 32-bit decimal, optional leading "+", nothing else; nothing when it does not read.
std::optional<std::uint32_t> u32(std::string_view text) noexcept;

// "rev-list --count" output: the trimmed number, 0 when it does not read.
std::uint32_t rev_count(std::string_view bytes);

// "rev-list --left-right --count A...B": (only in A, only in B). Fails with
// Parse("rev-list --left-right --count", whole output) when a count is missing or unreadable.
Result<std::pair<std::uint32_t, std::uint32_t>> ahead_behind(std::string_view bytes);

// Every line trimmed, empty lines skipped, in order (the remote list).
std::vector<std::string> trimmed_lines(std::string_view bytes);

// "symbolic-ref --short refs/remotes/origin/HEAD": what follows the first "/" ("origin/release/2"
// gives "release/2"); the whole text when there is no "/"; nothing for empty output.
std::optional<std::string> base_branch(std::string_view bytes);

// "reflog show --format=%gs refs/heads/B": the branch a branch was created from, read from the
// oldest entry ("branch: Created from main"). Nothing when that entry is no such record, or names
// a commit id, HEAD, an option-shaped or blank name, or a name with white space in it.
std::optional<std::string> created_from(std::string_view bytes);

}  // namespace tarnvik_core::parse
