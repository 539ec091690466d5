/*
 * Checks a JSON reader in stages: text is parsed into a json::Value, and values are then read into
 * strings, integers, containers and the sample record Step. Most tests walk a table of input and
 * exact expected message, so a change of wording or of a column number fails them. json::from_json
 * reports errors without a position, while json::from_json_located works from the text and adds
 * line and column. Errors travel back as the string inside std::expected, and the small helpers
 * here flatten success and failure into one comparable string.
 */
#include <gtest/gtest.h>

#include <string>

#include "tarnvik_core/json_reader.hpp"
#include "support/read_error.hpp"

namespace json = tarnvik_core::json;

namespace probe {

// A record shaped like the ones the page sends: two required fields, an optional one that may be
// null, and one that falls back to its default when absent.
struct Step {
    std::string oid;
    std::uint32_t count = 0;
    // Both an absent key and an explicit null leave this empty, so a reader of the record cannot
    // tell the two apart.
    std::optional<std::string> note;
    // Stays empty when the key is absent, but an explicit null is an error: a default covers
    // absence, not null.
    std::vector<std::string> tags;
};

// The overload sits in the namespace of Step because json::Tag<Step> makes that namespace part of
// argument-dependent lookup. The reader header comes earlier in the file, so its templates could
// not find this function by ordinary lookup.
std::expected<Step, std::string> read_json(const json::Value& v, json::Tag<Step>) {
    Step s;
    // Each field helper is bound to a member of s, which is filled in place. The order of the
    // arguments matters twice: it is the position of each element when the record comes as an
    // array, and it decides which missing field is reported first, so {} complains about `oid` and
    // not `count`.
    auto ok = json::read_fields(v, "struct Step", json::field("oid", s.oid), json::field("count", s.count),
                                json::optional_field("note", s.note), json::defaulted_field("tags", s.tags));
    if (!ok) return std::unexpected(ok.error());
    return s;
}

}  // namespace probe

namespace {

// Success becomes the marker "<parsed>", so text that is wrongly accepted shows up as a plain
// mismatch in the tables and not as access to an error that isn't there.
std::string error_of(std::string_view text) {
    auto v = json::parse(text);
    return v ? std::string("<parsed>") : v.error();
}

}  // namespace

TEST(JsonParse, RefusesMalformedTextWithPosition) {
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"truth", "expected ident at line 1 column 4"},
        {"'a'", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "invalid number at line 1 column 1"},
        {"1.", "invalid number at line 1 column 2"},
        {"1e", "invalid number at line 1 column 2"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{}\n\n x", "trailing characters at line 3 column 2"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 14"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 8"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc3\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},        // overlong "/"
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},    // encoded surrogate
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},                  // byte order mark
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(JsonParse, DecodesStringsAndKeepsKeysInDocumentOrder) {
    // The raw literal hands the backslashes to the parser unchanged, so the escapes are decoded by
    // the code under test and not by the C++ compiler. The key "b" appears twice on purpose.
    auto v = json::parse(R"( {"b":"\"\\\/\b\f\n\r\t","a":"\u00e9\ud83d\ude00é","b":null,"n":-0.5e+3} )");
    ASSERT_TRUE(v) << v.error();
    // Parsing keeps duplicate keys, with keys() and items() sharing the same index. Rejecting a
    // duplicate is left to the code that reads fields, which needs both entries to notice it.
    ASSERT_EQ(v->keys(), (std::vector<std::string>{"b", "a", "b", "n"}));
    EXPECT_EQ(v->items()[0].text(), "\"\\/\b\f\n\r\t");
    // The surrogate pair joins into one code point: 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600,
    // written as four UTF-8 bytes. The é written as an escape and the é written directly come out
    // the same.
    EXPECT_EQ(v->items()[1].text(), "é\xF0\x9F\x98\x80" "é");
    EXPECT_TRUE(v->items()[2].is_null());
    // A number keeps its source spelling, which lets later error messages quote it exactly. The
    // fraction and exponent are what make it a non-integer.
    EXPECT_EQ(v->items()[3].text(), "-0.5e+3");
    EXPECT_FALSE(v->items()[3].is_integer());
    // The offset is a zero-based byte index to the start of the value, here its opening quote: 7
    // bytes up to and including the first value's opening quote, 16 for eight two-byte escapes,
    // then 6 for the closing quote, comma, key and colon.
    EXPECT_EQ(v->items()[1].offset(), 29u);

    auto nul = json::parse(R"("a\u0000b")");
    ASSERT_TRUE(nul);
    // The explicit length is needed because building the string from a plain literal would stop at
    // the embedded zero and give just "a".
    EXPECT_EQ(nul->text(), std::string("a\0b", 3));
}

