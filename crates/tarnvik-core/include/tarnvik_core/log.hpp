#pragma once
// The commit listing format and its parser. Every operation that lists commits runs git's log
// with kLogFormatArgs and reads the output with parse::log.
#include <array>
#include <string_view>
#include <vector>

#include "tarnvik_core/error.hpp"
#include "tarnvik_core/model.hpp"

namespace tarnvik_core::parse {

// Ten NUL-terminated fields per commit: id, parents, author name, email and time, committer
// name, email and time, subject, raw message. "-z" makes git end each record with NUL instead of
// a line feed, so the stream is a flat run of NUL-terminated fields. git cuts every field at its
// first NUL, so no byte a message or name can hold (0x01 included) breaks the framing.
inline constexpr std::array<std::string_view, 2> kLogFormatArgs = {
    "-z", "--format=%H%x00%P%x00%an%x00%ae%x00%at%x00%cn%x00%ce%x00%ct%x00%s%x00%B"};
inline constexpr std::size_t kLogFields = 10;

// Commits in output order. A record with fewer than ten fields (truncated output) fails the whole
// call with Parse("log", "{n} fields"); no partial list is returned.
Result<std::vector<model::Commit>> log(std::string_view bytes);

// A signed 64-bit decimal with an optional sign, white space around it ignored; 0 when empty,
// not a number or out of range.
std::int64_t unix_time(std::string_view text) noexcept;

}  // namespace tarnvik_core::parse
