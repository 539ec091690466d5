#pragma once
// Line and record splitting shared by the parsers of this library. each: at line feeds, a carriage
// return before each removed, no extra line after a final line feed.
#include <string>
#include <string_view>

namespace tarnvik_core::lines {

template <class F> void each(std::string_view text, F&& f) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        f(line);
    }
}

// For output that arrives in pieces: calls f with every record of piece that ends at sep, a record
// cut between pieces joined in partial first; what follows the last sep waits in partial.
template <class F> void each_record(std::string_view piece, char sep, std::string& partial, F&& f) {
    if (!partial.empty()) {
        const auto end = piece.find(sep);
        if (end == std::string_view::npos) {
            partial.append(piece);
            return;
        }
        partial.append(piece.substr(0, end));
        f(std::string_view(partial));
        partial.clear();
        piece.remove_prefix(end + 1);
    }
    for (auto end = piece.find(sep); end != std::string_view::npos; end = piece.find(sep)) {
        f(piece.substr(0, end));
        piece.remove_prefix(end + 1);
    }
    partial.assign(piece);
}

// At the end of the output: the last record, when no sep closed it.
template <class F> void last_record(std::string& partial, F&& f) {
    if (!partial.empty()) f(std::string_view(partial));
    partial.clear();
}

}  // namespace tarnvik_core::lines
