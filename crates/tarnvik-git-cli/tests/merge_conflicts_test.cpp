// Merge, cherry-pick, rebase (plain and from a plan) and the conflict operations on real
// repositories with conflicting histories.
#include <gtest/gtest.h>

#include "support/isolated_env.hpp"
#include "tarnvik_core/conflict.hpp"
#include "tarnvik_core/rebase_plan.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/repo_snapshot.hpp"

namespace {

using tarnvik_core::MergeOutcome;
using tarnvik_core::conflict::ConflictOp;
using tarnvik_core::conflict::ConflictSegment;
using tarnvik_core::rebase::RebaseAction;
using tarnvik_core::rebase::RebaseOutcome;
using tarnvik_core::rebase::RebasePlan;
using tarnvik_git_cli::CliRepository;
using tarnvik_git_cli_tests::IsolatedRepo;
using tarnvik_testing::snapshot;
namespace fs = std::filesystem;

// Strips all trailing line ends, so one line of git output can be compared with a bare commit id.
std::string line(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// main and topic both change "file" from a common base; topic also adds "t".
struct Diverged : IsolatedRepo {
    // The order on topic matters: topic~1 adds "t" and applies cleanly to main, while the tip
    // edits line two, which main also changed, and conflicts. Main is left checked out.
    Diverged() {
        base = commit_file("file", "one\ntwo\nthree\n", "base");
        git({"checkout", "-q", "-b", "topic"});
        commit_file("t", "t\n", "topic adds t");
        topic = commit_file("file", "one\nTOPIC\nthree\n", "topic edits");
        git({"checkout", "-q", "main"});
        main = commit_file("file", "one\nMAIN\nthree\n", "main edits");
    }
    std::string base, topic, main;
};

// Returns null for any other outcome. The pointer leads into o, so it may be read only while o
// lives; on a temporary result the tests check it for null and nothing more.
const std::vector<std::string>* conflicts_of(const MergeOutcome& o) {
    auto* c = std::get_if<MergeOutcome::Conflicts>(&o.kind);
    return c ? &c->files : nullptr;
}

TEST(Merge, FastForwardMergedAndAlreadyContained) {
    Diverged repo;
    CliRepository r(repo.dir(), false);
    // Base is already an ancestor of main, so nothing moves. The outcome is still FastForward and
    // carries the unchanged tip.
    auto same = r.merge(repo.base);
    ASSERT_TRUE(same) << same.error().to_string();
    EXPECT_EQ(*same, MergeOutcome{MergeOutcome::FastForward{repo.main}});

    repo.git({"branch", "ahead", "main"});
    repo.git({"checkout", "-q", "ahead"});
    const auto next = repo.commit_file("other", "o\n", "ahead");
    // The merge acts on the checked-out branch, so main has to be current again. It is a direct
    // ancestor of ahead and can simply move forward to next.
    repo.git({"checkout", "-q", "main"});
    EXPECT_EQ(*r.merge("ahead"), MergeOutcome{MergeOutcome::FastForward{next}});
}

// Takes one object through the whole cycle: idle, stopped on a conflict, resolved but still in
// progress, finished. The state must follow the repository at every step.
TEST(Conflicts, MergeStopsResolvesAndContinues) {
    Diverged repo;
    CliRepository r(repo.dir(), false);
    auto none = r.conflict_state();
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_TRUE(r.conflict_abort()) << "nothing in progress: nothing to do";
    // Unlike abort, continuing with nothing in progress is an error.
    auto nothing = r.conflict_continue();
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().to_string(), "operation failed: no operation is in progress");

    auto merged = r.merge("topic");
    ASSERT_TRUE(merged) << merged.error().to_string();
    ASSERT_TRUE(conflicts_of(*merged));
    EXPECT_EQ(*conflicts_of(*merged), std::vector<std::string>{"file"});

    auto state = r.conflict_state();
    // The first test is whether the call succeeded, the second whether an operation is in
    // progress. An idle repository passes the first and fails the second.
    ASSERT_TRUE(state && *state);
    EXPECT_EQ((*state)->op, ConflictOp::Merge);
    EXPECT_EQ((*state)->files, std::vector<std::string>{"file"});

    auto file = r.conflict_file("file");
    ASSERT_TRUE(file) << file.error().to_string();
    EXPECT_FALSE(file->resolved);
    // The file splits into the shared line "one", the conflict block and the shared line "three",
    // so index 1 is the block.
    ASSERT_EQ(file->segments.size(), 3u);
    const auto& block = std::get<ConflictSegment::Conflict>(file->segments[1].kind);
    EXPECT_EQ(block.ours, std::vector<std::string>{"MAIN"});
    EXPECT_EQ(block.theirs, std::vector<std::string>{"TOPIC"});
    EXPECT_EQ(block.base, std::optional(std::vector<std::string>{"two"})) << "zdiff3 carries the ancestor";

    auto escape = r.conflict_file("../outside");
    ASSERT_FALSE(escape);

    // True takes the incoming side, here topic's line. False, used in the next test, keeps the
    // current branch's side.
    ASSERT_TRUE(r.resolve_conflict_side("file", true));
    EXPECT_EQ(repo.read("file"), "one\nTOPIC\nthree\n");
    EXPECT_EQ((*r.conflict_state())->files, std::vector<std::string>{}) << "resolved, still in progress";

    // The file list is empty but the merge is still open. This call makes the commit that closes
    // it.
    auto done = r.conflict_continue();
    ASSERT_TRUE(done) << done.error().to_string();
    const std::string head = line(repo.git({"rev-parse", "HEAD"}));
    EXPECT_EQ(*done, MergeOutcome{MergeOutcome::Merged{head}});
    // The output is the commit followed by its parents. Main must come first and topic second,
    // which shows a true merge commit.
    EXPECT_EQ(repo.git({"rev-list", "--parents", "-n", "1", "HEAD"}), head + " " + repo.main + " " + repo.topic + "\n");
    EXPECT_FALSE(*r.conflict_state());
}

TEST(Conflicts, ResolutionKeepsTheFileBytes) {
    IsolatedRepo repo;
    const std::string base = "caf\xe9\r\nx\r\nend";  // Latin-1, CRLF, no final newline
    repo.commit_file("f", base, "base");
    repo.git({"checkout", "-q", "-b", "topic"});
    // The bytes 0xE9, 0xFF and 0xFE do not form valid UTF-8 here, so any decoding and re-encoding
    // on the way would alter the file. Both sides change the middle line to force a conflict.
    repo.commit_file("f", "caf\xe9\r\nT\xff\r\nend", "topic");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("f", "caf\xe9\r\nM\xfe\r\nend", "main");
    CliRepository r(repo.dir(), false);
    ASSERT_TRUE(conflicts_of(*r.merge("topic")));
    ASSERT_TRUE(r.resolve_conflict_side("f", false));
    EXPECT_EQ(repo.read("f"), "caf\xe9\r\nM\xfe\r\nend");
    // The name ":f" reads the staged copy, so this catches line-end or encoding changes made
    // between the work tree and the index.
    EXPECT_EQ(repo.git({"show", ":f"}), "caf\xe9\r\nM\xfe\r\nend") << "staged as written";

    // Text from the page is written exactly.
    ASSERT_TRUE(r.resolve_conflict("f", "mine\r\n\xff"));
    EXPECT_EQ(repo.read("f"), "mine\r\n\xff");
    // Abort must bring back main's committed content, discarding the text just written.
    ASSERT_TRUE(r.conflict_abort());
    EXPECT_EQ(repo.read("f"), "caf\xe9\r\nM\xfe\r\nend");
}

TEST(Conflicts, BinaryFileTakesGitsCopyOfTheSide) {
    IsolatedRepo repo;
    // The explicit length keeps the trailing NUL, which a plain C string would lose: four letters
    // plus the NUL make 5. That NUL is what makes git treat the file as binary.
    repo.commit_file("bin", std::string("base\0", 5), "base");
    repo.git({"checkout", "-q", "-b", "topic"});
    repo.commit_file("bin", std::string("theirs\0", 7), "topic");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("bin", std::string("ours\0", 5), "main");
    CliRepository r(repo.dir(), false);
    ASSERT_TRUE(conflicts_of(*r.merge("topic")));
    auto file = r.conflict_file("bin");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->binary);
    EXPECT_FALSE(file->resolved);
    // A binary file has no line blocks to offer, so it can only be settled by taking a whole side.
    EXPECT_TRUE(file->segments.empty());
    ASSERT_TRUE(r.resolve_conflict_side("bin", true));
    EXPECT_EQ(repo.read("bin"), std::string("theirs\0", 7));
    EXPECT_TRUE((*r.conflict_state())->files.empty());
}

