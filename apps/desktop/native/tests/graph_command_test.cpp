// The history graph and fork-base commands end to end: real repositories, the command table's own
// argument reading and error contract, the git backend.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <set>

#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/commands/graph.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/scoped_env.hpp"
#include "tarnvik_testing/temp_repo.hpp"

using namespace tarnvik_desktop;
using nlohmann::json;

namespace {

// A repository whose HOME and identity this process's git children share, opened through the git
// backend.
struct Repo : tarnvik_testing::TempRepo {
    // The backend factory is shared state outside this object, set here and cleared in the
    // destructor, so a Repo has to live for as long as a test calls commands. The variables go in
    // first, so that git children started later by those commands run with the fixture's
    // environment.
    Repo() {
        vars.set_all(env());
        commands::set_backend_factory([] { return std::make_unique<tarnvik_git_cli::CliBackend>(); });
    }
    ~Repo() { commands::set_backend_factory(nullptr); }
    std::string rev(const std::string& r) {
        auto out = git({"rev-parse", r});
        return out.substr(0, out.find('\n'));
    }
    tarnvik_testing::ScopedEnv vars;
};

// This process's peak resident memory (VmHWM) in KiB; reset_peak() brings it down to the present.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
// Takes the value from the line that begins with the label: substr(6) drops the six characters of
// "VmHWM:", then stol skips the blanks and stops at the unit. Without such a line the result is
// -1, which the memory test catches by asking for a positive baseline.
long peak_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// The reply is kept twice: parsed in value for comparing fields, and raw in text for failure
// messages, substring searches and the check on the reply's size. When ok is false, value holds
// the error instead of the result.
struct Called {
    bool ok;
    json value;
    std::string text;
};

// Runs one command with a sink, watch and shell of its own, so these carry nothing from one call
// to the next. They are declared in the order they depend on each other: the watch is built on the
// sink, the shell on both. Error replies are parsed like results, so a reply that is not JSON
// throws here.
Called call(std::string_view name, const json& args) {
    RecordingSink sink;
    watch::RepoWatch w{sink};
    Shell shell{sink, w};
    const auto* cmd = find_command(name);
    EXPECT_NE(cmd, nullptr) << name;
    auto [ok, text] = run_command(*cmd, args.dump(), shell);
    return {ok, json::parse(text), text};
}

// The order of the list is kept, so two results can be compared row by row; an entry without an
// oid throws.
std::vector<std::string> oids_of(const json& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.at("oid"));
    return out;
}

// Drops order and duplicates, for checks that ask only which commits are present. The size of such
// a set is the number of distinct commits.
std::set<std::string> set_of(std::vector<std::string> v) { return {v.begin(), v.end()}; }

// main: one, two, merge of feature (f1, f2 from one), three; topic (t1) from two, unmerged; a tag.
class GraphRepo : public ::testing::Test {
protected:
    // The order of these steps shapes the graph. The feature branch leaves main at one, before two
    // exists, and topic leaves at two, before the merge. So topic reaches t1, two and one, but
    // neither f1 nor f2, and HEAD ends on main at three.
    void SetUp() override {
        one = repo.commit_file("a", "1\n", "one");
        repo.git({"tag", "-a", "-m", "v1", "v1"});
        repo.git({"checkout", "-q", "-b", "feature"});
        f1 = repo.commit_file("f", "1\n", "f1");
        f2 = repo.commit_file("f", "2\n", "f2");
        repo.git({"checkout", "-q", "main"});
        // The subject has no "th" but the body does, which lets the filter test show that grep
        // looks at the whole message.
        two = repo.commit_file("a", "2\n", "two\n\nwith a body");
        repo.git({"checkout", "-q", "-b", "topic"});
        t1 = repo.commit_file("t", "1\n", "t1");
        repo.git({"checkout", "-q", "main"});
        repo.git({"merge", "-q", "--no-ff", "-m", "Merge branch 'feature'", "feature"});
        merge = repo.head();
        three = repo.commit_file("a", "3\n", "three");
    }
    // Adds the path, so callers pass just the arguments they vary. A failed command is recorded
    // without ending the test, and the error is returned as the value.
    json graph(json args = json::object()) {
        args["path"] = repo.dir().string();
        auto r = call("repo_graph", args);
        EXPECT_TRUE(r.ok) << r.text;
        return r.value;
    }
    // Reads the rows of the layout, not the listing under "commits". Hiding, collapsing and
    // focusing are checked through these rows.
    static std::vector<std::string> laid_out(const json& g) { return oids_of(g.at("layout").at("commits")); }

