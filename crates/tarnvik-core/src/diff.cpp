/*
 * Builds a patch from chosen lines of one hunk, writes the diff types as JSON, and reads git's
 * diff output into those types. Parsing runs line by line: Head takes the lines before the first
 * hunk, and BlockParser adds the hunks with their numbered lines. FileDiffJson follows the same
 * steps for input that arrives in pieces, but writes JSON text directly, with the same keys in the
 * same order as write_json. The cr, no_newline and raw values set while parsing let
 * build_hunk_patch give back the file's own bytes.
 */
#include "tarnvik_core/diff.hpp"

#include <fmt/format.h>

#include <charconv>
#include <map>

#include "tarnvik_core/quote.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::diff {

namespace {

constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

// One line of the patch being built; op is a space, '+' or '-'. no_newline and cr are copies,
// because fix_final_newlines may change them for this patch while the hunk stays as it is. line
// points into the hunk, which must outlive it.
struct PatchLine {
    char op;
    const DiffLine* line;
    bool no_newline;
    bool cr;
};

// A line without a line feed must be the last of its side. A partial selection can put other lines
// after it on one side (an unchosen added line kept as context after a removed last line, say); then
// that side needs a line ending, the file's own (CRLF when the hunk's lines use it), and a context
// line is split into its two sides.
void fix_final_newlines(std::vector<PatchLine>& lines, bool crlf) {
    // A context line belongs to both sides, so it moves both indexes; -1 means that side has no
    // lines.
    std::ptrdiff_t last_old = -1, last_new = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].op != '+') last_old = static_cast<std::ptrdiff_t>(i);
        if (lines[i].op != '-') last_new = static_cast<std::ptrdiff_t>(i);
    }
    auto terminate = [crlf](PatchLine& l) {
        l.no_newline = false;
        l.cr = l.cr || crlf;
    };
    std::vector<PatchLine> out;
    out.reserve(lines.size() + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        PatchLine l = lines[i];
        const auto at = static_cast<std::ptrdiff_t>(i);
        if (l.no_newline) {
            if (l.op == '+' && at != last_new) terminate(l);
            if (l.op == '-' && at != last_old) terminate(l);
            // Say a hunk removes "a" and adds "b", both without a line feed, and a forward patch
            // takes only "b". The lines are " a" and "+b", so last_old is 0 and last_new is 1. The
            // context line becomes "-a", still marked as having no newline, and "+a" with a line
            // ending, and "+b" follows it.
            if (l.op == ' ' && (at != last_old || at != last_new)) {
                PatchLine old_side{'-', l.line, true, l.cr}, new_side{'+', l.line, true, l.cr};
                if (at != last_old) terminate(old_side);
                if (at != last_new) terminate(new_side);
                out.push_back(old_side);
                out.push_back(new_side);
                continue;
            }
        }
        out.push_back(l);
    }
    lines = std::move(out);
}

// The prefix is quoted together with the path, because git puts the a/ or b/ inside the quotes.
void append_header_name(std::string& out, std::string_view prefix, std::string_view path, bool tab_after_space) {
    std::string full = std::string(prefix) + std::string(path);
    std::string quoted = quote_path(full);
    out += quoted;
    // git marks the end of a name holding a space with a tab in the ---/+++ lines.
    if (tab_after_space && quoted == full && full.find(' ') != std::string::npos) out += '\t';
}

}  // namespace