TEST(CherryPick, OriginNoCommitConflictAndAbort) {
    Diverged repo;
    CliRepository r(repo.dir(), false);
    // This is the commit that only adds "t", a file main lacks, so picking it cannot conflict.
    const std::string adds_t = line(repo.git({"rev-parse", "topic~1"}));

    // The first flag adds the line naming the source commit; the second stages the change without
    // committing.
    auto picked = r.cherry_pick_opts(adds_t, true, false);
    ASSERT_TRUE(picked) << picked.error().to_string();
    const std::string head = line(repo.git({"rev-parse", "HEAD"}));
    EXPECT_EQ(*picked, MergeOutcome{MergeOutcome::Merged{head}});
    // The message ends in its own newline and git log adds one more after the entry, hence the two
    // at the end.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}),
              "topic adds t\n\n(cherry picked from commit " + adds_t + ")\n\n");

    // Drops the picked commit so that the next pick finds "t" missing again.
    repo.git({"reset", "-q", "--hard", repo.main});
    auto staged = r.cherry_pick_opts(adds_t, false, true);
    ASSERT_TRUE(staged);
    EXPECT_EQ(*staged, MergeOutcome{MergeOutcome::Merged{repo.main}}) << "no commit: HEAD unchanged";
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "t\n");
    // Clears the staged file. Otherwise it would be part of the snapshot below and could stop the
    // next pick from starting.
    repo.git({"reset", "-q", "--hard", repo.main});

    const auto before = snapshot(repo);
    // This commit edits line two, which main changed as well, so the pick must stop.
    auto conflicted = r.cherry_pick_opts(repo.topic, false, false);
    ASSERT_TRUE(conflicted);
    ASSERT_TRUE(conflicts_of(*conflicted));
    EXPECT_EQ((*r.conflict_state())->op, ConflictOp::CherryPick);
    ASSERT_TRUE(r.conflict_abort());
    EXPECT_EQ(snapshot(repo), before);

    // For git cherry-pick "-n" is a real option, so it must be refused where a commit is expected.
    auto refused = r.cherry_pick_opts("-n", false, false);
    ASSERT_FALSE(refused);
}

