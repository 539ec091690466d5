// Branches, checkout, stashes and tags against real repositories.
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/repo_snapshot.hpp"

namespace {

using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
using tarnvik_testing::snapshot;

// Strips every trailing line end so that git's output compares equal to a bare id or ref name:
// "abc\r\n" becomes "abc". Spaces are kept.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// A repository with main (two commits) and a side branch one commit ahead of main's first.
struct Fixture : IsolatedRepo {
    // side starts at base, the parent of main's tip, so "file" reads "base\n" there and "second\n"
    // on main. Later tests rely on that difference to make a switch collide with local edits.
    Fixture() {
        base = commit_file("file", "base\n", "base");
        second = commit_file("file", "second\n", "second");
        git({"branch", "side", base});
    }
    std::string base, second;
};

// Every call gets at least one value that is empty or starts with a dash, and the error must quote
// the first such value in argument order. The repository must look the same after all of them.
TEST(Branches, GuardsNameTheFirstRefusedValueAndRunNothing) {
    Fixture repo;
    repo.git({"update-ref", "refs/heads/-D", "HEAD"});  // a name a remote could publish
    CliRepository r(repo.dir(), false);
    // Taken after the "-D" branch exists, so a call that deleted or renamed that branch would show
    // up as a difference.
    const auto before = snapshot(repo);
    struct Case {
        const char* what;
        std::function<tarnvik_core::Result<void>()> call;
        // Written with its quotes, as the value appears at the end of the error text.
        const char* named;
    };
    // The rows with two bad values fix the order of the checks: create_branch("", "-f") must name
    // "" and rename_branch("-D", "-x") must name "-D".
    const std::vector<Case> cases = {
        {"create: dash-leading start", [&] { return r.create_branch("ok", "-f"); }, R"("-f")"},
        {"create: empty name before start", [&] { return r.create_branch("", "-f"); }, R"("")"},
        {"delete an option-shaped branch", [&] { return r.delete_branch("-D"); }, R"("-D")"},
        {"rename: old first", [&] { return r.rename_branch("-D", "-x"); }, R"("-D")"},
        {"rename: then new", [&] { return r.rename_branch("side", "--force"); }, R"("--force")"},
        {"checkout", [&] { return r.checkout("-D"); }, R"("-D")"},
        {"forced checkout", [&] { return r.checkout_force("--orphan"); }, R"("--orphan")"},
        {"tag name", [&] { return r.create_tag("-d", "HEAD", std::nullopt); }, R"("-d")"},
        {"tag target", [&] { return r.create_tag("v1", "-n", std::string_view("msg")); }, R"("-n")"},
        {"delete tag", [&] { return r.delete_tag("--list"); }, R"("--list")"},
    };
    for (const auto& c : cases) {
        auto res = c.call();
        ASSERT_FALSE(res) << c.what;
        EXPECT_EQ(res.error().to_string(),
                  std::string("operation failed: refusing option-shaped or empty ref/remote: ") + c.named)
            << c.what;
    }
    EXPECT_EQ(snapshot(repo), before);
}

TEST(Branches, CreateRenameDeleteWithShellHostileNames) {
    Fixture repo;
    CliRepository r(repo.dir(), false);
    // Git accepts all of these characters in a ref name, but a shell would act on them: a
    // separator, a substitution, quotes, a pipe and redirections. The name survives only if it
    // reaches git as one plain argument.
    const std::string odd = "feat;rm$(x)'q`&|<>";
    // The streamed message is evaluated only when the assertion fails, so create_branch runs once
    // on success.
    ASSERT_TRUE(r.create_branch(odd, repo.base)) << r.create_branch(odd, repo.base).error().to_string();
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "refs/heads/" + odd})), repo.base);
    EXPECT_EQ(trimmed(repo.git({"symbolic-ref", "HEAD"})), "refs/heads/main") << "creating does not switch";

    auto exists = r.create_branch(odd, "HEAD");
    ASSERT_FALSE(exists);
    EXPECT_NE(exists.error().to_string().find("already exists"), std::string::npos);

    // Renaming onto an existing name fails and changes nothing.
    const auto before = snapshot(repo);
    // The odd branch must keep its old name here, because the next rename starts from it.
    ASSERT_FALSE(r.rename_branch(odd, "side"));
    EXPECT_EQ(snapshot(repo), before);

    ASSERT_TRUE(r.rename_branch(odd, "renamed"));
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "refs/heads/renamed"})), repo.base);

    // "side" holds a commit main does not: -D deletes it anyway.
    repo.git({"checkout", "-q", "side"});
    // The commit is made on side and main is checked out again before the delete, since git does
    // not delete the branch that is checked out.
    repo.commit_file("only-side", "x\n", "side only");
    repo.git({"checkout", "-q", "main"});
    ASSERT_TRUE(r.delete_branch("side"));
    ASSERT_TRUE(r.delete_branch("renamed"));
    // Comparing the whole listing shows both that the two branches are gone and that main is the
    // only one left.
    EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname)", "refs/heads"}), "refs/heads/main\n");

    auto current = r.delete_branch("main");
    ASSERT_FALSE(current) << "git refuses to delete the current branch";
}

