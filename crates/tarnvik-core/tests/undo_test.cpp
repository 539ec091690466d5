/*
 * Fixes the JSON form of undo actions, recovery points and the outcome and report records, mostly
 * by comparing the exact text, so that key names, key order and the choice between a null and an
 * absent key cannot change unnoticed. Undo actions are also read back and must equal the value
 * that was written. The reader is then given altered, incomplete and very deeply nested actions,
 * to settle which differences it accepts and which errors it reports.
 */
#include <gtest/gtest.h>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_core/outcome.hpp"
#include "tarnvik_core/undo.hpp"

using namespace tarnvik_core::undo;
using tarnvik_core::json::from_json;
using tarnvik_core::json::to_json;

TEST(RecoveryPoint, JsonLeavesOutAbsentKeyArgsAndExpectHead) {
    auto p = RecoveryPoint::local("Stashed changes", UndoAction::StashPop{});
    EXPECT_EQ(to_json(p), R"({"label":"Stashed changes","action":{"kind":"stashPop"},"undoable":true})");

    // An empty argument list leaves "args" out altogether rather than writing an empty object.
    auto keyed = RecoveryPoint::with_key(p, "undo.label.x", {});
    EXPECT_EQ(to_json(keyed),
              R"({"label":"Stashed changes","action":{"kind":"stashPop"},"undoable":true,"key":"undo.label.x"})");

    // later pairs win; keys in byte order whatever the order given
    auto args = RecoveryPoint::with_key(p, "k", {{"old", "a"}, {"n", "2"}, {"new", "b"}, {"n", "3"}});
    EXPECT_EQ(args.args, (std::map<std::string, std::string>{{"n", "3"}, {"new", "b"}, {"old", "a"}}));
    EXPECT_NE(to_json(args).find(R"("args":{"n":"3","new":"b","old":"a"})"), std::string::npos);

    // The key order belongs to the record, not to the order of assignment: expectHead is set last
    // here, yet it is written before "key" and "args". A false undoable is still written.
    args.expectHead = "abc";
    args.undoable = false;
    EXPECT_EQ(to_json(args), R"({"label":"Stashed changes","action":{"kind":"stashPop"},"undoable":false,)"
                             R"("expectHead":"abc","key":"k","args":{"n":"3","new":"b","old":"a"}})");
}

// Absent values are written in two ways: restoreHead keeps its "oid" as null, while "at" and
// "stash" are left out when they hold nothing. The reader has to turn both forms back into an
// empty optional for the comparison with the original action to hold.
TEST(UndoAction, WrittenAndReadBackForEveryKind) {
    const std::pair<UndoAction, const char*> cases[] = {
        {UndoAction::RestoreHead{std::nullopt, false, std::nullopt}, R"({"kind":"restoreHead","oid":null,"keep_changes":false})"},
        {UndoAction::RestoreHead{"abc", true, std::nullopt}, R"({"kind":"restoreHead","oid":"abc","keep_changes":true})"},
        {UndoAction::RestoreHead{std::nullopt, true, "c1"},
         R"({"kind":"restoreHead","oid":null,"keep_changes":true,"at":"c1"})"},
        {UndoAction::ResetMixed{"abc"}, R"({"kind":"resetMixed","oid":"abc"})"},
        {UndoAction::DeleteBranch{"topic", std::nullopt}, R"({"kind":"deleteBranch","name":"topic"})"},
        {UndoAction::DeleteBranch{"topic", "abc"}, R"({"kind":"deleteBranch","name":"topic","at":"abc"})"},
        {UndoAction::RenameBranch{"a", "b"}, R"({"kind":"renameBranch","from":"a","to":"b"})"},
        {UndoAction::CheckoutRef{"main"}, R"({"kind":"checkoutRef","name":"main"})"},
        {UndoAction::Sequence{}, R"({"kind":"sequence","steps":[]})"},
        {UndoAction::Sequence{{UndoAction::CheckoutRef{"main"},
                               UndoAction::Sequence{{UndoAction::DeleteBranch{"topic", "abc"}}}}},
         R"({"kind":"sequence","steps":[{"kind":"checkoutRef","name":"main"},)"
         R"({"kind":"sequence","steps":[{"kind":"deleteBranch","name":"topic","at":"abc"}]}]})"},
        {UndoAction::StashPop{}, R"({"kind":"stashPop"})"},
        {UndoAction::StashPop{"s1"}, R"({"kind":"stashPop","stash":"s1"})"},
        {UndoAction::RestorePatch{"diff\n"}, R"({"kind":"restorePatch","patch":"diff\n"})"},
        {UndoAction::Noop{}, R"({"kind":"noop"})"},
    };
    for (const auto& [action, json] : cases) {
        EXPECT_EQ(to_json(action), json);
        auto back = from_json<UndoAction>(json);
        // This must stop the test on failure, because the next line dereferences the result. The
        // message is evaluated only when the check fails, which is when error() may be called.
        ASSERT_TRUE(back) << json << ": " << back.error();
        EXPECT_EQ(*back, action) << json;
    }
}

