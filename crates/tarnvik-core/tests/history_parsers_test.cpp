// Parsers of the history views, each fed literal git output (git 2.39).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "tarnvik_core/blame.hpp"
#include "tarnvik_core/gitignore.hpp"
#include "tarnvik_core/insights.hpp"
#include "tarnvik_core/reflog.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_core/tree.hpp"

using namespace std::string_literals;
using tarnvik_core::blame::BlameLine;
using tarnvik_core::grep::CodeMatch;
using tarnvik_core::tree::EntryKind;
using tarnvik_core::tree::TreeEntry;

namespace {
// Two different ids of 40 hexadecimal digits. The tests shorten and lengthen A to get 39 and 41.
// Strings at this level are built in order of definition, so those made from A have to come after
// it.
const std::string A = "8d3c2a6e3d0f4b1fbd8a3e0f6e2b1c9d7a5e4f31";
const std::string B = "1f0e9d8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a3f20";
const std::string BOUNDARY = "^" + A.substr(1);  // never a header: "^" is not hexadecimal
const std::string S256 = std::string(64, 'a');

// The header and the description that blame prints where a commit first appears, up to the
// summary. Callers add the filename line and the content line, which starts with a tab. head is
// the rest of the header: the line number in the old file, the one in the final file and, for the
// first line of a group, the size of the group. The committer's fields differ from the author's,
// so a parser that mixed them up would be caught.
std::string describe(const std::string& oid, const std::string& head, const std::string& author,
                     const std::string& time, const std::string& summary) {
    return oid + " " + head + "\nauthor " + author + "\nauthor-mail <x@y>\nauthor-time " + time +
           "\nauthor-tz +0100\ncommitter C\ncommitter-mail <c@y>\ncommitter-time 1\ncommitter-tz +0000\nsummary " +
           summary + "\n";
}
}  // namespace

TEST(BlameParser, ReadsPorcelainAndRepeatsEachCommitsDescription) {
    // A boundary commit described first, a second commit, then groups of both without their
    // description; a line with tabs, invalid UTF-8 (already replaced), CRLF, an empty line, and
    // no final newline.
    const std::string out = describe(A, "1 1 2", "Ann Lee", "1700000000", "Root (boundary)") + "boundary\nfilename f.txt\n"
                            "\tfirst\tline\n" + A + " 2 2\nfilename f.txt\n\t\xEF\xBF\xBD bytes\r\n" +
                            describe(B, "3 3 1", "B\xC3\xB8rk", " -42 ", "Second: with  spaces ") +
                            "previous " + A + " f.txt\nfilename f.txt\n\t\n" + A + " 4 4 1\n\tlast, no newline";
    const std::vector<BlameLine> want = {
        {A, 1, "Ann Lee", 1700000000, "Root (boundary)", "first\tline"},
        {A, 2, "Ann Lee", 1700000000, "Root (boundary)", "\xEF\xBF\xBD bytes\r"},
        {B, 3, "B\xC3\xB8rk", -42, "Second: with  spaces ", ""},
        {A, 4, "Ann Lee", 1700000000, "Root (boundary)", "last, no newline"},
    };
    EXPECT_EQ(tarnvik_core::blame::parse_porcelain(out), want);
}

