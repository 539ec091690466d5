/*
 * Exercises the rules behind commit and discard commands by calling them directly on literal
 * values, with no repository involved. A commit message is cut to a summary, an undo action is
 * asked whether it touches HEAD or discards changes, and a discard is turned into an undo point.
 * Where a point is compared as JSON text, field order, label and key all have to match exactly.
 */
#include <gtest/gtest.h>

#include "tarnvik_core/json.hpp"
#include "tarnvik_desktop/commands/changes.hpp"

using namespace tarnvik_desktop::commands::changes;
using tarnvik_core::json::to_json;
using tarnvik_core::undo::UndoAction;

TEST(ChangesRules, CommitSummary) {
    // The bytes c3 a9 are one code point, so this string is 50 code points in 100 bytes.
    const std::string fifty_e_acute = [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += "\xc3\xa9";
        return s;
    }();
    struct Case {
        std::string message, summary;
    };
    // The summary ends at the first line feed, dropping a CR right before it, and then at 50 code
    // points. Spaces are kept, and a leading line feed gives an empty summary rather than the
    // second line. In the last row 49 x's plus a four-byte character make 50, so that character
    // stays whole and "yz" goes.
    const Case cases[] = {
        {"Fix it\nbody", "Fix it"},
        {"Fix it\r\nbody", "Fix it"},
        {"a\rb\nc", "a\rb"},  // a lone CR stays
        {"no line feed\r", "no line feed\r"},
        {"  spaced  \n", "  spaced  "},
        {"\nsecond", ""},
        {"", ""},
        {std::string(60, 'x'), std::string(50, 'x')},
        {fifty_e_acute + "\n", fifty_e_acute},       // code points, not bytes
        {fifty_e_acute + "z", fifty_e_acute},
        {std::string(49, 'x') + "\xf0\x9f\x98\x80" + "yz", std::string(49, 'x') + "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(commit_summary(c.message), c.summary) << c.message;
}

TEST(ChangesRules, UndoPredicatesLookIntoNestedSequences) {
    using A = UndoAction;
    struct Case {
        UndoAction action;
        bool touches, discards;
    };
    // For RestoreHead the flag decides discarding, not whether a target is given: true keeps
    // changes, false discards them. A sequence answers yes if an action at any depth does, so an
    // empty one answers no to both.
    const Case cases[] = {
        {A::RestoreHead{"x", true, {}}, true, false},
        {A::RestoreHead{std::nullopt, false, {}}, true, true},
        {A::ResetMixed{"x"}, true, false},
        {A::DeleteBranch{"b", std::nullopt}, true, false},
        {A::RenameBranch{"a", "b"}, true, false},
        {A::CheckoutRef{"main"}, true, false},
        {A::StashPop{}, false, false},
        {A::RestorePatch{"p"}, false, false},
        {A::Noop{}, false, false},
        {A::Sequence{}, false, false},
        {A::Sequence{{A::StashPop{}, A::Sequence{{A::Noop{}, A::CheckoutRef{"m"}}}}}, true, false},
        {A::Sequence{{A::Sequence{{A::Sequence{{A::RestoreHead{"x", false, {}}}}}}}}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(touches_head(c.action), c.touches) << to_json(c.action);
        EXPECT_EQ(discards_changes(c.action), c.discards) << to_json(c.action);
    }
}

TEST(ChangesRules, DiscardPoints) {
    EXPECT_EQ(to_json(discard_point({"a b"}, "s1")),
              R"({"label":"Discarded changes to a b","action":{"kind":"stashPop","stash":"s1"},"undoable":true,)"
              R"("key":"undo.label.discardedFile","args":{"file":"a b"}})");
    // Entries are counted without removing duplicates: "a" twice gives 2 and the plural key.
    EXPECT_EQ(to_json(discard_point({"a", "a"}, "s1")),
              R"({"label":"Discarded changes to 2 files","action":{"kind":"stashPop","stash":"s1"},"undoable":true,)"
              R"("key":"undo.label.discardedFiles","args":{"n":"2"}})");
    // nothing was stashed: nothing to pop later
    EXPECT_EQ(to_json(discard_point({"a"}, std::nullopt)),
              R"({"label":"Discarded changes to a","action":{"kind":"noop"},"undoable":false,)"
              R"("key":"undo.label.discardedFile","args":{"file":"a"}})");
    EXPECT_EQ(to_json(line_discard_point("f", 1, "P")),
              R"({"label":"Discarded 1 line in f","action":{"kind":"restorePatch","patch":"P"},"undoable":true,)"
              R"("key":"undo.label.discardedLine","args":{"file":"f","n":"1"}})");
    // Only a count of 1 takes the singular wording; 0 reads as a plural.
    EXPECT_EQ(line_discard_point("f", 0, "P").label, "Discarded 0 lines in f");
    EXPECT_EQ(line_discard_point("f", 2, "P").key, "undo.label.discardedLines");
}