TEST(JsonParse, NestingIsLimitedTo127Levels) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::parse(nested(127)));
    // The error is raised on the opening bracket that would start level 128, before any closing
    // bracket is seen.
    EXPECT_EQ(error_of(nested(128)), "recursion limit exceeded at line 1 column 128");
    // Far deeper input must fail the same way instead of exhausting the stack.
    EXPECT_EQ(error_of(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    // Objects count towards the same limit as arrays. Each level takes 5 bytes, so the brace of
    // level 128 is at 127 * 5 + 1 = 636.
    EXPECT_EQ(error_of(objects), "recursion limit exceeded at line 1 column 636");
}

// An answer read as a streaming reader would: only what a record reads is held to the limit.
TEST(JsonParse, AnswersHoldOnlyTheValuesReadToTheNestingLimit) {
    auto nested = [](std::size_t depth, std::string_view inner = "") {
        return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
    };
    // Shows the oid on success, which proves that reading went on correctly after the skipped
    // value, or the located error otherwise.
    auto read = [](const std::string& text) {
        auto s = json::from_json_located<probe::Step>(text);
        return s ? "oid " + s->oid : s.error();
    };
    std::string deep_objects;
    // Alternates objects and arrays for 10000 levels, so a skipper has to remember which kind of
    // bracket closes each level and cannot just count depth.
    for (int i = 0; i < 5000; ++i) deep_objects += "{\"k\":[";
    deep_objects += "1";
    for (int i = 0; i < 5000; ++i) deep_objects += "]}";
    struct Case { std::string text; std::string result; };
    // The prefix up to "skip": is 28 bytes, so 300 brackets end at column 328 and the faulty byte
    // after "1," is at 331. The bracket inside the string "]" must not close anything while
    // skipping. With "tags", the second bracket at column 30 already has the wrong type for a
    // string, so that error wins before depth matters.
    const Case cases[] = {
        {R"({"oid":"a","count":1,"skip":)" + nested(100000, R"({"x":[1,"]",{}]})") + "}", "oid a"},
        {R"({"skip":)" + deep_objects + R"(,"oid":"b","count":2})", "oid b"},
        {R"({"oid":"a","count":1,"tags":)" + nested(200) + "}", "invalid type: sequence, expected a string at line 1 column 30"},
        // Skipped values must still be well formed, at any depth.
        {R"({"oid":"a","count":1,"skip":)" + std::string(300, '[') + "1,]" + std::string(299, ']') + "}",
         "trailing comma at line 1 column 331"},
        {R"({"oid":"a","count":1,"skip":)" + std::string(300, '[') + R"({"k" 1})" + std::string(300, ']') + "}",
         "expected `:` at line 1 column 334"},
        {R"({"oid":"a","count":1,"skip":)" + std::string(300, '['), "EOF while parsing a value at line 1 column 328"},
        {R"({"oid":"a","count":1,"skip":)" + std::string(300, '[') + "{1}" + std::string(300, ']') + "}",
         "key must be a string at line 1 column 330"},
        {R"({"oid":"a","count":1,"skip":)" + std::string(300, '[') + "]]", "EOF while parsing a list at line 1 column 330"},
    };
    // The label is cut to 80 bytes because some inputs are hundreds of thousands of bytes long.
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.result) << c.text.substr(0, 80);

    // A value read whole is held to the limit wherever the too-deep part sits.
    EXPECT_TRUE(json::from_json_located<json::Value>(nested(127)));
    EXPECT_EQ(json::from_json_located<json::Value>(nested(128)).error(), "recursion limit exceeded at line 1 column 128");
    EXPECT_EQ(json::from_json_located<json::Value>("[1,\n{\"a\":" + nested(127) + "}]").error(),
              "recursion limit exceeded at line 2 column 131");
    // The element type is checked as reading descends, so the third-level bracket at column 6
    // fails as a non-integer long before the nesting limit could be reached.
    EXPECT_EQ(json::from_json_located<std::vector<std::vector<int>>>("[[]," + nested(127) + "]").error(),
              "invalid type: sequence, expected i32 at line 1 column 6");
    // Parsing alone keeps the whole-text limit.
    EXPECT_EQ(error_of(R"({"skip":)" + nested(128) + "}"), "recursion limit exceeded at line 1 column 135");
}

