#include "tarnvik_core/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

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

void fill_commit(model::Commit& c, const std::array<std::string_view, kLogFields>& f) {
    c.oid = std::string(text::trim(f[0]));
    for (auto p : text::split_whitespace(f[1])) c.parents.emplace_back(p);
    c.author = {std::string(f[2]), std::string(f[3]), unix_time(f[4]), 0};
    model::Signature committer{std::string(f[5]), std::string(f[6]), unix_time(f[7]), 0};
    c.committer = model::Commit::committer_if_different(c.author, committer);
    c.summary = std::string(f[8]);
    c.message = std::string(f[9]);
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

// Parses the records in `bytes` into out[0..]. Decoding cannot move a NUL, so decoding the whole
// output once equals decoding each field.
void parse_records(std::string_view bytes, model::Commit* out) {
    std::string decoded;
    std::string_view s = bytes;
    if (!text::is_valid_utf8(bytes)) {
        decoded = text::decode_utf8_lossy(bytes);
        s = decoded;
    }
    std::array<std::string_view, kLogFields> fields;
    std::size_t n = 0, pos = 0;
    while (pos < s.size()) {
        const void* hit = std::memchr(s.data() + pos, '\0', s.size() - pos);
        const std::size_t end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
        fields[n++] = s.substr(pos, end - pos);
        pos = end + 1;
        if (n == kLogFields) {
            fill_commit(*out++, fields);
            n = 0;
        }
    }
}

}  // namespace

Result<std::vector<model::Commit>> log(std::string_view bytes) {
    // Counting the fields first sizes the list once: no commit is moved while it grows, and a
    // truncated last record fails the call before anything is built.
    const std::size_t fields =
        count_nul(bytes.data(), bytes.size()) + (!bytes.empty() && bytes.back() != '\0' ? 1 : 0);
    if (fields % kLogFields != 0)
        return std::unexpected(Error::parse("log", fmt::format("{} fields", fields % kLogFields)));
    std::vector<model::Commit> commits(fields / kLogFields);
    parse_records(bytes, commits.data());
    return commits;
}

}  // namespace tarnvik_core::parse