std::string quote_path(std::string_view path) {
    bool needs = false;
    // Reading bytes as unsigned makes those of a multi-byte UTF-8 character compare as 0x80 and up
    // instead of negative, so they ask for quoting.
    for (unsigned char c : path)
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7f) needs = true;
    if (!needs) return std::string(path);
    std::string out = "\"";
    for (unsigned char c : path) {
        switch (c) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                // Three digits every time, so a digit that follows in the name cannot be read as
                // part of the escape. The bytes C3 A9 become \303\251.
                if (c < 0x20 || c >= 0x7f) out += fmt::format("\\{:03o}", c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

bool selection_has_change(const Hunk& hunk, const Selection& selected) {
    for (std::size_t i : selected) {
        // Stopping at the first index past the hunk misses nothing only as long as selected gives
        // its indexes in ascending order.
        if (i >= hunk.lines.size()) break;
        if (hunk.lines[i].kind != LineKind::Context) return true;
    }
    return false;
}

// Unchosen lines have to appear as they stand in the text the patch is applied to. Forward starts
// from the old side, where an unchosen removed line is still present and an unchosen added one is
// not; the other direction starts from the new side, where it is the reverse. For a hunk " x",
// "-a", "+b" with only "+b" chosen, forward gives " x", " a", "+b" with counts 2 and 3, and the
// other direction gives " x", "+b" with counts 1 and 2.
std::string build_hunk_patch(std::string_view path, const Hunk& hunk, const Selection& selected,
                             PatchDirection direction, std::optional<std::string_view> new_file_mode) {
    const bool forward = direction == PatchDirection::Forward;
    std::vector<PatchLine> lines;
    lines.reserve(hunk.lines.size());
    bool crlf = false;
    for (std::size_t i = 0; i < hunk.lines.size(); ++i) {
        const DiffLine& l = hunk.lines[i];
        const bool chosen = selected.contains(i);
        switch (l.kind) {
            case LineKind::Context: lines.push_back({' ', &l, l.no_newline, l.cr}); break;
            case LineKind::Added:
                if (chosen) lines.push_back({'+', &l, l.no_newline, l.cr});
                else if (!forward) lines.push_back({' ', &l, l.no_newline, l.cr});
                break;
            case LineKind::Removed:
                if (chosen) lines.push_back({'-', &l, l.no_newline, l.cr});
                else if (forward) lines.push_back({' ', &l, l.no_newline, l.cr});
                break;
        }
        // Looks at every line of the hunk, also those left out of the patch, so the file's line
        // ending is known even when few lines are chosen.
        crlf = crlf || l.cr;
    }
    fix_final_newlines(lines, crlf);

    // Counted from the final list, since the hunk's own counts no longer fit once lines are
    // dropped or turned into context.
    std::uint32_t oldCount = 0, newCount = 0;
    std::size_t body_size = 0;
    for (const auto& l : lines) {
        if (l.op != '+') ++oldCount;
        if (l.op != '-') ++newCount;
        // The 3 covers the op character, a possible CR and the LF.
        body_size += (l.line->raw ? *l.line->raw : l.line->content).size() + 3 + (l.no_newline ? kNoNewline.size() : 0);
    }
    std::string out;
    out.reserve(body_size + 4 * path.size() + 64);
    out += "diff --git ";
    append_header_name(out, "a/", path, false);
    out += ' ';
    append_header_name(out, "b/", path, false);
    // A new file has no old side, so its mode line is written and /dev/null takes the place of the
    // a/ name.
    if (new_file_mode) {
        out += "\nnew file mode ";
        out += *new_file_mode;
        out += "\n--- /dev/null";
    } else {
        out += "\n--- ";
        append_header_name(out, "a/", path, true);
    }
    out += "\n+++ ";
    append_header_name(out, "b/", path, true);
    // The start lines are the hunk's own; only the counts are computed afresh.
    out += fmt::format("\n@@ -{},{} +{},{} @@\n", hunk.oldStart, oldCount, hunk.newStart, newCount);
    for (const auto& l : lines) {
        out += l.op;
        // raw is set when the content was not valid UTF-8. Writing content there would put
        // replacement characters into the patch, which would then not match the file.
        out += l.line->raw ? *l.line->raw : l.line->content;
        if (l.cr) out += '\r';
        out += '\n';
        if (l.no_newline) out += kNoNewline;
    }
    return out;
}

void write_json(json::Writer& w, LineKind k) {
    switch (k) {
        case LineKind::Context: w.string("context"); break;
        case LineKind::Added: w.string("added"); break;
        case LineKind::Removed: w.string("removed"); break;
    }
}

// cr, no_newline and raw are not written, so a patch has to be built from the Hunk itself and not
// from this JSON.
void write_json(json::Writer& w, const DiffLine& l) {
    w.begin_object();
    w.field("kind", l.kind);
    w.field("content", l.content);
    w.field("oldLineno", l.oldLineno);
    w.field("newLineno", l.newLineno);
    w.end_object();
}

void write_json(json::Writer& w, const Hunk& h) {
    w.begin_object();
    w.field("oldStart", h.oldStart);
    w.field("oldCount", h.oldCount);
    w.field("newStart", h.newStart);
    w.field("newCount", h.newCount);
    w.field("header", h.header);
    w.field("lines", h.lines);
    w.end_object();
}

void write_json(json::Writer& w, const FileDiff& d) {
    w.begin_object();
    w.field("path", d.path);
    w.field("oldPath", d.oldPath);
    w.field("binary", d.binary);
    w.field("hunks", d.hunks);
    w.end_object();
}

std::size_t json_size_hint(const FileDiff& d) noexcept {
    // {"kind":"context","content":"","oldLineno":4294967295,"newLineno":4294967295}, and a comma.
    constexpr std::size_t kLineKeys = 80;
    constexpr std::size_t kHunkKeys = 120;  // {"oldStart":...,"header":"","lines":[]}
    constexpr std::size_t kFileKeys = 60;   // {"path":"","oldPath":null,"binary":false,"hunks":[]}
    // Sums raw lengths without counting escapes, so text with many quotes or control characters
    // takes more than this.
    std::size_t n = kFileKeys + d.path.size() + (d.oldPath ? d.oldPath->size() : 0);
    for (const auto& h : d.hunks) {
        n += kHunkKeys + h.header.size() + kLineKeys * h.lines.size();
        for (const auto& l : h.lines) n += l.content.size();
    }
    return n;
}

std::size_t json_size_hint(const std::vector<FileDiff>& diffs) noexcept {
    // Two brackets, and a comma for each file.
    std::size_t n = 2;
    for (const auto& d : diffs) n += json_size_hint(d) + 1;
    return n;
}

void write_json(json::Writer& w, const FileStat& s) {
    w.begin_object();
    w.field("path", s.path);
    w.field("oldPath", s.oldPath);
    w.field("status", s.status);
    w.field("added", s.added);
    w.field("deleted", s.deleted);
    w.field("binary", s.binary);
    w.end_object();
}

}  // namespace tarnvik_core::diff

namespace tarnvik_core::parse {

namespace {

using diff::DiffLine;
using diff::FileDiff;
using diff::Hunk;
using diff::LineKind;

std::string decode(std::string_view bytes) {
    if (text::is_valid_utf8(bytes)) return std::string(bytes);
    return text::decode_utf8_lossy(bytes);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The name after "--- " or "+++ ": either prefix + name, where git appends a tab to a name holding
// a space, or the whole of it C-quoted. Answers nothing when the prefix is not there.
std::optional<std::string> header_name(std::string_view rest, std::string_view prefix) {
    // In a quoted name the prefix stands inside the quotes, so it can be checked only after
    // unquoting. /dev/null has neither prefix and gives nothing in both branches.
    if (!rest.empty() && rest.front() == '"') {
        std::string name = quote::unquote_c(rest);
        if (!starts_with(name, prefix)) return std::nullopt;
        return decode(std::string_view(name).substr(prefix.size()));
    }
    if (!starts_with(rest, prefix)) return std::nullopt;
    rest.remove_prefix(prefix.size());
    if (!rest.empty() && rest.back() == '\t') rest.remove_suffix(1);
    return decode(rest);
}

// The whole string must be digits: an empty string, a stray character or a value over 32 bits
// gives 0 with ok false.
std::uint32_t to_u32(std::string_view s, bool& ok) {
    std::uint32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
    return ok ? v : 0;
}

// What a file's header lines (those before its first hunk) say: its names, binary, a new file's mode.
class Head {
public:
    explicit Head(std::string_view default_path) { d_.path = std::string(default_path); }

    void line(std::string_view l) {
        if (starts_with(l, "+++ ")) {
            if (auto name = header_name(l.substr(4), "b/")) {
                d_.path = std::move(*name);
                saw_new_name_ = true;
            }
        } else if (starts_with(l, "diff --git ")) {
            // A fallback name only, used by finish when no "+++ b/" line came. It is replaced by a
            // rename or copy line, which git prints later in the header.
            header_name_ = git_header_name(l.substr(11));
        } else if (starts_with(l, "rename to ") || starts_with(l, "copy to ")) {
            // The first " to " is the one in the keyword, so a name that holds " to " itself stays
            // whole: "rename to b to c" gives "b to c". These names carry no a/ or b/ prefix.
            header_name_ = decode(quote::unquote_c(l.substr(l.find(" to ") + 4)));
        } else if (starts_with(l, "--- ")) {
            // Git prints this line before "+++ ", so the comparison is with the default path given
            // to the constructor. For a new file the name is /dev/null, which lacks the a/ prefix
            // and leaves oldPath unset.
            if (auto name = header_name(l.substr(4), "a/"); name && *name != d_.path) d_.oldPath = std::move(*name);
        } else if (starts_with(l, "Binary files ") || starts_with(l, "GIT binary patch")) {
            d_.binary = true;
        } else if (starts_with(l, "new file mode ")) {
            d_.newFileMode = std::string(l.substr(14));
        }
    }

    bool binary() const noexcept { return d_.binary; }

    // The file without its hunks. No "+++ b/" line (a pure rename, a mode change, a binary file, a
    // deletion): the file is named from git's own header lines rather than left as the placeholder.
    FileDiff finish() {
        if (!saw_new_name_ && header_name_) d_.path = std::move(*header_name_);
        // Moves the result out, so finish is to be called once, after the last header line.
        return std::move(d_);
    }

private:
    // The b-side name of "diff --git a/X b/Y": quoted names are read exactly; unquoted ones only when
    // both sides are the same name, the one form that cannot be misread when names hold spaces.
    static std::optional<std::string> git_header_name(std::string_view rest) {
        if (!rest.empty() && rest.front() == '"') {
            auto a = quote::unquote_c_prefix(rest);
            // a->second is where the quoted a-side ends; the one character after it is the space
            // between the names, hence the + 1 below. The b-side may be quoted or plain
            // independently of the a-side.
            if (!a || a->second >= rest.size()) return std::nullopt;
            std::string_view b = rest.substr(a->second + 1);
            std::string name = !b.empty() && b.front() == '"' ? quote::unquote_c(b) : std::string(b);
            if (!starts_with(name, "b/")) return std::nullopt;
            return decode(std::string_view(name).substr(2));
        }
        // With equal names of length n the text is "a/", n, a space, "b/", n, which makes 2n + 5
        // characters. "a/x.c b/x.c" has 11, so n is 3, the space is at index 5 and the b-side
        // starts at 6. A rename to a different name fails the comparison and gives nothing.
        if (rest.size() < 5 || (rest.size() - 5) % 2 != 0) return std::nullopt;
        const std::size_t n = (rest.size() - 5) / 2;
        std::string_view a = rest.substr(0, n + 2), b = rest.substr(n + 3);
        if (!starts_with(a, "a/") || !starts_with(b, "b/") || rest[n + 2] != ' ' || a.substr(2) != b.substr(2))
            return std::nullopt;
        return decode(b.substr(2));
    }

    FileDiff d_;
    std::optional<std::string> header_name_;
    bool saw_new_name_ = false;
};

// The next word of s as text::split_whitespace finds it (empty at the end); s moves past it.
std::string_view next_word(std::string_view& s) {
    // Steps by the length of each decoded character, so white space of more than one byte is also
    // recognized and no character is cut.
    std::size_t i = 0, len = 0;
    while (i < s.size() && text::is_space(text::decode_at(s, i, &len))) i += len;
    const std::size_t start = i;
    while (i < s.size() && !text::is_space(text::decode_at(s, i, &len))) i += len;
    const std::string_view word = s.substr(start, i - start);
    s.remove_prefix(i);
    return word;
}

// A hunk's "@@ -a,b +c,d @@ ..." line (without its line ending): its ranges and header, no lines.
Hunk hunk_head(std::string_view l) {
    Hunk h;
    h.header = decode(l);
    // rest and the ranges cut from it are views into h.header, so the header must not change
    // before both ranges have been parsed.
    std::string_view rest = h.header;
    while (!rest.empty() && rest.front() == '@') rest.remove_prefix(1);
    // Only the two ranges are read: the rest is git's function context, often a long line.
    const std::string_view old_range = next_word(rest), new_range = next_word(rest);
    // For "@@ -3,2 +3,4 @@ f" the words are "-3,2" and "+3,4". A missing range is replaced by one
    // that reads as 0,0, because an empty string would give a count of 1.
    auto [os, oc] = parse_hunk_header(old_range.empty() ? std::string_view("-0,0") : old_range);
    auto [ns, nc] = parse_hunk_header(new_range.empty() ? std::string_view("+0,0") : new_range);
    h.oldStart = os;
    h.oldCount = oc;
    h.newStart = ns;
    h.newCount = nc;
    return h;
}

// A line of output without its line feed: a carriage return before it taken off (answers whether
// there was one).
bool strip_cr(std::string_view& l) {
    if (l.empty() || l.back() != '\r') return false;
    l.remove_suffix(1);
    return true;
}

// Lines inside a hunk start with a space, '+' or '-', so file text that itself begins with "@@" is
// not taken for a new hunk.
bool is_hunk_start(std::string_view l) { return starts_with(l, "@@"); }

// Parses the diff of one file, fed one line at a time without line feeds. While hunk_ is null the
// lines go to head_; from the first hunk on they are content. old_ and new_ hold the numbers the
// next line gets on each side.
class BlockParser {
public:
    explicit BlockParser(std::string_view default_path) : head_(default_path) {}

    void line(std::string_view l) {
        const bool cr = strip_cr(l);
        if (is_hunk_start(l)) {
            hunks_.push_back(hunk_head(l));
            // Set again after every push_back, since growing the vector may move the hunks and
            // leave the old pointer dangling.
            hunk_ = &hunks_.back();
            old_ = hunk_->oldStart;
            new_ = hunk_->newStart;
            return;
        }
        // Once a hunk is open the header is never consulted again, so a removed line whose text is
        // "-- x", shown as "--- x", is not read as a file name.
        if (!hunk_) return head_.line(l);
        if (l.empty()) return;
        LineKind kind;
        std::optional<std::uint32_t> oldno, newno;
        // In a hunk starting at 3 on both sides, " a", "-b", "+c" get the numbers 3 and 3, then
        // old 4, then new 4. A line gets no number on the side it is absent from.
        switch (l.front()) {
            case ' ':
                kind = LineKind::Context;
                oldno = old_++;
                newno = new_++;
                break;
            case '+':
                kind = LineKind::Added;
                newno = new_++;
                break;
            case '-':
                kind = LineKind::Removed;
                oldno = old_++;
                break;
            case '\\':
                // "\ No newline at end of file": the line before it has no line feed.
                if (!hunk_->lines.empty()) hunk_->lines.back().no_newline = true;
                return;
            default: return;
        }
        DiffLine& dl = hunk_->lines.emplace_back();
        dl.kind = kind;
        dl.oldLineno = oldno;
        dl.newLineno = newno;
        dl.cr = cr;
        std::string_view body = l.substr(1);
        if (text::is_valid_utf8(body)) {
            dl.content.assign(body);
        } else {
            dl.content = text::decode_utf8_lossy(body);
            // Keeps the original bytes only when decoding changed them, so raw is unset for
            // ordinary lines.
            dl.raw.emplace(body);
        }
    }

    FileDiff finish() {
        FileDiff d = head_.finish();
        d.hunks = std::move(hunks_);
        return d;
    }

private:
    Head head_;
    std::vector<Hunk> hunks_;
    Hunk* hunk_ = nullptr;
    std::uint32_t old_ = 0;
    std::uint32_t new_ = 0;
};

void append_number(std::string& out, std::uint32_t v) {
    // The largest 32-bit value has 10 digits, so to_chars cannot run out of room and its error
    // code needs no check.
    char buf[12];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

template <class F>
void for_each_line(std::string_view bytes, F&& f) {
    std::size_t pos = 0;
    // A last line without a line feed is still passed on, while a final line feed adds no empty
    // line after it.
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) nl = bytes.size();
        f(bytes.substr(pos, nl - pos));
        pos = nl + 1;
    }
}

std::vector<std::string_view> split_nul(std::string_view bytes) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    // A closing NUL adds no empty piece, but empty pieces between two NULs are kept; diff_stat
    // skips those where a record should start.
    while (pos < bytes.size()) {
        std::size_t z = bytes.find('\0', pos);
        if (z == std::string_view::npos) z = bytes.size();
        out.push_back(bytes.substr(pos, z - pos));
        pos = z + 1;
    }
    return out;
}

std::string_view status_text(char letter) {
    // Only the letter is used: git follows R and C with a similarity score, as in "R100".
    switch (letter) {
        case 'A': return "added";
        case 'C': return "copied";
        case 'D': return "deleted";
        case 'M': return "modified";
        case 'R': return "renamed";
        case 'T': return "typechange";
        default: return "unknown";
    }
}

}  // namespace

// "-12,3" gives 12 and 3, and "+5" gives 5 and 1, because git leaves out a count of one. A start
// that cannot be read becomes 0, and a count that cannot be read becomes 1.
std::pair<std::uint32_t, std::uint32_t> parse_hunk_header(std::string_view range) {
    while (!range.empty() && (range.front() == '-' || range.front() == '+')) range.remove_prefix(1);
    std::size_t comma = range.find(',');
    bool ok = false;
    std::uint32_t start = to_u32(range.substr(0, comma), ok);
    if (comma == std::string_view::npos) return {start, 1};
    std::string_view rest = range.substr(comma + 1);
    rest = rest.substr(0, rest.find(','));
    std::uint32_t count = to_u32(rest, ok);
    return {start, ok ? count : 1};
}

// The text is taken as the diff of a single file: every hunk lands in the one result. default_path
// stays as the path when the header lines give no name.
diff::FileDiff file_diff(std::string_view bytes, std::string_view default_path) {
    BlockParser p(default_path);
    for_each_line(bytes, [&](std::string_view l) { p.line(l); });
    return p.finish();
}

// The streaming counterpart of BlockParser. Nothing of a hunk is stored: each line is appended to
// text as it comes, and in_hunk and first_line record which brackets are open and whether a comma
// is due.
struct FileDiffJson::State {
    State(std::string_view default_path, Room r) : head(default_path), room(r) {}

    void line(std::string_view l) {
        // Whether a CR was there is not kept, since the JSON has no field for it.
        strip_cr(l);
        if (is_hunk_start(l)) return hunk(l);
        if (!in_hunk) return head.line(l);
        if (l.empty()) return;
        switch (l.front()) {
            case ' ':
                write_line(R"({"kind":"context","content":)", l.substr(1), old_++, new_++);
                break;
            case '+':
                write_line(R"({"kind":"added","content":)", l.substr(1), std::nullopt, new_++);
                break;
            case '-':
                write_line(R"({"kind":"removed","content":)", l.substr(1), old_++, std::nullopt);
                break;
            default: break;  // "\ No newline at end of file" and what is not a line of the hunk
        }
    }

    void hunk(std::string_view l) {
        const Hunk h = hunk_head(l);
        grow(6 * h.header.size() + 128);
        // Closes the previous hunk's lines and the hunk itself. For the first hunk there is none
        // to close, and the file's opening fields have to go out before it.
        if (in_hunk) text += "]},";
        else open_file();
        text += R"({"oldStart":)";
        append_number(text, h.oldStart);
        text += R"(,"oldCount":)";
        append_number(text, h.oldCount);
        text += R"(,"newStart":)";
        append_number(text, h.newStart);
        text += R"(,"newCount":)";
        append_number(text, h.newCount);
        text += R"(,"header":)";
        json::append_escaped(text, h.header);
        text += R"(,"lines":[)";
        in_hunk = true;
        // Each hunk has its own lines array, so its first line must again be written without a
        // comma.
        first_line = true;
        old_ = h.oldStart;
        new_ = h.newStart;
    }

    // The file's fields up to its hunks: final once the first hunk starts (later header-like lines
    // belong to the hunks).
    void open_file() {
        // Empties head, so this runs once: at the first hunk, or from finish when no hunk came.
        const FileDiff d = head.finish();
        grow(6 * (d.path.size() + (d.oldPath ? d.oldPath->size() : 0)) + 64);
        text += R"({"path":)";
        json::append_escaped(text, d.path);
        text += R"(,"oldPath":)";
        if (d.oldPath) json::append_escaped(text, *d.oldPath);
        else text += "null";
        text += d.binary ? R"(,"binary":true,"hunks":[)" : R"(,"binary":false,"hunks":[)";
    }

    void write_line(std::string_view start, std::string_view body, std::optional<std::uint32_t> oldno,
                    std::optional<std::uint32_t> newno) {
        // Escapes take at most six bytes for one, a replacement character three for one.
        grow(6 * body.size() + 96);
        if (!first_line) text += ',';
        first_line = false;
        text += start;
        if (text::is_valid_utf8(body)) json::append_escaped(text, body);
        else json::append_escaped(text, text::decode_utf8_lossy(body));
        text += R"(,"oldLineno":)";
        if (oldno) append_number(text, *oldno);
        else text += "null";
        text += R"(,"newLineno":)";
        if (newno) append_number(text, *newno);
        else text += "null";
        text += '}';
    }

    // Called before text is appended, with the number of bytes expected. Without a room callback
    // nothing is prepared and the string simply grows as it is written.
    void grow(std::size_t more) {
        if (room) room(text, more);
    }

    Head head;
    Room room;
    std::string text;
    std::string partial;  // a line whose line feed has not arrived yet
    bool in_hunk = false;
    bool first_line = true;
    std::uint32_t old_ = 0;
    std::uint32_t new_ = 0;
};

FileDiffJson::FileDiffJson(std::string_view default_path, Room room)
    : s_(std::make_unique<State>(default_path, room)) {}
// The move operations and the destructor are defined here, where State is complete, because
// unique_ptr needs the full type to delete it. A moved-from object has no State left, so it may
// only be destroyed or assigned to.
FileDiffJson::FileDiffJson(FileDiffJson&&) noexcept = default;
FileDiffJson& FileDiffJson::operator=(FileDiffJson&&) noexcept = default;
FileDiffJson::~FileDiffJson() = default;

// The pieces may be cut anywhere, even inside a character or between CR and LF, because a line is
// handled only when its line feed has arrived. Feeding "+ab" and then "c" with a line feed handles
// the single line "+abc".
void FileDiffJson::feed(std::string_view bytes) {
    State& s = *s_;
    std::size_t pos = 0;
    if (!s.partial.empty()) {
        const std::size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) {
            s.partial.append(bytes);
            return;
        }
        s.partial.append(bytes.substr(0, nl));
        // line copies what it needs into text, so partial can be cleared right after.
        s.line(s.partial);
        s.partial.clear();
        pos = nl + 1;
    }
    while (pos < bytes.size()) {
        const std::size_t nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) {
            // partial is empty at this point, either from the start or cleared above, so assigning
            // loses nothing.
            s.partial.assign(bytes.substr(pos));
            return;
        }
        s.line(bytes.substr(pos, nl - pos));
        pos = nl + 1;
    }
}

