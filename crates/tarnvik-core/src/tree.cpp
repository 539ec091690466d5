/*
 * Turns the NUL-separated output of git ls-tree into folder listings and the output of git grep
 * into code matches, and writes both as JSON. LsTreeReader takes the bytes in pieces and either
 * hands each entry to a visitor or collects entries for finish() to sort. ListingJson takes
 * entries one at a time, writes their JSON at once and puts the written pieces in order at the end
 * only if they came out of order. Both go through listing_less, so they agree on the order. Feed
 * or add first, then call finish() once: it moves the contents out.
 */
#include "tarnvik_core/tree.hpp"


#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "lines.hpp"
#include "tarnvik_core/decimal.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::tree {

namespace {

// The enum's own values index the table in name() and put blobs first, so the listing needs this
// separate rank. A value outside the enum sorts last.
constexpr std::uint8_t kind_rank(EntryKind k) noexcept {
    switch (k) {
        case EntryKind::Tree: return 0;
        case EntryKind::Submodule: return 1;
        case EntryKind::Blob: return 2;
    }
    return 3;
}

}  // namespace


namespace {

bool ascii_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first words of the part before the tab: mode, type, id and size.
std::size_t words_of(std::string_view head, std::string_view (&words)[4]) {
    // A single byte outside ASCII sends the whole head to text::split_whitespace, since the scan
    // below knows only the six ASCII spaces.
    for (char c : head)
        if (static_cast<unsigned char>(c) >= 0x80) {
            const auto all = text::split_whitespace(head);
            const std::size_t n = std::min<std::size_t>(all.size(), 4);
            for (std::size_t i = 0; i < n; ++i) words[i] = all[i];
            return all.size();
        }
    std::size_t n = 0, i = 0;
    while (i < head.size()) {
        while (i < head.size() && ascii_space(head[i])) ++i;
        const std::size_t start = i;
        while (i < head.size() && !ascii_space(head[i])) ++i;
        if (i > start) {
            // Words past the fourth are counted but not stored, so the result can exceed the
            // array's size: "100644 blob ab 12 x" gives 5 with four words kept.
            if (n < 4) words[n] = head.substr(start, i - start);
            ++n;
        }
    }
    return n;
}

// A name and whether its bytes still need ASCII folding to be its sort key.
struct SortKey {
    // Only a view: the name or key it points at must outlive the comparison and stay where it is.
    std::string_view text;
    bool fold;
};

char fold_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Bytes are compared unsigned, so UTF-8 names come after ASCII ones instead of before them.
// Folding happens during the comparison without a copy: "README" with fold and "readme" without
// are equal. A prefix comes first, "lib" before "lib2".
bool key_less(SortKey a, SortKey b) noexcept {
    const std::size_t n = std::min(a.text.size(), b.text.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a.fold ? fold_ascii(a.text[i]) : a.text[i]);
        const auto cb = static_cast<unsigned char>(b.fold ? fold_ascii(b.text[i]) : b.text[i]);
        if (ca != cb) return ca < cb;
    }
    return a.text.size() < b.text.size();
}

// The listing order: folders, then submodules, then files, each by sort key.
bool listing_less(EntryKind ka, SortKey a, EntryKind kb, SortKey b) noexcept {
    const auto ra = kind_rank(ka), rb = kind_rank(kb);
    if (ra != rb) return ra < rb;
    return key_less(a, b);
}

bool is_ascii(std::string_view s) noexcept {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    return ascii;
}

}  // namespace

// record() puts its own slash between folder and name, so trailing ones go: "src//" becomes "src",
// and "/" becomes empty, which makes each path the bare name.
LsTreeReader::LsTreeReader(std::string_view dir) {
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    dir_ = dir;
}

// With a visitor set, entries_ and keys_ stay empty and finish() returns an empty vector, yet it
// must still be called so that a last record held in partial_ reaches the visitor.
LsTreeReader::LsTreeReader(std::string_view dir, Visitor each) : LsTreeReader(dir) { each_ = std::move(each); }

void LsTreeReader::record(std::string_view bytes) {
    std::string decoded;
    // The view is pointed at decoded, which is declared outside the if so that it lives until the
    // record is done.
    if (!text::is_valid_utf8(bytes)) bytes = decoded = text::decode_utf8_lossy(bytes);
    const auto tab = bytes.find('\t');
    // Only the first tab separates, so a name may hold tabs itself. A record with no tab or no
    // name is dropped silently.
    if (tab == std::string_view::npos || tab + 1 == bytes.size()) return;
    std::string_view words[4];
    const std::size_t n = words_of(bytes.substr(0, tab), words);
    if (n < 3) return;
    EntryKind kind;
    if (words[1] == "blob") kind = EntryKind::Blob;
    else if (words[1] == "tree") kind = EntryKind::Tree;
    else if (words[1] == "commit") kind = EntryKind::Submodule;
    else return;
    const std::string_view name = bytes.substr(tab + 1);
    // A visitor sees the same current_ object for each record, so it must copy what it wants to
    // keep: the next record overwrites it. Every field below is therefore set anew, the size to
    // nullopt too when there is none.
    TreeEntry& e = each_ ? current_ : entries_.emplace_back();
    e.name = name;
    e.kind = kind;
    e.size = n > 3 ? text::parse_decimal<std::uint64_t>(words[3]) : std::nullopt;
    if (dir_.empty()) {
        e.path = name;
    } else {
        e.path.clear();
        e.path.reserve(dir_.size() + 1 + name.size());
        e.path.append(dir_).append(1, '/').append(name);
    }
    if (each_) return each_(e);
    // Runs parallel to entries_, one key for each entry. An empty key marks an ASCII name, which
    // key_less folds as it compares, so such names cost no second string.
    keys_.emplace_back(is_ascii(name) ? std::string() : text::lower(name));
}

