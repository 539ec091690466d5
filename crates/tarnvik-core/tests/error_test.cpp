/*
 * Pins the exact wording of the errors listed here, and the names, order and JSON form of
 * capabilities, so a reworded message or a moved enumerator fails here.
 */
#include <gtest/gtest.h>

#include "tarnvik_core/error.hpp"
#include "tarnvik_core/json.hpp"

using tarnvik_core::Error;
using tarnvik_core::capability::Capability;

TEST(Error, DisplayTexts) {
    struct Case { Error error; const char* text; };
    // An empty path still leaves the space after the colon, and the ENOENT row relies on the
    // system's usual wording for that errno.
    const Case cases[] = {
        {Error::git_failed("finish or abort the merge or rebase in progress first"),
         "operation failed: finish or abort the merge or rebase in progress first"},
        {Error::parse("log", "3 fields"), "parse error in `log`: 3 fields"},
        {Error::unsupported(Capability::Rebase), "unsupported by this backend: Rebase"},
        {Error::io_errno(ENOENT), "io error: No such file or directory"},
        {Error::not_a_repository(""), "not a git repository: "},
        {Error::git_unavailable("No such file or directory"), "git executable not found or unusable: No such file or directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(Capability, NamesInDeclarationOrder) {
    EXPECT_EQ(tarnvik_core::capability::name(Capability::Refs), "Refs");
    EXPECT_EQ(tarnvik_core::capability::name(Capability::ReplaceRefs), "ReplaceRefs");
    EXPECT_LT(Capability::Refs, Capability::ReplaceRefs);
}

TEST(Capability, SetIsOrderedByDeclarationAndWrittenAsNames) {
    namespace cap = tarnvik_core::capability;
    const auto every = cap::all();
    // Asserted, not just expected, because begin and rbegin of an empty set must not be
    // dereferenced below.
    ASSERT_EQ(every.size(), 37u);
    EXPECT_EQ(*every.begin(), Capability::Refs);
    EXPECT_EQ(*every.rbegin(), Capability::ReplaceRefs);
    // Given out of order on purpose: alphabetical output would start with Blame, insertion order
    // too.
    cap::CapabilitySet some{Capability::Blame, Capability::Refs, Capability::Diff, Capability::Log};
    EXPECT_EQ(tarnvik_core::json::to_json(some), R"(["Refs","Log","Diff","Blame"])");
}
