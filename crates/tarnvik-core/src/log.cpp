#include "tarnvik_core/log.hpp"

#include <fmt/format.h>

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

model::Commit make_commit(const std::array<std::string_view, kLogFields>& f) {
    model::Commit c;
    c.oid = std::string(text::trim(f[0]));
    for (auto p : text::split_whitespace(f[1])) c.parents.emplace_back(p);
    c.author = {std::string(f[2]), std::string(f[3]), unix_time(f[4]), 0};
    model::Signature committer{std::string(f[5]), std::string(f[6]), unix_time(f[7]), 0};
    c.committer = model::Commit::committer_if_different(c.author, committer);
    c.summary = std::string(f[8]);
    c.message = std::string(f[9]);
    return c;
}

}  // namespace

Result<std::vector<model::Commit>> log(std::string_view bytes) {
    // Decoding cannot move a NUL, so decoding the whole output once equals decoding each field.
    std::string decoded;
    std::string_view s = bytes;
    if (!text::is_valid_utf8(bytes)) {
        decoded = text::decode_utf8_lossy(bytes);
        s = decoded;
    }
    std::vector<model::Commit> commits;
    std::array<std::string_view, kLogFields> fields;
    std::size_t n = 0, pos = 0;
    while (pos < s.size()) {
        const void* hit = std::memchr(s.data() + pos, '\0', s.size() - pos);
        const std::size_t end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
        fields[n++] = s.substr(pos, end - pos);
        pos = end + 1;
        if (n == kLogFields) {
            commits.push_back(make_commit(fields));
            n = 0;
        }
    }
    if (n != 0) return std::unexpected(Error::parse("log", fmt::format("{} fields", n)));
    return commits;
}

}  // namespace tarnvik_core::parse
