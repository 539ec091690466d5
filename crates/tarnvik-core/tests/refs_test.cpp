/*
 * Follows refs from git's raw listing to the branch data built on it. The listing is parsed into
 * refs first; then the refs that need a count against a remote branch are turned into requests,
 * and each counted result is written back to its ref by index. Which branches count as merged is
 * worked out separately from two further listings. The last test covers the prefix rules for
 * turning full ref names into short ones.
 */
#include "tarnvik_core/refs.hpp"

#include <gtest/gtest.h>

namespace {

using tarnvik_core::model::RefKind;
using tarnvik_core::model::RepoRef;
namespace parse = tarnvik_core::parse;
namespace refs = tarnvik_core::refs;

using namespace std::string_literals;

TEST(RefsParse, ListingLines) {
    // The fields are name, object id, peeled id, upstream and track text. The s suffix is needed
    // because a plain literal would end at its first NUL. An octal escape also takes up to three
    // octal digits, so \0 must not be followed directly by a digit from 0 to 7.
    const std::string out =
        "refs/heads/main\0aaa\0\0origin/main\0ahead 2, behind 1\n"s
        "refs/heads/-D\0bbb\0\0\0\n"s
        "refs/heads/gone\0ccc\0\0origin/gone\0gone\n"s
        "refs/heads/even\0ddd\0\0origin/even\0\n"s
        "refs/heads/short\0eee\0\0origin/short\n"s
        "refs/remotes/origin/HEAD\0aaa\0\0\0\n"s
        "refs/stash\0fff\0\0\0\n"s
        "refs/tags/v1\0tagobj\0commit1\0\0\n"s
        "refs/tags/light\0commit2\0\0\0\n"s
        "\n"
        "refs/heads/caf\xc3\xa9 \xff\0ggg\r\n"s;
    auto r = parse::refs(out);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    // Eleven lines go in and two are dropped, so the indexes below shift after refs/stash: v1 is
    // the eighth line but v[6].
    ASSERT_EQ(r->size(), 9u) << "refs/stash and the blank line are dropped";
    const auto& v = *r;

    EXPECT_EQ(v[0].name, "refs/heads/main");
    EXPECT_EQ(v[0].kind, RefKind::LocalBranch);
    EXPECT_EQ(v[0].target, "aaa");
    EXPECT_EQ(v[0].upstream, "origin/main");
    EXPECT_EQ(v[0].ahead, 2u);
    EXPECT_EQ(v[0].behind, 1u);
    EXPECT_FALSE(v[0].upstreamGone);
    // The listing says nothing about merging, so a parsed ref starts as not merged.
    EXPECT_FALSE(v[0].merged);
    EXPECT_EQ(v[0].symbolicTarget, std::nullopt);

    EXPECT_EQ(v[1].name, "refs/heads/-D") << "an option-shaped name is listed as it is";
    EXPECT_EQ(v[1].upstream, std::nullopt);
    // Without an upstream there is nothing to count, so both counts are absent rather than 0. With
    // an upstream they are numbers, even when it is gone.
    EXPECT_EQ(v[1].ahead, std::nullopt);
    EXPECT_EQ(v[1].behind, std::nullopt);

    EXPECT_TRUE(v[2].upstreamGone);
    EXPECT_EQ(v[2].ahead, 0u);
    EXPECT_EQ(v[2].behind, 0u);

    EXPECT_EQ(v[3].ahead, 0u) << "an empty track text is in sync";
    EXPECT_FALSE(v[3].upstreamGone);
    EXPECT_EQ(v[4].upstream, "origin/short");
    EXPECT_EQ(v[4].behind, 0u) << "a missing track field counts as in sync";

    EXPECT_EQ(v[5].kind, RefKind::RemoteBranch);
    EXPECT_EQ(v[6].kind, RefKind::Tag);
    EXPECT_EQ(v[6].target, "commit1") << "an annotated tag targets the tagged object";
    EXPECT_EQ(v[7].target, "commit2");
    EXPECT_EQ(v[8].name, "refs/heads/caf\xc3\xa9 \xef\xbf\xbd") << "invalid bytes are replaced";
    EXPECT_EQ(v[8].target, "ggg\r") << "no carriage return is removed from the listing";
}

// One line without a NUL fails the whole listing, good lines before it included, and the error
// carries that line as its text.
TEST(RefsParse, FailuresAndEmpty) {
    auto bad = parse::refs("refs/heads/main\0aaa\0\0\0\nno nul here\n"s);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), tarnvik_core::Error::Kind::Parse);
    EXPECT_EQ(bad.error().parse_what(), "for-each-ref");
    EXPECT_EQ(bad.error().text(), "no nul here");

    auto empty = parse::refs("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(RefsParse, TrackTexts) {
    // The parts between commas are read one by one, and a part that cannot be read, or whose
    // number is too large, leaves its count at 0 without spoiling the others. "gone" counts only
    // when it is the whole trimmed text: "gone, ahead 1" gives ahead 1 and not gone.
    const std::vector<std::pair<std::string, parse::Track>> cases = {
        {"", {0, 0, false}},
        {"ahead 3", {3, 0, false}},
        {"behind 4", {0, 4, false}},
        {"ahead 3, behind 4", {3, 4, false}},
        {" gone ", {0, 0, true}},
        {"ahead +7", {7, 0, false}},
        {"ahead x, behind 2", {0, 2, false}},
        {"ahead 99999999999", {0, 0, false}},
        {"ahead, behind 1", {0, 1, false}},
        {"gone, ahead 1", {1, 0, false}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse::track(text), expected) << text;
}

// Takes the short name and adds the prefix; without the second argument the branch has no
// upstream.
RepoRef local(std::string name, std::optional<std::string> upstream = std::nullopt) {
    RepoRef r;
    r.name = "refs/heads/" + name;
    r.kind = RefKind::LocalBranch;
    r.upstream = std::move(upstream);
    return r;
}
// The name must include the remote, as in "origin/feature".
RepoRef remote(std::string name) {
    RepoRef r;
    r.name = "refs/remotes/" + name;
    r.kind = RefKind::RemoteBranch;
    return r;
}

TEST(RefsUpstreams, CountRequests) {
    // The order matters: each request refers to its branch by position in this list, so inserting
    // an entry changes the expected numbers below.
    const std::vector<RepoRef> list = {
        local("feature"),                      // inferred from the first remote that has it
        local("topic", "origin/main"),         // tracks another name; namesake on origin
        local("main", "origin/main"),          // tracks its namesake: nothing to do
        local("lonely"),                       // no namesake anywhere
        local("deep", "up/stream/main"),       // remote "up/stream" wins over "up"
        local("other", "origin/elsewhere"),    // tracks another name, no namesake: nothing
        local("-D"),                           // option-shaped name, namesake on origin-fork only
        remote("origin/feature"), remote("origin-fork/feature"), remote("origin/topic"), remote("origin/main"),
        remote("up/stream/deep"), remote("up/deep"), remote("origin-fork/-D"),
    };
    EXPECT_TRUE(refs::needs_remote_names(list));
    // "feature" exists on both origin and origin-fork, and origin wins because it comes first in
    // the names. "deep" tracks up/stream/main, so the longest matching remote, up/stream, is used
    // and up/deep is ignored.
    auto got = refs::count_requests(list, {"origin", "origin-fork", "up", "up/stream"});
    // The last member is true where the branch had no upstream and the remote was inferred, which
    // later decides what apply_count may overwrite.
    const std::vector<refs::CountRequest> expected = {
        {0, "feature", "origin", true},
        {1, "topic", "origin", false},
        {4, "deep", "up/stream", false},
        {6, "-D", "origin-fork", true},
    };
    EXPECT_EQ(got, expected);
    // The full name begins with refs/, so git cannot take the branch "-D" for an option.
    EXPECT_EQ(got[3].local_ref(), "refs/heads/-D");
    EXPECT_EQ(got[3].remote_ref(), "refs/remotes/origin-fork/-D");

    // A branch that tracks its own namesake needs no extra count, so looking up the remotes can be
    // skipped.
    EXPECT_FALSE(refs::needs_remote_names({local("main", "origin/main"), remote("origin/x")}));
    EXPECT_TRUE(refs::count_requests(list, {}).empty());
}

// A remote matches only when a slash and a branch name follow it: "upx/main" is not under "up",
// and "up" alone names no branch.
TEST(RefsUpstreams, RemoteOfUpstream) {
    const std::vector<std::string> remotes = {"up", "up/stream", "a", "b"};
    EXPECT_EQ(refs::remote_of_upstream("up/stream/main", remotes), "up/stream");
    EXPECT_EQ(refs::remote_of_upstream("up/main", remotes), "up");
    EXPECT_EQ(refs::remote_of_upstream("upx/main", remotes), std::nullopt);
    EXPECT_EQ(refs::remote_of_upstream("up", remotes), std::nullopt);
    // Equally long names: the later one in the list.
    EXPECT_EQ(refs::remote_of_upstream("x/y/z", {"x/y", "x", "x/y"}), "x/y");
}

TEST(RefsUpstreams, ApplyCount) {
    auto inferred = local("feature");
    // An inferred request fills in everything: the upstream becomes origin/feature and both counts
    // are taken.
    refs::apply_count(inferred, {0, "feature", "origin", true}, 2, 5);
    EXPECT_EQ(inferred.upstream, "origin/feature");
    EXPECT_EQ(inferred.ahead, 2u);
    EXPECT_EQ(inferred.behind, 5u);
    EXPECT_FALSE(inferred.upstreamGone);

    auto topic = local("topic", "origin/main");
    topic.ahead = 9;
    topic.behind = 4;
    // A configured upstream stays as it is and only ahead is replaced, 9 by 1; the counted 77 is
    // dropped.
    refs::apply_count(topic, {0, "topic", "origin", false}, 1, 77);
    EXPECT_EQ(topic.upstream, "origin/main");
    EXPECT_EQ(topic.ahead, 1u);
    EXPECT_EQ(topic.behind, 4u) << "behind stays git's count against the configured upstream";
}

// A contained branch is merged when its commit differs from the base commit. A branch that is not
// contained is merged when its tree equals the base tree, which catches squash merges: C3 is not
// contained, but its tree is T0.
TEST(RefsMerged, MergedRule) {
    const std::string trees =
        "refs/heads/main\0C0\0T0\n"s        // the base itself: not merged
        "refs/heads/fresh\0C0\0T0\n"s       // created from the base: not merged
        "refs/heads/behind\0C1\0T1\n"s      // contained, older: merged
        "refs/heads/ahead\0C2\0T2\n"s       // not contained, other tree: not merged
        "refs/heads/squashed\0C3\0T0\n"s    // not contained, same tree: merged
        "refs/heads/short\0C4\n"s           // too few fields: skipped
        "refs/remotes/origin/main\0C0\0T0\r\n"s;
    // The line of spaces must be skipped and not taken for a branch name.
    const std::string merged = "refs/heads/main\nrefs/heads/fresh\nrefs/heads/behind\n  \n";
    EXPECT_EQ(refs::merged_branches(merged, trees, "refs/heads/main"),
              (std::set<std::string>{"refs/heads/behind", "refs/heads/squashed"}));
    // The base line ends with a carriage return. It has to be trimmed here, or the tree would read
    // "T0\r" and the squashed branch would no longer match.
    EXPECT_EQ(refs::merged_branches(merged, trees, "refs/remotes/origin/main"),
              (std::set<std::string>{"refs/heads/behind", "refs/heads/squashed"}));
    EXPECT_TRUE(refs::merged_branches(merged, trees, "refs/remotes/origin/gone").empty())
        << "no base line: nothing is merged";
    // The tree test does not compare commits, so without the contained set even the base itself is
    // listed. The caller must pass a complete list of contained branches to get a correct answer.
    EXPECT_EQ(refs::merged_branches("", trees, "refs/heads/main"),
              (std::set<std::string>{"refs/heads/main", "refs/heads/fresh", "refs/heads/squashed"}))
        << "without the contained set only the tree test applies";
}

}  // namespace