// The steps build on each other: a refused switch, a switch that carries an edit along, a detached
// HEAD, then a forced switch back to main. Each leaves the HEAD and work tree that the next one
// starts from.
TEST(Checkout, SwitchesDetachesAndLeavesChangesAlone) {
    Fixture repo;
    // A tracked file named like the branch: the ref wins, the file is not restored.
    repo.commit_file("side", "tracked file named side\n", "file named side");
    // Left uncommitted on purpose: this edit is what the switch would destroy.
    repo.write("side", "local edit\n");
    CliRepository r(repo.dir(), false);

    // side lacks the file "side": switching would lose the edit, so git refuses; nothing moves.
    const auto before = snapshot(repo);
    auto blocked = r.checkout("side");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(snapshot(repo), before);

    // With side moved to HEAD both branches have the same tree, so git can switch and carry the
    // local edit along.
    repo.git({"branch", "-f", "side", "HEAD"});
    ASSERT_TRUE(r.checkout("side")) << "a ref named like a file switches to the ref";
    EXPECT_EQ(trimmed(repo.git({"symbolic-ref", "HEAD"})), "refs/heads/side");
    EXPECT_EQ(repo.read("side"), "local edit\n") << "the file of that name is left alone";

    // A commit id detaches HEAD.
    repo.git({"checkout", "--", "side"});
    // The edit to "side" was dropped just before this, because base has no such file and git would
    // refuse to remove a modified one.
    ASSERT_TRUE(r.checkout(repo.base));
    EXPECT_EQ(trimmed(repo.git({"rev-parse", "HEAD"})), repo.base);
    EXPECT_NE(repo.git_v({"status", "--porcelain=v2", "--branch"}).find("# branch.head (detached)"), std::string::npos);

    // A forced checkout throws tracked changes away.
    repo.write("file", "edited\n");
    // HEAD is at base, where "file" differs from main's version, so a plain switch would overwrite
    // the edit and git refuses. The forced one replaces "edited\n" with main's "second\n".
    ASSERT_FALSE(r.checkout("main"));
    ASSERT_TRUE(r.checkout_force("main"));
    EXPECT_EQ(repo.read("file"), "second\n");
    EXPECT_EQ(trimmed(repo.git({"symbolic-ref", "HEAD"})), "refs/heads/main");

    auto unknown = r.checkout("no-such-ref");
    ASSERT_FALSE(unknown);
}

// Two entries are pushed and then used up one by one, so the index of an entry depends on the
// steps before it.
TEST(Stash, ListOrderApplyPopDrop) {
    Fixture repo;
    CliRepository r(repo.dir(), false);
    auto empty = r.stash_list();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // Without untracked files: the untracked one stays in place.
    repo.write("file", "one\n");
    repo.write("loose", "untracked\n");
    ASSERT_TRUE(r.stash_push("-first", false)) << "a dash-leading message stays a message";
    // Pushing puts the tracked file back to main's committed text, while the false argument leaves
    // "loose" where it is.
    EXPECT_EQ(repo.read("file"), "second\n");
    EXPECT_EQ(repo.read("loose"), "untracked\n");

    // stash_save takes untracked files too.
    repo.write("file", "two\n");
    ASSERT_TRUE(r.stash_save("second save"));
    EXPECT_FALSE(std::filesystem::exists(repo.dir() / "loose"));

    auto list = r.stash_list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // Index 0 is the newest entry, so "-first", pushed earlier, has moved to index 1. Git itself
    // adds the "On main: " prefix to the message.
    EXPECT_EQ((*list)[0].id, "stash@{0}");
    EXPECT_EQ((*list)[0].summary, "On main: second save");
    EXPECT_EQ((*list)[1].id, "stash@{1}");
    EXPECT_EQ((*list)[1].summary, "On main: -first");

    // Apply keeps the entry.
    ASSERT_TRUE(r.stash_apply(1));
    EXPECT_EQ(repo.read("file"), "one\n");
    EXPECT_EQ(r.stash_list()->size(), 2u);
    // The applied change has to go first, since git would not apply the same entry again over a
    // modified "file".
    repo.git({"checkout", "--", "file"});

    // Pop at an index applies and removes that entry only.
    ASSERT_TRUE(r.stash_pop_at(1));
    EXPECT_EQ(repo.read("file"), "one\n");
    list = r.stash_list();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].summary, "On main: second save");

    // A conflicting pop fails and git keeps the entry.
    repo.git({"commit", "-qam", "one"});
    // The remaining entry turns "file" from "second\n" into "two\n" while main now holds "one\n",
    // and it also carries an untracked "loose". This write therefore gives the pop a second reason
    // to fail.
    repo.write("loose", "in the way\n");
    ASSERT_FALSE(r.stash_pop());
    EXPECT_EQ(r.stash_list()->size(), 1u);

    // Relies on the failed pop having kept its entry; after this drop the list is empty and the
    // same index fails.
    ASSERT_TRUE(r.stash_drop(0));
    EXPECT_TRUE(r.stash_list()->empty());
    ASSERT_FALSE(r.stash_drop(0)) << "no entry to drop";
}

