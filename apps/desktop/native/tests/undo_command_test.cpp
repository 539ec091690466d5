// The undo command's checks against a scripted repository: which reads run, in which order, and
// that a refusal never reaches the apply.
#include <gtest/gtest.h>

#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/stub_repository.hpp"
#include "tarnvik_testing/temp_repo.hpp"

using namespace tarnvik_desktop;
using tarnvik_core::model::FileStatus;
using tarnvik_core::model::StatusCode;

namespace {

// One script is shared by a test and each repository opened during it: head and files are the
// answers to give, calls is the record of what was asked. An operation appends its name and a
// space, so an expected record such as "head status " ends in a space too.
struct Script {
    // No value stands for an unborn branch, one that has no commit yet.
    std::optional<std::string> head;
    std::vector<FileStatus> files;
    std::string calls;  // the operations run, in order
};

// Overrides just the reads the undo checks use and the apply itself. Each override records itself
// before it answers, so a read shows in the record even when its answer leads to a refusal.
class ScriptedRepo : public tarnvik_testing::StubRepository {
public:
    // Keeps a reference, not a copy: the command owns and drops the repository, while the record
    // has to be readable afterwards. The script must therefore outlive the repository.
    explicit ScriptedRepo(Script& s) : s_(s) {}
    tarnvik_core::Result<std::optional<tarnvik_core::model::Oid>> head_oid() override {
        s_.calls += "head ";
        return s_.head;
    }
    tarnvik_core::Result<tarnvik_core::model::Status> status() override {
        s_.calls += "status ";
        tarnvik_core::model::Status st;
        st.files = s_.files;
        return st;
    }
    // Succeeds whatever the action is, so an error reply in these tests comes from the command's
    // own checks or its decoding, not from the apply.
    tarnvik_core::Result<void> apply_undo(const tarnvik_core::undo::UndoAction& a) override {
        s_.calls += "apply:" + std::string(a.kind_name()) + " ";
        return {};
    }

private:
    Script& s_;
};

// The order of the members matters: the watch is built on the sink and the shell on both, and they
// are destroyed in the reverse order.
struct Fixture {
    Script script;
    tarnvik_testing::TempDir dir;
    RecordingSink sink;
    watch::RepoWatch watch{sink};
    Shell shell{sink, watch};
    Fixture() {
        // The factory is set for the whole process and captures this fixture's address, so one
        // fixture at a time may be alive. A second would take over the factory, and its destructor
        // would clear it for both.
        commands::set_backend_factory([this] {
            return std::make_unique<tarnvik_testing::StubBackend>(
                [this](std::string_view, bool) -> tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> {
                    return std::make_unique<ScriptedRepo>(script);
                });
        });
    }
    // Without this the factory would keep a pointer to a destroyed fixture and hand it to
    // whichever test opens a repository next.
    ~Fixture() { commands::set_backend_factory(nullptr); }

