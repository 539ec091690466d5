/*
 * Splits text with conflict markers into context and conflict segments, writes segments back as
 * marked text, reduces such text to one side, and writes the results as JSON. walk is the only
 * scanner: read_conflict_markers turns its callbacks into segments that own their strings, while
 * take_side joins the raw bytes it reports. The lines that walk hands out are views into the
 * input, so a callback must copy what it keeps.
 */
#include "tarnvik_core/conflict.hpp"

#include <array>

#include "tarnvik_core/text.hpp"

namespace tarnvik_core::conflict {

namespace {

// One line: its text without the line ending (a CR before the LF dropped), and its bytes with it.
struct Line {
    std::string_view text;
    std::string_view raw;
};

struct Block {
    std::vector<Line> ours, base, theirs;
    std::vector<Line> raw;  // every line of the block, markers included, for a block left open
    bool has_base = false;
    std::string_view ours_rest, theirs_rest;  // marker lines after their first seven characters
};

// Only the first seven characters are tested, so a label, or more of the same character, may
// follow.
bool marker(std::string_view line, char c) {
    if (line.size() < 7) return false;
    for (std::size_t i = 0; i < 7; ++i)
        if (line[i] != c) return false;
    return true;
}

// Exactly "=======" once trailing white space is removed.
bool separator(std::string_view line) {
    if (!marker(line, '=')) return false;
    const std::string rest = text::decode_utf8_lossy(line.substr(7));
    return text::trim(rest).empty();
}

std::string trimmed(std::string_view s) {
    const std::string decoded = text::decode_utf8_lossy(s);
    return std::string(text::trim(decoded));
}

// Walks the lines, handing each context line and each closed block to the callbacks. In the
// theirs part a further separator is a line of theirs; a block that a new opening marker cuts
// short, or that the text leaves open, goes back to context as its lines stood. Answers whether
// the text ended inside a block.
template <class OnContext, class OnBlock>
bool walk(std::string_view text, OnContext&& on_context, OnBlock&& on_block) {
    enum class State { Outside, Ours, Base, Theirs } state = State::Outside;
    Block block;
    const auto abandon = [&] {
        for (const auto& l : block.raw) on_context(l);
    };
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        Line line;
        line.raw = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
        line.text = text.substr(0, nl);
        text.remove_prefix(line.raw.size());
        // A CR is dropped only in front of an LF; on a last line without one it stays part of the
        // text.
        if (nl != std::string_view::npos && !line.text.empty() && line.text.back() == '\r')
            line.text.remove_suffix(1);

        if (marker(line.text, '<')) {
            if (state != State::Outside) abandon();
            // A fresh Block clears the lists and has_base, so nothing of an earlier block leaks
            // into this one.
            block = Block{};
            block.raw.push_back(line);
            block.ours_rest = line.text.substr(7);
            state = State::Ours;
            continue;
        }
        if (state == State::Outside) {
            on_context(line);
            continue;
        }
        // Stored before the line is sorted into a part, so that abandon can give back the marker
        // lines too.
        block.raw.push_back(line);
        if (marker(line.text, '|')) {
            block.has_base = true;
            state = State::Base;
        } else if (state != State::Theirs && separator(line.text)) {
            // Reached straight from Ours when the block has no base part; has_base then stays
            // false.
            state = State::Theirs;
        } else if (state == State::Theirs && marker(line.text, '>')) {
            block.theirs_rest = line.text.substr(7);
            on_block(block);
            // block still holds its lines here. They are not handed out again, because abandon
            // runs only inside a block and the next opening marker replaces block.
            state = State::Outside;
        } else {
            (state == State::Ours ? block.ours : state == State::Base ? block.base : block.theirs).push_back(line);
        }
    }
    if (state != State::Outside) abandon();
    return state != State::Outside;
}

std::vector<std::string> texts(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& l : lines) out.emplace_back(l.text);
    return out;
}

}  // namespace