TEST(Rebase, OntoCompletesOrStopsAndAborts) {
    Diverged repo;
    CliRepository r(repo.dir(), false);
    repo.git({"branch", "clean", repo.base});
    repo.git({"checkout", "-q", "clean"});
    // The new file exists on neither main nor topic, so this branch replays onto main without a
    // conflict.
    repo.commit_file("c", "c\n", "clean change");
    // With main current, the call has to rebase a branch that is not checked out.
    repo.git({"checkout", "-q", "main"});
    auto done = r.rebase_branch_onto("clean", "main");
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(line(repo.git({"rev-parse", "clean~1"})), repo.main);
    EXPECT_EQ(*done, RebaseOutcome{RebaseOutcome::Completed{line(repo.git({"rev-parse", "HEAD"}))}});

    // Topic is checked out before the snapshot, so an exact match after the abort includes being
    // back on topic.
    repo.git({"checkout", "-q", "topic"});
    const auto before = snapshot(repo);
    // The commit adding "t" replays cleanly and the edit of "file" then stops, so the abort also
    // has to undo a commit already replayed.
    auto stopped = r.rebase_branch_onto("topic", "main");
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(std::holds_alternative<RebaseOutcome::Conflicts>(stopped->kind));
    EXPECT_EQ((*r.conflict_state())->op, ConflictOp::Rebase);
    ASSERT_TRUE(r.conflict_abort());
    EXPECT_EQ(snapshot(repo), before) << "abort returns to the start";

    // Continue after resolving finishes the rebase.
    ASSERT_TRUE(r.rebase_branch_onto("topic", "main"));
    // This text differs from main's version, so the replayed commit keeps a change and is not
    // empty.
    ASSERT_TRUE(r.resolve_conflict("file", "one\nBOTH\nthree\n"));
    auto cont = r.conflict_continue();
    ASSERT_TRUE(cont) << cont.error().to_string();
    // A finished rebase is reported here as Merged, because continue returns a MergeOutcome
    // whichever operation was open.
    EXPECT_TRUE(std::holds_alternative<MergeOutcome::Merged>(cont->kind));
    EXPECT_FALSE(*r.conflict_state());
    EXPECT_EQ(repo.git({"log", "--format=%s", "main..topic"}), "topic edits\ntopic adds t\n");
    EXPECT_EQ(repo.read("file"), "one\nBOTH\nthree\n");
}

