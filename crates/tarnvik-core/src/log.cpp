#include "tarnvik_core/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "lines.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::parse {

std::int64_t unix_time(std::string_view text) noexcept {
    std::string_view t = text::trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || t.front() < '0' || t.front() > '9') return 0;
    // Parse the magnitude unsigned so that the minimum value still reads.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    if (ec != std::errc() || end != t.data() + t.size()) return 0;
    constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) return magnitude <= kMax + 1 ? static_cast<std::int64_t>(0 - magnitude) : 0;
    return magnitude <= kMax ? static_cast<std::int64_t>(magnitude) : 0;
}

namespace {

// The field decoded once; invalid UTF-8 replaced. Decoding cannot move a NUL, so decoding each
// field equals decoding the whole output.
template <class F>
void with_decoded(std::string_view raw, F&& f) {
    if (text::is_valid_utf8(raw)) {
        f(raw);
    } else {
        const std::string decoded = text::decode_utf8_lossy(raw);
        f(std::string_view(decoded));
    }
}

// Number of NUL bytes, eight at a time.
std::size_t count_nul(const char* p, std::size_t n) noexcept {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    std::size_t count = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // High bit set exactly in the bytes of w that are zero.
        const std::uint64_t zero = ~(((w & kLow7) + kLow7) | w | kLow7);
        count += static_cast<std::size_t>(std::popcount(zero));
    }
    for (; i < n; ++i) count += p[i] == '\0';
    return count;
}

}  // namespace

LogReader::LogReader(std::size_t expected_commits) {
    // Growing the list means fresh memory and moving every commit; sizing it from the limit given
    // to git avoids both. Past the cap it grows as usual.
    commits_.reserve(std::min<std::size_t>(expected_commits, 1u << 18));
}

void LogReader::end_field(std::string_view raw) {
    if (field_ == 0) commits_.emplace_back();
    model::Commit& c = commits_.back();
    with_decoded(raw, [&](std::string_view f) {
        switch (field_) {
            case 0: c.oid = std::string(text::trim(f)); break;
            case 1:
                for (auto p : text::split_whitespace(f)) c.parents.emplace_back(p);
                break;
            case 2: c.author.name = std::string(f); break;
            case 3: c.author.email = std::string(f); break;
            case 4: c.author.time = unix_time(f); break;
            case 5: committer_.name = std::string(f); break;
            case 6: committer_.email = std::string(f); break;
            case 7:
                committer_.time = unix_time(f);
                c.committer = model::Commit::committer_if_different(c.author, committer_);
                break;
            case 8: c.summary = std::string(f); break;
            default: c.message = std::string(f); break;
        }
    });
    field_ = (field_ + 1) % kLogFields;
}

void LogReader::forget_complete() {
    commits_.erase(commits_.begin(), commits_.begin() + static_cast<std::ptrdiff_t>(complete()));
}

void LogReader::feed(std::string_view piece) {
    lines::each_record(piece, '\0', partial_, [this](std::string_view f) { end_field(f); });
}

Result<std::vector<model::Commit>> LogReader::finish() && {
    // Output without a final NUL still ends its last field.
    lines::last_record(partial_, [this](std::string_view f) { end_field(f); });
    if (field_ != 0) return std::unexpected(Error::parse("log", fmt::format("{} fields", field_)));
    return std::move(commits_);
}

Result<std::vector<model::Commit>> log(std::string_view bytes) {
    LogReader reader(count_nul(bytes.data(), bytes.size()) / kLogFields + 1);
    reader.feed(bytes);
    return std::move(reader).finish();
}

}  // namespace tarnvik_core::parse
