// Parsers of bisect output, submodule status, large-file listings and worktree porcelain, by tables
// of literal git output.
#include <gtest/gtest.h>

#include "tarnvik_core/bisect.hpp"
#include "tarnvik_core/lfs.hpp"
#include "tarnvik_core/submodule.hpp"
#include "tarnvik_core/worktree.hpp"

namespace {

using tarnvik_core::bisect::ParsedBisect;
using tarnvik_core::bisect::parse_bisect;

const std::string k40 = "0123456789abcdef0123456789abcdef01234567";
const std::string k64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(ParseBisect, Table) {
    struct Case {
        std::string name, out;
        ParsedBisect want;
    };
    const Case cases[] = {
        {"nothing", "", {}},
        {"progress and current",
         "Bisecting: 5 revisions left to test after this (roughly 3 steps)\n[" + k40 + "] Fix the parser\n",
         {k40, "Fix the parser", {}, {}, 5, 3}},
        {"zero is a number", "Bisecting: 0 revisions left to test after this (roughly 0 steps)\n", {{}, {}, {}, {}, 0, 0}},
        {"crlf and padding", "  Bisecting: 2 revisions left (roughly 1 step)\r\n[" + k40 + "]\r\n",
         {k40, "", {}, {}, 2, 1}},
        {"later progress wins, a non-number keeps the earlier",
         "Bisecting: 9 revisions (roughly 4 steps)\nBisecting: 7 revisions (roughly x steps)\nBisecting: many (roughly 2 steps)\n",
         {{}, {}, {}, {}, 7, 2}},
        {"plus sign", "Bisecting: +3 revisions (roughly +2 steps)\n", {{}, {}, {}, {}, 3, 2}},
        {"ids of 6, 65 digits or with g are not commits",
         "[abcdef] a\n[" + k64 + "0] b\n[" + k40.substr(0, 39) + "g] c\n", {}},
        {"sha-256 and short ids are commits", "[" + k64 + "] long\n", {k64, "long", {}, {}, {}, {}}},
        {"found by a mark", k40 + " is the first bad commit\ncommit " + k40 + "\n", {{}, {}, k40, {}, {}, {}}},
        {"found by a mark, sha-256", k64 + " is the first bad commit\n", {{}, {}, k64, {}, {}, {}}},
        {"not an id before the suffix", "zzzzzzzz is the first bad commit\n", {}},
        {"bisect log",
         "git bisect start '--' \n# status: waiting for both good and bad commits\n# bad: [" + k40 +
             "] Broken\ngit bisect bad " + k40 + "\n# good: [1234567] Fine\ngit bisect good 1234567\n"
             "# first bad commit: [" + k40 + "]  Broken thing \n",
         {{}, {}, k40, "Broken thing", {}, {}}},
        {"bracketed first-bad with a bad id is not a current line", "# first bad commit: [xyz] No\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_bisect(c.out), c.want) << c.name;
}

TEST(ParseSubmodules, StatusJoinedWithTheGitmodulesListings) {
    using tarnvik_core::submodule::Submodule;
    const std::string paths = "submodule.lib.path lib\nsubmodule.old.path gone\nsubmodule.old.path vendor/x \n"
                              "submodule.a b.path sp ace\n";
    const std::string urls = "submodule.lib.url https://•••@h.example/lib.git\nsubmodule.old.url ../x.git\n"
                             "submodule.orphan.url https://h.example/o.git\n";
    const std::string status = " " + k40 + " lib (heads/main)\r\n+" + k40 + " vendor/x (v1.0-2-gabc)\n-" + k40 +
                               " gone\nU" + k40 + " lib/nested\n\n" + k40 + "\n " + k40 + " sp ace\n";
    const std::vector<Submodule> want = {
        {"lib", "https://•••@h.example/lib.git", k40, "uptodate"},
        {"vendor/x", "../x.git", k40, "modified"},
        {"gone", "", k40, "uninitialized"},
        {"lib/nested", "", k40, "conflict"},
        {"sp", "", k40, "uptodate"},  // a path with white space is cut there
    };
    EXPECT_EQ(tarnvik_core::submodule::parse_submodules(status, paths, urls), want);
    EXPECT_TRUE(tarnvik_core::submodule::parse_submodules("", paths, urls).empty());
    EXPECT_EQ(tarnvik_core::submodule::parse_submodules(" " + k40 + " lib\n", "", "").front().url, "");
}

TEST(ParseLfs, AttributesAndFileListing) {
    EXPECT_EQ(tarnvik_core::lfs::parse_gitattributes("*.psd filter=lfs diff=lfs merge=lfs -text\r\n"
                                                     "# *.zip filter=lfs\n"
                                                     "*.iso   text\tfilter=lfs\n"
                                                     "*.bin filter=lfsx -filter=lfs\n"
                                                     "filter=lfs\n\n   \n"),
              (std::vector<std::string>{"*.psd", "*.iso", "filter=lfs"}));
    using tarnvik_core::lfs::LfsFile;
    EXPECT_EQ(tarnvik_core::lfs::parse_ls_files(k64 + " * art/big file.psd  \n" + k64 + " - b.bin\r\n" + k64 +
                                                " -\n  \n " + k64 + " * x\n"),
              (std::vector<LfsFile>{{"art/big file.psd", k64, true}, {"b.bin", k64, false}}));
}

TEST(ParseWorktrees, Porcelain) {
    using tarnvik_core::worktree::Worktree;
    const std::string out = "ignored before\n"
                            "worktree /r/main\nHEAD " + k40 + "\nbranch refs/heads/main\n\n"
                            "worktree /r/wt two\nHEAD " + k40 + "\ndetached\nlocked being moved\nprunable gitdir gone\n\n"
                            "worktree /r/other\nHEAD " + k40 + "\nbranch refs/remotes/o/x\nlocked\n\n"
                            "worktree /r/bare.git\nbare\n";
    const std::vector<Worktree> want = {
        {"/r/main", k40, "main", false, false, false},
        {"/r/wt two", k40, "", true, true, false},
        {"/r/other", k40, "refs/remotes/o/x", false, true, false},
        {"/r/bare.git", "", "", false, false, true},
    };
    EXPECT_EQ(tarnvik_core::worktree::parse_worktrees(out), want);
    EXPECT_TRUE(tarnvik_core::worktree::parse_worktrees("").empty());
}

}  // namespace
