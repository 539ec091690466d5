#pragma once
// Argument vectors of the history and status reads that the benchmarks compare with bare git.
#include <cstdint>

#include "tarnvik_core/log.hpp"
#include "tarnvik_core/status.hpp"
#include "tarnvik_git_cli/spawn.hpp"

namespace tarnvik_git_cli {

namespace parse {
using tarnvik_core::parse::log;
using tarnvik_core::parse::status_v2;
}  // namespace parse

// "log" and the commit format (NUL-framed records), then `extra`.
spawn::Args log_args(std::initializer_list<std::string_view> extra);
spawn::Args log_all_args(std::uint64_t max_count);
// log_all_args with the message field left empty.
spawn::Args log_all_summaries_args(std::uint64_t max_count);
spawn::Args status_args();

}  // namespace tarnvik_git_cli