TEST(JsonRead, WrongTypesAreNamedLikeTheValueGiven) {
    struct Case { const char* text; const char* error; };
    const Case strings[] = {
        {"null", "invalid type: null, expected a string"},
        {"5", "invalid type: integer `5`, expected a string"},
        {"-1.5", "invalid type: floating point `-1.5`, expected a string"},
        {"true", "invalid type: boolean `true`, expected a string"},
        {"[]", "invalid type: sequence, expected a string"},
        {"{}", "invalid type: map, expected a string"},
    };
    for (const auto& c : strings) EXPECT_EQ(read_error<std::string>(c.text), c.error) << c.text;
    EXPECT_EQ(read_error<bool>("\"x\""), "invalid type: string \"x\", expected a boolean");
    EXPECT_EQ(read_error<bool>("\"a\\\"b\\n\\u0001\""), "invalid type: string \"a\\\"b\\n\\u{1}\", expected a boolean");
    EXPECT_EQ(read_error<std::vector<std::string>>("\"x\""), "invalid type: string \"x\", expected a sequence");
    EXPECT_EQ(read_error<std::vector<std::string>>("[\"a\",null]"), "invalid type: null, expected a string");
    // A non-null value is handed to the inner type, so the message names a string and says nothing
    // of null being allowed.
    EXPECT_EQ(read_error<std::optional<std::string>>("3"), "invalid type: integer `3`, expected a string");
    EXPECT_EQ(json::from_json<std::optional<std::string>>("null").value(), std::nullopt);
}

