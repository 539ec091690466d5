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

namespace {

// UTF-8 by its definition: each sequence decodes, by its bit pattern, to a scalar value (no
// surrogate, at most U+10FFFF) whose shortest encoding is that same sequence.
bool well_formed(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const std::size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (shortest != len || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += len;
    }
    return true;
}

}  // namespace

TEST(Utf8Lossy, ValidityFollowsTheDefinitionForEveryShortSequence) {
    // Every lead byte followed by up to three bytes from around each boundary, alone and after
    // seven ASCII bytes (so the eight-at-a-time skip stops inside it).
    const unsigned char follow[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                    0xC0, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::size_t checked = 0;
    for (int lead = 0; lead < 256; ++lead) {
        std::string s(1, static_cast<char>(lead));
        const auto check = [&](const std::string& t) {
            for (const std::string& text : {t, "abcdefg" + t, "abcdefg" + t + "z"}) {
                ASSERT_EQ(tx::is_valid_utf8(text), well_formed(text)) << ::testing::PrintToString(text);
                ++checked;
            }
        };
        check(s);
        for (auto b : follow) {
            check(s + static_cast<char>(b));
            for (auto c : follow) {
                check(s + static_cast<char>(b) + static_cast<char>(c));
                for (auto d : follow) check(s + static_cast<char>(b) + static_cast<char>(c) + static_cast<char>(d));
            }
        }
    }
    EXPECT_GT(checked, 7'000'000u);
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
