/*
 * Checks how NUL-framed git log output becomes commits, both in one call over a whole string and
 * through a reader that is fed pieces. The inputs come from one builder that joins ten fields, so
 * a test can damage the framing at a known byte. The one-call parser sets the expected result for
 * the piecewise reader, which must agree with it wherever the input is cut. Success yields the
 * whole list; a record with too few fields yields an error naming the count and no commits at all.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tarnvik_core/log.hpp"

using namespace std::string_literals;
namespace parse = tarnvik_core::parse;
using tarnvik_core::Error;
using tarnvik_core::model::Commit;
using tarnvik_core::model::Signature;

namespace {

// Distinct ids used to build small histories: in the first test A is the root, B follows A, and C
// merges B and A.
const std::string A = "a94a8fe5ccb19ba61c4c0873d391e987982fbbd3";
const std::string B = "5ba93c9db0cff93f52b521d7420e43f6eda2784f";
const std::string C = "d3486ae9136e7856bc42212385ea797094475802";

// One record exactly as "git log -z --format=..." writes it: ten NUL-terminated fields.
std::string rec(const std::string& oid, const std::string& parents, const std::string& an, const std::string& ae,
                const std::string& at, const std::string& cn, const std::string& ce, const std::string& ct,
                const std::string& subject, const std::string& body) {
    std::string r;
    // Adding the char '\0' appends one real NUL byte. The literal "\0" would be read as an empty C
    // string and add nothing, so every field boundary would vanish.
    for (const auto* f : {&oid, &parents, &an, &ae, &at, &cn, &ce, &ct, &subject, &body}) r += *f + '\0';
    return r;
}

}  // namespace

// The input lists the merge first and the root last, and the result must keep that order because
// the assertions go by index.
TEST(LogParser, ReadsRecordsInOrder) {
    const std::string out = rec(C, B + " " + A, "Ann", "ann@x", "1700000100", "Ann", "ann@x", "1700000100",
                                "Merge branch 'x'", "Merge branch 'x'\n") +
                            rec(B, A, "Bo B", "bo@x", "1700000050", "Carl", "carl@x", "1700000060", "fix", "fix\n\nbody\n") +
                            rec(A, "", "Ann", "ann@x", "1700000000", "Ann", "ann@x", "1700000000", "root", "root\n");
    auto commits = parse::log(out);
    ASSERT_TRUE(commits) << commits.error().to_string();
    ASSERT_EQ(commits->size(), 3u);
    const Commit& merge = (*commits)[0];
    EXPECT_EQ(merge.oid, C);
    EXPECT_EQ(merge.parents, (std::vector<std::string>{B, A}));  // first parent first
    // A record carries only Unix seconds, without a time zone, so the offset in minutes is
    // expected to be 0.
    EXPECT_EQ(merge.author, (Signature{"Ann", "ann@x", 1700000100, 0}));
    EXPECT_FALSE(merge.committer);  // same name, email and time as the author
    EXPECT_EQ(merge.summary, "Merge branch 'x'");
    EXPECT_EQ(merge.message, "Merge branch 'x'\n");  // trailing line feed kept
    EXPECT_EQ((*commits)[1].committer, (Signature{"Carl", "carl@x", 1700000060, 0}));
    // An empty parents field must give an empty list, not a list holding one empty string.
    EXPECT_TRUE((*commits)[2].parents.empty());
}

TEST(LogParser, MessageBytesCannotBreakTheFraming) {
    // A message and names holding 0x01, line feeds, tabs and text that looks like another record.
    const std::string body = "sub\x01ject\n\nline\x01two\n" + A + "\n\t\x01\x01\n";
    // A hex escape swallows every hex digit after it, so \x01 stands only before letters such as
    // j, t and y. Before a letter from a to f it would turn into another byte.
    const std::string out = rec(B, A, " Ann\t", " a@x ", "1", "Ann", "a@x", "2", "sub\x01ject", body) +
                            rec(A, "", "x\x01y", "e", "3", "x\x01y", "e", "3", "", "");
    auto commits = parse::log(out);
    ASSERT_TRUE(commits) << commits.error().to_string();
    ASSERT_EQ(commits->size(), 2u);
    EXPECT_EQ((*commits)[0].message, body);
    EXPECT_EQ((*commits)[0].summary, "sub\x01ject");
    EXPECT_EQ((*commits)[0].author.name, " Ann\t");  // names are not trimmed
    EXPECT_EQ((*commits)[0].author.email, " a@x ");
    EXPECT_EQ((*commits)[1].author.name, "x\x01y");
    EXPECT_EQ((*commits)[1].summary, "");
    EXPECT_EQ((*commits)[1].message, "");
}

TEST(LogParser, EdgeShapesOfTheOutput) {
    // No output means no commits and is a success, unlike a record that stops part way.
    EXPECT_EQ(parse::log("")->size(), 0u);
    // Without the final NUL the last field still counts.
    auto unterminated = rec(A, "", "n", "e", "1", "n", "e", "1", "s", "s\n");
    // Removes the NUL after the message, leaving "s\n" as an open tenth field that the end of the
    // input must close.
    unterminated.pop_back();
    auto one = parse::log(unterminated);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].message, "s\n");
    // The id is trimmed; parents split at any run of white space, Unicode included.
    auto spaced = parse::log(rec(" " + C + "\n", A + " \t " + B + "\xC2\xA0", "n", "e", "1", "n", "e", "1", "s", ""));
    // The bytes C2 A0 are a no-break space. They end the parents field, so treating them as
    // anything but white space would add them to the id of B.
    ASSERT_TRUE(spaced);
    EXPECT_EQ((*spaced)[0].oid, C);
    EXPECT_EQ((*spaced)[0].parents, (std::vector<std::string>{A, B}));
    // Invalid UTF-8 is replaced, not dropped, and does not shift fields.
    auto latin1 = parse::log(rec(A, "", "Jos\xE9", "e", "1", "Jos\xE9", "e", "1", "caf\xE9", "caf\xE9\n"));
    ASSERT_TRUE(latin1);
    // The lone byte E9 becomes EF BF BD, the UTF-8 form of U+FFFD, so the text grows from four
    // bytes to six.
    EXPECT_EQ((*latin1)[0].author.name, "Jos\xEF\xBF\xBD");
    EXPECT_EQ((*latin1)[0].message, "caf\xEF\xBF\xBD\n");
}

TEST(LogParser, TruncatedRecordFailsTheWholeListing) {
    // The good record comes first to show that commits already read are not returned once a later
    // record fails.
    const std::string good = rec(A, "", "n", "e", "1", "n", "e", "1", "s", "");
    std::string nine = rec(B, A, "n", "e", "1", "n", "e", "1", "s", "");
    nine.resize(nine.size() - 1);  // drop the (empty) last field's NUL: nine fields remain
    // The last field is empty, so without its NUL no byte is left to show that it exists: nine
    // fields count. An open field counts only when it holds at least one byte, as "s\n" did in the
    // test above.
    auto r = parse::log(good + nine);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::parse("log", "9 fields"));
    EXPECT_EQ(r.error().to_string(), "parse error in `log`: 9 fields");
    // Here the id is closed by a NUL and "x" is open but not empty, which makes two fields. The s
    // suffix keeps the NUL that a plain literal would lose.
    EXPECT_EQ(parse::log(A + "\0"s + "x"s).error().text(), "2 fields");
}

// The whole text, once trimmed, must be one decimal integer with at most one sign. Anything else
// reads as 0 instead of failing, so a bad time does not cost the commit.
TEST(LogParser, UnixTimeReading) {
    struct Case {
        const char* text;
        std::int64_t want;
    };
    // The limits are tried from both sides: 9223372036854775807 is kept, while one more gives 0
    // and is not clamped to the maximum.
    const Case cases[] = {
        {"1700000000", 1700000000}, {" 42\n", 42}, {"+7", 7}, {"-86400", -86400},
        {"", 0}, {"abc", 0}, {"12x", 0}, {"+-1", 0}, {"- 1", 0},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0}, {"99999999999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse::unix_time(c.text), c.want) << c.text;
}

TEST(LogParser, CommitterKeptWhenAnyFieldDiffers) {
    // Fixes the author as Ann, a@x, 100 and varies only the committer. The optional is returned by
    // value, since the parsed list is a temporary that ends with the return statement.
    auto parse_one = [](const std::string& cn, const std::string& ce, const std::string& ct) {
        return (*parse::log(rec(A, "", "Ann", "a@x", "100", cn, ce, ct, "s", "")))[0].committer;
    };
    EXPECT_FALSE(parse_one("Ann", "a@x", "100"));
    EXPECT_FALSE(parse_one("Ann", "a@x", " 100 "));  // same time once read
    EXPECT_TRUE(parse_one("Ann", "a@x", "101"));
    // Names are compared with case, so "ann" is a different committer from "Ann".
    EXPECT_TRUE(parse_one("ann", "a@x", "100"));
    EXPECT_TRUE(parse_one("Ann", "a@y", "100"));
}

TEST(LogParser, LargeListingsParseLikeSmallOnes) {
    // Records of varied sizes, one message of several MiB, invalid UTF-8 here and there, and no
    // final NUL.
    std::string out;
    constexpr int kCount = 40000;
    // Uses i + 1 so that the first commit does not get an all-zero id; i = 0 gives 39 zeros and a
    // 1.
    auto oid = [](int i) { return fmt::format("{:040x}", i + 1); };
    // Called again when checking, so it must depend on i alone. Commit 20000 gets 6 MiB of 'y',
    // and 20000 is a multiple of neither 7 nor 13, so that message has no other additions.
    auto body = [](int i) {
        std::string b = fmt::format("message {}\n", i);
        if (i % 7 == 0) b += std::string(static_cast<std::size_t>(i % 300), 'x') + "\n";
        if (i % 13 == 0) b += "bad \xC3 byte\n";
        if (i == 20000) b += std::string(6u << 20, 'y');
        return b;
    };
    // The committer time is i + i % 2: equal to the author time for even i, one second later for
    // odd i. Exactly the odd commits must therefore keep a committer.
    for (int i = 0; i < kCount; ++i)
        out += rec(oid(i), i ? oid(i - 1) : "", "n", "e", std::to_string(i), "n", "e",
                   std::to_string(i + (i % 2)), "s" + std::to_string(i), body(i));
    out.pop_back();
    auto commits = parse::log(out);
    ASSERT_TRUE(commits) << commits.error().to_string();
    ASSERT_EQ(commits->size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Commit& c = (*commits)[static_cast<std::size_t>(i)];
        ASSERT_EQ(c.oid, oid(i));
        ASSERT_EQ(c.parents.size(), i ? 1u : 0u);
        ASSERT_EQ(c.author.time, i);
        ASSERT_EQ(c.committer.has_value(), i % 2 == 1);
        ASSERT_EQ(c.summary, "s" + std::to_string(i));
        std::string want = body(i);
        // C3 opens a two-byte sequence, but the space after it cannot continue one. Only that
        // single byte is replaced, and the space stays.
        if (i % 13 == 0) want.replace(want.find("\xC3 "), 1, "\xEF\xBF\xBD");
        ASSERT_EQ(c.message, want) << i;
    }
    // A record cut short at the end still fails the whole listing.
    out.resize(out.size() - body(kCount - 1).size() - 1);
    EXPECT_EQ(parse::log(out).error().text(), "9 fields");
}

TEST(LogParser, PiecesMayEndAnywhere) {
    // Cut points fall inside fields, on NULs and inside a UTF-8 sequence (valid and invalid).
    const std::string out = rec(B, A, "Jos\xC3\xA9", "e", "1", "n", "e", "2", "s\xE2\x82\xAC", "caf\xE9\n") +
                            rec(A, "", "n", "e", "1", "n", "e", "1", "", "") + C + '\0' + "x";
    // The tail holds C, a NUL and "x", so the whole input fails with two fields. Every split must
    // report this same error.
    const auto whole = parse::log(out);
    for (std::size_t step = 1; step <= out.size(); ++step) {
        // Each step needs a new reader, because finish is called on an rvalue and uses the reader
        // up.
        parse::LogReader reader(4);
        for (std::size_t pos = 0; pos < out.size(); pos += step) reader.feed(std::string_view(out).substr(pos, step));
        auto got = std::move(reader).finish();
        ASSERT_FALSE(got) << step;
        EXPECT_EQ(got.error(), whole.error()) << step;
    }
    // Cuts off the broken tail: the 40 characters of C, one NUL and the "x". What remains ends
    // exactly at the second record's last NUL.
    const std::string complete = out.substr(0, out.size() - C.size() - 2);
    const auto want = parse::log(complete);
    ASSERT_TRUE(want);
    ASSERT_EQ(want->size(), 2u);
    EXPECT_EQ((*want)[0].author.name, "Jos\xC3\xA9");
    EXPECT_EQ((*want)[0].message, "caf\xEF\xBF\xBD\n");
    for (std::size_t step = 1; step <= complete.size(); ++step) {
        parse::LogReader reader;
        for (std::size_t pos = 0; pos < complete.size(); pos += step) {
            reader.feed(std::string_view(complete).substr(pos, step));
            // A commit counts as complete only once its last field has arrived, and stays put.
            const auto fed = std::min(complete.size(), pos + step);
            // Each record holds ten NULs, so the integer division gives the finished records: 13
            // NULs seen means one complete commit and three fields of the next.
            const std::size_t records = static_cast<std::size_t>(
                std::count(complete.begin(), complete.begin() + static_cast<long>(fed), '\0') / parse::kLogFields);
            ASSERT_EQ(reader.complete(), records) << step << " " << pos;
            if (records) {
                EXPECT_EQ(reader.at(records - 1), (*want)[records - 1]) << step;
            }
        }
        // Reading commits through at does not take them out: finish must still return both.
        auto got = std::move(reader).finish();
        ASSERT_TRUE(got) << step;
        EXPECT_EQ(*got, *want) << step;

        // Read as it streams and forgotten: the same commits, a commit cut mid-field kept whole.
        parse::LogReader streaming;
        std::vector<Commit> seen;
        for (std::size_t pos = 0; pos < complete.size(); pos += step) {
            streaming.feed(std::string_view(complete).substr(pos, step));
            // After forget_complete the count is 0 again, so the index restarts at 0 for each
            // piece. Forgetting before this loop would lose commits.
            for (std::size_t i = 0; i < streaming.complete(); ++i) seen.push_back(streaming.at(i));
            streaming.forget_complete();
            ASSERT_EQ(streaming.complete(), 0u);
        }
        auto rest = std::move(streaming).finish();
        ASSERT_TRUE(rest) << step;
        // The input ends with a NUL, so both commits were already collected in the loop. The
        // reader must still finish without error, and adding anything here would make the
        // comparison fail.
        seen.insert(seen.end(), rest->begin(), rest->end());
        EXPECT_EQ(seen, *want) << step;
    }
}
