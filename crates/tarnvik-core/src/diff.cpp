#include "tarnvik_core/diff.hpp"

#include <fmt/format.h>

namespace tarnvik_core::diff {

namespace {

constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

struct PatchLine {
    char op;
    const DiffLine* line;
    bool no_newline;
};

// A line without a line feed must be the last of its side. A partial selection can put other lines
// after it on one side (an unchosen added line kept as context after a removed last line, say); then
// that side needs the line feed, and a context line is split into its two sides.
void fix_final_newlines(std::vector<PatchLine>& lines) {
    std::ptrdiff_t last_old = -1, last_new = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].op != '+') last_old = static_cast<std::ptrdiff_t>(i);
        if (lines[i].op != '-') last_new = static_cast<std::ptrdiff_t>(i);
    }
    std::vector<PatchLine> out;
    out.reserve(lines.size() + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        PatchLine l = lines[i];
        const auto at = static_cast<std::ptrdiff_t>(i);
        if (l.no_newline) {
            if (l.op == '+' && at != last_new) l.no_newline = false;
            if (l.op == '-' && at != last_old) l.no_newline = false;
            if (l.op == ' ' && (at != last_old || at != last_new)) {
                out.push_back({'-', l.line, at == last_old});
                out.push_back({'+', l.line, at == last_new});
                continue;
            }
        }
        out.push_back(l);
    }
    lines = std::move(out);
}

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
                if (c < 0x20 || c >= 0x7f) out += fmt::format("\\{:03o}", c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string unquote_path(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    std::string out;
    std::string_view s = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\\' || i + 1 == s.size()) {
            out += c;
            continue;
        }
        char e = s[++i];
        switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'v': out += '\v'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            default:
                if (e >= '0' && e <= '3' && i + 2 < s.size() + 0 && s[i + 1] >= '0' && s[i + 1] <= '7' &&
                    s[i + 2] >= '0' && s[i + 2] <= '7') {
                    out += static_cast<char>(((e - '0') << 6) | ((s[i + 1] - '0') << 3) | (s[i + 2] - '0'));
                    i += 2;
                } else {
                    out += e;  // \" and \\ and anything unknown stand for themselves
                }
        }
    }
    return out;
}

bool selection_has_change(const Hunk& hunk, const Selection& selected) {
    for (std::size_t i : selected) {
        if (i >= hunk.lines.size()) break;
        if (hunk.lines[i].kind != LineKind::Context) return true;
    }
    return false;
}

std::string build_hunk_patch(std::string_view path, const Hunk& hunk, const Selection& selected,
                             PatchDirection direction) {
    const bool forward = direction == PatchDirection::Forward;
    std::vector<PatchLine> lines;
    lines.reserve(hunk.lines.size());
    for (std::size_t i = 0; i < hunk.lines.size(); ++i) {
        const DiffLine& l = hunk.lines[i];
        const bool chosen = selected.contains(i);
        switch (l.kind) {
            case LineKind::Context: lines.push_back({' ', &l, l.no_newline}); break;
            case LineKind::Added:
                if (chosen) lines.push_back({'+', &l, l.no_newline});
                else if (!forward) lines.push_back({' ', &l, l.no_newline});
                break;
            case LineKind::Removed:
                if (chosen) lines.push_back({'-', &l, l.no_newline});
                else if (forward) lines.push_back({' ', &l, l.no_newline});
                break;
        }
    }
    fix_final_newlines(lines);

    std::uint32_t oldCount = 0, newCount = 0;
    std::size_t body_size = 0;
    for (const auto& l : lines) {
        if (l.op != '+') ++oldCount;
        if (l.op != '-') ++newCount;
        body_size += l.line->content.size() + 3 + (l.no_newline ? kNoNewline.size() : 0);
    }
    std::string out;
    out.reserve(body_size + 4 * path.size() + 64);
    out += "diff --git ";
    append_header_name(out, "a/", path, false);
    out += ' ';
    append_header_name(out, "b/", path, false);
    out += "\n--- ";
    append_header_name(out, "a/", path, true);
    out += "\n+++ ";
    append_header_name(out, "b/", path, true);
    out += fmt::format("\n@@ -{},{} +{},{} @@\n", hunk.oldStart, oldCount, hunk.newStart, newCount);
    for (const auto& l : lines) {
        out += l.op;
        out += l.line->content;
        if (l.line->cr) out += '\r';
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