    // Both arguments are raw JSON text pasted into the request, so the second one brings its own
    // comma: ,"expectHead":"c1" gives {"path":"...","action":{...},"expectHead":"c1"}.
    std::string undo(const std::string& action, const std::string& expect_head_member = "") {
        auto args = "{\"path\":" + tarnvik_core::json::to_json(dir.path().string()) + ",\"action\":" + action +
                    expect_head_member + "}";
        // The second half of the result is the reply text: null on success, otherwise the error as
        // JSON.
        return run_command(*find_command("repo_undo"), args, shell).second;
    }
};

// Replies are compared whole, so the code, the order of the members and the exact wording are all
// fixed by these two constants.
constexpr const char* kStale =
    R"({"code":"undo_stale","message":"undo_stale: the repository has changed since this step, so undoing it now could lose work"})";
constexpr const char* kDirty =
    R"({"code":"undo_dirty","message":"undo_dirty: you have uncommitted changes that undoing this step would discard"})";

// Each row checks two things: the reply, and the record of operations. The record is what proves
// that a needless check was skipped and that a refusal stopped before the apply.
TEST(RepoUndo, ChecksRunOnlyWhenTheActionNeedsThemAndRefusalsApplyNothing) {
    // The two codes are the staged side and then the working-tree side: this file is changed but
    // not staged, the next one is staged with nothing further changed.
    const FileStatus modified{"a", std::nullopt, StatusCode::Unmodified, StatusCode::Modified};
    const FileStatus staged{"b", std::nullopt, StatusCode::Added, StatusCode::Unmodified};
    const FileStatus untracked{"u", std::nullopt, StatusCode::Untracked, StatusCode::Untracked};
    const std::string hard = R"({"kind":"restoreHead","oid":"c0","keep_changes":false})";
    const std::string soft = R"({"kind":"restoreHead","oid":"c0","keep_changes":true})";
    // The hard reset sits two sequences deep and behind a noop, so a search that stopped at the
    // first step or the first level would miss it.
    const std::string nested_hard = R"({"kind":"sequence","steps":[{"kind":"noop"},{"kind":"sequence","steps":[)" + hard + "]}]}";
    const std::string nested_checkout = R"({"kind":"sequence","steps":[{"kind":"stashPop"},{"kind":"sequence","steps":[{"kind":"checkoutRef","name":"main"}]}]})";
    struct Case {
        std::string action;
        std::string expect;  // the "expectHead" member, with its leading comma, or nothing
        std::optional<std::string> head;
        std::vector<FileStatus> files;
        std::string reply;
        std::string calls;
    };
    // The first two rows expect HEAD "zz" while it is "c1", and have a modified file as well. They
    // still apply with no read at all, because neither kind needs either check.
    const Case cases[] = {
        {R"({"kind":"noop"})", R"(,"expectHead":"zz")", "c1", {modified}, "null", "apply:noop "},
        {R"({"kind":"stashPop"})", R"(,"expectHead":"zz")", "c1", {modified}, "null", "apply:stashPop "},
        {R"({"kind":"restorePatch","patch":"p"})", R"(,"expectHead":"zz")", "c1", {}, "null", "apply:restorePatch "},
        // keep_changes: no dirty check; a moved HEAD is stale.
        {soft, R"(,"expectHead":"c1")", "c1", {modified, staged}, "null", "head apply:restoreHead "},
        {soft, R"(,"expectHead":"c2")", "c1", {}, kStale, "head "},
        // Byte-for-byte: an abbreviation or other letter case is not the same HEAD.
        {soft, R"(,"expectHead":"C1")", "c1", {}, kStale, "head "},
        {soft, R"(,"expectHead":"c")", "c1", {}, kStale, "head "},
        // Unborn branch with an expected HEAD: stale for anything touching HEAD.
        {R"({"kind":"checkoutRef","name":"main"})", R"(,"expectHead":"c1")", std::nullopt, {}, kStale, "head "},
        // No expected HEAD: no stale check at all.
        {R"({"kind":"deleteBranch","name":"t"})", R"(,"expectHead":null)", "c1", {}, "null", "apply:deleteBranch "},
        {R"({"kind":"renameBranch","from":"a","to":"b"})", "", "c9", {}, "null", "apply:renameBranch "},
        // Hard reset: untracked files alone do not block, anything tracked does.
        {hard, "", "c1", {untracked}, "null", "status apply:restoreHead "},
        {hard, "", "c1", {untracked, modified}, kDirty, "status "},
        {hard, "", "c1", {staged}, kDirty, "status "},
        // Stale before dirty; nested steps count.
        {hard, R"(,"expectHead":"c2")", "c1", {modified}, kStale, "head "},
        {nested_hard, R"(,"expectHead":"c1")", "c1", {modified}, kDirty, "head status "},
        {nested_checkout, R"(,"expectHead":"c2")", "c1", {}, kStale, "head "},
    };
    // A new fixture for each row gives an empty record and a fresh script, so no row sees the
    // operations of the one before.
    for (const auto& c : cases) {
        Fixture f;
        f.script.head = c.head;
        f.script.files = c.files;
        EXPECT_EQ(f.undo(c.action, c.expect), c.reply) << c.action << c.expect;
        EXPECT_EQ(f.script.calls, c.calls) << c.action << c.expect;
    }
}

// Decoding happens before the repository is asked anything, so these requests leave the record
// empty. The error has to name both the command and the exact problem.
TEST(RepoUndo, UndecodableActionsAreRefusedBeforeTheCommandRuns) {
    // Each pair is an action and the part of the error text it must produce. The resetmixed row
    // shows that kinds are matched by letter case, and the last row that a fault inside a nested
    // step is reported as well.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"oid":"x"})", "missing field `kind`"},
        {R"({"kind":"resetmixed","oid":"x"})",
         "unknown variant `resetmixed`, expected one of `restoreHead`, `resetMixed`, `deleteBranch`, `renameBranch`, "
         "`checkoutRef`, `sequence`, `stashPop`, `restorePatch`, `noop`"},
        {R"({"kind":"restoreHead","oid":"abc"})", "missing field `keep_changes`"},
        {R"({"kind":"resetMixed"})", "missing field `oid`"},
        {R"({"kind":"deleteBranch","name":"a","name":"b"})", "duplicate field `name`"},
        {R"({"kind":"sequence","steps":[{"kind":"checkoutRef"}]})", "missing field `name`"},
    };
    for (const auto& [action, detail] : cases) {
        Fixture f;
        auto reply = f.undo(action);
        EXPECT_NE(reply.find(detail), std::string::npos) << reply;
        EXPECT_NE(reply.find("repo_undo"), std::string::npos) << reply;
        EXPECT_EQ(f.script.calls, "") << action;
    }
    // Keys a kind does not know are ignored.
    Fixture f;
    // Here kind comes after oid, so the order of the keys does not matter. The record below also
    // shows that resetMixed, sent without an expected HEAD, reads neither HEAD nor the status.
    EXPECT_EQ(f.undo(R"({"oid":"c0","kind":"resetMixed","extra":[1,2]})"), "null");
    EXPECT_EQ(f.script.calls, "apply:resetMixed ");
}

}  // namespace