TEST(BlameParser, HeadersAndDescriptions) {
    // One output text and the lines it must give. Several odd lines can share a case, because what
    // they do shows in the content line after them.
    struct Case {
        std::string out;
        std::vector<BlameLine> want;
    };
    const Case cases[] = {
        {"", {}},
        {describe(A, "1 1 1", "a", "1", "s"), {}},  // no content line
        // Not headers: 39 or 41 digits, a negative, lone "+" or suffixed line number, an overflow,
        // a boundary mark. The earlier header stays in force.
        {A + " 1 7 1\n" + A.substr(1) + " 1 2\n" + A + "0 1 3\n" + A + " 1 -4\n" + A + " 1 +\n" + A + " 1 5x\n" + A +
             " 1 18446744073709551616\n" + BOUNDARY + " 1 9\n\tc\n",
         {{A, 7, "", 0, "", "c"}}},
        // Three words are enough; "+" is allowed; 64 digits (SHA-256), letter case kept.
        {S256 + " 1 +12\n\tx\n" + "ABCDEF" + A.substr(6) + " 2 2\n\ty\n",
         {{S256, 12, "", 0, "", "x"}, {"ABCDEF" + A.substr(6), 2, "", 0, "", "y"}}},
        // An unparsable time is 0; a commit with a time but no author or summary is not cached.
        {describe(A, "1 1 1", "a", "soon", "s") + "\tx\n" + B + " 1 2 1\nauthor-time 5\n\ty\n" + B + " 2 3 1\n\tz\n",
         {{A, 1, "a", 0, "s", "x"}, {B, 2, "", 0, "", "y"}, {B, 3, "", 0, "", "z"}}},
        // Content before any header; a bare "author" line is too short to be one.
        {"\tearly\n" + A + " 1 1 1\nauthor\nsummary \n\tx\n", {{"", 0, "", 0, "", "early"}, {A, 1, "", 0, "", "x"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(tarnvik_core::blame::parse_porcelain(c.out), c.want) << c.out;
}

TEST(TreeListing, ReadsNulSeparatedNamesByteForByte) {
    // ls-tree -l -z: names are not quoted, nothing is trimmed.
    const std::string out =
        "100644 blob 5b8b2039746a7a32931a9b749709a9991cbd40 21\tREADME\0"s
        "160000 commit 2b1a0c3d4e5f60718293a4b5c6d7e8f901234567       -\tlib\0"s
        "040000 tree c4ff1bf802c0ee1f0c2b1a3e4d5f6a7b8c9d0e1f       -\tsrc\0"s
        "100755 blob f866f688dc0aaac6cfc4b3ee6c78e894e5b4347e    8\tMakefile\0"s
        "120000 blob 0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3   10\tlink\0"s
        "100644 blob 0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3    3\t  lead\tand\ttab \0"s
        "100644 blob 0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3    3\tnew\nline\0"s
        "100644 blob 0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3    7\t\xC3\xA9t\xC3\xA9.txt\0"s;
    // The listing is sorted, not in git's order: folders first, then submodules, then files, which
    // is why src stands before lib. A symbolic link counts as a file. A "-" in the size column
    // gives no size, as opposed to a size of 0. The two slashes after docs shrink to one in each
    // path.
    const std::vector<TreeEntry> want = {
        {"src", "docs/src", EntryKind::Tree, std::nullopt},
        {"lib", "docs/lib", EntryKind::Submodule, std::nullopt},
        {"  lead\tand\ttab ", "docs/  lead\tand\ttab ", EntryKind::Blob, 3},
        {"link", "docs/link", EntryKind::Blob, 10},
        {"Makefile", "docs/Makefile", EntryKind::Blob, 8},
        {"new\nline", "docs/new\nline", EntryKind::Blob, 3},
        {"README", "docs/README", EntryKind::Blob, 21},
        {"\xC3\xA9t\xC3\xA9.txt", "docs/\xC3\xA9t\xC3\xA9.txt", EntryKind::Blob, 7},
    };
    EXPECT_EQ(tarnvik_core::tree::parse_ls_tree(out, "docs//"), want);
}

TEST(TreeListing, SkipsMalformedRecordsAndOrdersByLowerCasedName) {
    // Writes an entry as path=size, or as the path alone when it has no size, so one list shows
    // order, names and sizes together.
    const auto names = [](const std::vector<TreeEntry>& es) {
        std::vector<std::string> n;
        for (const auto& e : es) n.push_back(e.path + (e.size ? "=" + std::to_string(*e.size) : ""));
        return n;
    };
    const std::string h = " 0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3";
    // Dropped are the kind in the wrong letter case, the record without an id, the one with an
    // empty name and the one without a tab. A size that is not a number costs only the size:
    // size-nan stays. The last record has no closing NUL and is read all the same.
    const std::string out = "100644 blob" + h + " 1\tb\0"s + "100644 blob" + h + " 2\tB\0"s + "100644 blob" + h +
                            " 3\tab\0"s + "100644 blob" + h + " 4\ta\0"s + "100644 Blob" + h + " 5\tbad-kind\0"s +
                            "100644 blob\tno-oid\0"s + "100644 blob" + h + " 7\t\0"s + "no tab at all\0"s +
                            "100644 blob" + h + " x7\tsize-nan\0"s + "100644 blob" + h + " 9\t\xC3\x84rger\0"s +
                            "100644 blob" + h + " 9\tzeta\0"s + "100644 blob" + h + " 9\t\xC3\xA4ra";
    // b and B are equal once lower-cased, so they keep the order of the input. The two names with
    // an umlaut change places: compared as raw bytes the capital (C3 84) would come before the
    // small letter (C3 A4), but lower-cased both begin alike and the third letter decides, a
    // before g. Both follow zeta, as their first byte is larger than "z".
    EXPECT_EQ(names(tarnvik_core::tree::parse_ls_tree(out, "")),
              (std::vector<std::string>{"a=4", "ab=3", "b=1", "B=2", "size-nan", "zeta=9", "\xC3\xA4ra=9",
                                        "\xC3\x84rger=9"}));
}

TEST(TreeListing, LowerCasesAllOfUnicode) {
    EXPECT_EQ(tarnvik_core::text::lower("ABC \xC3\x84\xCE\xA3\xCE\x91\xCE\xA3 \xD0\x96 \xC4\xB0 \xEF\xBC\xA1"),
              "abc \xC3\xA4\xCF\x83\xCE\xB1\xCF\x82 \xD0\xB6 i\xCC\x87 \xEF\xBD\x81");
}

// The literals below are broken after each \0 because a digit right behind it would join the
// escape: "\012" is a single line feed. The s suffix applies to the joined literal and keeps the
// NULs, where a plain C string would end at the first one.
TEST(GrepOutput, ReadsNulSeparatedMatches) {
    // grep -n --null against HEAD: paths verbatim (colons, tabs, line feeds, non-ASCII).
    const std::string out = "HEAD:a:b.txt\0" "12\0" "foo: bar: baz  \t\n"s
                            "HEAD:tab\there\0" "1\0" "  Hello\n"s
                            "HEAD:nl\nname\0" "3\0" "hello\n"s
                            "HEAD:sub/\xC3\xBC.txt\0" "4\0" "\n"s
                            "main:other.txt\0" "1\0" "hello\n"s
                            "Binary file HEAD:x.bin matches\n"s
                            "HEAD:\0" "5\0" "empty path\n"s
                            "HEAD:bad.txt\0" "\0" "no line\n"s
                            "HEAD:bad.txt\0" "4294967296\0" "overflow\n"s
                            "HEAD:bad.txt\0" "+\0" "sign\n"s
                            "HEAD:last.txt\0" "+9\0" "no final newline"s;
    // Five matches remain. Left out are the other revision, the note on a binary file, the empty
    // path, and the line numbers that are empty, a lone sign or 4294967296, which is 2^32 and one
    // too many for 32 bits. "+9" is read as 9. Blanks at the end of the text are cut, those at the
    // front stay. The path ends at the NUL, so its colons and line feeds do no harm.
    const std::vector<CodeMatch> want = {
        {"a:b.txt", 12, "foo: bar: baz"}, {"tab\there", 1, "  Hello"}, {"nl\nname", 3, "hello"},
        {"sub/\xC3\xBC.txt", 4, ""},       {"last.txt", 9, "no final newline"},
    };
    EXPECT_EQ(tarnvik_core::grep::parse_grep(out, "HEAD"), want);
    // The third argument caps the number of matches, taken from the front. In the next check 0
    // means none, not "no limit".
    EXPECT_EQ(tarnvik_core::grep::parse_grep(out, "HEAD", 2), std::vector<CodeMatch>(want.begin(), want.begin() + 2));
    EXPECT_TRUE(tarnvik_core::grep::parse_grep(out, "HEAD", 0).empty());
    // A prefix of another revision's name is not that revision.
    EXPECT_TRUE(tarnvik_core::grep::parse_grep("HEADS:x\0" "1\0" "y\n"s, "HEAD").empty());
}

TEST(ReflogParser, EntriesKindsAndTimes) {
    // Where the text after \x1f starts with a letter from a to f, the literal is broken, because a
    // \x escape swallows all hexadecimal digits that follow: "\x1fc" would be read as one escape.
    // "HEAD" needs no break, as H is no such digit.
    const std::string out = A + "\x1fHEAD@{1700000300}\x1f" "commit (amend): Fix it: again\n" +
                            B + "\x1fHEAD@{1700000200}\x1f" "checkout: moving from main to x\n"
                            "\n   \n" +  // blank lines take no position
                            A + "\x1fHEAD@{ 17 }\x1f" "rebase -i (finish): returning\n" +
                            B + "\x1fHEAD@{-5}\x1f" "merge feature: Fast-forward\r\n" +
                            A + "\x1fHEAD@{0}\x1f" "fetch origin\n" +
                            A + "\x1fHEAD\x1f" "Commit: capital\n" +
                            " \x1fHEAD@{3}\x1f" "no id\n" +
                            B + "\x1fHEAD@{}\x1f" "cherry-pick: x\n" +
                            A + "\x1fHEAD@{12a}\x1f" "reset: moving\x1fhidden\n" +
                            B + "\x1fHEAD@{9\x1f" "rewritten\n" +
                            "  " + A + "  \n";
    // The selector in the result is rebuilt from the position, since git printed a time in its
    // place. The record without an id is left out but still takes its position, so HEAD@{6} is
    // missing. A time that cannot be read, or has no closing brace, is 0. The kind is the first
    // word of the message, in exact letter case: "Commit" gives "other", as does "fetch". The
    // message ends at the next separator, so "hidden" is gone.
    const std::vector<tarnvik_core::reflog::ReflogEntry> want = {
        {A, "HEAD@{0}", "commit (amend): Fix it: again", 1700000300, "commit"},
        {B, "HEAD@{1}", "checkout: moving from main to x", 1700000200, "checkout"},
        {A, "HEAD@{2}", "rebase -i (finish): returning", 17, "rebase"},
        {B, "HEAD@{3}", "merge feature: Fast-forward", -5, "merge"},
        {A, "HEAD@{4}", "fetch origin", 0, "other"},
        {A, "HEAD@{5}", "Commit: capital", 0, "other"},
        {B, "HEAD@{7}", "cherry-pick: x", 0, "cherry-pick"},
        {A, "HEAD@{8}", "reset: moving", 0, "reset"},
        {B, "HEAD@{9}", "rewritten", 0, "rewritten"},
        {A, "HEAD@{10}", "", 0, "other"},
    };
    EXPECT_EQ(tarnvik_core::reflog::parse_reflog(out), want);
    EXPECT_TRUE(tarnvik_core::reflog::parse_reflog("\n \n\t\n").empty());
}

namespace {
using tarnvik_core::insights::ActivityBucket;
using tarnvik_core::insights::AuthorStamp;
using tarnvik_core::insights::Contributor;
}  // namespace

TEST(Insights, ContributorsByAddress) {
    // Commits are grouped by address alone, and the name is chosen afterwards. For a@x, A is used
    // twice and B once, so the group is shown as A with all 3 commits.
    std::vector<AuthorStamp> cs = {
        {"A", "a@x", 1}, {"A", "a@x", 2}, {"B", "a@x", 3},  // most used name
        {"B", "b@x", 4}, {"A", "b@x", 5},                   // tie: the smaller name
        {"c", "C@x", 6}, {"c", "c@x", 7},                   // letter case makes two addresses
    };
    // Six more authors with two commits each. With the four addresses above that makes 10
    // contributors and 19 commits.
    for (const char* n : {"alice", "Alice", "bob", "Bob", "d", "e"})
        cs.push_back({n, std::string(n) + "@y", 8}), cs.push_back({n, std::string(n) + "@y", 9});
    // The counts of branches and tags are passed through. 8 is the most contributors listed and 12
    // the number of activity buckets.
    const auto r = tarnvik_core::insights::aggregate(cs, 3, 4, 8, 12);
    EXPECT_EQ(r.totalCommits, cs.size());
    EXPECT_EQ(r.contributorCount, 10u);
    EXPECT_EQ(r.branchCount, 3u);
    EXPECT_EQ(r.tagCount, 4u);
    // Sorted by commits, most first, then by name in byte order, so capitals come before small
    // letters. The two addresses with a single commit fall off the end of the list, although
    // contributorCount still counts them.
    const std::vector<Contributor> want = {
        {"A", "a@x", 3},       {"A", "b@x", 2},   {"Alice", "Alice@y", 2}, {"Bob", "Bob@y", 2},
        {"alice", "alice@y", 2}, {"bob", "bob@y", 2}, {"d", "d@y", 2},      {"e", "e@y", 2},
    };
    EXPECT_EQ(r.contributors, want);
}

TEST(Insights, ActivityBuckets) {
    using V = std::vector<ActivityBucket>;
    // first and last are empty only for the case without commits; 0 would be a real time.
    struct Case {
        std::vector<std::int64_t> times;
        std::size_t buckets;
        std::optional<std::int64_t> first, last;
        V want;
    };
    // Builds evenly spaced buckets from their counts: starts(100, 2, ...) begins at 100, 102, 104
    // and so on.
    const auto starts = [](std::int64_t first, std::int64_t width, std::vector<std::uint64_t> counts) {
        V v;
        for (std::size_t i = 0; i < counts.size(); ++i) v.push_back({first + static_cast<std::int64_t>(i) * width, counts[i]});
        return v;
    };
    // The expected buckets follow from a width of span / buckets, rounded down but at least 1, and
    // an index of (time - first) / width, capped at the last bucket. For 100 to 125 the width is
    // 25 / 12 = 2. Times 124 and 125 both give index 12, one past the end, so both land in bucket
    // 11. When all times are equal there is one bucket whatever number was asked for, and asking
    // for 0 gives one as well.
    const Case cases[] = {
        {{}, 12, std::nullopt, std::nullopt, {}},
        {{50}, 12, 50, 50, {{50, 1}}},
        {{7, 7, 7}, 12, 7, 7, {{7, 3}}},
        // 25 seconds, 12 buckets: width 2; the last second falls in the last bucket.
        {{100, 101, 124, 125}, 12, 100, 125, starts(100, 2, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2})},
        // 5 seconds: width 1, only the first six buckets can hold commits.
        {{10, 15, 12}, 12, 10, 15, starts(10, 1, {1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0})},
        {{3, 9, 1}, 0, 1, 9, {{1, 3}}},
        // Clock skew: before 1970 and out of order.
        {{0, -100, 100}, 2, -100, 100, {{-100, 1}, {0, 2}}},
    };
    for (const auto& c : cases) {
        std::vector<AuthorStamp> cs;
        for (auto t : c.times) cs.push_back({"n", "e", t});
        const auto r = tarnvik_core::insights::aggregate(cs, 0, 0, 8, c.buckets);
        EXPECT_EQ(r.firstCommit, c.first);
        EXPECT_EQ(r.lastCommit, c.last);
        // Shows the first time of the case in a failure; the empty case has none to show, so it
        // prints 0.
        EXPECT_EQ(r.activity, c.want) << (c.times.empty() ? 0 : c.times[0]);
    }
}

TEST(Insights, ExtremeTimesNeitherOverflowNorWrap) {
    // The whole 64-bit range: the span does not fit a signed number, and bucket starts past the
    // last commit must not wrap to negative times.
    const std::vector<AuthorStamp> wide = {{"n", "e", INT64_MIN}, {"n", "e", INT64_MAX}, {"n", "e", 0}, {"n", "e", -1}};
    // The span is 2^64 - 1, so the width is 2^62 - 1 with 3 left over. The third bucket starts at
    // -2 and takes both -1 and 0. INT64_MAX gives index 4, which is capped to 3.
    const auto r = tarnvik_core::insights::aggregate(wide, 0, 0, 8, 4);
    // Must stop the test on a wrong size, as the loop below indexes four entries.
    ASSERT_EQ(r.activity.size(), 4u);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        total += r.activity[i].commits;
        if (i > 0) {
            EXPECT_GT(r.activity[i].start, r.activity[i - 1].start);
        }
    }
    // No commit is lost and none is counted twice.
    EXPECT_EQ(total, 4u);
    EXPECT_EQ(r.activity.front(), (ActivityBucket{INT64_MIN, 1}));
    EXPECT_EQ(r.activity.back().commits, 1u);  // INT64_MAX, with the remainder of the span

    // A span of 2 over 12 buckets gives width 1, so only the first three starts fit below the
    // upper limit.
    const std::vector<AuthorStamp> late = {{"n", "e", INT64_MAX - 2}, {"n", "e", INT64_MAX}};
    const auto l = tarnvik_core::insights::aggregate(late, 0, 0, 8, 12);
    ASSERT_EQ(l.activity.size(), 12u);
    EXPECT_EQ(l.activity[0], (ActivityBucket{INT64_MAX - 2, 1}));
    EXPECT_EQ(l.activity[2], (ActivityBucket{INT64_MAX, 1}));
    // The remaining starts are held at INT64_MAX instead of running past it. Starts can therefore
    // repeat here, unlike in the wide range above.
    for (std::size_t i = 3; i < 12; ++i) EXPECT_EQ(l.activity[i], (ActivityBucket{INT64_MAX, 0}));
}

TEST(Insights, LogLinesAndRefCounts) {
    const std::string log = "Ann\x1f" "a@x\x1f" "1700000000\n"
                            " Bo \x1f" " b@x \x1f" " -5 \r\n"
                            "Cy\x1f" "c@x\x1f" "\n"
                            "Di\x1f" "d@x\x1f" "soon\n"
                            "Ed\x1f" "e@x\n"
                            "Fi\x1f" "f@x\x1f" "+7\x1f" "extra";
    // Only two of the six lines survive. Name and address keep their blanks, while the time is
    // trimmed, carriage return included. Lines are dropped when the time is empty or not a number,
    // when it is missing altogether, and in the case of the line with a fourth field. They are not
    // counted with time 0, which would pull the first commit back to 1970.
    const std::vector<AuthorStamp> want = {{"Ann", "a@x", 1700000000}, {" Bo ", " b@x ", -5}};
    EXPECT_EQ(tarnvik_core::insights::parse_author_stamps(log), want);
    // The pair is branches, then tags. "refs/headsx" does not count because the slash belongs to
    // the prefix, and remote branches are in neither number. A carriage return at the end of a
    // line does no harm.
    EXPECT_EQ(tarnvik_core::insights::count_refs("refs/heads/main\nrefs/tags/v1\nrefs/headsx\n"
                                                 "refs/heads/a/b\r\nrefs/remotes/o/x\n"),
              (std::pair<std::uint64_t, std::uint64_t>{2, 1}));
}

TEST(IgnorePatterns, AddsALineOnlyWhenNew) {
    // want is the complete new text of the file, or nothing when there is no reason to write it.
    struct Case {
        std::string current, pattern;
        std::optional<std::string> want;
    };
    // A last line without a line feed gets one first, or "b" and "build/" would run together.
    // Lines are compared whole and without outer blanks, so "*.log" counts as present in "  *.log
    // " but not in "*.log.old". A blank pattern changes nothing.
    const Case cases[] = {
        {"", "*.log", "*.log\n"},
        {"a\nb", " build/ ", "a\nb\nbuild/\n"},
        {"a\n", "b", "a\nb\n"},
        {"x\r\n  *.log \r\n", "*.log  ", std::nullopt},
        {"x\n", "   ", std::nullopt},
        {"*.log.old\n", "*.log", "*.log.old\n*.log\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(tarnvik_core::gitignore::add_pattern(c.current, c.pattern), c.want) << c.current;
}

TEST(StreamingReaders, PiecesAtAnyBoundaryReadAsTheWhole) {
    // Records split anywhere, a multi-byte character and an invalid byte cut in two included.
    const std::string h = " 0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3";
    // Five records, the last without its closing NUL. The reflog below likewise ends without a
    // line feed, so both readers hold an unfinished record when the input stops.
    const std::string tree = "100644 blob" + h + " 1\tZed\0"s + "040000 tree" + h + " -\tdir\0"s + "100644 blob" + h +
                             " 2\t\xC3\xA9t\xC3\xA9\0"s + "100644 blob" + h + " 3\tbad\xFF\xFE\0"s + "100644 blob" + h +
                             " 4\talpha";
    const std::string reflog = A + "\x1fHEAD@{5}\x1f" "commit: caf\xC3\xA9\n" + B + "\x1fHEAD@{4}\x1f" "bad \xFF\r\n\n" + A +
                               "\x1fHEAD@{3}\x1f" "checkout: x";
    const auto whole_tree = tarnvik_core::tree::parse_ls_tree(tree, "d");
    const auto whole_reflog = tarnvik_core::reflog::parse_reflog(reflog);
    ASSERT_EQ(whole_tree.size(), 5u);
    // Sorted, the folder dir comes first, then alpha, then this one. Each of the two invalid bytes
    // is replaced by its own replacement character.
    EXPECT_EQ(whole_tree[2].name, "bad\xEF\xBF\xBD\xEF\xBF\xBD");
    ASSERT_EQ(whole_reflog.size(), 3u);
    EXPECT_EQ(whole_reflog[1].message, "bad \xEF\xBF\xBD");
    // A step of 1 cuts through each record and each multi-byte character. At 64 a piece can hold
    // the end of one record and the start of the next: the first tree record is 59 bytes long.
    for (std::size_t step : {1u, 2u, 7u, 64u}) {
        tarnvik_core::tree::LsTreeReader t("d");
        tarnvik_core::reflog::ReflogReader r;
        for (std::size_t i = 0; i < tree.size(); i += step) t.feed(std::string_view(tree).substr(i, step));
        for (std::size_t i = 0; i < reflog.size(); i += step) r.feed(std::string_view(reflog).substr(i, step));
        // finish() is called on an rvalue: it hands out the result and uses the reader up.
        EXPECT_EQ(std::move(t).finish(), whole_tree) << step;
        EXPECT_EQ(std::move(r).finish(), whole_reflog) << step;

        // Handing each entry over instead: the same entries (nothing left over from the one before),
        // the tree's in git's order, and nothing kept.
        std::vector<TreeEntry> seen_tree;
        std::vector<tarnvik_core::reflog::ReflogEntry> seen_reflog;
        tarnvik_core::tree::LsTreeReader tv("d", [&](const TreeEntry& e) { seen_tree.push_back(e); });
        tarnvik_core::reflog::ReflogReader rv([&](const auto& e) { seen_reflog.push_back(e); });
        for (std::size_t i = 0; i < tree.size(); i += step) tv.feed(std::string_view(tree).substr(i, step));
        for (std::size_t i = 0; i < reflog.size(); i += step) rv.feed(std::string_view(reflog).substr(i, step));
        // Has to run before the entries are compared, since the unfinished last record can only be
        // recognised as complete at the end of the input.
        EXPECT_TRUE(std::move(tv).finish().empty());
        EXPECT_TRUE(std::move(rv).finish().empty());
        EXPECT_EQ(seen_reflog, whole_reflog) << step;
        // Guards the lines below: the two fixed indexes, and is_permutation, which with three
        // iterators reads as many entries from whole_tree as seen_tree has.
        ASSERT_EQ(seen_tree.size(), whole_tree.size());
        EXPECT_EQ(seen_tree[0].name, "Zed");
        // The entry before it had a size and this folder has none, so a size left over from Zed
        // would show here.
        EXPECT_EQ(seen_tree[1], (TreeEntry{"dir", "d/dir", EntryKind::Tree, std::nullopt}));
        EXPECT_TRUE(std::is_permutation(seen_tree.begin(), seen_tree.end(), whole_tree.begin())) << step;
    }
}

TEST(TreeListing, JsonWrittenAsListedIsTheListingsJson) {
    // Entries as git lists them, through ListingJson: the text of the sorted records, byte for
    // byte, whether git's order is already the listing order or not.
    const std::string h = " 0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3";
    // "\0"s is one NUL character. A plain "\0" would add nothing, because a C string ends at its
    // first NUL.
    const auto rec = [&](std::string mode_kind, std::string size, std::string name) {
        return mode_kind + h + " " + size + "\t" + name + "\0"s;
    };
    // In the case that mixes folders and files the order has to become adir, Zdir, sub, a, ab, b,
    // B. Entries that arrive late must thus still end up in front of text already written.
    const std::string cases[] = {
        "",
        rec("100644 blob", "1", "only"),
        // Already in order: files of like names, as a big folder is.
        rec("040000 tree", "-", "a") + rec("100644 blob", "3", "File 1.txt") + rec("100644 blob", "4", "file 2.txt"),
        // git's byte order against folders first and case folded; equal keys keep git's order.
        rec("100644 blob", "1", "b") + rec("100644 blob", "2", "B") + rec("100644 blob", "3", "ab") +
            rec("160000 commit", "-", "sub") + rec("100644 blob", "4", "a") + rec("040000 tree", "-", "Zdir") +
            rec("040000 tree", "-", "adir"),
        // Odd names: quotes, backslashes, control bytes, line feeds, non-ASCII (lower-cased order),
        // bytes that are not UTF-8.
        rec("100644 blob", "5", "q\"uote\\back") + rec("100644 blob", "6", "ctl\x01\x1f") +
            rec("100644 blob", "7", "new\nline") + rec("100644 blob", "8", "\xC3\x84rger") +
            rec("100644 blob", "9", "\xC3\xA4ra") + rec("100644 blob", "10", "bad\xFF") +
            rec("100644 blob", "11", "\xE2\x80\xA8sep") + rec("120000 blob", "12", " lead"),
    };
    // A growth policy that moves every text to a new buffer at each entry, as a big reply's does.
    const tarnvik_core::tree::ListingJson::Room move_always = [](std::string& text, std::size_t more) {
        // After the swap the old buffer belongs to fresh and is freed on return. A pointer or view
        // into the text that was kept across the call would then be invalid.
        std::string fresh;
        fresh.reserve(text.size() + more);
        fresh += text;
        text.swap(fresh);
    };
    for (const auto& out : cases) {
        for (const std::string dir : {"", "some/dir"}) {
            // The text must not depend on how its buffers grow, so each case runs without a policy
            // and with the one above.
            for (const auto room : {tarnvik_core::tree::ListingJson::Room{}, move_always}) {
                tarnvik_core::tree::ListingJson listing(room);
                tarnvik_core::tree::LsTreeReader reader(dir, [&](const TreeEntry& e) { listing.add(e); });
                reader.feed(out);
                // The reader has to finish first, as it is the one that passes entries to the
                // listing; finishing the listing uses it up.
                std::move(reader).finish();
                // The reader passes entries on in git's order, so the sorting is the listing's own
                // work, while parse_ls_tree sorts the complete records. Both must agree on equal
                // keys too.
                EXPECT_EQ(std::move(listing).finish(),
                          tarnvik_core::json::to_json(tarnvik_core::tree::parse_ls_tree(out, dir)))
                    << out;
            }
        }
    }
}
