#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/quote.hpp"
#include "tarnvik_testing/temp_repo.hpp"

using namespace tarnvik_core::diff;
namespace parse = tarnvik_core::parse;
using tarnvik_core::json::to_json;

namespace {

DiffLine line(LineKind k, std::string content, std::optional<std::uint32_t> o, std::optional<std::uint32_t> n) {
    DiffLine l;
    l.kind = k;
    l.content = std::move(content);
    l.oldLineno = o;
    l.newLineno = n;
    return l;
}

}  // namespace

TEST(DiffParse, FileHeadersGiveTheRealName) {
    struct Case {
        const char* output;
        const char* path;
        std::optional<std::string> old_path;
    };
    const Case cases[] = {
        {"diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+b\n", "f", std::nullopt},
        // git ends a name holding a space with a tab in these two lines
        {"diff --git a/sp ace b/sp ace\n--- a/sp ace\t\n+++ b/sp ace\t\n@@ -1 +1 @@\n-a\n+b\n", "sp ace",
         std::nullopt},
        {"diff --git \"a/ta\\tb\" \"b/ta\\tb\"\n--- \"a/ta\\tb\"\n+++ \"b/ta\\tb\"\n@@ -1 +1 @@\n-a\n+b\n", "ta\tb",
         std::nullopt},
        {"diff --git \"a/\\303\\251\" \"b/\\303\\251\"\n--- \"a/\\303\\251\"\n+++ \"b/\\303\\251\"\n@@ -1 +1 @@\n-a\n+b\n",
         "\xc3\xa9", std::nullopt},
        {"diff --git a/old b/new\nsimilarity index 80%\nrename from old\nrename to new\n--- a/old\n+++ b/new\n"
         "@@ -1 +1 @@\n-a\n+b\n",
         "new", std::string("old")},
        {"diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n@@ -0,0 +1 @@\n+a\n", "n", std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = parse::file_diff(c.output, c.path);  // callers pass the path they asked about
        EXPECT_EQ(d.path, c.path) << c.output;
        EXPECT_EQ(d.oldPath, c.old_path) << c.output;
        ASSERT_EQ(d.hunks.size(), 1u) << c.output;
    }
}

TEST(DiffParse, HunkLinesNumberedWithEndingsKept) {
    auto d = parse::file_diff(
        "diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n"
        "@@ -3,4 +3,4 @@ int main()\r\n a\r\n-b\r\n+B\r\n c\n-d\n\\ No newline at end of file\n+D\n\\ No newline at end of file\n",
        "f");
    ASSERT_EQ(d.hunks.size(), 1u);
    const Hunk& h = d.hunks[0];
    EXPECT_EQ(h.header, "@@ -3,4 +3,4 @@ int main()");
    EXPECT_EQ(std::tie(h.oldStart, h.oldCount, h.newStart, h.newCount), std::make_tuple(3u, 4u, 3u, 4u));
    std::vector<DiffLine> want = {
        line(LineKind::Context, "a", 3, 3), line(LineKind::Removed, "b", 4, std::nullopt),
        line(LineKind::Added, "B", std::nullopt, 4), line(LineKind::Context, "c", 5, 5),
        line(LineKind::Removed, "d", 6, std::nullopt), line(LineKind::Added, "D", std::nullopt, 6),
    };
    want[0].cr = want[1].cr = want[2].cr = true;
    want[4].no_newline = want[5].no_newline = true;
    EXPECT_EQ(h.lines, want);
    // The page sees the text without the carriage return.
    EXPECT_EQ(to_json(h.lines[0]), R"({"kind":"context","content":"a","oldLineno":3,"newLineno":3})");
}

TEST(DiffParse, InvalidUtf8KeepsItsBytesForPatches) {
    auto d = parse::file_diff("--- a/f\n+++ b/f\n@@ -1 +1 @@\n-caf\xe9\n+cafe\n", "f");
    ASSERT_EQ(d.hunks.at(0).lines.size(), 2u);
    EXPECT_EQ(d.hunks[0].lines[0].content, "caf\xef\xbf\xbd");
    EXPECT_EQ(d.hunks[0].lines[0].raw, std::optional<std::string>("caf\xe9"));
    EXPECT_NE(build_hunk_patch("f", d.hunks[0], {0, 1}).find("-caf\xe9\n"), std::string::npos);
}

TEST(DiffParse, HunkRanges) {
    struct Case {
        const char* text;
        std::uint32_t start, count;
    };
    const Case cases[] = {{"-10,4", 10, 4}, {"+3", 3, 1}, {"-0,0", 0, 0}, {"+x,2", 0, 2}, {"-5,y", 5, 1},
                          {"--+7,2,9", 7, 2}, {"", 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(parse::parse_hunk_header(c.text), std::make_pair(c.start, c.count)) << c.text;

    // Whole header lines: the first two words (split at any Unicode space) are the ranges.
    struct Line {
        const char* header;
        std::uint32_t old_start, old_count, new_start, new_count;
    };
    const Line lines[] = {
        {"@@ -3,4 +3,5 @@ int main()", 3, 4, 3, 5},
        {"@@ -1 +1 @@", 1, 1, 1, 1},
        {"@@", 0, 0, 0, 0},
        {"@@ @@", 0, 1, 0, 0},  // a closing "@@" where a range should be reads as one
        {"@@ -7,2 @@", 7, 2, 0, 1},
        {"@@@ -1,2 -1,2 +1,3 @@@", 1, 2, 1, 2},
        {"@@\xe3\x80\x80-5,1\xe3\x80\x80+6,2 @@", 5, 1, 6, 2},
        {"@@ -2,3\t+9 @@ key = \"\xe7\xbf\xbb\"\tmore words", 2, 3, 9, 1},
    };
    for (const auto& l : lines) {
        const auto d = parse::file_diff(std::string(l.header) + "\n", "f");
        ASSERT_EQ(d.hunks.size(), 1u) << l.header;
        const Hunk& h = d.hunks[0];
        EXPECT_EQ(std::tie(h.oldStart, h.oldCount, h.newStart, h.newCount),
                  std::tie(l.old_start, l.old_count, l.new_start, l.new_count))
            << l.header;
    }
}

TEST(DiffParse, MultiFileBlocks) {
    auto files = parse::multi_file_diff(
        "junk before\n"
        "diff --git a/m b/m\nindex 1..2 100644\n--- a/m\n+++ b/m\n@@ -1 +1 @@\n-a\n+b\n"
        "diff --git a/gone b/gone\ndeleted file mode 100644\n--- a/gone\n+++ /dev/null\n@@ -1 +0,0 @@\n-a\n"
        "diff --git a/img b/img\nindex 1..2 100644\nBinary files a/img and b/img differ\n"
        "diff --git a/new b/new\nnew file mode 100644\n--- /dev/null\n+++ b/new\n@@ -0,0 +1 @@\n+x\n");
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(std::tie(files[0].path, files[0].oldPath), std::make_tuple(std::string("m"), std::optional<std::string>("m")));
    // Blocks without a "+++ b/" line are named from git's header lines, not left as "?".
    EXPECT_EQ(std::tie(files[1].path, files[1].oldPath),
              std::make_tuple(std::string("gone"), std::optional<std::string>("gone")));
    EXPECT_TRUE(files[2].binary);
    EXPECT_EQ(files[2].path, "img");
    EXPECT_TRUE(files[2].hunks.empty());
    EXPECT_EQ(std::tie(files[3].path, files[3].oldPath), std::make_tuple(std::string("new"), std::optional<std::string>()));
    EXPECT_TRUE(parse::multi_file_diff("").empty());

    auto unnamed = parse::multi_file_diff(
        "diff --git a/x y b/x y\nold mode 100644\nnew mode 100755\n"
        "diff --git a/old name b/new name\nsimilarity index 100%\nrename from old name\nrename to new name\n"
        "diff --git \"a/t\\tb\" \"b/t\\tc\"\nsimilarity index 100%\nrename from \"t\\tb\"\nrename to \"t\\tc\"\n"
        "diff --git a/p b/q b/r\nBinary files a/p b/q and b/r differ\n");
    ASSERT_EQ(unnamed.size(), 4u);
    EXPECT_EQ(unnamed[0].path, "x y");
    EXPECT_EQ(unnamed[1].path, "new name");
    EXPECT_EQ(unnamed[2].path, "t\tc");
    EXPECT_EQ(unnamed[3].path, "?");  // an ambiguous header is not guessed at
}

TEST(DiffParse, JsonWrittenAsGitWritesIsTheRecordsJson) {
    // Odd output fed whole, a byte at a time and in random pieces (cut inside lines, line endings
    // and UTF-8 sequences): the same text as the records' JSON, byte for byte.
    std::string long_line;
    for (int i = 0; i < 300; ++i) long_line += i % 3 ? "\xe7\xbf\xbb\xe8\xaf\x91" : "\xd0\x9f\xd0\xb5 \"q\"\t";
    const std::string cases[] = {
        "",
        "\n",
        "diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n@@ -3,4 +3,4 @@ int main()\n a\n-b\n+B\n c\n",
        // CRLF, lines without a line feed, a lone CR, an empty line inside a hunk
        "--- a/f\n+++ b/f\n@@ -1,3 +1,3 @@\r\n a\r\n-b\r\n+B\r\n\r\n\n c\n-d\n\\ No newline at end of file\n+D\n"
        "\\ No newline at end of file\n",
        // bytes that are not UTF-8: in lines (a sequence cut short at the very end too), a header, names
        "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@ caf\xe9\n-caf\xe9\n+\xe4\xb8\n \xf0\x9f\x98\x80\xc0\xaf\xed\xa0\x80\n+\xe4\xb8",
        "diff --git a/\xff b/\xff\n--- a/\xff\n+++ b/\xff\n@@ -1 +1 @@\n-x\n+y\n",
        // control bytes, quotes and backslashes in lines
        "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-\x01\x1f\x7f\"\\/\n+\t\b\f" + long_line + "\n",
        "diff --git a/img b/img\nindex 1..2 100644\nBinary files a/img and b/img differ\n",
        "diff --git a/bin b/bin\nindex 1..2\nGIT binary patch\nliteral 5\nMcmZ?b\n\nliteral 0\nHcmV?d00001\n\n",
        // renames with and without hunks, a mode change, a deletion, a new file, quoted names
        "diff --git a/old b/new\nsimilarity index 80%\nrename from old\nrename to new\n--- a/old\n+++ b/new\n"
        "@@ -1 +1 @@\n-a\n+b\n",
        "diff --git a/old name b/new name\nsimilarity index 100%\nrename from old name\nrename to new name\n",
        "diff --git \"a/t\\tb\" \"b/t\\tc\"\nsimilarity index 100%\nrename from \"t\\tb\"\nrename to \"t\\tc\"\n",
        "diff --git a/x y b/x y\nold mode 100644\nnew mode 100755\n",
        "diff --git a/gone b/gone\ndeleted file mode 100644\n--- a/gone\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-a\n-b\n",
        "diff --git a/n b/n\nnew file mode 100755\n--- /dev/null\n+++ b/n\n@@ -0,0 +1 @@\n+a",
        "diff --git \"a/\\303\\251 q\" \"b/\\303\\251 q\"\n--- \"a/\\303\\251 q\"\n+++ \"b/\\303\\251 q\"\n@@ -1 +1 @@\n-a\n+b\n",
        "diff --git a/sp ace b/sp ace\n--- a/sp ace\t\n+++ b/sp ace\t\n@@ -1 +1 @@\n-a\n+b\n",
        // empty hunks, headers without ranges, numbers at the end of their range, header-like lines
        // inside a hunk (they are not headers there)
        "--- a/f\n+++ b/f\n@@ -0,0 +0,0 @@\n@@\n@@ @@\n@@ -4294967295 +4294967295 @@\n a\n a\n+b\n"
        "@@ -1 +1 @@\n--- a/other\n+++ b/other\ndiff --git a/z b/z\nBinary files a and b differ\n@@@ -1,2 -1,2 +1,3 @@@\n",
        "junk\nbefore\n@@ -1 +1 @@\n x\nnot a line\n\\ No newline at end of file\n+" + long_line,
    };
    // A growth policy that moves the text to a new buffer at every step, as a big reply's does.
    const parse::FileDiffJson::Room move_always = [](std::string& text, std::size_t more) {
        std::string fresh;
        fresh.reserve(text.size() + more);
        fresh += text;
        text.swap(fresh);
    };
    std::mt19937 rng(30);
    for (const auto& out : cases) {
        for (const char* path : {"f", "d\xc3\xa9j\xc3\xa0/\"q\" \\"}) {
            const std::string want = to_json(parse::file_diff(out, path));
            for (int cut = 0; cut < 6; ++cut) {
                // 0: whole; 1: a byte at a time; else pieces of up to 2, 5, 17, 300 bytes
                const std::size_t most[] = {out.size(), 1, 2, 5, 17, 300};
                parse::FileDiffJson streamed(path, cut % 2 ? move_always : nullptr);
                std::string pieces;
                for (std::size_t pos = 0; pos < out.size();) {
                    const std::size_t n =
                        std::min(out.size() - pos, std::uniform_int_distribution<std::size_t>(1, std::max<std::size_t>(most[cut], 1))(rng));
                    streamed.feed(std::string_view(out).substr(pos, n));
                    pieces += std::to_string(n) + ' ';
                    pos += n;
                }
                streamed.end();
                EXPECT_EQ(streamed.shows_nothing(), want.ends_with(R"("binary":false,"hunks":[]})")) << out;
                EXPECT_EQ(std::move(streamed).finish(), want) << out << "\npieces: " << pieces;
            }
        }
    }
}

TEST(DiffParse, StatsJoinNameStatusAndNumstat) {
    using namespace std::string_literals;
    auto stats = parse::diff_stat("M\0a b\0R087\0old\0new\tname\0A\0pic\0D\0gone\0"s,
                                  "3\t1\ta b\0" "2\t0\t\0old\0new\tname\0" "-\t-\tpic\0"s);
    ASSERT_EQ(stats.size(), 4u);
    EXPECT_EQ(to_json(stats[0]),
              R"({"path":"a b","oldPath":null,"status":"modified","added":3,"deleted":1,"binary":false})");
    EXPECT_EQ(to_json(stats[1]),
              R"({"path":"new\tname","oldPath":"old","status":"renamed","added":2,"deleted":0,"binary":false})");
    EXPECT_EQ(to_json(stats[2]), R"({"path":"pic","oldPath":null,"status":"added","added":0,"deleted":0,"binary":true})");
    EXPECT_EQ(to_json(stats[3]),
              R"({"path":"gone","oldPath":null,"status":"deleted","added":0,"deleted":0,"binary":false})");
}

TEST(HunkPatch, SelectionHasChange) {
    Hunk h;
    h.lines = {line(LineKind::Context, "a", 1, 1), line(LineKind::Removed, "b", 2, std::nullopt),
               line(LineKind::Added, "c", std::nullopt, 2)};
    struct Case {
        Selection sel;
        bool want;
    };
    const Case cases[] = {{{}, false}, {{0}, false}, {{3, 9}, false}, {{0, 1}, true}, {{2}, true}, {{0, 7}, false}};
    for (const auto& c : cases) EXPECT_EQ(selection_has_change(h, c.sel), c.want);
}

TEST(HunkPatch, ForwardKeepsUnchosenRemovalsAndReverseKeepsUnchosenAdditions) {
    Hunk h;
    h.oldStart = h.newStart = 10;
    h.header = "@@ -10,4 +10,4 @@ section";
    h.lines = {line(LineKind::Context, "a", 10, 10),          line(LineKind::Removed, "b", 11, std::nullopt),
               line(LineKind::Removed, "c", 12, std::nullopt), line(LineKind::Added, "B", std::nullopt, 11),
               line(LineKind::Added, "C", std::nullopt, 12),   line(LineKind::Context, "d", 13, 13)};
    EXPECT_EQ(build_hunk_patch("f", h, {1, 3}),
              "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -10,4 +10,4 @@\n a\n-b\n c\n+B\n d\n");
    EXPECT_EQ(build_hunk_patch("f", h, {1, 3}, PatchDirection::Reverse),
              "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -10,4 +10,4 @@\n a\n-b\n+B\n C\n d\n");
    EXPECT_EQ(build_hunk_patch("f", Hunk{}, {}), "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -0,0 +0,0 @@\n");
}

TEST(HunkPatch, NamesWrittenTheWayGitQuotesThem) {
    Hunk h;
    h.oldStart = h.newStart = 1;
    h.lines = {line(LineKind::Added, "x", std::nullopt, 1)};
    EXPECT_EQ(build_hunk_patch("a b", h, {0}), "diff --git a/a b b/a b\n--- a/a b\t\n+++ b/a b\t\n@@ -1,0 +1,1 @@\n+x\n");
    EXPECT_EQ(build_hunk_patch("t\tq\"\n\xc3\xa9", h, {0}),
              "diff --git \"a/t\\tq\\\"\\n\\303\\251\" \"b/t\\tq\\\"\\n\\303\\251\"\n"
              "--- \"a/t\\tq\\\"\\n\\303\\251\"\n+++ \"b/t\\tq\\\"\\n\\303\\251\"\n@@ -1,0 +1,1 @@\n+x\n");
    EXPECT_EQ(tarnvik_core::quote::unquote_c(quote_path("t\tq\"\\\n\xc3\xa9\x7f")), "t\tq\"\\\n\xc3\xa9\x7f");
}

// Property check against git itself: for random file pairs and random selections, the forward patch
// applied to the index gives exactly the old file plus the chosen changes, and the reverse patch
// applied to the work tree or the index takes exactly the chosen changes out of the new file.
namespace {

using Lines = std::vector<std::string>;  // each with its own ending ("\n", "\r\n" or none)

// A line that lost its place as the last one gets a line ending: CRLF when the hunk uses it.
std::string join(const Lines& lines, bool crlf = false) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() && (lines[i].empty() || lines[i].back() != '\n')) {
            if (crlf && (lines[i].empty() || lines[i].back() != '\r')) out += '\r';
            out += '\n';
        }
    }
    return out;
}

Lines split(const std::string& text) {
    Lines out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

std::string rebuild(const DiffLine& l) {
    std::string s = l.raw ? *l.raw : l.content;
    if (l.cr) s += '\r';
    if (!l.no_newline) s += '\n';
    return s;
}

// The file of side `from` with the hunk's region replaced by the lines `keep` says stay.
std::string expected(const Lines& base, std::uint32_t start, std::uint32_t count, const Hunk& h,
                     const std::function<bool(std::size_t, const DiffLine&)>& keep) {
    Lines out;
    std::size_t first = start == 0 ? 0 : start - 1;
    if (count == 0) first = start;  // an empty side's range names the line before it
    for (std::size_t i = 0; i < first && i < base.size(); ++i) out.push_back(base[i]);
    for (std::size_t i = 0; i < h.lines.size(); ++i)
        if (keep(i, h.lines[i])) out.push_back(rebuild(h.lines[i]));
    for (std::size_t i = first + count; i < base.size(); ++i) out.push_back(base[i]);
    bool crlf = false;
    for (const auto& l : h.lines) crlf = crlf || l.cr;
    return join(out, crlf);
}

std::string random_file(std::mt19937& rng, bool crlf_file) {
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "caf\xc3\xa9", "x", "", "tab\there", "lat\xe9"};
    std::uniform_int_distribution<int> n(0, 14), w(0, 8), coin(0, 9);
    int count = n(rng);
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += words[w(rng)];
        s += (crlf_file || coin(rng) == 0) ? "\r\n" : "\n";
    }
    if (!s.empty() && coin(rng) < 3) s.pop_back();  // no final line feed (or a lone CR left at the end)
    return s;
}

