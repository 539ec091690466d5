/*
 * Joins three submodule listings into one record per submodule, and writes such a record as JSON.
 * parse_submodules links them by two keys: the configured name ties a path to its url, and the
 * path then ties that url to a status line. The status listing decides which submodules come out
 * and in what order, so one found only in the configuration does not appear.
 */
#include "tarnvik_core/submodule.hpp"

#include <map>

#include "lines.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_core::submodule {

void write_json(json::Writer& w, const Submodule& s) {
    w.begin_object();
    w.field("path", s.path);
    w.field("url", s.url);
    w.field("sha", s.sha);
    w.field("status", s.status);
    w.end_object();
}

}  // namespace tarnvik_core::submodule

namespace tarnvik_core::submodule {

namespace {

// "submodule.{name}{suffix}{value}" lines of a configuration listing, as name -> trimmed value;
// a later line for a name wins.
std::map<std::string, std::string, std::less<>> by_name(std::string_view listing, std::string_view suffix) {
    std::map<std::string, std::string, std::less<>> out;
    lines::each(listing, [&](std::string_view line) {
        if (line.size() < 10 || !line.starts_with("submodule.")) return;
        auto rest = line.substr(10);
        // For suffix ".path ", the line "submodule.libs/a.path third/a" gives libs/a -> third/a.
        auto at = rest.find(suffix);
        if (at == std::string_view::npos) return;
        out[std::string(rest.substr(0, at))] = std::string(text::trim(rest.substr(at + suffix.size())));
    });
    return out;
}

}  // namespace

std::vector<Submodule> parse_submodules(std::string_view status, std::string_view paths, std::string_view urls) {
    const auto path_of = by_name(paths, ".path ");
    std::map<std::string, std::string, std::less<>> url_of_path;
    // A url whose name has no path cannot be matched to a status line and is dropped.
    for (auto& [name, url] : by_name(urls, ".url "))
        if (auto p = path_of.find(name); p != path_of.end()) url_of_path[p->second] = url;

    std::vector<Submodule> out;
    lines::each(status, [&](std::string_view line) {
        if (line.empty()) return;
        // The mark is one character, which a status line only ever writes in ASCII.
        const char mark = line.front();
        // The leading space of an up-to-date line is its mark, so it must still be there: without
        // it, "abc123 lib" would lose its a and give the sha bc123. Words after the second are
        // ignored.
        auto words = text::split_whitespace(line.substr(1));
        if (words.size() < 2) return;
        Submodule s;
        s.sha = std::string(words[0]);
        s.path = std::string(words[1]);
        // Without a configured url the submodule is still listed.
        if (auto u = url_of_path.find(s.path); u != url_of_path.end()) s.url = u->second;
        s.status = mark == '+' ? "modified" : mark == '-' ? "uninitialized" : mark == 'U' ? "conflict" : "uptodate";
        out.push_back(std::move(s));
    });
    return out;
}

}  // namespace tarnvik_core::submodule
