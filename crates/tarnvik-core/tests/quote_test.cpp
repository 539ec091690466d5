/*
 * Checks both directions of text quoting: undoing the C-style quotes git puts around unusual
 * paths, and writing a text as a readable debug literal. Input whose quoting is broken comes back
 * unchanged.
 */
#include <gtest/gtest.h>

#include "tarnvik_core/quote.hpp"

namespace {

using namespace tarnvik_core::quote;

TEST(Quote, UnquoteUndoesGitCQuoting) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"\"a\\tb\\n\\\"q\\\"\\\\.txt\"", "a\tb\n\"q\"\\.txt"},
        {"\"\\303\\251.txt\"", "\xc3\xa9.txt"},
        {"\"\\a\\b\\v\\f\\r\"", "\a\b\v\f\r"},
        // Broken quoting is left as it came: a name is never guessed.
        {"\"unterminated", "\"unterminated"},
        {"\"bad \\9 escape\"", "\"bad \\9 escape\""},
        {"\"short \\30\"", "\"short \\30\""},
        {"\"\"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(unquote_c(c.in), c.want) << c.in;

    auto p = unquote_c_prefix("\"a b\" -> \"c\"");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, "a b");
    // The second value is the length consumed, both quotes included: "a b" takes five characters,
    // so the caller can go on at " -> ".
    EXPECT_EQ(p->second, 5u);
    EXPECT_FALSE(unquote_c_prefix("a"));
}

TEST(Quote, DebugLiteral) {
    EXPECT_EQ(debug_literal(""), "\"\"");
    EXPECT_EQ(debug_literal("it's \xc3\xa9"), "\"it's \xc3\xa9\"");
    // The explicit length 4 keeps the final NUL in the string.
    EXPECT_EQ(debug_literal(std::string("\x7f\xc2\x85\0", 4)), "\"\\u{7f}\\u{85}\\0\"");
    EXPECT_EQ(debug_literal("\xff"), "\"\xef\xbf\xbd\"");
}

}  // namespace