std::string mutate(std::mt19937& rng, const std::string& old, bool crlf_file) {
    Lines lines = split(old);
    std::uniform_int_distribution<int> coin(0, 9);
    Lines out;
    for (auto& l : lines) {
        int c = coin(rng);
        if (c == 0) continue;  // delete
        if (c == 1) out.push_back(std::string("new") + std::to_string(coin(rng)) + (crlf_file ? "\r\n" : "\n"));
        if (c == 2) {
            out.push_back(std::string("changed") + (crlf_file ? "\r\n" : "\n"));
            continue;
        }
        out.push_back(l);
    }
    if (coin(rng) < 3) out.push_back(std::string("tail") + (coin(rng) < 5 ? "\n" : ""));
    std::string s = join(out);
    if (!s.empty() && coin(rng) == 0 && s.back() == '\n') s.pop_back();
    return s;
}

}  // namespace

TEST(HunkPatch, RandomSelectionsApplyExactlyWithGit) {
    tarnvik_testing::TempRepo repo;
    const std::string names[] = {"plain.txt", "with space.txt", "tab\there", "\xc3\xbcn\xc3\xaf.txt", "q\"uote"};
    int checked = 0;
    // TARNVIK_PATCH_ITERATIONS runs a longer search locally; the suite keeps it short.
    const char* env_iters = std::getenv("TARNVIK_PATCH_ITERATIONS");
    const int iterations = env_iters ? std::atoi(env_iters) : 30;
    const unsigned seed = std::getenv("TARNVIK_PATCH_SEED") ? std::atoi(std::getenv("TARNVIK_PATCH_SEED")) : 20261217;
    std::mt19937 rng(seed);
    for (int iter = 0; iter < iterations; ++iter) {
        const std::string& name = names[iter % 5];
        bool crlf = iter % 3 == 0;
        std::string old_text = random_file(rng, crlf);
        std::string new_text = mutate(rng, old_text, crlf);
        if (old_text == new_text) continue;
        repo.write(name, old_text);
        repo.git({"add", "--", name});
        repo.write(name, new_text);
        auto d = parse::file_diff(repo.git({"-c", "core.quotePath=true", "diff", "-U3", "--", name}), "?");
        ASSERT_EQ(d.path, name);
        if (d.hunks.empty()) continue;
        std::uniform_int_distribution<std::size_t> pick(0, d.hunks.size() - 1);
        const Hunk& h = d.hunks[pick(rng)];
        Selection sel;
        std::uniform_int_distribution<int> coin(0, 1);
        for (std::size_t i = 0; i < h.lines.size() + 1; ++i)
            if (coin(rng)) sel.insert(i);
        SCOPED_TRACE(::testing::Message() << "iter " << iter << " old=" << ::testing::PrintToString(old_text)
                                          << " new=" << ::testing::PrintToString(new_text));

        auto forward = build_hunk_patch(d.path, h, sel);
        repo.git({"apply", "--cached", "--recount", "-"}, forward);
        EXPECT_EQ(repo.git({"show", ":" + name}),
                  expected(split(old_text), h.oldStart, h.oldCount, h, [&](std::size_t i, const DiffLine& l) {
                      return l.kind == LineKind::Context || (l.kind == LineKind::Removed) != sel.contains(i);
                  }))
            << forward;

        auto reverse = build_hunk_patch(d.path, h, sel, PatchDirection::Reverse);
        auto want_reverse =
            expected(split(new_text), h.newStart, h.newCount, h, [&](std::size_t i, const DiffLine& l) {
                return l.kind == LineKind::Context || (l.kind == LineKind::Added) != sel.contains(i);
            });
        repo.git({"apply", "--reverse", "--recount", "-"}, reverse);  // discard from the work tree
        EXPECT_EQ(repo.read(name), want_reverse) << reverse;
        repo.write(name, new_text);
        repo.git({"add", "--", name});
        repo.git({"apply", "--cached", "--reverse", "--recount", "-"}, reverse);  // unstage from the index
        EXPECT_EQ(repo.git({"show", ":" + name}), want_reverse) << reverse;

        // The discarded lines come back by applying the same patch forward.
        repo.write(name, want_reverse);
        repo.git({"apply", "--recount", "-"}, reverse);
        EXPECT_EQ(repo.read(name), new_text) << reverse;
        ++checked;
    }
    EXPECT_GT(checked, iterations / 2);
}

