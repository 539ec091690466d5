/*
 * Turns captured git output about commits and branches into numbers, lines and names. Apart from
 * u32, which reads ready text, the parsers take raw bytes, decode them with replacement characters
 * for bad UTF-8, and work on views into that local copy, so text is copied into owned strings
 * before it is returned. Unreadable counts become zero in rev_count but an error in ahead_behind,
 * while the branch readers return an empty optional when they find no usable name.
 */
#include "tarnvik_core/revisions.hpp"

#include <algorithm>
#include <charconv>

#include "tarnvik_core/text.hpp"

namespace tarnvik_core::parse {

std::optional<std::uint32_t> u32(std::string_view t) noexcept {
    // from_chars rejects a plus sign, so one is dropped here: "+5" gives 5, while "++5" and "-5"
    // still fail.
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The end check refuses trailing characters: "12a" parses as 12 but stops at the a.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

std::uint32_t rev_count(std::string_view bytes) {
    const std::string s = text::decode_utf8_lossy(bytes);
    return u32(text::trim(s)).value_or(0);
}

Result<std::pair<std::uint32_t, std::uint32_t>> ahead_behind(std::string_view bytes) {
    const std::string s = text::decode_utf8_lossy(bytes);
    const auto words = text::split_whitespace(s);
    std::optional<std::uint32_t> a, b;
    if (words.size() >= 2) {
        a = u32(words[0]);
        b = u32(words[1]);
    }
    if (!a || !b) return std::unexpected(Error::parse("rev-list --left-right --count", s));
    return std::pair{*a, *b};
}

std::vector<std::string> trimmed_lines(std::string_view bytes) {
    const std::string s = text::decode_utf8_lossy(bytes);
    std::vector<std::string> out;
    std::string_view rest = s;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = text::trim(rest.substr(0, nl));
        if (!line.empty()) out.emplace_back(line);
        // Without this break, npos + 1 would wrap to 0 and the loop would never advance past an
        // unterminated last line.
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return out;
}

std::optional<std::string> base_branch(std::string_view bytes) {
    const std::string s = text::decode_utf8_lossy(bytes);
    const std::string_view t = text::trim(s);
    if (t.empty()) return std::nullopt;
    const std::size_t slash = t.find('/');
    // Cuts at the first slash only, so origin/feature/x gives feature/x.
    return std::string(slash == std::string_view::npos ? t : t.substr(slash + 1));
}

std::optional<std::string> created_from(std::string_view bytes) {
    const std::string s = text::decode_utf8_lossy(bytes);
    // The reflog lists the newest entry first, so the creation record is the last non-blank line.
    std::string_view last;
    std::string_view rest = s;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = text::trim(rest.substr(0, nl));
        if (!line.empty()) last = line;
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    constexpr std::string_view kCreated = "branch: Created from ";
    if (!last.starts_with(kCreated)) return std::nullopt;
    std::string_view name = text::trim(last.substr(kCreated.size()));
    for (std::string_view prefix : {"refs/heads/", "refs/remotes/origin/", "origin/"}) {
        if (name.starts_with(prefix)) {
            name.remove_prefix(prefix.size());
            // One prefix at most is removed: refs/heads/origin/x becomes origin/x, not x.
            break;
        }
    }
    const bool all_hex = name.size() >= 7 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    // Seven or more hex digits are taken for a commit id, so "deadbeef" yields nothing while the
    // six of "abc123" pass as a name.
    if (name.empty() || all_hex || name == "HEAD" || name.starts_with('-') || text::split_whitespace(name).size() != 1)
        return std::nullopt;
    return std::string(name);
}

}  // namespace tarnvik_core::parse