// The position of "kind" does not matter and unknown keys are skipped, but a known key given twice
// is refused. A null passes for the optional "at" and fails for the required "oid". Variant names
// are matched with their letter case, and an error inside a step makes the whole sequence fail.
TEST(UndoAction, ReaderRefusesWithItsMessage) {
    struct Case {
        const char* json;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {R"({"oid":"abc","kind":"resetMixed"})", ""},
        {R"({"kind":"resetMixed","oid":"abc","extra":[1,2]})", ""},
        {R"({"kind":"noop","anything":5})", ""},
        {R"({"kind":"deleteBranch","name":"t","at":null})", ""},
        {R"({"kind":"restoreHead","oid":"abc"})", "missing field `keep_changes`"},
        {R"({"kind":"resetmixed","oid":"abc"})", "unknown variant `resetmixed`, expected one of `restoreHead`, "
                                                 "`resetMixed`, `deleteBranch`, `renameBranch`, `checkoutRef`, "
                                                 "`sequence`, `stashPop`, `restorePatch`, `noop`"},
        {R"({"oid":"abc"})", "missing field `kind`"},
        {R"({"kind":"resetMixed","oid":"a","oid":"b"})", "duplicate field `oid`"},
        {R"({"kind":"resetMixed","oid":null})", "invalid type"},
        {R"({"kind":"sequence","steps":[{"kind":"restorePatch"}]})", "missing field `patch`"},
        {R"(["resetMixed","abc"])", "invalid type"},
    };
    for (const auto& c : cases) {
        auto r = from_json<UndoAction>(c.json);
        // The view compares the characters; == on two const char pointers would compare addresses.
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(r) << c.json << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.json;
            // The expected text may be just a part of the message, so "invalid type" leaves the
            // rest of the wording open.
            EXPECT_NE(r.error().find(c.error), std::string::npos) << c.json << " -> " << r.error();
        }
    }
}

// The text is well formed, with every bracket closed and an empty innermost list, so the refusal
// has to come from the depth. Each of the 5000 levels opens an object and an array, which makes
// 10000 nested containers.
TEST(UndoAction, DeeplyNestedSequenceRefusedNotCrashed) {
    std::string json;
    for (int i = 0; i < 5000; ++i) json += R"({"kind":"sequence","steps":[)";
    for (int i = 0; i < 5000; ++i) json += "]}";
    EXPECT_FALSE(from_json<UndoAction>(json));
}

// Outcomes with several variants carry a "kind" tag beside their fields, while the previews, plans
// and reports are written as plain objects without one.
TEST(Outcome, TaggedAndPlainRecords) {
    using namespace tarnvik_core;
    EXPECT_EQ(to_json(MergeOutcome{MergeOutcome::FastForward{"h"}}), R"({"kind":"fastForward","new_head":"h"})");
    // A pair becomes an array of two elements, so an empty second half has to appear as null to
    // keep its place.
    EXPECT_EQ(to_json(std::make_pair(MergeOutcome{MergeOutcome::Conflicts{{"a b"}}}, std::optional<RecoveryPoint>())),
              R"([{"kind":"conflicts","files":["a b"]},null])");
    EXPECT_EQ(to_json(rebase::RebaseOutcome{rebase::RebaseOutcome::Completed{"h"}}),
              R"({"kind":"completed","new_head":"h"})");
    EXPECT_EQ(to_json(MergePreview{true, {}, false}), R"({"clean":true,"conflicts":[],"changes":false})");
    EXPECT_EQ(to_json(PullReport{false, 3}), R"({"upToDate":false,"commits":3})");
    EXPECT_EQ(to_json(PushReport{false, true, 2, "main"}), R"({"upToDate":false,"newBranch":true,"commits":2,"branch":"main"})");
    // The values are given by position and must follow the field order of the record. The empty
    // remoteOid is written as null, unlike the absent keys of a recovery point, and empty lists
    // stay as [].
    ForcePushPlan plan{"b", "origin", "b", std::nullopt, "l", {}, 0, {}, 0};
    EXPECT_EQ(to_json(plan), R"({"branch":"b","remote":"origin","remoteBranch":"b","remoteOid":null,"localOid":"l",)"
                             R"("replaced":[],"replacedTotal":0,"pushed":[],"pushedTotal":0})");
    EXPECT_EQ(to_json(ForcePushReport{"b", "o", "rb", "p", "n", 4}),
              R"({"branch":"b","remote":"o","remoteBranch":"rb","previousOid":"p","newOid":"n","replaced":4})");
    EXPECT_EQ(to_json(compare::BranchComparisonStat{}), R"({"ahead":[],"behind":[],"files":[]})");
}