// Lines of an untracked file: the index lacks the path, so staging needs the file-creation form.
// Staging a random selection makes the index hold exactly the chosen lines (with the file's mode);
// a second selection then goes through the ordinary form against the file now in the index, and
// discarding lines from the work tree keeps the plain form.
TEST(HunkPatch, RandomSelectionsOfUntrackedFilesStageLineByLine) {
    tarnvik_testing::TempRepo repo;
    repo.commit_file("base", "x\n", "base");
    const std::string names[] = {"new.txt", "new space.txt", "\xc3\xbcn\xc3\xaf.txt"};
    std::mt19937 rng(20261218);
    int checked = 0;
    for (int iter = 0; iter < 24; ++iter) {
        const std::string& name = names[iter % 3];
        const bool crlf = iter % 4 == 1, exec = iter % 5 == 2;
        std::string text = random_file(rng, crlf);
        if (text.empty()) continue;
        repo.git({"reset", "-q"});
        std::filesystem::remove(repo.dir() / name);
        repo.write(name, text);
        std::filesystem::permissions(repo.dir() / name, std::filesystem::perms::owner_exec,
                                     exec ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove);
        auto r = tarnvik_testing::run_process(
            {"git", "-c", "core.quotePath=true", "diff", "--no-index", "--", "/dev/null", name}, repo.dir(), repo.env());
        ASSERT_EQ(r.status, 1) << r.err;
        auto d = parse::file_diff(r.out, name);
        ASSERT_EQ(d.hunks.size(), 1u) << r.out;
        ASSERT_EQ(d.newFileMode, exec ? "100755" : "100644");
        const Hunk& h = d.hunks[0];
        Selection sel;
        std::uniform_int_distribution<int> coin(0, 1);
        for (std::size_t i = 0; i < h.lines.size(); ++i)
            if (coin(rng)) sel.insert(i);
        if (sel.empty()) sel.insert(h.lines.size() - 1);
        SCOPED_TRACE(::testing::Message() << "iter " << iter << " text=" << ::testing::PrintToString(text));

        // The plain form is what git refused before: the path is not in the index.
        auto plain = tarnvik_testing::run_process({"git", "apply", "--cached", "--recount", "-"}, repo.dir(),
                                                  repo.env(), build_hunk_patch(d.path, h, sel));
        EXPECT_NE(plain.status, 0);

        auto create = build_hunk_patch(d.path, h, sel, PatchDirection::Forward, *d.newFileMode);
        repo.git({"apply", "--cached", "--recount", "-"}, create);
        const std::string chosen = expected({}, 0, 0, h, [&](std::size_t i, const DiffLine&) { return sel.contains(i); });
        EXPECT_EQ(repo.git({"show", ":" + name}), chosen) << create;
        EXPECT_EQ(repo.git({"ls-files", "-s", "--", name}).substr(0, 6), *d.newFileMode);

        // The rest now stages through the ordinary form and the index ends equal to the file.
        auto rest = parse::file_diff(repo.git({"-c", "core.quotePath=true", "diff", "-U3", "--", name}), name);
        EXPECT_FALSE(rest.newFileMode);
        for (auto it = rest.hunks.rbegin(); it != rest.hunks.rend(); ++it) {
            Selection all;
            for (std::size_t i = 0; i < it->lines.size(); ++i) all.insert(i);
            repo.git({"apply", "--cached", "--recount", "-"}, build_hunk_patch(rest.path, *it, all));
        }
        EXPECT_EQ(repo.git({"show", ":" + name}), text);

        // Discarding chosen lines of the untracked file from the work tree.
        repo.git({"rm", "-q", "--cached", "--", name});
        auto reverse = build_hunk_patch(d.path, h, sel, PatchDirection::Reverse);
        repo.git({"apply", "--reverse", "--recount", "-"}, reverse);
        EXPECT_EQ(repo.read(name), expected(split(text), 1, h.newCount, h, [&](std::size_t i, const DiffLine&) {
                      return !sel.contains(i);
                  }));
        ++checked;
    }
    EXPECT_GT(checked, 12);
}
