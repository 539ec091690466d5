// The branch and tag commands through the dispatcher on real repositories; every recovery point is
// handed to the undo command and must give the repository back as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/git_commands.hpp"
#include "tarnvik_desktop/commands/branch.hpp"
#include "tarnvik_testing/repo_snapshot.hpp"
#include "tarnvik_testing/stub_repository.hpp"

using nlohmann::json;
using tarnvik_desktop_tests::GitCommands;
using tarnvik_testing::snapshot;

namespace {

// Starts with two commits on main and a branch side left at the first one. Side is thus an
// ancestor of main, and switching between them changes the text of "file".
struct Repo : GitCommands {
    Repo() {
        base = commit_file("file", "base\n", "base");
        second = commit_file("file", "second\n", "second");
        git({"branch", "side", base});
    }
    std::string base, second;

    // Takes the arguments by value and adds the path, so callers leave it out. A failed call is
    // recorded and yields null, the same value as a successful null reply; the expectation inside
    // is what tells them apart.
    json ok(std::string_view name, json args) {
        args["path"] = dir().string();
        auto [good, reply] = run(name, args.dump());
        EXPECT_TRUE(good) << name << " " << args.dump() << " -> " << reply;
        return good ? json::parse(reply) : json();
    }
    // The reply is parsed even though the call failed, because failures are JSON too and the
    // callers look at the code or the message.
    json fails(std::string_view name, json args) {
        args["path"] = dir().string();
        auto [good, reply] = run(name, args.dump());
        EXPECT_FALSE(good) << name << " " << args.dump() << " -> " << reply;
        return json::parse(reply);
    }
    // Applies a point's action through the undo command, as the page does with HEAD after the step.
    void undo(const json& point) {
        // HEAD is read after the step because the undo compares expectHead with the current commit
        // and refuses when they differ.
        std::string head = git({"rev-parse", "HEAD"});
        // git ends its output with a line feed, which would make the id differ from the real one.
        head.pop_back();
        ok("repo_undo", {{"action", point["action"]}, {"expectHead", head}});
    }
};

TEST(BranchCommands, CheckoutPointsSwitchBack) {
    // The fields are functions because commit ids exist only once a Repo does, and each case
    // builds its own.
    struct Case {
        const char* what;
        std::function<void(Repo&)> setup;
        std::function<std::string(Repo&)> target;
        std::function<json(Repo&)> action;
    };
    const std::vector<Case> cases = {
        {"from a branch", [](Repo&) {}, [](Repo&) { return std::string("side"); },
         [](Repo&) { return json{{"kind", "checkoutRef"}, {"name", "main"}}; }},
        {"from a detached HEAD: back to the full commit id", [](Repo& r) { r.git({"checkout", "-q", r.base}); },
         [](Repo&) { return std::string("main"); },
         [](Repo& r) { return json{{"kind", "checkoutRef"}, {"name", r.base}}; }},
        {"with local changes carried along", [](Repo& r) { r.write("untracked", "u\n"); r.write("file", "edited\n"); },
         [](Repo& r) { return r.second; },
         [](Repo&) { return json{{"kind", "checkoutRef"}, {"name", "main"}}; }},
        {"to a tag", [](Repo& r) { r.git({"tag", "v1", r.base}); }, [](Repo&) { return std::string("v1"); },
         [](Repo&) { return json{{"kind", "checkoutRef"}, {"name", "main"}}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Repo repo;
        c.setup(repo);
        // Taken after the setup, so the undo must also give back a detached HEAD, a tag or local
        // edits made there.
        const auto before = snapshot(repo);
        const std::string target = c.target(repo);
        json point = repo.ok("repo_checkout", {{"refname", target}});
        // The label names the target, while the action names the place that was left: the branch
        // if there was one, otherwise the full commit id.
        EXPECT_EQ(point, (json{{"label", "Switched to " + target},
                               {"action", c.action(repo)},
                               {"undoable", true},
                               {"key", "undo.label.switched"},
                               {"args", {{"ref", target}}}}));
        // Without this a checkout that did nothing would pass the round trip below.
        EXPECT_NE(snapshot(repo), before);
        repo.undo(point);
        EXPECT_EQ(snapshot(repo), before);
    }
}

TEST(BranchCommands, CheckoutFailuresChangeNothing) {
    Repo repo;
    repo.commit_file("only-main", "m\n", "only on main");
    repo.write("only-main", "local edit\n");  // side lacks the file: switching would lose the edit
    const auto before = snapshot(repo);
    EXPECT_EQ(repo.fails("repo_checkout", {{"refname", "side"}})["code"], "git_failed");
    // "-f" would be read by git as an option that forces the switch, so such a name is refused
    // before it is used as a ref. The message quotes the refused text.
    EXPECT_EQ(repo.fails("repo_checkout", {{"refname", "-f"}}),
              (json{{"code", "git_failed"},
                    {"message", "operation failed: refusing option-shaped or empty ref/remote: \"-f\""}}));
    // One snapshot covers both refusals: neither the local edit nor HEAD may have moved.
    EXPECT_EQ(snapshot(repo), before);

    // The forced switch goes through, has no point, and loses the edit.
    EXPECT_EQ(repo.ok("repo_checkout_force", {{"refname", "side"}}), json());
    // Side has no such file, so the forced switch removes it together with the edit.
    EXPECT_FALSE(std::filesystem::exists(repo.dir() / "only-main"));
}

TEST(BranchCommands, CheckoutWithNoReadablePositionIsANoopPoint) {
    // No branch name is available, as with a detached HEAD, and reading the commit fails, so there
    // is nothing to switch back to. The checkout itself succeeds.
    struct NoHead : tarnvik_testing::StubRepository {
        tarnvik_core::Result<std::optional<std::string>> current_branch() override { return std::nullopt; }
        tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> head_oid() override {
            return std::unexpected(tarnvik_core::Error::git_failed("could not read HEAD"));
        }
        tarnvik_core::Result<void> checkout(std::string_view) override { return {}; }
    } repo;
    // Calls the command's function directly, since the stub has to take the place of a real
    // repository.
    auto point = tarnvik_desktop::commands::branch::checkout(repo, "x");
    ASSERT_TRUE(point);
    // A switch that already took place must not be reported as failed because the old position is
    // unknown; the point simply has nothing to do.
    EXPECT_TRUE(point->action.as<tarnvik_core::undo::UndoAction::Noop>());
    EXPECT_TRUE(point->undoable);
}

TEST(BranchCommands, CreateBranchPointsDeleteAndSwitchBack) {
    // The flags give the position before the call and whether the call should switch; together
    // they decide if the point needs a switch back.
    struct Case {
        const char* what;
        bool detached;
        bool checkout;
        std::function<std::string(Repo&)> from;
        std::function<std::string(Repo&)> start;  // the commit the branch must start at
        std::function<json(Repo&)> back;          // the switch back, when the point needs one
    };
    // Yields null JSON, which the loop reads as "the action is the deletion alone".
    const auto none = [](Repo&) { return json(); };
    // The starts show the trimming: a start of blanks means HEAD, which is the second commit on
    // main, and "  side \n" means side, which is the base commit.
    const std::vector<Case> cases = {
        {"blank start is HEAD, no switch", false, false, [](Repo&) { return std::string(" \t "); },
         [](Repo& r) { return r.second; }, none},
        {"trimmed start with a switch from main", false, true, [](Repo&) { return std::string("  side \n"); },
         [](Repo& r) { return r.base; }, [](Repo&) { return json{{"kind", "checkoutRef"}, {"name", "main"}}; }},
        {"no switch from a detached HEAD", true, false, [](Repo&) { return std::string(""); },
         [](Repo& r) { return r.base; }, none},
        // git cannot delete the branch it is on: the point first goes back to the detached commit.
        {"switch from a detached HEAD", true, true, [](Repo& r) { return r.second; },
         [](Repo& r) { return r.second; },
         [](Repo& r) { return json{{"kind", "checkoutRef"}, {"name", r.base}}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Repo repo;
        // Detaching comes before the snapshot, so the undo has to return to the detached commit
        // and not to main.
        if (c.detached) repo.git({"checkout", "-q", repo.base});
        const auto before = snapshot(repo);
        json point = repo.ok("repo_create_branch", {{"name", "topic"}, {"checkout", c.checkout}, {"from", c.from(repo)}});
        const std::string at = c.start(repo);
        // rev-parse ends its output with a line feed, so the expected id gets one too.
        EXPECT_EQ(repo.git({"rev-parse", "refs/heads/topic"}), at + "\n");
        // The action records the commit the branch was created at, so the undo can refuse if the
        // branch has moved since.
        json del = {{"kind", "deleteBranch"}, {"name", "topic"}, {"at", at}};
        const json back = c.back(repo);
        // The order of the steps is part of what is checked. For the trimmed start they are
        // checkoutRef main, then deleteBranch topic at the base commit; the other way round git
        // would refuse, as topic is still checked out.
        json action = back.is_null() ? del : json{{"kind", "sequence"}, {"steps", {back, del}}};
        EXPECT_EQ(point, (json{{"label", "Created branch topic"},
                               {"action", action},
                               {"undoable", true},
                               {"key", "undo.label.createdBranch"},
                               {"args", {{"name", "topic"}}}}));
        repo.undo(point);
        EXPECT_EQ(snapshot(repo), before);
    }
}

TEST(BranchCommands, CreateBranchRefusalsAndFailures) {
    Repo repo;
    const auto before = snapshot(repo);
    EXPECT_EQ(repo.fails("repo_create_branch", {{"name", "topic"}, {"checkout", false}, {"from", " -x"}})["message"],
              "operation failed: refusing option-shaped or empty ref/remote: \"-x\"")
        << "the trimmed start is what is checked";
    // A branch named side already exists, so git refuses to create it and no switch takes place.
    EXPECT_EQ(repo.fails("repo_create_branch", {{"name", "side"}, {"checkout", true}, {"from", ""}})["code"],
              "git_failed");
    EXPECT_EQ(snapshot(repo), before);

    // A checkout that fails after the branch is made leaves the branch and answers the failure.
    repo.commit_file("only-main", "m\n", "only on main");
    // Side lacks this file, so switching there would lose the edit. That lets the creation succeed
    // and the checkout after it fail.
    repo.write("only-main", "local edit\n");
    EXPECT_EQ(repo.fails("repo_create_branch", {{"name", "t2"}, {"checkout", true}, {"from", "side"}})["code"],
              "git_failed");
    EXPECT_NE(repo.git({"branch", "--list", "t2"}), "");
}

TEST(BranchCommands, RenameRoundTripAndCollisions) {
    Repo repo;
    const auto before = snapshot(repo);
    json point = repo.ok("repo_rename_branch", {{"old", "side"}, {"newName", "feature/x"}});
    // The action records the rename as it was done, from side to feature/x, and the undo carries
    // it out in reverse.
    EXPECT_EQ(point.dump(), json({{"label", "Renamed side \u2192 feature/x"},
                                  {"action", {{"kind", "renameBranch"}, {"from", "side"}, {"to", "feature/x"}}},
                                  {"undoable", true},
                                  {"key", "undo.label.renamed"},
                                  {"args", {{"new", "feature/x"}, {"old", "side"}}}})
                                .dump());
    repo.undo(point);
    EXPECT_EQ(snapshot(repo), before);

    // The current branch renamed and back: HEAD follows.
    repo.undo(repo.ok("repo_rename_branch", {{"old", "main"}, {"newName", "trunk"}}));
    // Renaming the checked-out branch does not move its commit, so the expectHead sent with the
    // undo still matches.
    EXPECT_EQ(snapshot(repo), before);

    // The name main is taken. The refusal must leave both branches in place, which the snapshot
    // after it checks.
    EXPECT_EQ(repo.fails("repo_rename_branch", {{"old", "side"}, {"newName", "main"}})["code"], "git_failed");
    EXPECT_EQ(snapshot(repo), before);
}

TEST(BranchCommands, DeleteAndMerged) {
    Repo repo;
    // Starts at the base commit and gets one commit that main does not have, so it counts as
    // unmerged.
    repo.git({"checkout", "-q", "-b", "unmerged", repo.base});
    repo.commit_file("u", "u\n", "unmerged work");
    // git does not delete the branch it is on, so the test leaves it first.
    repo.git({"checkout", "-q", "main"});
    // Side points at the base commit, which is in main's history. An unknown branch below answers
    // false like an unmerged one, while an option-shaped name is an error.
    EXPECT_EQ(repo.ok("branch_merged", {{"name", "side"}}), true);
    EXPECT_EQ(repo.ok("branch_merged", {{"name", "unmerged"}}), false);
    EXPECT_EQ(repo.ok("branch_merged", {{"name", "no-such-branch"}}), false);
    EXPECT_EQ(repo.fails("branch_merged", {{"name", "-x"}})["code"], "git_failed");
    // The unmerged branch is deleted without complaint and the reply is null: there is no recovery
    // point for this command.
    EXPECT_EQ(repo.ok("repo_delete_branch", {{"name", "unmerged"}}), json());
    EXPECT_EQ(repo.git({"branch", "--list", "unmerged"}), "");
    // Main is checked out, so even this deletion, which does not ask about merging, is refused by
    // git.
    EXPECT_EQ(repo.fails("repo_delete_branch", {{"name", "main"}})["code"], "git_failed");
}

TEST(TagCommands, ListCreateDelete) {
    Repo repo;
    EXPECT_EQ(repo.ok("repo_tags", json::object()), json::array());
    // A message of blanks gives a lightweight tag, as the annotated flag of "light" shows further
    // down.
    EXPECT_EQ(repo.ok("repo_create_tag", {{"name", "light"}, {"target", repo.base}, {"message", "  "}}), json());
    repo.vars.set("GIT_COMMITTER_DATE", "@1800000000 +0000");  // newer than every commit
    EXPECT_EQ(repo.ok("repo_create_tag", {{"name", "v1"}, {"target", "HEAD"}, {"message", " spaced \n"}}), json());
    EXPECT_EQ(repo.fails("repo_create_tag", {{"name", "v2"}, {"target", ""}, {"message", "m"}}),
              (json{{"code", "git_failed"},
                    {"message", "operation failed: refusing option-shaped or empty ref/remote: \"\""}}));
    json tags = repo.ok("repo_tags", json::object());
    ASSERT_EQ(tags.size(), 2u);
    // The later committer date puts v1 first although it was created second.
    EXPECT_EQ(tags[0]["name"], "v1");
    EXPECT_EQ(tags[0]["annotated"], true);
    // The subject in the list is trimmed; the stored message is not, as the raw tag object below
    // shows.
    EXPECT_EQ(tags[0]["subject"], "spaced");
    // A lightweight tag has no object of its own, so its date is the commit's and tagger and
    // subject are empty. Taking seven characters of the short id also drops the line feed.
    EXPECT_EQ(tags[1], (json{{"name", "light"},
                             {"annotated", false},
                             {"target", repo.git({"rev-parse", "--short", repo.base}).substr(0, 7)},
                             {"date", std::stoll(repo.git({"log", "-1", "--format=%ct", repo.base}))},
                             {"tagger", ""},
                             {"subject", ""}}));
    // A raw tag object is a block of headers, a blank line and then the message, so the text after
    // the first empty line is the message as stored.
    const std::string raw = repo.git({"cat-file", "tag", "v1"});
    EXPECT_EQ(raw.substr(raw.find("\n\n") + 2), " spaced \n") << "the message is not trimmed";
    EXPECT_EQ(repo.ok("repo_delete_tag", {{"name", "light"}}), json());
    // The tag is already gone, and deleting it again is a failure instead of a silent success.
    EXPECT_EQ(repo.fails("repo_delete_tag", {{"name", "light"}})["code"], "git_failed");
}

}  // namespace