void LsTreeReader::feed(std::string_view piece) {
    lines::each_record(piece, '\0', partial_, [this](std::string_view r) { record(r); });
}

std::vector<TreeEntry> LsTreeReader::finish() && {
    // The input may end without a closing NUL, so the held record is taken in before anything is
    // compared.
    lines::last_record(partial_, [this](std::string_view r) { record(r); });
    const auto key = [&](std::size_t i) {
        return keys_[i].empty() ? SortKey{entries_[i].name, true} : SortKey{keys_[i], false};
    };
    const auto less = [&](std::size_t a, std::size_t b) {
        return listing_less(entries_[a].kind, key(a), entries_[b].kind, key(b));
    };
    // git lists by raw name, which is often already this order (a big folder of like names): then
    // nothing moves.
    bool sorted = true;
    // Asks only whether an entry is less than the one before it, so equal keys count as sorted.
    // The loop ends at the first pair out of order.
    for (std::size_t i = 1; i < entries_.size() && sorted; ++i) sorted = !less(i, i - 1);
    if (sorted) return std::move(entries_);
    std::vector<std::uint32_t> order(entries_.size());
    std::iota(order.begin(), order.end(), 0u);
    // Sorts indices, because less reads entries_ and keys_ by position and neither may move
    // meanwhile. Stability keeps git's order for names differing only in case: blobs "B", "a", "b"
    // give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<TreeEntry> out;
    out.reserve(entries_.size());
    for (auto i : order) out.push_back(std::move(entries_[i]));
    return out;
}

ListingJson::ListingJson(Room room) : room_(room) { text_ += '['; }

void ListingJson::add(const TreeEntry& e) {
    if (room_) {
        // Every byte escaped (6 each), the keys, the kind and the size; lower-casing can lengthen
        // a name a little. More than the room only means the string grows itself.
        room_(text_, 6 * (e.name.size() + e.path.size()) + 96);
        room_(keys_, 2 * e.name.size());
        room_(items_, sizeof(Item));
    }
    // The comma belongs to no entry: it lies after the previous json_end, and json() steps over
    // it.
    if (!items_.empty()) text_ += ',';
    json::Writer w(text_);
    write_json(w, e);
    // The sort key, folded now: ASCII letters for an ASCII name, all of Unicode otherwise.
    if (is_ascii(e.name)) {
        for (char c : e.name) keys_ += fold_ascii(c);
    } else {
        keys_ += text::lower(e.name);
    }
    Item added{};  // zeroed, padding too: its bytes are copied whole
    // Ends are enough, as each entry starts where the last one ended. Entries of 50 and 60 bytes
    // end at 51 and 112: the first starts at 1 after the bracket, the second at 52 after the
    // comma.
    added.json_end = text_.size();
    added.key_end = keys_.size();
    added.kind = e.kind;
    // Items are kept as raw bytes in a string so that room_, which grows strings, can serve them
    // too. This needs Item to stay trivially copyable.
    items_.append(reinterpret_cast<const char*>(&added), sizeof added);
    const std::size_t n = count();
    // Comparing with the previous entry is enough while all earlier ones are in order. Once false
    // the flag stays false, and no more comparisons are made.
    if (sorted_ && n > 1 && less(n - 1, n - 2)) sorted_ = false;
}

ListingJson::Item ListingJson::item(std::size_t i) const noexcept {
    Item it;
    // Copied out, since the string's bytes need not be aligned for an Item and hold no Item object
    // to refer to.
    std::memcpy(&it, items_.data() + i * sizeof(Item), sizeof(Item));
    return it;
}

std::string_view ListingJson::json(std::size_t i) const noexcept {
    const std::size_t start = i == 0 ? 1 : item(i - 1).json_end + 1;  // after "[" or the comma
    return std::string_view(text_).substr(start, item(i).json_end - start);
}

std::string_view ListingJson::key(std::size_t i) const noexcept {
    const std::size_t start = i == 0 ? 0 : item(i - 1).key_end;
    return std::string_view(keys_).substr(start, item(i).key_end - start);
}

bool ListingJson::less(std::size_t a, std::size_t b) const noexcept {
    return listing_less(item(a).kind, {key(a), false}, item(b).kind, {key(b), false});
}