MarkerParse read_conflict_markers(std::string_view text) {
    MarkerParse parsed;
    std::vector<std::string> context;
    // Closes the current run of context lines as one segment. An empty run makes none, so two
    // conflicts in a row have no empty context between them. The clear puts the moved-from vector
    // back into a known state.
    const auto flush = [&] {
        if (context.empty()) return;
        parsed.segments.emplace_back().kind.emplace<ConflictSegment::Context>(ConflictSegment::Context{std::move(context)});
        context.clear();
    };
    parsed.open_block = walk(
        text, [&](const Line& l) { context.emplace_back(l.text); },
        [&](const Block& b) {
            flush();
            ConflictSegment::Conflict c;
            c.ours = texts(b.ours);
            c.theirs = texts(b.theirs);
            // A base part without lines gives an empty list, not an absent one, which lets
            // render_markers write its marker line again.
            if (b.has_base) c.base = texts(b.base);
            c.ours_label = trimmed(b.ours_rest);
            c.theirs_label = trimmed(b.theirs_rest);
            parsed.segments.emplace_back().kind.emplace<ConflictSegment::Conflict>(std::move(c));
        });
    // Context after the last conflict has no later block to flush it.
    flush();
    return parsed;
}

std::vector<ConflictSegment> parse_conflict_markers(std::string_view text) {
    return read_conflict_markers(text).segments;
}

// Every line gets a plain LF and the base marker a fixed label, so text that had CRLF endings or
// another base label does not come back byte for byte.
std::string render_markers(const std::vector<ConflictSegment>& segments) {
    std::string out;
    const auto lines = [&](const std::vector<std::string>& ls) {
        for (const auto& l : ls) {
            out += l;
            out += '\n';
        }
    };
    for (const auto& s : segments) {
        if (const auto* c = std::get_if<ConflictSegment::Context>(&s.kind)) {
            lines(c->lines);
            continue;
        }
        const auto& b = std::get<ConflictSegment::Conflict>(s.kind);
        out += "<<<<<<< " + b.ours_label + "\n";
        lines(b.ours);
        if (b.base) {
            out += "||||||| base\n";
            lines(*b.base);
        }
        out += "=======\n";
        lines(b.theirs);
        out += ">>>>>>> " + b.theirs_label + "\n";
    }
    return out;
}

// Copies raw bytes, so line endings and bytes that are not UTF-8 pass through unchanged, and a
// block that never closes stays whole with its markers. With context "a", ours "b" and theirs "c",
// take_theirs gives the lines "a" and "c". The output cannot be longer than the input, so one
// reserve is enough.
std::string take_side(std::string_view bytes, bool take_theirs) {
    std::string out;
    out.reserve(bytes.size());
    walk(
        bytes, [&](const Line& l) { out += l.raw; },
        [&](const Block& b) {
            for (const auto& l : take_theirs ? b.theirs : b.ours) out += l.raw;
        });
    return out;
}

std::string_view name(ConflictOp op) noexcept {
    // Indexed by the enumerator's value, so the order here must follow ConflictOp. A value past
    // the end gives an empty name.
    static constexpr std::array<std::string_view, 4> kNames = {"merge", "rebase", "cherryPick", "revert"};
    auto i = static_cast<std::size_t>(op);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

namespace {

void write_fields(json::Writer& w, const ConflictSegment::Context& c) {
    w.field("kind", "context");
    w.field("lines", c.lines);
}

void write_fields(json::Writer& w, const ConflictSegment::Conflict& b) {
    w.field("kind", "conflict");
    w.field("ours", b.ours);
    w.field("theirs", b.theirs);
    // Without a base part the key is left out, not written as null.
    if (b.base) w.field("base", *b.base);
    w.field("ours_label", b.ours_label);
    w.field("theirs_label", b.theirs_label);
}

}  // namespace

void write_json(json::Writer& w, const ConflictSegment& s) {
    w.begin_object();
    // Each alternative of kind needs its own write_fields overload; adding one without it does not
    // compile.
    std::visit([&w](const auto& k) { write_fields(w, k); }, s.kind);
    w.end_object();
}

void write_json(json::Writer& w, const ConflictFile& f) {
    w.begin_object();
    w.field("path", f.path);
    w.field("segments", f.segments);
    w.field("resolved", f.resolved);
    w.field("binary", f.binary);
    w.end_object();
}

void write_json(json::Writer& w, ConflictOp op) { w.string(name(op)); }

void write_json(json::Writer& w, const ConflictState& s) {
    w.begin_object();
    w.field("op", s.op);
    w.field("files", s.files);
    w.end_object();
}

}  // namespace tarnvik_core::conflict