// Five commits on main after the base; the plan rewrites them.
struct Linear : IsolatedRepo {
    Linear() {
        base = commit_file("f0", "0\n", "base");
        // Every commit adds a file of its own, so commits can be dropped or combined without
        // conflicts and the final tree shows which ones survived. The ids are stored oldest first.
        for (int i = 1; i <= 5; ++i) ids.push_back(commit_file("f" + std::to_string(i), "x\n", "c" + std::to_string(i)));
    }
    std::string base;
    std::vector<std::string> ids;
};

// Needs five ids, oldest first. With c1 to c5 the result is two commits: c1 as it was, and c2
// joined by c3 and c5. The squash message replaces c2's new wording, the fixup leaves that message
// alone, and c4 disappears.
RebasePlan rewrite_plan(const std::string& onto, const std::vector<std::string>& ids) {
    return RebasePlan{onto,
                      {{ids[0], RebaseAction::Pick, std::nullopt},
                       {ids[1], RebaseAction::Reword, "Reworded \xc3\xa9\xe6\x97\xa5\n\nSecond paragraph.\n"},
                       {ids[2], RebaseAction::Squash, "Squashed two into one\n"},
                       {ids[3], RebaseAction::Drop, std::nullopt},
                       {ids[4], RebaseAction::Fixup, std::nullopt}}};
}

// The rewritten history, newest first: subject lines and full messages.
void expect_rewritten(IsolatedRepo& repo, const std::string& base) {
    EXPECT_EQ(repo.git({"log", "--format=%s", base + "..HEAD"}), "Squashed two into one\nc1\n");
    // The raw commit object has header lines, a blank line and then the message. Cutting after the
    // first blank line compares the stored message exactly, without log formatting.
    const std::string msg = repo.git({"cat-file", "commit", "HEAD"});
    EXPECT_EQ(msg.substr(msg.find("\n\n") + 2), "Squashed two into one\n");
    // The fixup brings in f5 although c5's own message is gone.
    EXPECT_EQ(repo.git({"ls-tree", "--name-only", "HEAD"}), "f0\nf1\nf2\nf3\nf5\n") << "f4 was dropped";
    const std::string first = repo.git({"cat-file", "commit", "HEAD~1"});
    EXPECT_EQ(first.substr(first.find("\n\n") + 2), "c1\n");
}

TEST(Rebase, PlanRewritesHistoryInEveryKindOfRepository) {
    {
        SCOPED_TRACE("plain repository");
        Linear repo;
        CliRepository r(repo.dir(), false);
        auto plan = rewrite_plan(repo.base, repo.ids);
        // Turning the squash and the fixup into picks keeps c2's new message visible. Only c4 is
        // still dropped, so four commits remain and the reworded one is HEAD~2.
        plan.steps[2].action = RebaseAction::Pick;  // reword only, checked below
        plan.steps[2].newMessage.reset();
        plan.steps[4].action = RebaseAction::Pick;
        auto out = r.rebase(plan);
        ASSERT_TRUE(out) << out.error().to_string();
        EXPECT_EQ(repo.git({"log", "--format=%s", repo.base + "..HEAD"}), "c5\nc3\nReworded \xc3\xa9\xe6\x97\xa5\nc1\n");
        const std::string raw = repo.git({"cat-file", "commit", "HEAD~2"});
        EXPECT_EQ(raw.substr(raw.find("\n\n") + 2), "Reworded \xc3\xa9\xe6\x97\xa5\n\nSecond paragraph.\n");
        // Neither the instruction file nor the message folder may remain after a completed rebase.
        EXPECT_FALSE(fs::exists(repo.dir() / ".git" / "tarnvik-rebase-todo"));
        EXPECT_FALSE(fs::exists(repo.dir() / ".git" / "tarnvik-rebase-msgs"));
    }
    {
        SCOPED_TRACE("linked work tree");
        Linear repo;
        // The space and quotes would break the path apart if it reached a shell command without
        // quoting.
        const fs::path wt = repo.root() / "linked dir 'q'";
        // Git does not check out one branch in two work trees by default, so the linked tree gets
        // its own branch at main's tip.
        repo.git({"worktree", "add", "-q", "-b", "wt", wt.string(), "HEAD"});
        CliRepository r(wt, false);
        auto out = r.rebase(rewrite_plan(repo.base, repo.ids));
        ASSERT_TRUE(out) << out.error().to_string();
        auto& g = repo;
        EXPECT_EQ(g.git_in(wt, {"log", "--format=%s", repo.base + "..HEAD"}), "Squashed two into one\nc1\n");
        EXPECT_EQ(line(g.git({"rev-parse", "main"})), repo.ids[4]) << "main is untouched";
    }
    {
        SCOPED_TRACE("submodule");
        Linear sub;
        IsolatedRepo super;
        super.commit_file("top", "t\n", "top");
        // Git can refuse to clone a submodule from a local path by default; this setting allows it
        // for the one command.
        super.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.dir().string(), "sub"});
        const fs::path sd = super.dir() / "sub";
        super.git_in(sd, {"checkout", "-q", "-b", "work"});
        // The .git file only points to the real git folder, so nothing can be created beneath it.
        // This makes sure the case is really being tested.
        ASSERT_TRUE(fs::is_regular_file(sd / ".git")) << "the submodule's .git is a file";
        CliRepository r(sd, false);
        // The submodule is a clone, so the ids recorded in the source repository name the same
        // commits here.
        auto out = r.rebase(rewrite_plan(sub.base, sub.ids));
        ASSERT_TRUE(out) << out.error().to_string();
        EXPECT_EQ(super.git_in(sd, {"log", "--format=%s", sub.base + "..HEAD"}), "Squashed two into one\nc1\n");
    }
}

