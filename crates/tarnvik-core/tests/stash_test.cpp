#include "tarnvik_core/stash.hpp"

#include <gtest/gtest.h>

namespace {

using tarnvik_core::StashEntry;
namespace parse = tarnvik_core::parse;

using namespace std::string_literals;

TEST(StashListParse, Lines) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<StashEntry> expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"newest first, as git lists",
         "stash@{0}\0On main: second\nstash@{1}\0WIP on main: 1234567 base\n"s,
         {{"stash@{0}", "On main: second"}, {"stash@{1}", "WIP on main: 1234567 base"}}},
        {"CRLF and a missing final line feed", "stash@{0}\0a\r\nstash@{1}\0b"s,
         {{"stash@{0}", "a"}, {"stash@{1}", "b"}}},
        {"a line without NUL is skipped; a second NUL stays in the summary",
         "garbage\nstash@{0}\0x\0y\n\nstash@{1}\0\n"s,
         {{"stash@{0}", "x\0y"s}, {"stash@{1}", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse::stash_list(c.input), c.expected) << c.what;
}

}  // namespace