TEST(Tags, ListingCreateAndDelete) {
    Fixture repo;
    CliRepository r(repo.dir(), false);
    auto none = r.tags();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Each tag a second newer than the last, so the order is the creator dates'.
    long clock = 1800000000;
    // Increments before use, so the first tag gets 1800000001. The "@" makes git read the number
    // as seconds since the epoch. Call it before each tag whose place in the listing is checked.
    const auto tick = [&] { repo.vars.set("GIT_COMMITTER_DATE", "@" + std::to_string(++clock) + " +0000"); };
    // Holds what git's default message cleanup would change: outer spaces, a run of blank lines, a
    // line starting with "#" and a trailing blank line. The bytes beyond ASCII check that the
    // encoding passes through.
    const std::string message = "  Release one  \n\n\n# not a comment\nsecond paragraph \xc3\xa9\xe6\x97\xa5\n\n";
    tick();
    ASSERT_TRUE(r.create_tag("light", repo.base, std::string_view("   \n\t")))
        << "a blank message makes a lightweight tag";
    tick();
    ASSERT_TRUE(r.create_tag("v1", "HEAD", std::string_view(message)));
    EXPECT_EQ(repo.git({"cat-file", "-t", "v1"}), "tag\n");
    const std::string raw = repo.git({"cat-file", "tag", "v1"});
    // The headers of a raw tag object end at the first blank line, so skipping two characters past
    // that point lands on the message's own leading spaces.
    EXPECT_EQ(raw.substr(raw.find("\n\n") + 2), message) << "the message is kept byte for byte";

    // A tag of a tree and a tag of a tag.
    tick();
    // The ^{tree} suffix peels the commit to its tree, giving a tag whose target is not a commit.
    ASSERT_TRUE(r.create_tag("tree-tag", "HEAD^{tree}", std::string_view("a tree")));
    tick();
    ASSERT_TRUE(r.create_tag("tag-of-tag", "v1", std::string_view("nested")));

    auto exists = r.create_tag("v1", "HEAD", std::nullopt);
    ASSERT_FALSE(exists) << "an existing name makes git fail";

    auto tags = r.tags();
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->size(), 4u);
    // Newest creator date first; a lightweight tag's date is its commit's, which is older.
    EXPECT_EQ((*tags)[0].name, "tag-of-tag");
    EXPECT_EQ((*tags)[1].name, "tree-tag");
    EXPECT_EQ((*tags)[2].name, "v1");
    EXPECT_EQ((*tags)[3].name, "light");

    // Git picks the abbreviation length, so the expected ids are asked from git instead of being
    // cut to a fixed size. For an annotated tag this yields the id of the tag object, not of the
    // commit it points to.
    const auto short_of = [&](const std::string& rev) { return trimmed(repo.git({"rev-parse", "--short", rev})); };
    EXPECT_TRUE((*tags)[0].annotated);
    EXPECT_EQ((*tags)[0].target, short_of("v1")) << "a tag of a tag names the inner tag object";
    EXPECT_EQ((*tags)[1].target, short_of("HEAD^{tree}"));
    EXPECT_EQ((*tags)[2].target, short_of("HEAD"));
    // The listing shows the subject without its outer spaces, although the stored message keeps
    // them.
    EXPECT_EQ((*tags)[2].subject, "Release one");
    EXPECT_EQ((*tags)[2].tagger, "Test Author");
    EXPECT_TRUE((*tags)[2].date.has_value());
    EXPECT_FALSE((*tags)[3].annotated);
    EXPECT_EQ((*tags)[3].target, short_of(repo.base));
    // A lightweight tag has no message or tagger of its own, and the listing leaves both empty
    // instead of borrowing the commit's subject "base".
    EXPECT_EQ((*tags)[3].subject, "");
    EXPECT_EQ((*tags)[3].tagger, "");

    ASSERT_TRUE(r.delete_tag("light"));
    ASSERT_FALSE(r.delete_tag("light")) << "a missing tag makes git fail";
    // Four tags less "light" leaves three; the failed second delete must not remove another.
    EXPECT_EQ(r.tags()->size(), 3u);
}

}  // namespace