// Runs the unaltered plan and compares the stored messages and the final tree, where the cases
// above compare mostly subject lines.
TEST(Rebase, PlanFullCheck) {
    Linear repo;
    CliRepository r(repo.dir(), false);
    auto out = r.rebase(rewrite_plan(repo.base, repo.ids));
    ASSERT_TRUE(out) << out.error().to_string();
    expect_rewritten(repo, repo.base);
}

TEST(Rebase, UntrustedHooksStayOffInExecLines) {
    // The trusted round is the control: it proves that these hooks do run during such a rebase, so
    // a missing marker in the untrusted round means they were held back.
    for (bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        Linear repo;
        // The marker lies outside the work tree, so writing it does not make the repository dirty
        // in the middle of a rebase.
        const fs::path marker = repo.root() / "hook-ran";
        for (const char* hook : {"commit-msg", "pre-commit", "post-commit", "post-rewrite"}) {
            const fs::path h = repo.dir() / ".git" / "hooks" / hook;
            IsolatedRepo::write_file_abs(h, "#!/bin/sh\necho " + std::string(hook) + " >> '" + marker.string() + "'\n");
            // Git skips hooks that are not executable, and without this the untrusted round would
            // pass for the wrong reason.
            fs::permissions(h, fs::perms::owner_all);
        }
        CliRepository r(repo.dir(), trusted);
        auto out = r.rebase(rewrite_plan(repo.base, repo.ids));
        ASSERT_TRUE(out) << out.error().to_string();
        expect_rewritten(repo, repo.base);
        EXPECT_EQ(fs::exists(marker), trusted);
    }
}

TEST(Rebase, RefusesLinksAndForeignLinesBeforeRunning) {
    Linear repo;
    CliRepository r(repo.dir(), false);
    // A link left where the instruction file goes is replaced, never written through.
    const fs::path victim = repo.root() / "victim";
    IsolatedRepo::write_file_abs(victim, "keep\n");
    fs::create_symlink(victim, repo.dir() / ".git" / "tarnvik-rebase-todo");
    fs::create_directories(repo.dir() / ".git" / "tarnvik-rebase-msgs");
    // The same trap is set in the message folder, since writing through this link would also
    // overwrite the victim.
    fs::create_symlink(victim, repo.dir() / ".git" / "tarnvik-rebase-msgs" / "1");
    auto out = r.rebase(rewrite_plan(repo.base, repo.ids));
    ASSERT_TRUE(out) << out.error().to_string();
    // The path is relative to the work tree and leads to the victim beside it. Its content changes
    // if either link is followed for writing.
    EXPECT_EQ(repo.read("../victim"), "keep\n");
    expect_rewritten(repo, repo.base);

    // An id that would add a line to git's instruction list never reaches it.
    Linear again;
    // The first repository now has a rewritten history, so the refusals are checked on a fresh
    // one.
    CliRepository r2(again.dir(), false);
    const auto before = snapshot(again);
    auto plan = rewrite_plan(again.base, again.ids);
    // Written out as is, the part after the newline would become an instruction of its own, and
    // git runs exec lines as shell commands. The missing "pwned" file shows that it did not run.
    plan.steps[0].oid = again.ids[0] + "\nexec touch pwned";
    auto refused = r2.rebase(plan);
    ASSERT_FALSE(refused);
    EXPECT_EQ(snapshot(again), before);
    EXPECT_FALSE(fs::exists(again.dir() / "pwned"));

    plan.steps[0].oid = "-x";
    ASSERT_FALSE(r2.rebase(plan));
    // A plan without steps is refused with the same message as one that drops everything.
    RebasePlan empty{again.base, {}};
    auto no_steps = r2.rebase(empty);
    ASSERT_FALSE(no_steps);
    EXPECT_EQ(no_steps.error().to_string(), "operation failed: a plan cannot drop every commit");
}

