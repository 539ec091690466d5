#include "tarnvik_core/tag.hpp"

#include <gtest/gtest.h>

namespace {

using tarnvik_core::tag::parse_tags;
using tarnvik_core::tag::Tag;

using namespace std::string_literals;

// One listing line from its seven fields.
std::string line(std::initializer_list<std::string> fields) {
    std::string s;
    for (const auto& f : fields) s += (&f == fields.begin() ? "" : "\x1f") + f;
    return s + "\n";
}

TEST(TagParse, LinesOfTheListing) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<Tag> expected;
    };
    const std::vector<Case> cases = {
        {"annotated tag peeled to its commit",
         line({"v1.0", "tag", "1111111", "aaaaaaa", "1700000000", "Ann Tagger", "Release one"}),
         {{"v1.0", true, "aaaaaaa", 1700000000, "Ann Tagger", "Release one"}}},
        {"lightweight tag: git's commit subject and tagger are dropped",
         line({"light", "commit", "bbbbbbb", "", "1700000001", "", "the commit subject"}),
         {{"light", false, "bbbbbbb", 1700000001, "", ""}}},
        {"annotated tag without a peeled name keeps its own",
         line({"odd", "tag", "2222222", "", "5", "T", "s"}),
         {{"odd", true, "2222222", 5, "T", "s"}}},
        {"tag of a tree and tag of a tag",
         line({"tree-tag", "tag", "3333333", "ttttttt", "7", "T", "points at a tree"}) +
             line({"tag-of-tag", "tag", "4444444", "3333333", "8", "T", "points at a tag"}),
         {{"tree-tag", true, "ttttttt", 7, "T", "points at a tree"},
          {"tag-of-tag", true, "3333333", 8, "T", "points at a tag"}}},
        {"odd dates: empty, negative, plus, padded, overflow, trailing letter",
         line({"a", "commit", "o", "", "", "", ""}) + line({"b", "commit", "o", "", "-86400", "", ""}) +
             line({"c", "commit", "o", "", "+12", "", ""}) + line({"d", "commit", "o", "", "  42 ", "", ""}) +
             line({"e", "commit", "o", "", "9223372036854775808", "", ""}) +
             line({"f", "commit", "o", "", "-9223372036854775808", "", ""}) +
             line({"g", "commit", "o", "", "12x", "", ""}) + line({"h", "commit", "o", "", "-", "", ""}),
         {{"a", false, "o", std::nullopt, "", ""},
          {"b", false, "o", -86400, "", ""},
          {"c", false, "o", 12, "", ""},
          {"d", false, "o", 42, "", ""},
          {"e", false, "o", std::nullopt, "", ""},
          {"f", false, "o", INT64_MIN, "", ""},
          {"g", false, "o", std::nullopt, "", ""},
          {"h", false, "o", std::nullopt, "", ""}}},
        {"annotated tag without a tagger", line({"notagger", "tag", "5555555", "ccccccc", "", "", "made by a tool"}),
         {{"notagger", true, "ccccccc", std::nullopt, "", "made by a tool"}}},
        {"blank, nameless and whitespace-only lines yield nothing; CRLF ends a line",
         "\n   \t\n"s + line({"", "tag", "x", "", "1", "", ""}) + line({"  ", "tag", "x", "", "1", "", ""}) +
             "crlf\x1f" "commit\x1f" "ddddddd\x1f\x1f" "9\x1f\x1f\r\n",
         {{"crlf", false, "ddddddd", 9, "", ""}}},
        {"a single field is a lightweight tag with nothing known", "lonely",
         {{"lonely", false, "", std::nullopt, "", ""}}},
        {"type is compared untrimmed; other fields are trimmed",
         line({" spaced ", " tag", " eeeeeee ", " fffffff ", "1", " T ", " s "}),
         {{"spaced", false, "eeeeeee", 1, "", ""}}},
        {"control characters and non-ASCII in the subject; text after a seventh separator is not read",
         line({"ctl", "tag", "6666666", "ggggggg", "3", "J\xc3\xb6rg", "tab\there \x01\x7f caf\xc3\xa9\x1frest"}),
         {{"ctl", true, "ggggggg", 3, "J\xc3\xb6rg", "tab\there \x01\x7f caf\xc3\xa9"}}},
        {"a missing final line feed still ends the last tag", "last\x1f" "commit\x1f" "h",
         {{"last", false, "h", std::nullopt, "", ""}}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_tags(c.input), c.expected) << c.what;
}

}  // namespace