TEST(JsonRead, IntegersMustBeWholeAndInRange) {
    struct Case { const char* text; const char* error; };
    // Two kinds of failure are kept apart: a whole number outside the range is an invalid value,
    // while a fraction or exponent makes it an invalid type even when the amount is whole, as in
    // 1.0 or 1e3. "-0" passes as zero despite its sign. Numbers beyond 64 bits are still quoted
    // digit for digit.
    const Case u32[] = {
        {"4294967295", "<read>"},
        {"0", "<read>"},
        {"-0", "<read>"},
        {"4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"-1", "invalid value: integer `-1`, expected u32"},
        {"1.5", "invalid type: floating point `1.5`, expected u32"},
        {"1.0", "invalid type: floating point `1.0`, expected u32"},
        {"1e3", "invalid type: floating point `1e3`, expected u32"},
        {"\"7\"", "invalid type: string \"7\", expected u32"},
        {"99999999999999999999999", "invalid value: integer `99999999999999999999999`, expected u32"},
    };
    for (const auto& c : u32) EXPECT_EQ(read_error<std::uint32_t>(c.text), c.error) << c.text;
    EXPECT_EQ(json::from_json<std::int64_t>("-9223372036854775808").value(), INT64_MIN);
    EXPECT_EQ(read_error<std::int64_t>("-9223372036854775809"),
              "invalid value: integer `-9223372036854775809`, expected i64");
    EXPECT_EQ(read_error<std::int64_t>("9223372036854775808"),
              "invalid value: integer `9223372036854775808`, expected i64");
    // This value is above the int64_t maximum, so unsigned reads cannot go through a signed 64-bit
    // integer.
    EXPECT_EQ(json::from_json<std::uint64_t>("18446744073709551615").value(), UINT64_MAX);
    EXPECT_EQ(read_error<std::int32_t>("-2147483649"), "invalid value: integer `-2147483649`, expected i32");
    EXPECT_EQ(read_error<std::uint8_t>("256"), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(json::from_json<double>("-2.5e1").value(), -25.0);
}

TEST(JsonRead, RecordFromObject) {
    // Unknown keys are ignored, even when repeated, and known keys may come in any order. The
    // duplicate check applies to fields the record declares.
    auto s = json::from_json<probe::Step>(R"({"extra":[1,{"x":2}],"count":3,"oid":"abc","extra":0})");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->oid, "abc");
    EXPECT_EQ(s->count, 3u);
    EXPECT_EQ(s->note, std::nullopt);
    EXPECT_TRUE(s->tags.empty());

    auto full = json::from_json<probe::Step>(R"({"oid":"a","count":1,"note":"n","tags":["t"]})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->note, "n");
    EXPECT_EQ(full->tags, std::vector<std::string>{"t"});

    struct Case { const char* text; const char* error; };
    // Names match by exact case, so "Oid" counts as unknown and leaves `oid` missing. For a null,
    // the optional field accepts it, whereas the defaulted one hands it to the sequence reader and
    // fails.
    const Case cases[] = {
        {R"({"oid":"a","count":1,"note":null})", "<read>"},
        {R"({"oid":"a"})", "missing field `count`"},
        {R"({})", "missing field `oid`"},
        {R"({"oid":"a","count":1,"oid":"b"})", "duplicate field `oid`"},
        // Keys are checked in document order, before any missing one is reported.
        {R"({"count":"1"})", "invalid type: string \"1\", expected u32"},
        {R"({"oid":"a","count":1,"tags":null})", "invalid type: null, expected a sequence"},
        {R"({"Oid":"a","count":1})", "missing field `oid`"},
        {R"("abc")", "invalid type: string \"abc\", expected struct Step"},
        {R"(null)", "invalid type: null, expected struct Step"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<probe::Step>(c.text), c.error) << c.text;
}

TEST(JsonRead, RecordFromArrayInFieldOrder) {
    auto s = json::from_json<probe::Step>(R"(["abc",2,null,["x"]])");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->oid, "abc");
    EXPECT_EQ(s->tags, std::vector<std::string>{"x"});

    struct Case { const char* text; const char* error; };
    // Trailing optional and defaulted fields may be left off, so two elements are enough. When a
    // required one is missing, the message gives the full field count of 4, not the minimum of 2.
    const Case cases[] = {
        {R"(["abc",2])", "<read>"},
        {R"(["abc",2,"n"])", "<read>"},
        {R"([])", "invalid length 0, expected struct Step with 4 elements"},
        {R"(["abc"])", "invalid length 1, expected struct Step with 4 elements"},
        {R"(["abc",2,null,[],5])", "invalid length 5, expected fewer elements in array"},
        {R"([5,2])", "invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<probe::Step>(c.text), c.error) << c.text;

    // Read straight from an answer's text, extra elements are text the record cannot take.
    EXPECT_EQ(json::from_json_located<probe::Step>(R"(["abc",2,null,[],5])").error(),
              "trailing characters at line 1 column 18");
    EXPECT_EQ(json::from_json<probe::Step>(R"(["abc",2,null,[],5])").error(),
              "invalid length 5, expected fewer elements in array");
}

TEST(JsonRead, ObjectReaderTakesKeysOneByOne) {
    auto v = json::parse(R"({"path":"/r","limit":null,"flag":true,"twice":1,"twice":2})");
    ASSERT_TRUE(v);
    // The duplicate "twice" does not stop the reader from being made or other keys from being
    // read; it is reported when that key is looked up.
    auto args = json::ObjectReader::of(*v);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->required<std::string>("path").value(), "/r");
    EXPECT_EQ(args->required<std::string>("missing").error(), "missing field `missing`");
    // The same null gives three outcomes: an error when required, an empty optional when optional,
    // and an error again with or_default, which replaces an absent key but not a null.
    EXPECT_EQ(args->required<std::uint32_t>("limit").error(), "invalid type: null, expected u32");
    EXPECT_EQ(args->optional<std::uint32_t>("limit").value(), std::nullopt);
    EXPECT_EQ(args->optional<std::uint32_t>("absent").value(), std::nullopt);
    EXPECT_EQ(args->optional<std::string>("flag").error(), "invalid type: boolean `true`, expected a string");
    EXPECT_EQ(args->or_default<bool>("absent", true).value(), true);
    EXPECT_EQ(args->or_default<bool>("limit").error(), "invalid type: null, expected a boolean");
    EXPECT_EQ(args->find("twice").error(), "duplicate field `twice`");
    // A missing key is a successful lookup holding a null pointer, so callers must check both the
    // expected and the pointer before using the value.
    EXPECT_EQ(args->find("absent").value(), nullptr);

    auto not_object = json::parse("[1]");
    EXPECT_EQ(json::ObjectReader::of(*not_object).error(), "invalid type: sequence, expected a map");
}

TEST(JsonRead, EnumerationsAndKinds) {
    static constexpr std::string_view kNames[] = {"restoreHead", "stashPop", "noop"};
    // Turns the index into kNames, or the error, into text so that both share one table;
    // "stashPop" is the second name and gives "1".
    auto kind = [](std::string_view text) -> std::string {
        auto v = json::parse(text);
        if (!v) return v.error();
        auto k = json::read_kind(*v, "kind", kNames, "internally tagged enum UndoAction");
        return k ? std::to_string(*k) : k.error();
    };
    struct Case { const char* text; const char* result; };
    // Variant names are compared by exact case, and keys other than the tag are ignored. The
    // duplicate is refused even though both entries agree.
    const Case cases[] = {
        {R"({"kind":"stashPop"})", "1"},
        {R"({"oid":"x","kind":"noop","extra":1})", "2"},
        {R"({"kind":"stashpop"})", "unknown variant `stashpop`, expected one of `restoreHead`, `stashPop`, `noop`"},
        {R"({"kind":"noop","kind":"noop"})", "duplicate field `kind`"},
        {R"({"oid":"x"})", "missing field `kind`"},
        {R"({"kind":null})", "invalid type: null, expected variant identifier"},
        {R"("noop")", "invalid type: string \"noop\", expected internally tagged enum UndoAction"},
    };
    for (const auto& c : cases) EXPECT_EQ(kind(c.text), c.result) << c.text;

    static constexpr std::string_view kOne[] = {"only"};
    static constexpr std::string_view kTwo[] = {"a", "b"};
    // With a single allowed name the message drops "one of", which is why one-name and two-name
    // lists are both checked.
    EXPECT_EQ(json::unknown_variant("x", kOne), "unknown variant `x`, expected `only`");
    EXPECT_EQ(json::unknown_variant("x", kTwo), "unknown variant `x`, expected one of `a`, `b`");
}