    Repo repo;
    std::string one, f1, f2, two, t1, merge, three;
};

TEST_F(GraphRepo, WholeHistory) {
    auto g = graph();
    EXPECT_EQ(g.at("defaultBranch"), "main");
    EXPECT_EQ(g.at("baseBranch"), "main");
    // The whole key set is compared, so a key added to the reply fails the test just as a missing
    // one does.
    std::vector<std::string> keys;
    for (auto it = g.begin(); it != g.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(set_of(keys), (std::set<std::string>{"defaultBranch", "baseBranch", "refs", "commits", "layout",
                                                   "omittedBranches", "strandedTips"}));

    EXPECT_EQ(g.at("refs").at(0).at("name"), "HEAD");
    EXPECT_EQ(g.at("refs").at(0).at("symbolicTarget"), "refs/heads/main");
    EXPECT_EQ(set_of(oids_of(g.at("commits"))), (std::set<std::string>{one, f1, f2, two, t1, merge, three}));
    for (const auto& c : g.at("commits")) {
        EXPECT_FALSE(c.contains("message")) << "messages are not sent with the page";
        EXPECT_TRUE(c.contains("summary"));
    }
    EXPECT_EQ(laid_out(g), oids_of(g.at("commits"))) << "rows follow the listing";
    EXPECT_GE(g.at("layout").at("laneCount"), 2);
    ASSERT_EQ(g.at("layout").at("foldable").size(), 1u);
    // The foldable side of the merge is what its second parent brings in and its first parent,
    // two, does not reach: f2 and f1, tip first, hence a count of 2.
    EXPECT_EQ(g.at("layout").at("foldable").at(0),
              (json{{"merge", merge}, {"count", 2}, {"label", "feature"}, {"commits", {f2, f1}}}));
    EXPECT_EQ(g.at("omittedBranches"), json::array());
    EXPECT_EQ(g.at("strandedTips"), json::array());
}

TEST_F(GraphRepo, HiddenBranchesCollapsedMergesAndFocus) {
    // Hiding topic takes away t1 alone, since two and one are still reached from main.
    EXPECT_EQ(set_of(laid_out(graph({{"hiddenBranches", {"topic"}}}))),
              (std::set<std::string>{one, f1, f2, two, merge, three}));
    EXPECT_EQ(set_of(laid_out(graph({{"hiddenBranches", {"topic", "feature", "main"}}}))).size(), 7u)
        << "hiding every branch leaves an empty visible set, which filters nothing";
    // Collapsing the merge drops f1 and f2, the commits it lists as foldable, while the merge
    // itself and the unrelated t1 stay.
    EXPECT_EQ(set_of(laid_out(graph({{"collapsed", {merge}}}))), (std::set<std::string>{one, two, t1, merge, three}));
    // The focus keeps its ancestry and main's first-parent line.
    auto expect_focus = std::set<std::string>{one, two, t1, merge, three};
    // Topic's ancestry is t1, two, one; main's first-parent line is three, merge, two, one.
    // Together they make five commits. f1 and f2 fall out because they are reached only through
    // the merge's second parent. A short name, a full ref name and a commit id must all give this
    // result.
    EXPECT_EQ(set_of(laid_out(graph({{"focus", "topic"}}))), expect_focus);
    EXPECT_EQ(set_of(laid_out(graph({{"focus", "refs/heads/topic"}}))), expect_focus);
    EXPECT_EQ(set_of(laid_out(graph({{"focus", t1}}))), expect_focus);
    // HEAD stands for main here, whose full ancestry includes the merged side, so f1 and f2 return
    // and t1 goes.
    EXPECT_EQ(set_of(laid_out(graph({{"focus", "HEAD"}}))), (std::set<std::string>{one, f1, f2, two, merge, three}));
    EXPECT_EQ(laid_out(graph({{"focus", "no-such-thing"}})).size(), 7u) << "an unknown focus is no focus";
}

TEST_F(GraphRepo, PageLimitsOmitBranchesAndStrandTheirTips) {
    // A local branch named origin/x and a remote-tracking ref with the same short name both point
    // at one. They test two kinds of merging at once: by name in omittedBranches and by commit in
    // strandedTips.
    repo.git({"update-ref", "refs/heads/origin/x", one});
    repo.git({"update-ref", "refs/remotes/origin/x", one});
    auto g = graph({{"limit", 0}});
    EXPECT_EQ(g.at("commits"), json::array());
    // An empty graph still reports one lane. An empty listing under an active filter reports none,
    // as the test on a repository without commits shows.
    EXPECT_EQ(g.at("layout"), (json{{"commits", json::array()}, {"edges", json::array()}, {"laneCount", 1},
                                    {"foldable", json::array()}}));
    EXPECT_EQ(g.at("omittedBranches"), (json{"feature", "main", "origin/x", "topic"}))
        << "sorted, one entry for a local and a remote branch of the same short name, no tags";
    auto stranded = oids_of(g.at("strandedTips"));
    EXPECT_EQ(stranded.size(), 4u) << "one tip per distinct commit";
    // Five branch refs give four tips: f2 for feature, three for main, t1 for topic, and one
    // shared by both origin/x refs.
    EXPECT_EQ(set_of(stranded), (std::set<std::string>{f2, three, t1, one}));
    for (const auto& c : g.at("strandedTips")) EXPECT_FALSE(c.contains("message"));
}

TEST_F(GraphRepo, ActiveFilterListsHeadHistoryInOneLane) {
    auto g = graph({{"filter", {{"grep", "TH"}}}});
    auto listed = oids_of(g.at("commits"));
    EXPECT_EQ(set_of(listed), (std::set<std::string>{two, three})) << "HEAD's history only, messages holding th in any case";
    // A filtered listing can leave out the commits between two matches, so the rows are stacked in
    // lane 0 and nothing is foldable.
    for (const auto& pc : g.at("layout").at("commits")) EXPECT_EQ(pc.at("lane"), 0);
    EXPECT_EQ(g.at("layout").at("foldable"), json::array());
    EXPECT_EQ(g.at("omittedBranches"), json::array()) << "no omitted branches while a filter is active";
    EXPECT_EQ(g.at("strandedTips"), json::array());

    // Blank fields are no filter: the whole graph, omitted branches included.
    auto blank = graph({{"limit", 0}, {"filter", {" ", "", "\t"}}});
    EXPECT_EQ(blank.at("omittedBranches"), (json{"feature", "main", "topic"}));

    // A failing history on a HEAD with commits is the command's error.
    auto failed = call("repo_graph", {{"path", repo.dir().string()}, {"filter", {{"path", "../outside"}}}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value.at("code"), "git_failed") << failed.text;
}

TEST_F(GraphRepo, DefaultAndBaseBranches) {
    // A detached HEAD names no branch, which leaves the choice to the branches that exist. It also
    // lets main be deleted below, which git refuses for the branch that is checked out.
    repo.git({"checkout", "-q", "--detach", "HEAD"});
    repo.git({"branch", "master", "main"});
    EXPECT_EQ(graph().at("defaultBranch"), "main") << "detached: main before master";
    repo.git({"branch", "-D", "main"});
    EXPECT_EQ(graph().at("defaultBranch"), "master");
    EXPECT_EQ(graph().at("baseBranch"), "master");

    // The remote's refs are written directly, so no remote has to exist. The base then follows
    // origin/HEAD to develop and is given as origin/develop until a local develop exists, which
    // takes its place.
    repo.git({"update-ref", "refs/remotes/origin/develop", two});
    repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/develop"});
    EXPECT_EQ(graph().at("baseBranch"), "origin/develop");
    repo.git({"branch", "develop", two});
    EXPECT_EQ(graph().at("baseBranch"), "develop");
}

TEST(GraphCommand, RepositoryWithoutCommits) {
    Repo repo;
    auto g = call("repo_graph", {{"path", repo.dir().string()}});
    ASSERT_TRUE(g.ok) << g.text;
    // HEAD already names main before any commit creates the branch, so both branch names are
    // filled in while refs is empty.
    EXPECT_EQ(g.value, (json{{"defaultBranch", "main"},
                             {"baseBranch", "main"},
                             {"refs", json::array()},
                             {"commits", json::array()},
                             {"layout", {{"commits", json::array()}, {"edges", json::array()}, {"laneCount", 1},
                                         {"foldable", json::array()}}},
                             {"omittedBranches", json::array()},
                             {"strandedTips", json::array()}}));
    auto filtered = call("repo_graph", {{"path", repo.dir().string()}, {"filter", {{"author", "x"}}}});
    ASSERT_TRUE(filtered.ok) << filtered.text << ": no commits yet is not a failure";
    EXPECT_EQ(filtered.value.at("commits"), json::array());
    EXPECT_EQ(filtered.value.at("layout").at("laneCount"), 0);
}

// Memory follows what git lists, not the limit asked for: a limit of a million on a four-commit
// history costs what the four commits cost.
TEST(GraphCommand, MemoryFollowsTheListingNotTheLimit) {
    Repo repo;
    for (int i = 0; i < 4; ++i) repo.commit_file("a", std::to_string(i), "c" + std::to_string(i));
    // The repository is opened before the baseline is taken, so the cost of opening is not
    // counted. The peak has to be reset first because it never falls by itself: an earlier, higher
    // peak would hide any growth.
    auto opened = commands::open_repo(repo.dir().string());
    ASSERT_TRUE(opened);
    reset_peak();
    const auto before = peak_kib();
    ASSERT_GT(before, 0) << "VmHWM not readable";
    auto g = commands::history::graph(**opened, 1'000'000, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Measured before the reply is parsed below, so the test's own JSON tree stays out of the
    // figure.
    const auto grown = peak_kib() - before;
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(json::parse(g->text).at("commits").size(), 4u);
    // The bound is 16 MiB, about 16.8 bytes for each of the million commits asked for, so filling
    // even a small record per requested commit would exceed it.
    EXPECT_LT(grown, 16 * 1024) << "peak grew by " << grown << " KiB";
}

// A history whose commits' JSON fills several blocks and is moved into the reply in many steps:
// every commit arrives whole and in git's order, with its row in the layout.
TEST(GraphCommand, LongHistoryArrivesWhole) {
    Repo repo;
    constexpr int kCommits = 12'000;
    std::string stream;
    const std::string subject(300, 's');
    // Builds one fast-import stream, so git runs once instead of 12,000 times. Commit i carries
    // mark i and names mark i - 1 as its parent, except the first, which is the root. Times rise
    // by a second per commit, and the data length must be the exact byte count of the message.
    for (int i = 1; i <= kCommits; ++i) {
        const auto message = subject + " " + std::to_string(i) + "\n";
        stream += "commit refs/heads/main\nmark :" + std::to_string(i) + "\ncommitter C <c@x> " +
                  std::to_string(1'600'000'000 + i) + " +0000\ndata " + std::to_string(message.size()) + "\n" +
                  message;
        if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
        stream += "\n";
    }
    repo.git({"fast-import", "--quiet"}, stream);
    auto g = call("repo_graph", {{"path", repo.dir().string()}, {"limit", kCommits}});
    ASSERT_TRUE(g.ok) << g.text.substr(0, 200);
    // The subjects alone come to 12,000 times 300, or 3.6 million bytes; ids and the other fields
    // take the reply past 4 MiB. A smaller reply would pass the checks below without exercising
    // the long path.
    ASSERT_GT(g.text.size(), std::size_t{4} << 20) << "meant to span several blocks";
    const auto listed = repo.git({"log", "--format=%H", "main"});
    const auto& commits = g.value.at("commits");
    const auto& rows = g.value.at("layout").at("commits");
    ASSERT_EQ(commits.size(), std::size_t{kCommits});
    ASSERT_EQ(rows.size(), std::size_t{kCommits});
    std::size_t at = 0;
    for (std::size_t i = 0; i < commits.size(); ++i) {
        // An id is 40 hex digits followed by a newline, so entry i starts at 41 * i: the third one
        // at 82.
        const auto id = listed.substr(at, 40);
        at += 41;
        ASSERT_EQ(commits[i].at("oid"), id) << i;
        // The listing runs newest first, so entry 0 carries number 12000 and the last entry
        // carries 1.
        ASSERT_EQ(commits[i].at("summary"), subject + " " + std::to_string(kCommits - i)) << i;
        ASSERT_EQ(rows[i].at("oid"), id) << i;
    }
}

TEST(GraphCommand, ArgumentsAndOpening) {
    Repo repo;
    const auto path = repo.dir().string();
    // Arguments that cannot be read are refused with a plain JSON string. Errors from a command
    // that did run are objects with a code, as in the not_a_directory replies below.
    auto bad_limit = call("repo_graph", {{"path", path}, {"limit", -1}});
    EXPECT_FALSE(bad_limit.ok);
    EXPECT_TRUE(bad_limit.value.is_string());
    EXPECT_TRUE(bad_limit.value.get<std::string>().starts_with("invalid args `limit` for command `repo_graph`: "))
        << bad_limit.text;
    auto bad_hidden = call("repo_graph", {{"path", path}, {"hiddenBranches", {1}}});
    EXPECT_TRUE(bad_hidden.value.get<std::string>().starts_with("invalid args `hiddenBranches`")) << bad_hidden.text;
    auto bad_filter = call("repo_graph", {{"path", path}, {"filter", {"a", "b", "c", "d", "e", "f"}}});
    EXPECT_TRUE(bad_filter.value.get<std::string>().starts_with("invalid args `filter`")) << bad_filter.text;
    auto missing = call("repo_graph", json::object());
    EXPECT_EQ(missing.value, "invalid args `path` for command `repo_graph`: command repo_graph missing required key path");

    auto not_dir = call("repo_graph", {{"path", path + "/nope"}});
    EXPECT_EQ(not_dir.value, (json{{"code", "not_a_directory"}, {"message", "not_a_directory"}}));
    auto fork_not_dir = call("repo_fork_base", {{"path", path + "/nope"}, {"branch", "x"}});
    EXPECT_EQ(fork_not_dir.value.at("code"), "not_a_directory");
}

TEST_F(GraphRepo, ForkBase) {
    // Neither new branch has a commit of its own: later sits on the same commit as topic, and
    // from-main on the same commit as main.
    repo.git({"checkout", "-q", "-b", "later", "topic"});
    repo.git({"checkout", "-q", "-b", "from-main", "main"});
    const auto path = repo.dir().string();
    EXPECT_EQ(call("repo_fork_base", {{"path", path}, {"branch", "from-main"}}).value, "main");
    EXPECT_EQ(call("repo_fork_base", {{"path", path}, {"branch", "later"}}).value, "topic");
    // Having no fork base is an answer, not an error: the value is JSON null.
    EXPECT_EQ(call("repo_fork_base", {{"path", path}, {"branch", "main"}}).value, nullptr);
    // Option-shaped and empty names are refused, not answered as "no fork base".
    for (const char* bad : {"-D", "--all", ""}) {
        auto refused = call("repo_fork_base", {{"path", path}, {"branch", bad}});
        EXPECT_FALSE(refused.ok) << bad;
        EXPECT_NE(refused.text.find("refusing option-shaped or empty ref"), std::string::npos) << refused.text;
    }
}

}  // namespace