TEST(Rebase, PlanStoppingOnAConflictContinues) {
    Diverged repo;
    CliRepository r(repo.dir(), false);
    repo.git({"checkout", "-q", "topic"});
    const std::string adds_t = line(repo.git({"rev-parse", "topic~1"}));
    // The first step applies cleanly and the second conflicts in "file". The stop therefore falls
    // on the reworded commit, and its new message must survive until the rebase is continued.
    RebasePlan plan{repo.main,
                    {{adds_t, RebaseAction::Pick, std::nullopt},
                     {repo.topic, RebaseAction::Reword, "topic edits, reworded\n"}}};
    auto out = r.rebase(plan);
    ASSERT_TRUE(out) << out.error().to_string();
    ASSERT_EQ(*out, RebaseOutcome{RebaseOutcome::Conflicts{{"file"}}});
    // During a rebase git calls the commit being replayed "theirs", so this keeps topic's edit on
    // top of main.
    ASSERT_TRUE(r.resolve_conflict_side("file", true));
    auto cont = r.conflict_continue();
    ASSERT_TRUE(cont) << cont.error().to_string();
    EXPECT_TRUE(std::holds_alternative<MergeOutcome::Merged>(cont->kind));
    EXPECT_EQ(repo.git({"log", "--format=%s", "main..HEAD"}), "topic edits, reworded\ntopic adds t\n");
}

}  // namespace

namespace {

// The state files of a linked work tree live in its own git folder, not in the main ".git".
TEST(Conflicts, LinkedWorkTreeStopsContinuesAndAborts) {
    Diverged repo;
    const fs::path wt = repo.root() / "linked";
    // The linked tree gets a new branch at topic's tip, so the rebase rewrites wt and leaves topic
    // where it was.
    repo.git({"worktree", "add", "-q", "-b", "wt", wt.string(), "topic"});
    CliRepository r(wt, false);
    const std::string adds_t = line(repo.git({"rev-parse", "topic~1"}));
    // Here the reworded step comes before the stop, so its message must already be applied when
    // the second step conflicts.
    RebasePlan plan{repo.main,
                    {{adds_t, RebaseAction::Reword, "adds t, reworded\n"}, {repo.topic, RebaseAction::Pick, std::nullopt}}};
    auto out = r.rebase(plan);
    ASSERT_TRUE(out) << out.error().to_string();
    ASSERT_EQ(*out, RebaseOutcome{RebaseOutcome::Conflicts{{"file"}}});
    auto state = r.conflict_state();
    ASSERT_TRUE(state && *state);
    EXPECT_EQ((*state)->op, ConflictOp::Rebase);
    // Both objects share one repository but look at different work trees, so the open rebase must
    // be visible through the first alone.
    CliRepository main_tree(repo.dir(), false);
    EXPECT_FALSE(*main_tree.conflict_state()) << "the main work tree has nothing in progress";

    ASSERT_TRUE(r.resolve_conflict_side("file", true));
    auto cont = r.conflict_continue();
    ASSERT_TRUE(cont) << cont.error().to_string();
    EXPECT_EQ(repo.git_in(wt, {"log", "--format=%s", "main..HEAD"}), "topic edits\nadds t, reworded\n");

    // A merge stopped there is aborted there.
    repo.git_in(wt, {"checkout", "-q", "-b", "again", repo.topic});
    ASSERT_TRUE(conflicts_of(*r.merge("main")));
    EXPECT_EQ((*r.conflict_state())->op, ConflictOp::Merge);
    ASSERT_TRUE(r.conflict_abort());
    EXPECT_FALSE(*r.conflict_state());
}

}  // namespace
