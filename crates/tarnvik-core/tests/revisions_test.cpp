#include <gtest/gtest.h>

#include "tarnvik_core/revisions.hpp"

namespace parse = tarnvik_core::parse;
using tarnvik_core::Error;

TEST(RevisionReaders, Counts) {
    EXPECT_EQ(parse::rev_count("3\n"), 3u);
    EXPECT_EQ(parse::rev_count(" +12 \n"), 12u);
    EXPECT_EQ(parse::rev_count(""), 0u);
    EXPECT_EQ(parse::rev_count("4294967296\n"), 0u);  // overflow
    EXPECT_EQ(parse::rev_count("-1\n"), 0u);
    EXPECT_EQ(parse::rev_count("3 4\n"), 0u);
}

TEST(RevisionReaders, AheadBehind) {
    EXPECT_EQ(*parse::ahead_behind("3\t5\n"), std::pair(3u, 5u));
    EXPECT_EQ(*parse::ahead_behind("+0 7 extra"), std::pair(0u, 7u));
    for (const char* bad : {"", "3\n", "x\t1\n", "1\t-1\n", "5000000000\t1\n"}) {
        auto r = parse::ahead_behind(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), Error::parse("rev-list --left-right --count", bad));
    }
}

TEST(RevisionReaders, RemoteListAndDefaultBranch) {
    EXPECT_EQ(parse::trimmed_lines("origin\n\n  upstream \r\nfork"), (std::vector<std::string>{"origin", "upstream", "fork"}));
    EXPECT_TRUE(parse::trimmed_lines("").empty());
    EXPECT_EQ(parse::base_branch("origin/main\n"), "main");
    EXPECT_EQ(parse::base_branch("origin/release/2\n"), "release/2");
    EXPECT_EQ(parse::base_branch("trunk"), "trunk");
    EXPECT_EQ(parse::base_branch(" \n"), std::nullopt);
}

TEST(RevisionReaders, CreationRecordOfABranch) {
    struct Case {
        const char* reflog;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"commit: work\nbranch: Created from main\n", "main"},
        {"branch: Created from refs/heads/dev\n\n  \n", "dev"},
        {"branch: Created from refs/remotes/origin/release/1\n", "release/1"},
        {"branch: Created from origin/topic\n", "topic"},
        {"branch: Created from refs/heads/origin/x\n", "origin/x"},  // only the first prefix goes
        {"branch: Created from HEAD\n", std::nullopt},
        {"branch: Created from 1a2b3c4\n", std::nullopt},
        {"branch: Created from abcdef\n", "abcdef"},  // six hex digits may be a name
        {"branch: Created from -x\n", std::nullopt},
        {"branch: Created from a b\n", std::nullopt},
        {"branch: Created from \n", std::nullopt},
        {"branch: Created from main\ncommit: later entry is older\n", std::nullopt},
        {"branch: Renamed refs/heads/a to refs/heads/b\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse::created_from(c.reflog), c.want) << c.reflog;
}
