/*
 * Covers a rebase plan from JSON text to the decision whether it can run, and the history filter
 * that is read in the same two JSON forms. Reading checks shape, action names and commit ids;
 * validate is a separate call that checks whether the steps make sense together. A plan can
 * therefore be read without error and still be refused by validate. Error texts are compared in
 * full, so their wording is part of what these tests hold fixed.
 */
#include <gtest/gtest.h>

#include "tarnvik_core/rebase_plan.hpp"
#include "support/read_error.hpp"

using tarnvik_core::history::HistoryFilter;
using tarnvik_core::rebase::RebaseAction;
using tarnvik_core::rebase::RebasePlan;
using tarnvik_core::rebase::RebaseStep;
namespace json = tarnvik_core::json;

namespace {

// Gives every step the same well-formed id, since the validation cases differ only in actions and
// messages.
RebaseStep step(RebaseAction a, std::optional<std::string> message = std::nullopt) {
    return {"abcd1234", a, std::move(message)};
}

}  // namespace

TEST(RebasePlan, Validation) {
    using A = RebaseAction;
    const std::string drop_all = "a plan cannot drop every commit";
    const std::string order = "a fixup or squash must follow a kept commit";
    const std::string message = "reword and squash require a non-empty message";
    struct Case { std::vector<RebaseStep> steps; std::string error; };
    // An empty error means the plan is valid. Pick, drop, fixup passes because the dropped step
    // does not cancel the kept pick before it; drop, fixup fails because nothing has been kept
    // yet. A message made only of white space, U+3000 included, counts as empty, while " m " is
    // accepted.
    const Case cases[] = {
        {{}, drop_all},
        {{step(A::Drop), step(A::Drop)}, drop_all},
        {{step(A::Fixup)}, order},
        {{step(A::Drop), step(A::Fixup)}, order},
        {{step(A::Squash, "m")}, order},
        {{step(A::Squash)}, order},  // the order check comes before the message check
        {{step(A::Pick), step(A::Drop), step(A::Fixup)}, ""},
        {{step(A::Pick), step(A::Squash)}, message},
        {{step(A::Pick), step(A::Squash, "")}, message},
        {{step(A::Pick), step(A::Squash, "  \n\t")}, message},
        {{step(A::Pick), step(A::Squash, "\u3000")}, message},
        {{step(A::Pick), step(A::Squash, " m ")}, ""},
        {{step(A::Reword, "m"), step(A::Fixup)}, ""},
        {{step(A::Reword)}, message},
        {{step(A::Fixup), step(A::Reword)}, order},  // first failure in plan order
        {{step(A::Pick), step(A::Reword), step(A::Fixup)}, message},
        {{step(A::Drop), step(A::Pick)}, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto r = RebasePlan{"main", cases[i].steps}.validate();
        EXPECT_EQ(r ? std::string() : r.error(), cases[i].error) << "case " << i;
    }
}

// Steps may mix both forms within one list, and object keys may come in any order. Unknown keys
// such as "x" and "other" are ignored.
TEST(RebasePlan, ReadsObjectAndArrayForms) {
    // The last step is a squash without a message. Reading accepts it, although validate would ask
    // for one.
    auto plan = json::from_json<RebasePlan>(
        R"({"steps":[{"action":"pick","oid":"abcd","x":1},["ABCDEF12","reword","new"],["0123","fixup",null],)"
        R"({"oid":"4567","action":"squash","newMessage":null}],"onto":"main","other":[]})");
    ASSERT_TRUE(plan) << plan.error();
    const RebasePlan expected{"main",
                              {{"abcd", RebaseAction::Pick, std::nullopt},
                               {"ABCDEF12", RebaseAction::Reword, "new"},
                               {"0123", RebaseAction::Fixup, std::nullopt},
                               {"4567", RebaseAction::Squash, std::nullopt}}};
    EXPECT_EQ(*plan, expected);
    // What is written reads back the same.
    EXPECT_EQ(json::from_json<RebasePlan>(json::to_json(expected)).value(), expected);
    // Writing uses the object form, with the absent message as null rather than left out.
    EXPECT_EQ(json::to_json(RebasePlan{"m", {step(RebaseAction::Drop)}}),
              R"({"onto":"m","steps":[{"oid":"abcd1234","action":"drop","newMessage":null}]})");
    // The plan itself may be an array too, in the order onto, steps. The inner step has only two
    // elements, which is enough because the message is optional.
    EXPECT_EQ(json::from_json<RebasePlan>(R"(["main",[["abcd","pick"]]])").value().steps.size(), 1u);
}

// Action names are matched with case, so "Pick" is unknown. A repeated key is an error even when
// both values are equal, and an array with too many elements is refused instead of cut.
TEST(RebasePlan, RefusesMalformedPlans) {
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {R"({"steps":[]})", "missing field `onto`"},
        {R"({"onto":"main"})", "missing field `steps`"},
        {R"({"onto":"main","steps":null})", "invalid type: null, expected a sequence"},
        {R"({"onto":5,"steps":[]})", "invalid type: integer `5`, expected a string"},
        {R"(["main"])", "invalid length 1, expected struct RebasePlan with 2 elements"},
        {R"("main")", "invalid type: string \"main\", expected struct RebasePlan"},
        {R"({"onto":"m","steps":[["abcd"]]})", "invalid length 1, expected struct RebaseStep with 3 elements"},
        {R"({"onto":"m","steps":[["abcd","pick","m",1]]})", "invalid length 4, expected fewer elements in array"},
        {R"({"onto":"m","steps":[["abcd","Pick"]]})",
         "unknown variant `Pick`, expected one of `pick`, `reword`, `fixup`, `squash`, `drop`"},
        {R"({"onto":"m","steps":[["abcd",1]]})", "invalid type: integer `1`, expected variant identifier"},
        {R"({"onto":"m","steps":[{"oid":"abcd","action":"pick","oid":"abcd"}]})", "duplicate field `oid`"},
        {R"({"onto":"m","steps":[{"oid":"abcd"}]})", "missing field `action`"},
        {R"({"onto":"m","steps":[{"oid":"abcd","action":"reword","newMessage":7}]})",
         "invalid type: integer `7`, expected a string"},
        {R"({"onto":"m","steps":["abcd"]})", "invalid type: string \"abcd\", expected struct RebaseStep"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<RebasePlan>(c.text), c.error) << c.text;
}

TEST(RebasePlan, StepIdMustBeHexadecimal) {
    // The id goes into git's instruction file: a line break would add an "exec" line.
    struct Case { std::string oid; bool ok; };
    // The length limits are inclusive: "abcd" and 64 digits pass, "abc" and 65 digits fail. Both
    // letter cases are accepted. Names git itself could resolve, such as HEAD~1, are refused
    // because only hexadecimal digits count.
    const Case cases[] = {
        {"abcd", true},
        {"0123456789abcdefABCDEF", true},
        {std::string(40, 'f'), true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"abc", false},
        {"", false},
        {"abcd\nexec touch pwned", false},
        {"abcd efab", false},
        {"HEAD~1", false},
        {"-abcd", false},
        {"ghij", false},
    };
    for (const auto& c : cases) {
        // The id is written through to_json so that the line break becomes an escape and the text
        // stays valid JSON. The refusal then comes from the id check, not from a syntax error.
        std::string text = R"({"oid":)" + json::to_json(c.oid) + R"(,"action":"pick"})";
        auto r = json::from_json<RebaseStep>(text);
        EXPECT_EQ(r.has_value(), c.ok) << c.oid;
        // The reader and the standalone check must give the same answer for every id.
        EXPECT_EQ(tarnvik_core::rebase::is_step_oid(c.oid), c.ok) << c.oid;
    }
    EXPECT_EQ(read_error<RebaseStep>(R"(["abcd\nexec x","pick"])"),
              "invalid value: string \"abcd\\nexec x\", expected a commit id of 4 to 64 hexadecimal digits");
}

// The array order is author, grep, path, since, until. Fields that are missing, in either form,
// stay empty strings.
TEST(HistoryFilter, ReadsObjectAndArrayForms) {
    struct Case { const char* text; HistoryFilter filter; };
    const Case cases[] = {
        {R"({"author":"a"})", {"a", "", "", "", ""}},
        {R"({})", {}},
        {R"({"until":"u","since":"s","path":"p","grep":"g","author":"a","extra":null})", {"a", "g", "p", "s", "u"}},
        {R"([])", {}},
        {R"(["a"])", {"a", "", "", "", ""}},
        {R"(["a","g","p","s","u"])", {"a", "g", "p", "s", "u"}},
    };
    for (const auto& c : cases) {
        auto f = json::from_json<HistoryFilter>(c.text);
        ASSERT_TRUE(f) << c.text << ": " << f.error();
        EXPECT_EQ(*f, c.filter) << c.text;
    }
    struct Bad { const char* text; const char* error; };
    // The fields are plain strings, not optionals, so null is refused for a known key, though it
    // was ignored under the unknown key "extra" above.
    const Bad bad[] = {
        {R"({"author":null})", "invalid type: null, expected a string"},
        {R"({"grep":1})", "invalid type: integer `1`, expected a string"},
        {R"({"path":"a","path":"b"})", "duplicate field `path`"},
        {R"(["a","g","p","s","u","x"])", "invalid length 6, expected fewer elements in array"},
        {R"(["a",null])", "invalid type: null, expected a string"},
        {R"("author")", "invalid type: string \"author\", expected struct HistoryFilter"},
    };
    for (const auto& c : bad) EXPECT_EQ(read_error<HistoryFilter>(c.text), c.error) << c.text;
    // All five keys are written, empty ones included.
    EXPECT_EQ(json::to_json(HistoryFilter{"a", "", "", "", "u"}),
              R"({"author":"a","grep":"","path":"","since":"","until":"u"})");
}

// A filter is empty when every field is blank after trimming, with Unicode spaces counted as
// blank. A single "." in the last field is enough to make it a real filter.
TEST(HistoryFilter, BlankFieldsAreNotSet) {
    EXPECT_TRUE((HistoryFilter{}).is_empty());
    EXPECT_TRUE((HistoryFilter{"  ", "\t", "\n", "\u3000", "\u00a0 "}).is_empty());
    EXPECT_FALSE((HistoryFilter{"  x ", "", "", "", ""}).is_empty());
    EXPECT_FALSE((HistoryFilter{"", "", "", "", "."}).is_empty());
    EXPECT_EQ(tarnvik_core::history::field("  x "), "x");
    // Only the ends are trimmed; the space inside "a b" belongs to the value.
    EXPECT_EQ(tarnvik_core::history::field("\u2003a b\u2003"), "a b");
    EXPECT_EQ(tarnvik_core::history::field(" \t "), std::nullopt);
    EXPECT_EQ(tarnvik_core::history::field(""), std::nullopt);
}