void FileDiffJson::end() {
    State& s = *s_;
    // Handles a last line that had no line feed. With nothing pending it does nothing, so finish
    // can call it again after the caller has.
    if (s.partial.empty()) return;
    s.line(s.partial);
    s.partial.clear();
}

// A line still waiting in partial is not considered, so the answer is final only after end.
bool FileDiffJson::shows_nothing() const noexcept { return !s_->in_hunk && !s_->head.binary(); }

std::string FileDiffJson::finish() && {
    // Must come before in_hunk is tested, since the pending line may itself open the first hunk.
    end();
    State& s = *s_;
    if (s.in_hunk) {
        s.grow(4);
        // Closes, from the inside out, the lines, the hunk, the list of hunks and the file.
        s.text += "]}]}";
    } else {
        // Without a hunk the file's fields have not been written yet; they go out now, with an
        // empty list of hunks.
        s.open_file();
        s.text += "]}";
    }
    return std::move(s.text);
}

// Each "diff --git " line finishes the current file and starts the next, and is itself passed to
// the new parser, which reads the names from it. Lines before the first one are dropped. A file
// keeps "?" as its path when no header line names it.
std::vector<diff::FileDiff> multi_file_diff(std::string_view bytes) {
    std::vector<diff::FileDiff> out;
    std::optional<BlockParser> block;
    for_each_line(bytes, [&](std::string_view l) {
        if (starts_with(l, "diff --git ")) {
            if (block) out.push_back(block->finish());
            block.emplace("?");
        }
        if (block) block->line(l);
    });
    if (block) out.push_back(block->finish());
    return out;
}