TEST(RefNames, BranchNamesComeOnlyFromTheirOwnPrefix) {
    using tarnvik_core::refs::local_branch_name;
    using tarnvik_core::refs::short_branch_name;
    // The two columns differ only for remote branches: they have no local name, but their short
    // name keeps the remote, as in "origin/main". The prefix is matched with its slash, so
    // "refs/headsx/main" gives neither.
    struct Case {
        std::string_view ref;
        std::optional<std::string_view> local, short_name;
    } cases[] = {
        {"refs/heads/main", "main", "main"},
        {"refs/heads/feature/x", "feature/x", "feature/x"},
        {"refs/remotes/origin/main", std::nullopt, "origin/main"},
        {"refs/tags/v1", std::nullopt, std::nullopt},
        {"refs/headsx/main", std::nullopt, std::nullopt},
        {"heads/main", std::nullopt, std::nullopt},
        {"HEAD", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(local_branch_name(c.ref), c.local) << c.ref;
        EXPECT_EQ(short_branch_name(c.ref), c.short_name) << c.ref;
    }
    EXPECT_EQ(tarnvik_core::refs::remote_ref("up", "a/b"), "refs/remotes/up/a/b");
    // Takes the remote to be "origin"; no list of remotes is consulted.
    EXPECT_EQ(tarnvik_core::refs::default_remote_branch("main"), "origin/main");
}
