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
// The same records with the message field left empty: for listings that show summaries only, it
// spares git writing and us reading every message body.
inline constexpr std::array<std::string_view, 2> kLogSummaryFormatArgs = {
    "-z", "--format=%H%x00%P%x00%an%x00%ae%x00%at%x00%cn%x00%ce%x00%ct%x00%s%x00"};
inline constexpr std::size_t kLogFields = 10;

// Commits in output order. A record with fewer than ten fields (truncated output) fails the whole
// call with Parse("log", "{n} fields"); no partial list is returned.
Result<std::vector<model::Commit>> log(std::string_view bytes);

// The same parser fed piece by piece as git writes, so parsing overlaps git's own work. Pieces may
// end anywhere, inside a field or a UTF-8 sequence; the result equals log() of their concatenation.
class LogReader {
public:
    explicit LogReader(std::size_t expected_commits = 0);
    void feed(std::string_view piece);
    // Commits whose every field has arrived, in order; at(i) stays valid until finish.
    std::size_t complete() const noexcept { return commits_.size() - (field_ != 0 ? 1 : 0); }
    const model::Commit& at(std::size_t i) const { return commits_[i]; }
    // Drops the complete commits once the caller has read them, so a listing used only as it
    // streams holds one commit at a time; positions start again at 0.
    void forget_complete();
    Result<std::vector<model::Commit>> finish() &&;

private:
    void end_field(std::string_view raw);
    std::vector<model::Commit> commits_;
    model::Signature committer_;
    std::size_t field_ = 0;  // index of the field being read within the current record
    std::string partial_;    // bytes of a field whose NUL has not arrived yet
};

// A signed 64-bit decimal with an optional sign, white space around it ignored; 0 when empty,
// not a number or out of range.
std::int64_t unix_time(std::string_view text) noexcept;

}  // namespace tarnvik_core::parse
