#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/model.hpp"

namespace json = tarnvik_core::json;
using json::to_json;
using namespace std::string_literals;

TEST(JsonWriter, StringEscaping) {
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\x01"s, R"("\u0001")"},
        {"\0"s, R"("\u0000")"},
        {"\x0b\x1a\x1f"s, R"("\u000b\u001a\u001f")"},
        {" ~\x7f", "\" ~\x7f\""},          // space, tilde and DEL are not escaped
        {"/", R"("/")"},                   // slash stays as it is
        {"é中😀", "\"é中😀\""},            // non-ASCII unchanged
        {"\xff\xfe"s, "\"\xff\xfe\""},     // bytes are copied, never reinterpreted
        {"a\"b\tc\x01" "d", R"("a\"b\tc\u0001d")"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_json(c.in), c.out) << c.out;

    // Long texts are scanned eight bytes at a time: every byte that needs an escape is found at
    // every offset and length around a word, next to bytes that only look close (0x20, 0x21, 0x5b,
    // 0x5d, 0xa2, 0xdc, UTF-8).
    const std::string near = " !#[]~\xa2\xdc\xe4\xb8\xad";
    for (const auto& [special, escaped] : std::vector<std::pair<std::string, std::string>>{
             {"\"", R"(\")"}, {"\\", R"(\\)"}, {"\n", R"(\n)"}, {"\x1f", R"(\u001f)"}, {"\0"s, R"(\u0000)"}}) {
        for (std::size_t len = 0; len < 20; ++len)
            for (std::size_t at = 0; at <= len; ++at) {
                std::string in, out = "\"";
                for (std::size_t i = 0; i < len; ++i) {
                    const char c = near[i % near.size()];
                    if (i == at) {
                        in += special;
                        out += escaped;
                    }
                    in += c;
                    out += c;
                }
                ASSERT_EQ(to_json(in), out + "\"") << len << " " << at;
            }
    }
}

TEST(JsonWriter, Integers) {
    EXPECT_EQ(to_json(std::int64_t{-5}), "-5");
    EXPECT_EQ(to_json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(to_json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(to_json(std::int32_t{-90}), "-90");
    EXPECT_EQ(to_json(std::uint32_t{4000000000u}), "4000000000");
    EXPECT_EQ(to_json(0), "0");
}

TEST(JsonWriter, Containers) {
    EXPECT_EQ(to_json(std::vector<int>{}), "[]");
    EXPECT_EQ(to_json(std::vector<std::vector<int>>{{1, 2}, {}, {3}}), "[[1,2],[],[3]]");
    EXPECT_EQ(to_json(std::optional<int>{}), "null");
    EXPECT_EQ(to_json(std::optional<std::string>{"x"}), R"("x")");
    EXPECT_EQ(to_json(std::pair<int, std::optional<std::string>>{1, std::nullopt}), "[1,null]");
    EXPECT_EQ(to_json(std::tuple<bool, std::string, int>{true, "a", -1}), R"([true,"a",-1])");
    EXPECT_EQ(to_json(std::vector<std::pair<std::string, bool>>{{"a", false}, {"b", true}}),
              R"([["a",false],["b",true]])");
    // Keys in ascending byte order: upper case before lower case, non-ASCII last.
    std::map<std::string, std::string> m{{"b", "2"}, {"é", "3"}, {"B", "1"}, {"a\"", "q"}};
    EXPECT_EQ(to_json(m), R"({"B":"1","a\"":"q","b":"2","é":"3"})");
    EXPECT_EQ(to_json(std::map<std::string, std::string>{}), "{}");
    EXPECT_EQ(to_json(std::vector<std::variant<int, std::string>>{1, "a"}), R"([1,"a"])");
}

TEST(JsonWriter, CommasKeysAndRaw) {
    std::string out = "prefix:";
    json::Writer w(out);
    w.begin_object();
    w.key("z");
    w.begin_array();
    w.begin_object();
    w.end_object();
    w.raw(R"({"kept":[1, 2]})");
    w.null();
    w.end_array();
    w.key("a");
    w.unsigned_integer(7);
    w.key("empty");
    w.begin_object();
    w.end_object();
    w.key("tab\tkey");
    w.boolean(false);
    w.end_object();
    // Appends to what is there, keeps keys in writing order, no spaces of its own.
    EXPECT_EQ(out, R"(prefix:{"z":[{},{"kept":[1, 2]},null],"a":7,"empty":{},"tab\tkey":false})");
}