std::string ListingJson::finish() && {
    // In order already: the text needs only its closing bracket, and no entries at all give "[]".
    if (sorted_) {
        text_ += ']';
        return std::move(text_);
    }
    std::vector<std::uint32_t> order(count());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return less(a, b); });
    std::string out;
    // Reordering changes neither the pieces nor the number of commas, so the result is exactly
    // text_ plus the closing bracket.
    if (room_) room_(out, text_.size() + 1);
    else out.reserve(text_.size() + 1);
    out += '[';
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k) out += ',';
        out += json(order[k]);
    }
    out += ']';
    return out;
}

std::vector<TreeEntry> parse_ls_tree(std::string_view text, std::string_view dir) {
    LsTreeReader reader(dir);
    reader.feed(text);
    return std::move(reader).finish();
}

std::string_view name(EntryKind k) noexcept {
    // Indexed by the enum's value, so the names must follow its order. A value out of range gives
    // an empty view.
    static constexpr std::array<std::string_view, 3> kNames = {"blob", "tree", "submodule"};
    auto i = static_cast<std::size_t>(k);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

void write_json(json::Writer& w, EntryKind k) { w.string(name(k)); }

std::size_t json_size_hint(const std::vector<TreeEntry>& entries) noexcept {
    constexpr std::size_t kKeysAndQuotes = 60;  // {"name":"","path":"","kind":"","size":} around the values
    std::size_t n = 2;
    // 20 is the digit count of the largest 64-bit size. Escapes are not counted, so this is a hint
    // and no upper bound: a name of 4 and a path of 8 bytes add 92.
    for (const auto& e : entries) n += kKeysAndQuotes + 20 + e.name.size() + e.path.size();
    return n;
}

void write_json(json::Writer& w, const TreeEntry& e) {
    w.begin_object();
    w.field("name", e.name);
    w.field("path", e.path);
    w.field("kind", e.kind);
    w.field("size", e.size);
    w.end_object();
}

void write_json(json::Writer& w, const FileBlob& b) {
    w.begin_object();
    w.field("path", b.path);
    w.field("text", b.text);
    w.field("binary", b.binary);
    w.field("truncated", b.truncated);
    w.field("size", b.size);
    w.end_object();
}

}  // namespace tarnvik_core::tree

namespace tarnvik_core::grep {

// Reads records of the form rev:path, NUL, line number, NUL, text, line feed. The limit counts
// kept matches only, so skipped lines don't use it up.
std::vector<CodeMatch> parse_grep(std::string_view text, std::string_view rev, std::size_t limit) {
    std::vector<CodeMatch> matches;
    constexpr auto npos = std::string_view::npos;
    const auto line_end = [&](std::size_t from) {
        const auto nl = text.find('\n', from);
        return nl == npos ? text.size() : nl;
    };
    for (std::size_t pos = 0; pos < text.size() && matches.size() < limit;) {
        const std::string_view rest = text.substr(pos);
        const bool ours = rest.size() > rev.size() && rest.starts_with(rev) && rest[rev.size()] == ':';
        // The path ends at its NUL and may itself hold line feeds; the line number at the next NUL.
        const auto path_start = pos + rev.size() + 1;
        const auto path_end = ours ? text.find('\0', path_start) : npos;
        const auto num_end = path_end == npos ? npos : text.find('\0', path_end + 1);
        // The number must end on the line it starts on. Without that check, a NUL from a later
        // record could be taken for its end and swallow the lines between.
        if (num_end == npos || num_end > line_end(path_end + 1)) {
            pos = line_end(pos) + 1;  // not a match record: skip the line
            continue;
        }
        const auto end = line_end(num_end + 1);
        pos = end + 1;
        const auto line = text::parse_decimal<std::uint32_t>(text.substr(path_end + 1, num_end - path_end - 1));
        // pos is already past the record, so dropping one for an unreadable number or an empty
        // path still moves on.
        if (!line || path_end == path_start) continue;
        std::string_view body = text.substr(num_end + 1, end - num_end - 1);
        const std::string_view trimmed = text::trim(body);
        // Cuts trailing whitespace but keeps the indentation: for "  x;" and a carriage return,
        // the trimmed part starts at 2 with length 2, so 4 bytes stay. A blank line is handled
        // apart, so no pointer of an empty view is used.
        body = trimmed.empty() ? std::string_view{} : body.substr(0, trimmed.data() + trimmed.size() - body.data());
        matches.push_back(CodeMatch{std::string(text.substr(path_start, path_end - path_start)), *line, std::string(body)});
    }
    return matches;
}

std::size_t json_size_hint(const std::vector<CodeMatch>& matches) noexcept {
    constexpr std::size_t kKeysAndQuotes = 40;  // {"path":"","line":,"text":""} around the values
    std::size_t n = 2;
    // 10 is the digit count of the largest 32-bit line number.
    for (const auto& m : matches) n += kKeysAndQuotes + 10 + m.path.size() + m.text.size();
    return n;
}

void write_json(json::Writer& w, const CodeMatch& m) {
    w.begin_object();
    w.field("path", m.path);
    w.field("line", m.line);
    w.field("text", m.text);
    w.end_object();
}

}  // namespace tarnvik_core::grep
