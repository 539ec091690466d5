/*
 * Checks how argument text becomes typed values. Args::parse accepts or refuses the text as a
 * whole; get and opt then read one key at a time, and a value of the wrong type or a repeated key
 * comes to light only when that key is read. The page receives these texts, so many checks compare
 * the exact wording rather than just the failure.
 */
#include "tarnvik_desktop/args.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tarnvik_desktop/command.hpp"
#include "tarnvik_core/undo.hpp"

using tarnvik_desktop::ArgError;
using tarnvik_desktop::Args;

namespace {

// A text that does not parse is recorded as a test failure, and an empty Args is returned so that
// the test can go on without dereferencing an error.
Args parse(std::string_view text) {
    auto a = Args::parse(text);
    EXPECT_TRUE(a.has_value()) << (a ? "" : a.error());
    return a ? *a : Args();
}

// The text the page receives for a bad argument, formatted as the dispatcher does.
std::string failure(std::string_view command, const ArgError& e) { return tarnvik_desktop::invalid_args_text(command, e); }

TEST(Args, MissingAndWrongTypedArgumentsNameKeyAndCommand) {
    auto a = parse(R"({"path":7,"staged":"yes","files":["a",1]})");
    EXPECT_EQ(failure("repo_status", a.get<std::string>("nope").error()),
              "invalid args `nope` for command `repo_status`: command repo_status missing required key nope");
    EXPECT_EQ(failure("repo_status", a.get<std::string>("path").error()),
              "invalid args `path` for command `repo_status`: invalid type: integer `7`, expected a string");
    EXPECT_EQ(a.get<bool>("staged").error().detail, "invalid type: string \"yes\", expected a boolean");
    // The error describes the offending element, 1, and not the list that holds it.
    EXPECT_EQ(a.get<std::vector<std::string>>("files").error().detail, "invalid type: integer `1`, expected a string");
    // null for a required value is a wrong type, not a missing key
    auto n = parse(R"({"path":null})");
    // The whole error is compared, so the key and the flag must match as well as the text.
    EXPECT_EQ(n.get<std::string>("path").error(), (ArgError{"path", "invalid type: null, expected a string", false}));
    auto dup = parse(R"({"path":"a","path":"b"})");
    EXPECT_EQ(dup.get<std::string>("path").error().detail, "duplicate field `path`");
}

TEST(Args, OptionalArgumentsAbsentOrNullHaveNoValue) {
    auto a = parse(R"({"context":null,"sub":"x"})");
    EXPECT_EQ(a.opt<std::uint32_t>("context").value(), std::nullopt);
    EXPECT_EQ(a.opt<std::uint32_t>("absent").value(), std::nullopt);
    EXPECT_EQ(a.opt<std::string>("sub").value(), std::optional<std::string>("x"));
    // opt forgives only an absent key or null. A text under a u32 key is an error, so the outer
    // expected has no value, unlike the cases above, where it holds an empty optional.
    EXPECT_FALSE(a.opt<std::uint32_t>("sub").has_value());
}

// The range ends at 4294967295, which is 2^32 - 1; one more is refused instead of wrapping to 0.
// The forms 1.0 and 1e3 are refused too although their values are whole, because only integer
// notation counts.
TEST(Args, UnsignedRules) {
    struct Case {
        const char* json;
        bool ok;
        std::uint64_t value;
    } cases[] = {
        {"0", true, 0},           {"4294967295", true, 4294967295u}, {"4294967296", false, 0}, {"-1", false, 0},
        {"1.0", false, 0},        {"1e3", false, 0},                 {"\"5\"", false, 0},      {"true", false, 0},
        {"null", false, 0},
    };
    for (const auto& c : cases) {
        auto a = parse(std::string(R"({"n":)") + c.json + "}");
        auto v = a.get<std::uint32_t>("n");
        EXPECT_EQ(v.has_value(), c.ok) << c.json;
        if (v) EXPECT_EQ(*v, c.value);
        else EXPECT_NE(v.error().detail.find("expected u32"), std::string::npos) << v.error().detail;
    }
    auto big = parse(R"({"n":18446744073709551615})");
    // 2^64 - 1 must come back exactly, which a detour through a double would not allow, and it
    // must not turn negative when read as a signed type.
    EXPECT_EQ(big.get<std::uint64_t>("n").value(), UINT64_MAX);
    EXPECT_FALSE(big.get<std::int64_t>("n").has_value());
}

TEST(Args, ListRules) {
    auto a = parse(R"({"files":[],"one":["a b","ü"],"bad":"a","nested":[["a"]],"nulls":[null]})");
    EXPECT_EQ(a.get<std::vector<std::string>>("files").value(), std::vector<std::string>{});
    EXPECT_EQ(a.get<std::vector<std::string>>("one").value(), (std::vector<std::string>{"a b", "ü"}));
    EXPECT_EQ(a.get<std::vector<std::string>>("bad").error().detail, "invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(a.get<std::vector<std::string>>("nested").error().detail, "invalid type: sequence, expected a string");
    EXPECT_EQ(a.get<std::vector<std::string>>("nulls").error().detail, "invalid type: null, expected a string");
    // A set reads a sequence and collapses repeats, with the list's texts.
    auto s = parse(R"({"lines":[3,1,3],"bad":[1,-1],"text":"1"})");
    // The input 3, 1, 3 gives the set {1, 3}; the repeat is not an error.
    EXPECT_EQ(s.get<std::set<std::size_t>>("lines").value(), (std::set<std::size_t>{1, 3}));
    EXPECT_EQ(s.get<std::set<std::size_t>>("bad").error().detail, "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(s.get<std::set<std::size_t>>("text").error().detail, "invalid type: string \"1\", expected a sequence");
}

TEST(Args, TheArgumentTextMustBeAnObject) {
    EXPECT_EQ(Args::parse("[1]").error(), "invalid type: sequence, expected a map");
    EXPECT_FALSE(Args::parse("{").has_value());
    // The brackets are balanced, so this is a refusal of deeply nested input and not of a syntax
    // error.
    EXPECT_FALSE(Args::parse(std::string(200, '[') + std::string(200, ']')).has_value());
    EXPECT_TRUE(Args::parse("").has_value());
}

}  // namespace

TEST(Args, TextsHoldingANulAreRefusedWhereverTheyAre) {
    auto a = parse(R"({"path":"/r\u0000x","files":["a","b\u0000."],"message":"m\u0000","ok":["a b","ü"],)"
                   R"("action":{"kind":"checkoutRef","name":"main\u0000--force"},"raw":{"t":"x\u0000"}})");
    EXPECT_EQ(failure("repo_stage", a.get<std::string>("path").error()),
              "invalid args `path` for command `repo_stage`: invalid value: string \"/r\\u{0}x\", expected a text "
              "without NUL characters");
    EXPECT_EQ(a.get<std::vector<std::string>>("files").error().detail,
              "invalid value: string \"b\\u{0}.\", expected a text without NUL characters");
    // A present but bad value is an error even for an optional key; it is not treated as absent.
    EXPECT_FALSE(a.opt<std::string>("message").has_value());
    EXPECT_FALSE(a.get<tarnvik_core::undo::UndoAction>("action").has_value());
    EXPECT_EQ(a.get<std::vector<std::string>>("ok").value(), (std::vector<std::string>{"a b", "ü"}));
    // A raw value is read by hand and kept as it is.
    EXPECT_TRUE(a.get<tarnvik_core::json::Value>("raw").has_value());
}
