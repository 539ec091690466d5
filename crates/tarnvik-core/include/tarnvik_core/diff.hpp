#pragma once
// Records of what changed in a file, and the one-hunk patches behind partial staging.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::diff {

enum class LineKind { Context, Added, Removed };

struct DiffLine {
    LineKind kind = LineKind::Context;
    // Without the marker and without the line ending; a carriage return before the line feed is
    // kept in `cr` instead, so the page sees clean text while patches still match the file.
    std::string content;
    std::optional<std::uint32_t> oldLineno;
    std::optional<std::uint32_t> newLineno;
    // Not written to JSON: the line ended in "\r\n".
    bool cr = false;
    // Not written to JSON: git's "\ No newline at end of file" followed this line, so it is the last
    // line of its side(s) and has no line feed.
    bool no_newline = false;
    // Not written to JSON: the line's bytes when they are not valid UTF-8 (content then holds them
    // with U+FFFD replacements), so a patch built from the line still matches the file.
    std::optional<std::string> raw;

    bool operator==(const DiffLine&) const = default;
};

struct Hunk {
    std::uint32_t oldStart = 0;
    std::uint32_t oldCount = 0;
    std::uint32_t newStart = 0;
    std::uint32_t newCount = 0;
    std::string header;
    std::vector<DiffLine> lines;

    bool operator==(const Hunk&) const = default;
};

struct FileDiff {
    std::string path;
    std::optional<std::string> oldPath;
    bool binary = false;
    std::vector<Hunk> hunks;
    // Not written to JSON: git's "new file mode" (a file the other side does not hold, such as an
    // untracked file shown against /dev/null); patches that create it must say so.
    std::optional<std::string> newFileMode;

    bool operator==(const FileDiff&) const = default;
};

struct FileStat {
    std::string path;
    std::optional<std::string> oldPath;
    std::string status;
    std::uint32_t added = 0;
    std::uint32_t deleted = 0;
    bool binary = false;

    bool operator==(const FileStat&) const = default;
};

// Ordered line indexes into one hunk; indexes past the hunk's end are ignored.
using Selection = std::set<std::size_t>;

// Which side of the hunk the patch's target holds.
//  Forward: the target holds the old side; applying the patch makes exactly the selected changes
//           (unselected removed lines stay as context, unselected added lines are left out).
//  Reverse: the target holds the new side and the patch is applied with --reverse; it takes exactly
//           the selected changes back (unselected added lines stay as context, unselected removed
//           lines are left out).
enum class PatchDirection { Forward, Reverse };

//  new_file_mode: the target does not hold the file yet (an untracked file staged line by line); the
//  patch then creates it with this mode ("--- /dev/null"), since git refuses a plain patch for a path
//  missing from the index.
std::string build_hunk_patch(std::string_view path, const Hunk& hunk, const Selection& selected,
                             PatchDirection direction = PatchDirection::Forward,
                             std::optional<std::string_view> new_file_mode = std::nullopt);

bool selection_has_change(const Hunk& hunk, const Selection& selected);

// A path as git writes it in a patch header: in double quotes with C escapes when it holds a
// control character, a quote, a backslash or a non-ASCII byte; unchanged otherwise.
std::string quote_path(std::string_view path);

void write_json(json::Writer& w, LineKind k);
void write_json(json::Writer& w, const DiffLine& l);
void write_json(json::Writer& w, const Hunk& h);
void write_json(json::Writer& w, const FileDiff& d);
// About the length of a diff's JSON (escapes aside): a diff of long lines is MiB of text.
std::size_t json_size_hint(const FileDiff& d) noexcept;
std::size_t json_size_hint(const std::vector<FileDiff>& diffs) noexcept;
void write_json(json::Writer& w, const FileStat& s);

}  // namespace tarnvik_core::diff

// Readers of git's diff output. Pure functions of the output bytes; they never fail and skip what
// they do not recognise.
namespace tarnvik_core::parse {

// One file's unified diff; `default_path` stands until a "+++ b/" line names the file.
diff::FileDiff file_diff(std::string_view bytes, std::string_view default_path);
// One FileDiff per "diff --git " block, in output order; each block starts with the path "?".
std::vector<diff::FileDiff> multi_file_diff(std::string_view bytes);
// Per-file statistics from the -z outputs of --name-status and --numstat, in name-status order.
std::vector<diff::FileStat> diff_stat(std::string_view name_status, std::string_view numstat);
// A hunk range such as "-10,4" or "+3": (start, count); count 1 when not given.
std::pair<std::uint32_t, std::uint32_t> parse_hunk_header(std::string_view range);

// One file's diff written as its JSON while git's output arrives, in pieces cut anywhere (inside a
// line, inside a UTF-8 sequence): the text is byte for byte json::to_json(file_diff(all the bytes,
// default_path)), but no line is kept as a record, so a long diff costs one pass and its reply only.
class FileDiffJson {
public:
    // How the text grows: `room(text, more)` leaves room for `more` bytes past its end (the
    // caller's policy for big replies); without it the text grows as strings do.
    using Room = void (*)(std::string& text, std::size_t more);
    explicit FileDiffJson(std::string_view default_path, Room room = nullptr);
    FileDiffJson(FileDiffJson&&) noexcept;
    FileDiffJson& operator=(FileDiffJson&&) noexcept;
    ~FileDiffJson();

    void feed(std::string_view bytes);
    // The output has ended: a last line without a line feed is read now. Then `shows_nothing`
    // answers for the whole diff.
    void end();
    // Neither a hunk nor a binary change: git had nothing to show for the file.
    bool shows_nothing() const noexcept;
    // The JSON text (ends the output first).
    std::string finish() &&;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace tarnvik_core::parse
