/*
 * Parses the NUL-separated porcelain v2 output of git status into branch details and a list of
 * changed files. status_v2 walks the records in order and picks a reader by the first character:
 * headers fill the branch, upstream and counters, while numbered and unmerged entries pass through
 * split_entry on their way to the file list. Malformed entries are skipped rather than reported.
 * Order matters for renames, whose source path is a record of its own.
 */
#include "tarnvik_core/status.hpp"

#include <charconv>
#include <cstring>

#include "tarnvik_core/text.hpp"

namespace tarnvik_core::parse {

// Maps one side of the XY pair; the dot git writes for an unchanged side falls to the default, as
// does an unknown letter.
model::StatusCode status_code(char xy) noexcept {
    using enum model::StatusCode;
    switch (xy) {
        case 'M': return Modified;
        case 'T': return TypeChanged;
        case 'A': return Added;
        case 'D': return Deleted;
        case 'R': return Renamed;
        case 'C': return Copied;
        case 'U': return Unmerged;
        case '?': return Untracked;
        case '!': return Ignored;
        default: return Unmodified;
    }
}

namespace {

// The second field (XY) and the last one of a record split at single spaces into at most
// max_fields fields: the last field keeps every space that follows.
struct Entry {
    std::string_view xy;
    std::string_view path;
    bool ok = false;
};

// With max_fields 9 the loop consumes eight spaces and the rest is the path, so "1 M. N... 100644
// 100644 100644 h1 h2 a b.txt" gives xy "M." and path "a b.txt". Both are views into rec and must
// not outlive its buffer.
Entry split_entry(std::string_view rec, int max_fields) {
    Entry e;
    std::size_t pos = 0;
    for (int field = 0; field < max_fields - 1; ++field) {
        const std::size_t sp = rec.find(' ', pos);
        if (field == 1) e.xy = rec.substr(pos, (sp == std::string_view::npos ? rec.size() : sp) - pos);
        if (sp == std::string_view::npos) {
            // Fewer fields than the maximum: the last field is whatever came last.
            e.ok = field >= 2;
            // Fields count from 0, so ok needs at least three: the record type, XY and a path.
            if (e.ok) e.path = rec.substr(pos);
            return e;
        }
        pos = sp + 1;
    }
    e.path = rec.substr(pos);
    e.ok = true;
    return e;
}

std::uint32_t count_after_sign(std::string_view s) noexcept {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A partly numeric or overflowing count becomes 0 instead of an error.
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

void read_header(std::string_view rec, model::Status& st) {
    constexpr std::string_view kHead = "# branch.head ", kUpstream = "# branch.upstream ", kAb = "# branch.ab ";
    if (rec.starts_with(kHead)) {
        if (rec == "# branch.head (detached)") st.branch.reset();
        else st.branch = std::string(rec.substr(kHead.size()));
    } else if (rec.starts_with(kUpstream)) {
        st.upstream = std::string(rec.substr(kUpstream.size()));
    } else if (rec.starts_with(kAb)) {
        std::string_view rest = rec.substr(kAb.size());
        while (true) {
            const std::size_t sp = rest.find(' ');
            const std::string_view piece = rest.substr(0, sp);
            // The sign, not the position, decides the counter: "+2 -1" sets ahead to 2 and behind
            // to 1.
            if (piece.starts_with('+')) st.ahead = count_after_sign(piece.substr(1));
            else if (piece.starts_with('-')) st.behind = count_after_sign(piece.substr(1));
            if (sp == std::string_view::npos) break;
            rest.remove_prefix(sp + 1);
        }
    }
}

}  // namespace

model::Status status_v2(std::string_view bytes) {
    std::string decoded;
    std::string_view s = bytes;
    // Decoding makes a copy, so it is done only for invalid input; s then points into decoded,
    // which must live as long as the records are read.
    if (!text::is_valid_utf8(bytes)) {
        decoded = text::decode_utf8_lossy(bytes);
        s = decoded;
    }
    model::Status st;
    std::size_t pos = 0;
    auto next_record = [&]() -> std::string_view {
        const void* hit = std::memchr(s.data() + pos, '\0', s.size() - pos);
        const std::size_t end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
        const std::string_view rec = s.substr(pos, end - pos);
        // After a last record without a NUL, pos is one past the size. Callers therefore test pos
        // < s.size() first, or the length given to memchr would wrap.
        pos = end + 1;
        return rec;
    };
    auto add = [&](std::string_view path, std::optional<std::string> orig, model::StatusCode x, model::StatusCode y) {
        if (!path.empty()) st.files.push_back({std::string(path), std::move(orig), x, y});
    };
    auto code_at = [](std::string_view xy, std::size_t i) {
        return i < xy.size() ? status_code(xy[i]) : model::StatusCode::Unmodified;
    };
    while (pos < s.size()) {
        const std::string_view rec = next_record();
        if (rec.empty()) continue;
        switch (rec.front()) {
            case '#':
                read_header(rec, st);
                break;
            case '1': {
                // The limits are the field counts of each record kind, path included: 9 for an
                // ordinary change, 10 for a rename or copy, 11 for an unmerged file.
                const Entry e = split_entry(rec, 9);
                if (e.ok) add(e.path, std::nullopt, code_at(e.xy, 0), code_at(e.xy, 1));
                break;
            }
            case '2': {
                const Entry e = split_entry(rec, 10);
                // The source path is always the next record, even when this one is malformed.
                std::optional<std::string> orig;
                // Left unread, a source path such as "? notes" would be taken for an untracked
                // file.
                if (pos < s.size()) orig = std::string(next_record());
                if (e.ok) add(e.path, std::move(orig), code_at(e.xy, 0), code_at(e.xy, 1));
                break;
            }
            case 'u': {
                const Entry e = split_entry(rec, 11);
                // The actual pair, such as AA or DU, is not kept.
                if (e.ok) add(e.path, std::nullopt, model::StatusCode::Unmerged, model::StatusCode::Unmerged);
                break;
            }
            case '?':
                if (rec.starts_with("? ")) add(rec.substr(2), std::nullopt, model::StatusCode::Unmodified,
                                               model::StatusCode::Untracked);
                break;
            default:
                break;
        }
    }
    return st;
}

}  // namespace tarnvik_core::parse