// Joins two NUL-separated git listings of the same diff: numstat gives the line counts and
// name-status gives the kind of change. The counts are collected first, keyed by the new path,
// then looked up for each name-status entry, whose order the result follows.
std::vector<diff::FileStat> diff_stat(std::string_view name_status, std::string_view numstat) {
    struct Counts {
        std::uint32_t added = 0, deleted = 0;
        bool binary = false;
    };
    std::map<std::string, Counts, std::less<>> counts;
    auto num = split_nul(numstat);
    for (std::size_t i = 0; i < num.size();) {
        if (num[i].empty()) {
            ++i;
            continue;
        }
        std::string_view piece = num[i];
        std::size_t t1 = piece.find('\t');
        // Without a first tab t2 is npos as well, so a malformed piece ends up with an empty path
        // instead of searching on from a wrapped index.
        std::size_t t2 = t1 == std::string_view::npos ? t1 : piece.find('\t', t1 + 1);
        std::string_view added = piece.substr(0, t1);
        std::string_view deleted = t1 == std::string_view::npos ? std::string_view() : piece.substr(t1 + 1, t2 - t1 - 1);
        std::string_view path = t2 == std::string_view::npos ? std::string_view() : piece.substr(t2 + 1);
        bool ok = false;
        // Git writes "-" for both counts of a binary file. to_u32 turns that into 0, and binary
        // tells it apart from a file with no changed lines.
        Counts c{to_u32(added, ok), to_u32(deleted, ok), added == "-"};
        std::string key;
        // For a rename or copy nothing follows the second tab, and the old and new names come as
        // the next two pieces. The record then takes three pieces, and the new name at i + 2 is
        // the key.
        if (path.empty()) {
            key = i + 2 < num.size() ? decode(num[i + 2]) : std::string();
            i += 3;
        } else {
            key = decode(path);
            i += 1;
        }
        counts.insert_or_assign(std::move(key), c);
    }
    std::vector<diff::FileStat> out;
    auto ns = split_nul(name_status);
    for (std::size_t i = 0; i < ns.size();) {
        if (ns[i].empty()) {
            ++i;
            continue;
        }
        char letter = ns[i].front();
        diff::FileStat s;
        s.status = std::string(status_text(letter));
        // A rename or copy record is the letter with its score, the old path and the new path; the
        // others are a letter and one path. Advancing by the wrong number would read a path as the
        // next status.
        if (letter == 'R' || letter == 'C') {
            if (i + 1 < ns.size()) s.oldPath = decode(ns[i + 1]);
            if (i + 2 < ns.size()) s.path = decode(ns[i + 2]);
            i += 3;
        } else {
            if (i + 1 < ns.size()) s.path = decode(ns[i + 1]);
            i += 2;
        }
        // A path that numstat did not list keeps the default counts of FileStat.
        if (auto it = counts.find(s.path); it != counts.end()) {
            s.added = it->second.added;
            s.deleted = it->second.deleted;
            s.binary = it->second.binary;
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace tarnvik_core::parse
