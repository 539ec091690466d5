#include <gtest/gtest.h>

#include "tarnvik_core/text.hpp"

namespace tx = tarnvik_core::text;
using namespace std::string_literals;

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string in, out;
    };
    const std::string R = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                  // é valid
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                    // 4-byte emoji valid
        {"a\xFFz", "a" + R + "z"},                                   // stray byte
        {"\xC3", R},                                                 // truncated at the end
        {"\xE2\x82z", R + "z"},                                      // truncated 3-byte: one U+FFFD
        {"\xC0\xAF", R + R},                                         // overlong lead
        {"\xED\xA0\x80", R + R + R},                                 // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},                         // past U+10FFFF
        {"latin1 caf\xE9 ok", "latin1 caf" + R + " ok"},
        {"x\0y\x01"s, "x\0y\x01"s},                                  // controls are valid
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tx::decode_utf8_lossy(c.in), c.out) << c.in;
        EXPECT_EQ(tx::is_valid_utf8(c.in), c.in == c.out) << c.in;
    }
}

TEST(UnicodeWhitespace, TrimAndSplitUseUnicodeSpaces) {
    // U+00A0 and U+3000 count as white space; U+200B (zero width space) does not.
    EXPECT_EQ(tx::trim("\xC2\xA0 \t x y\r\n\xE3\x80\x80"), "x y");
    EXPECT_EQ(tx::trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
    EXPECT_EQ(tx::trim(" \n"), "");
    EXPECT_EQ(tx::trim("\xC3\xA9"), "\xC3\xA9");
    const auto words = tx::split_whitespace("  a\xC2\xA0\xC2\xA0" "bb\tc  ");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "a");
    EXPECT_EQ(words[1], "bb");
    EXPECT_EQ(words[2], "c");
    EXPECT_TRUE(tx::split_whitespace(" \t\n").empty());
}
