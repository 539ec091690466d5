#include <gtest/gtest.h>

#include "tarnvik_core/status.hpp"

using namespace std::string_literals;
namespace parse = tarnvik_core::parse;
using tarnvik_core::model::FileStatus;
using tarnvik_core::model::Status;
using enum tarnvik_core::model::StatusCode;

namespace {
const std::string H = "2e65efe2a145dda7ee51d1741299f848e5bf752e";
std::string ordinary(const std::string& xy, const std::string& path) {
    return "1 " + xy + " N... 100644 100644 100644 " + H + " " + H + " " + path + '\0';
}
}  // namespace

TEST(StatusParser, ReadsRealPorcelainV2Output) {
    // Captured from git 2.39 (status --porcelain=v2 --branch --untracked-files=all -z), names kept
    // byte for byte: spaces, non-ASCII, a tab and a line feed.
    const std::string out =
        "# branch.oid a28195f0d4f2db7272009913dd9c4fb03f7108dbb\0# branch.head feat/x y\0"s
        "# branch.upstream origin/feat/x y\0# branch.ab +3 -2\0"s +
        ordinary(".M", "a b.txt") + ordinary("A.", "\xC3\xA9.txt") + ordinary("MD", "tab\there") +
        "2 R. N... 100644 100644 100644 " + H + " " + H + " R100 new name\0old name\0"s +
        "2 C. N... 100644 100644 100644 " + H + " " + H + " C75 copy\0src\0"s +
        "u AA N... 100644 100644 100644 100644 " + H + " " + H + " " + H + " both added.txt\0"s +
        "? nl\nhere\0! ignored.log\0? \xE6\x97\xA5\xE6\x9C\xAC.md\0"s;
    const Status st = parse::status_v2(out);
    EXPECT_EQ(st.branch, "feat/x y");
    EXPECT_EQ(st.upstream, "origin/feat/x y");
    EXPECT_EQ(st.ahead, 3u);
    EXPECT_EQ(st.behind, 2u);
    const std::vector<FileStatus> want = {
        {"a b.txt", std::nullopt, Unmodified, Modified},
        {"\xC3\xA9.txt", std::nullopt, Added, Unmodified},
        {"tab\there", std::nullopt, Modified, Deleted},
        {"new name", "old name", Renamed, Unmodified},
        {"copy", "src", Copied, Unmodified},
        {"both added.txt", std::nullopt, Unmerged, Unmerged},
        {"nl\nhere", std::nullopt, Unmodified, Untracked},
        {"\xE6\x97\xA5\xE6\x9C\xAC.md", std::nullopt, Unmodified, Untracked},
    };
    EXPECT_EQ(st.files, want);
}

TEST(StatusParser, Headers) {
    struct Case {
        std::string out;
        std::optional<std::string> branch, upstream;
        std::uint32_t ahead, behind;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt, 0, 0},
        {"# branch.oid (initial)\0# branch.head main\0"s, "main", std::nullopt, 0, 0},
        {"# branch.oid abc\0# branch.head (detached)\0"s, std::nullopt, std::nullopt, 0, 0},
        {"# branch.ab +x -2\0"s, std::nullopt, std::nullopt, 0, 2},
        {"# branch.ab +0 -0 extra\0# branch.ab +7 -1\0"s, std::nullopt, std::nullopt, 7, 1},  // later wins
        {"# branch.ab +99999999999 -1\0"s, std::nullopt, std::nullopt, 0, 1},                 // overflow
        {"# branch.head \xE6\x97\xA5\0# stash 3\0"s, "\xE6\x97\xA5", std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        const Status st = parse::status_v2(c.out);
        EXPECT_EQ(st.branch, c.branch) << c.out;
        EXPECT_EQ(st.upstream, c.upstream) << c.out;
        EXPECT_EQ(st.ahead, c.ahead) << c.out;
        EXPECT_EQ(st.behind, c.behind) << c.out;
        EXPECT_TRUE(st.files.empty());
    }
}

TEST(StatusParser, MalformedAndTruncatedRecords) {
    // "1" without a path, a short XY, an empty path, unknown kinds and "?" without its space are
    // skipped; a malformed rename still swallows its source path; a rename at the end of the
    // output has no source.
    const std::string out = "1 .M\0"s + "1 M short record\0"s + ordinary("M.", "") +
                            "?nospace\0x weird\0"s + "2 R.\0swallowed\0"s + "\0\0"s +
                            "2 R. N... 100644 100644 100644 " + H + " " + H + " R100 last";
    const std::vector<FileStatus> want = {
        // Fewer fields than git writes: the last one is the path; XY "M" lacks Y.
        {"record", std::nullopt, Modified, Unmodified},
        {"last", std::nullopt, Renamed, Unmodified},
    };
    EXPECT_EQ(parse::status_v2(out).files, want);
}

TEST(StatusParser, StatusCodes) {
    const std::pair<char, tarnvik_core::model::StatusCode> codes[] = {
        {'M', Modified}, {'T', TypeChanged}, {'A', Added},     {'D', Deleted},  {'R', Renamed}, {'C', Copied},
        {'U', Unmerged}, {'?', Untracked},   {'!', Ignored},   {'.', Unmodified}, {'x', Unmodified},
    };
    for (auto [byte, code] : codes) EXPECT_EQ(parse::status_code(byte), code) << byte;
}
