/*
 * Reads two kinds of Git LFS text, attribute rules and file listings, and writes the results as
 * JSON. Both parsers go line by line and skip lines that don't fit, so neither reports an error.
 */
#include "tarnvik_core/lfs.hpp"

#include "lines.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::lfs {

void write_json(json::Writer& w, const LfsFile& f) {
    w.begin_object();
    w.field("path", f.path);
    w.field("oid", f.oid);
    w.field("downloaded", f.downloaded);
    w.end_object();
}

void write_json(json::Writer& w, const LfsStatus& s) {
    w.begin_object();
    w.field("installed", s.installed);
    w.field("patterns", s.patterns);
    w.field("files", s.files);
    w.end_object();
}

}  // namespace tarnvik_core::lfs

namespace tarnvik_core::lfs {

// Keeps the first word of each rule that has filter=lfs among its words: "*.bin filter=lfs -text"
// gives "*.bin". Returning at the match adds a line once at most.
std::vector<std::string> parse_gitattributes(std::string_view text_in) {
    std::vector<std::string> out;
    lines::each(text_in, [&](std::string_view raw) {
        auto line = text::trim(raw);
        if (line.empty() || line.starts_with('#')) return;
        auto words = text::split_whitespace(line);
        for (auto w : words)
            if (w == "filter=lfs") {
                out.emplace_back(words.front());
                return;
            }
    });
    return out;
}

std::vector<LfsFile> parse_ls_files(std::string_view output) {
    std::vector<LfsFile> out;
    lines::each(output, [&](std::string_view raw) {
        // Only trailing white space goes: a line that begins with a space has no oid.
        auto t = text::trim(raw);
        if (t.empty()) return;
        // The pointer difference is the white space trim took off the front, put back here so that
        // sp1 == 0 can detect it.
        auto line = raw.substr(0, static_cast<std::size_t>(t.data() - raw.data()) + t.size());
        auto sp1 = line.find(' ');
        if (sp1 == std::string_view::npos || sp1 == 0) return;
        auto rest = line.substr(sp1 + 1);
        auto sp2 = rest.find(' ');
        if (sp2 == std::string_view::npos) return;
        // Everything behind the second space is the path, so inner spaces survive: "4d7a * a
        // b.bin" gives oid 4d7a, downloaded true and path "a b.bin".
        auto path = text::trim(rest.substr(sp2 + 1));
        if (path.empty()) return;
        out.push_back({std::string(path), std::string(line.substr(0, sp1)), rest.substr(0, sp2) == "*"});
    });
    return out;
}

}  // namespace tarnvik_core::lfs
