/*
 * Checks how commits are placed in the lanes of a history graph, how merged side lines are offered
 * for folding, and how the result is written as JSON. Short text specs become input records, and
 * render() turns the Layout back into text, so that a case reads as input and output side by side.
 * The table of small cases serves two tests: one compares the layout with the expected text, the
 * other compares the JSON writers with one another. The larger tests share one generated
 * repository and check rules and git's own answers instead of fixed text.
 */
#include "tarnvik_core/graph.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <random>
#include <sstream>

#include "tarnvik_testing/temp_repo.hpp"

namespace {

using tarnvik_core::graph::Layout;
using tarnvik_core::graph::LayoutOptions;
using tarnvik_core::model::Commit;
using tarnvik_core::model::RefKind;
using tarnvik_core::model::RepoRef;
namespace graph = tarnvik_core::graph;

// "m: a s | Merge branch 'x'" is commit m with parents a then s and that summary; "b" is a root.
std::vector<Commit> history(const std::vector<std::string>& lines) {
    std::vector<Commit> out;
    for (const auto& line : lines) {
        Commit c;
        // Without a summary find gives npos, and substr(0, npos) is then the whole line, so the
        // head needs no case of its own.
        auto bar = line.find(" | ");
        std::string head = line.substr(0, bar);
        if (bar != std::string::npos) c.summary = line.substr(bar + 3);
        auto colon = head.find(':');
        c.oid = head.substr(0, colon);
        // A root such as "b" has no colon: the whole head has become the id and the parents stay
        // empty. For "m: a s2" the stream splits at blanks and keeps the order, which matters
        // because the first parent is treated differently from the others.
        if (colon != std::string::npos) {
            std::istringstream ps(head.substr(colon + 1));
            for (std::string p; ps >> p;) c.parents.push_back(p);
        }
        out.push_back(std::move(c));
    }
    return out;
}

// "refs/heads/main=a"; the kind follows from the prefix.
std::vector<RepoRef> refs_of(const std::vector<std::string>& specs) {
    std::vector<RepoRef> out;
    for (const auto& s : specs) {
        RepoRef r;
        // Both fields split at the first '='. A spec without one would put the whole text into
        // name and target alike, because npos + 1 wraps to 0.
        r.name = s.substr(0, s.find('='));
        r.target = s.substr(s.find('=') + 1);
        // Whatever is neither under a branch prefix nor exactly HEAD becomes a tag, so a misspelt
        // prefix in a case gives a tag and not an error.
        r.kind = r.name.starts_with("refs/heads/")     ? RefKind::LocalBranch
                 : r.name.starts_with("refs/remotes/") ? RefKind::RemoteBranch
                 : r.name == "HEAD"                    ? RefKind::Head
                                                       : RefKind::Tag;
        out.push_back(r);
    }
    return out;
}

// The separator depends on what is already in the result, not on the position, so empty parts at
// the front leave no separator behind: {"", "a"} gives "a".
std::string joined(const std::vector<std::string>& parts, const char* sep = " ") {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
    return out;
}

// A Layout as text, so that a failed case can be read in the output. An edge is written
// from>to:fromLane>toLane; "m>s2:0>1" runs from m in lane 0 to s2 in lane 1.
struct Rendered {
    std::string commits, edges, fold;
    std::uint64_t lanes = 0;
};

// Besides building the text it checks what the text does not show: that row is the position in the
// list and that count agrees with the ids of a segment. These are EXPECT checks, so a mismatch is
// reported and the rest is still rendered.
Rendered render(const Layout& l) {
    Rendered r;
    std::vector<std::string> cs, es, fs;
    for (std::size_t i = 0; i < l.commits.size(); ++i) {
        EXPECT_EQ(l.commits[i].row, i) << "rows count from 0 in order";
        cs.push_back(fmt::format("{}:{}", l.commits[i].oid, l.commits[i].lane));
    }
    for (const auto& e : l.edges) es.push_back(fmt::format("{}>{}:{}>{}", e.from, e.to, e.fromLane, e.toLane));
    for (const auto& f : l.foldable) {
        EXPECT_EQ(f.count, f.commits.size());
        // Labels may hold slashes themselves: "m/feature/x/s2,s1" is merge m, label feature/x and
        // the commits s2 and s1.
        fs.push_back(fmt::format("{}/{}/{}", f.merge, f.label, joined(f.commits, ",")));
    }
    r.commits = joined(cs);
    r.edges = joined(es);
    r.fold = joined(fs);
    r.lanes = l.laneCount;
    return r;
}

// The table fills this by position: the input first, then the expected texts in the form render()
// gives, with the lane count between edges and folds. A field moved here needs the same move in
// each row.
struct LayoutCase {
    const char* name;
    std::vector<std::string> commits;
    std::vector<std::string> refs;
    LayoutOptions options;
    std::string commits_out, edges_out;
    // Is 1 even when nothing is laid out, unlike linear_layout, which gives 0 for an empty list.
    std::uint64_t lanes;
    std::string fold_out;
};

// The line m, a, b with a side line s2, s1 that leaves at b and comes back as the second parent of
// m. Children stand before their parents, as in a log.
const std::vector<std::string> kSideBranch = {
    "m: a s2 | Merge branch 'feature/x' into main", "a: b", "s2: s1", "s1: b", "b",
};

// Each of these three sets one option by position and leaves the other two unset. visible({})
// still passes a set, only an empty one; a case below pins that it filters nothing, while a set
// naming an unknown branch hides everything.
LayoutOptions visible(std::set<std::string> v) { return {std::move(v), std::nullopt, {}}; }
LayoutOptions focus(std::string f) { return {std::nullopt, std::move(f), {}}; }
LayoutOptions collapsed(std::set<std::string> c) { return {std::nullopt, std::nullopt, std::move(c)}; }

// The first-parent line of the base tip runs in lane 0. With kSideBranch and main at m, that line
// is m, a, b, so s2 opens lane 1, s1 stays in it, and the edge from s1 to b leads back to lane 0.
// When the base tip is not among the commits laid out, lane 0 stays empty for it: a single
// straight line then sits in lane 1 and the lane count is 2.
const std::vector<LayoutCase>& layout_cases() {
    // In the case of the freed lane, a and b take lanes 0 and 1, and their parents c and d follow
    // in the same lanes. c is a root, so lane 0 is free after it. d is still in lane 1, but its
    // first parent e moves to lane 0, hence the edge d>e:1>0.
    static const std::vector<LayoutCase> cases = {
        {"empty input", {}, {}, {}, "", "", 1, ""},
        {"straight line on the base branch", {"a: b", "b: c", "c"}, {"refs/heads/main=a"}, {},
         "a:0 b:0 c:0", "a>b:0>0 b>c:0>0", 1, ""},
        {"no base ref: first commit takes lane 0; two children of one parent meet there",
         {"x: b", "a: b", "b"}, {}, {}, "x:0 a:1 b:0", "x>b:0>0 a>b:1>0", 2, ""},
        {"base tip not loaded keeps lane 0 reserved", {"a: b", "b"}, {"refs/heads/main=z"}, {}, "a:1 b:1",
         "a>b:1>1", 2, ""},
        {"base tip filtered away keeps lane 0 reserved", {"t: b", "a: b", "b"},
         {"refs/heads/main=a", "refs/heads/topic=t"}, visible({"topic"}), "t:1 b:1", "t>b:1>1", 2, ""},
        {"merge of a side branch gives one segment", kSideBranch, {"refs/heads/main=m"}, {},
         "m:0 a:0 s2:1 s1:1 b:0", "m>a:0>0 m>s2:0>1 a>b:0>0 s2>s1:1>1 s1>b:1>0", 2, "m/feature/x/s2,s1"},
        {"folding hides the segment and the merge's edge to it", kSideBranch, {"refs/heads/main=m"},
         collapsed({"m"}), "m:0 a:0 b:0", "m>a:0>0 a>b:0>0", 1, "m/feature/x/s2,s1"},
        {"collapsing a commit that is no merge changes nothing", kSideBranch, {"refs/heads/main=m"},
         collapsed({"a", "zz"}), "m:0 a:0 s2:1 s1:1 b:0", "m>a:0>0 m>s2:0>1 a>b:0>0 s2>s1:1>1 s1>b:1>0", 2,
         "m/feature/x/s2,s1"},
        {"side line beyond the page: no segment, the unloaded parent keeps its slot",
         {"m: a s | Merge branch 's'", "a: b", "s: x", "c: b", "b"}, {"refs/heads/main=m"}, {},
         "m:0 a:0 s:1 c:2 b:0", "m>a:0>0 m>s:0>1 a>b:0>0 s>x:1>1 c>b:2>0", 3, ""},
        {"merged branch that continued after the merge gives no segment",
         {"t: s", "m: a s | Merge branch 's'", "a: b", "s: b", "b"}, {"refs/heads/main=m"}, {},
         "t:1 m:0 a:0 s:1 b:0", "t>s:1>1 m>a:0>0 m>s:0>1 a>b:0>0 s>b:1>0", 2, ""},
        {"octopus merge: one segment per side parent",
         {"m: a p q | Merge branches 'p' and 'q'", "a: b", "p: b", "q: b", "b"}, {"refs/heads/main=m"}, {},
         "m:0 a:0 p:1 q:2 b:0", "m>a:0>0 m>p:0>1 m>q:0>2 a>b:0>0 p>b:1>0 q>b:2>0", 3,
         "m/1 commits/p m/1 commits/q"},
        {"a segment claimed by a later merge is not offered again",
         {"m2: m1 s | Merge branch 's' again", "m1: a s | Merge branch 's'", "a: b", "s: b", "b"},
         {"refs/heads/main=m2"}, {}, "m2:0 m1:0 a:0 s:1 b:0",
         "m2>m1:0>0 m2>s:0>1 m1>a:0>0 m1>s:0>1 a>b:0>0 s>b:1>0", 2, "m2/s/s"},
        {"first parent moves left into a freed lane", {"a: c", "b: d", "c", "d: e", "e"}, {}, {},
         "a:0 b:1 c:0 d:1 e:0", "a>c:0>0 b>d:1>1 d>e:1>0", 2, ""},
        {"focus keeps its ancestry and the base's first-parent line; segments still found", kSideBranch,
         {"refs/heads/main=m"}, focus("s1"), "m:0 a:0 s1:1 b:0", "m>a:0>0 a>b:0>0 s1>b:1>0", 2,
         "m/feature/x/s2,s1"},
        {"focus on an unloaded commit leaves the base's first-parent line", kSideBranch, {"refs/heads/main=m"},
         focus("zz"), "m:0 a:0 b:0", "m>a:0>0 a>b:0>0", 1, "m/feature/x/s2,s1"},
        {"focus on an unloaded commit without a base ref hides everything", kSideBranch, {}, focus("zz"), "", "",
         1, "m/feature/x/s2,s1"},
        {"branch filter naming no branch hides everything", kSideBranch, {"refs/heads/main=m"},
         visible({"nope"}), "", "", 1, "m/feature/x/s2,s1"},
        {"empty branch filter filters nothing", kSideBranch, {"refs/heads/main=m"}, visible({}),
         "m:0 a:0 s2:1 s1:1 b:0", "m>a:0>0 m>s2:0>1 a>b:0>0 s2>s1:1>1 s1>b:1>0", 2, "m/feature/x/s2,s1"},
        {"branch filter by remote short name hides tag-only and other commits",
         {"t: a", "r: a", "h: a", "a"},
         {"HEAD=h", "refs/heads/main=a", "refs/remotes/origin/r=r", "refs/tags/v1=t"}, visible({"origin/r"}),
         "r:1 a:0", "r>a:1>0", 2, ""},
    };
    return cases;
}

TEST(GraphLayout, SmallHistories) {
    for (const auto& c : layout_cases()) {
        // Names the case in a failure, also in one that comes from the checks inside render().
        SCOPED_TRACE(c.name);
        // The base is given by its short name. Rows without refs/heads/main therefore run without
        // a base, and their first commit takes lane 0.
        auto r = render(graph::layout_with(history(c.commits), refs_of(c.refs), "main", c.options));
        EXPECT_EQ(r.commits, c.commits_out);
        EXPECT_EQ(r.edges, c.edges_out);
        EXPECT_EQ(r.lanes, c.lanes);
        EXPECT_EQ(r.fold, c.fold_out);
    }
}

// A name is taken from three shapes of summary: a quoted name after "Merge branch", the word after
// "from" of a pull request, and the word after "Merge ". The rest falls back to the count, which
// is not adapted to one commit ("1 commits"). An empty quoted name is still a name and gives an
// empty label, while an unclosed quote falls back. The bytes e3 80 80 are the ideographic space,
// which ends a word just as a plain one does.
TEST(GraphLayout, SegmentLabels) {
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
        {"Merge branch 'feature/x' into main", 2, "feature/x"},
        {"Merge branch ''", 1, ""},
        {"Merge pull request #12 from someone/topic", 1, "someone/topic"},
        {"Merge pull request #12 from \xe3\x80\x80someone/topic\xe3\x80\x80more", 1, "someone/topic"},
        {"Merge topic into main", 4, "topic"},
        {"Merge  topic ", 4, "topic"},
        {"Merge remote-tracking branch 'origin/x'", 3, "3 commits"},
        {"Merge branch 'unterminated", 2, "2 commits"},
        {"Pull from   ", 5, "5 commits"},
        {"Merge\ttopic", 1, "1 commits"},
        {"", 0, "0 commits"},
    };
    for (const auto& [summary, count, label] : cases) EXPECT_EQ(graph::segment_label(summary, count), label) << summary;
}

TEST(GraphLayout, LinearLayout) {
    auto empty = graph::linear_layout({});
    EXPECT_TRUE(empty.commits.empty());
    // layout_with reports one lane for the same empty input, so a caller cannot count on at least
    // one lane from both.
    EXPECT_EQ(empty.laneCount, 0u);

    // c is a merge here, yet its second parent x gets neither an edge nor a lane, and no segment
    // is offered.
    auto r = render(graph::linear_layout(history({"c: b x", "b: a", "a"})));
    EXPECT_EQ(r.commits, "c:0 b:0 a:0");
    EXPECT_EQ(r.edges, "c>b:0>0 b>a:0>0");
    EXPECT_EQ(r.lanes, 1u);
    EXPECT_EQ(r.fold, "");
}

TEST(GraphLayout, WritesTheLayoutShape) {
    // The commit list is a temporary that is gone before l is written, so the Layout has to hold
    // its own ids. The literal text below pins key names, their order and the missing blanks; the
    // other JSON tests only compare writers with each other and would not notice a change made in
    // all of them.
    auto l = graph::layout_with(history({"m: a s | Merge x into main", "a", "s"}), {}, "main", {});
    EXPECT_EQ(tarnvik_core::json::to_json(l),
              R"({"commits":[{"oid":"m","row":0,"lane":0},{"oid":"a","row":1,"lane":0},{"oid":"s","row":2,"lane":1}],)"
              R"("edges":[{"from":"m","to":"a","fromLane":0,"toLane":0},{"from":"m","to":"s","fromLane":0,"toLane":1}],)"
              R"("laneCount":2,"foldable":[{"merge":"m","count":1,"label":"x","commits":["s"]}]})");
}

// The JSON written straight from the commits equals the JSON of the records, also when the
// writer already holds a value (the comma) and for ids that need escaping.
void expect_direct_json(const std::vector<Commit>& commits, const std::vector<RepoRef>& refs, std::string_view base,
                        const LayoutOptions& options) {
    // Runs a writer as the second element of an array that already holds 1. A writer that leaves
    // the array in a wrong state spoils the closing part of the text too. Given a function that
    // writes nothing, it returns the bare frame, which the size check below needs.
    auto through = [](auto write) {
        std::string out;
        tarnvik_core::json::Writer w(out);
        w.begin_array();
        w.integer(1);
        write(w);
        w.end_array();
        return out;
    };
    // Ties the direct writer to the records. The comparisons that follow use the direct writer as
    // their reference, so if several fail at once, this one is the first to look at.
    EXPECT_EQ(through([&](auto& w) { graph::write_layout_with(w, commits, refs, base, options); }),
              through([&](auto& w) { graph::write_json(w, graph::layout_with(commits, refs, base, options)); }));
    // Ids read as the commits arrived, from a list that is gone by the time the layout is written
    // (as a listing's own list moves into the reply); and ids that do not fit the commits.
    graph::LayoutIds arrived(1);
    {
        auto listing = commits;
        for (const auto& c : listing) arrived.add(c);
    }
    // The ids are moved away inside the lambda, which is sound because through() calls it once.
    // arrived is used up afterwards.
    EXPECT_EQ(through([&](auto& w) { graph::write_layout_with(w, commits, std::move(arrived), refs, base, options); }),
              through([&](auto& w) { graph::write_layout_with(w, commits, refs, base, options); }));
    graph::LayoutIds partial;
    // Only the last commit is recorded, so with two or more commits the ids cannot match the list
    // and the result must come out right all the same. For an empty list back() would be
    // undefined, so partial stays empty.
    if (!commits.empty()) partial.add(commits.back());
    EXPECT_EQ(through([&](auto& w) { graph::write_layout_with(w, commits, std::move(partial), refs, base, options); }),
              through([&](auto& w) { graph::write_layout_with(w, commits, refs, base, options); }));
    // From the ids alone, the listing gone: the same JSON, within the room the ids promised.
    graph::LayoutIds kept;
    {
        auto listing = commits;
        for (const auto& c : listing) kept.add(c);
    }
    // Has to be asked before the next statement moves kept into the writer.
    const auto room = kept.json_room();
    const auto alone = through([&](auto& w) { graph::write_layout(w, std::move(kept), refs, base, options); });
    EXPECT_EQ(alone, through([&](auto& w) { graph::write_layout_with(w, commits, refs, base, options); }));
    // The room is promised for the layout alone, so the frame is taken off. The comma in front of
    // the layout is not in the bare frame and therefore counts against the room.
    EXPECT_LE(alone.size() - through([](auto&) {}).size(), room);
    // Planned first and written later, the lookups handed back scribbled over (as memory given
    // back and reused would be): still the same JSON within the same room.
    static std::size_t given = 0;
    // Being static, the counter can be used in scribble without a capture. It keeps its value from
    // one call to the next, so it is set back here.
    given = 0;
    const graph::GiveBack scribble = [](void* data, std::size_t size) {
        std::memset(data, 0xAB, size);
        given += size;
    };
    graph::LayoutIds planned;
    for (const auto& c : commits) planned.add(c);
    graph::LayoutPlan plan(std::move(planned), refs, base, options, scribble);
    // Planning must not change the promise: the room is the same as the one read from the ids
    // before they were planned.
    EXPECT_EQ(plan.json_room(), room);
    EXPECT_EQ(through([&](auto& w) { std::move(plan).write(w); }), alone);
    // Without this check the test would also pass if no memory was ever handed back and scribble
    // never ran. An empty history is left out, as it need not have any lookups to return.
    if (!commits.empty()) {
        EXPECT_GT(given, 0u);
    }
    EXPECT_EQ(through([&](auto& w) { graph::write_linear_layout(w, commits); }),
              through([&](auto& w) { graph::write_json(w, graph::linear_layout(commits)); }));
}

TEST(GraphLayout, DirectJsonMatchesTheRecords) {
    for (const auto& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        expect_direct_json(history(c.commits), refs_of(c.refs), "main", c.options);
    }
    // A duplicated id, unloaded parents, and ids and a label that need escaping.
    const auto odd = history({"m: a \"q | Merge branch 'x\"y'", "a: b gone", "\"q: b", "a: b", "b: lost"});
    // The focus id holds a quote: it must be matched as it is and escaped only in the output.
    for (const auto& options : {LayoutOptions{}, collapsed({"m"}), focus("\"q"), visible({"main"})})
        expect_direct_json(odd, refs_of({"refs/heads/main=m"}), "main", options);
}

// A generated history of a few thousand commits with random merges, imported into a real
// repository so git's own reachability can be compared with ours.
class GeneratedHistory : public ::testing::Test {
protected:
    // Builds one fast-import stream and feeds it to git in a single call, which is far quicker
    // than a git process per commit. It runs once for the whole suite, so the tests must leave the
    // repository as they find it.
    static void SetUpTestSuite() {
        repo_ = new tarnvik_testing::TempRepo();
        // The fixed seed gives the same history on each run. The numbers are reduced with %
        // because the sequence of mt19937 is set by the standard, while the results of the
        // library's distributions are not.
        std::mt19937 rng(7);
        std::string stream;
        std::vector<int> tips(12, 0);  // mark of each branch's tip, 0 before its first commit
        int mark = 0;
        for (int i = 0; i < 4000; ++i) {
            std::size_t b = rng() % tips.size();
            std::vector<int> parents;
            // A branch with a tip goes on from it. One without starts at an earlier commit: with
            // mark at 5 the draw gives 0 to 4, and adding 1 makes it one of the marks 1 to 5.
            if (tips[b]) parents.push_back(tips[b]);
            else if (mark) parents.push_back(static_cast<int>(rng() % mark) + 1);  // fork anywhere
            // Of 100 rolls, 0 to 11 ask for one extra parent and 12 and 13 for two. These are
            // tries: a draw that hits a branch without a tip, or a commit that is already a
            // parent, adds nothing.
            auto roll = rng() % 100;
            int extra = roll < 12 ? 1 : roll < 14 ? 2 : 0;  // merges, a few octopus
            for (int k = 0; k < extra && mark; ++k) {
                auto o = rng() % tips.size();
                int other = tips[o];
                if (other && std::find(parents.begin(), parents.end(), other) == parents.end()) {
                    parents.push_back(other);
                    // Only the record here is cleared, not the ref in git. The next commit on that
                    // branch then forks from a random commit instead of lengthening the merged
                    // line.
                    if (o != b && rng() % 2) tips[o] = 0;  // merged and done: its line becomes foldable
                }
            }
            ++mark;
            // "data 2" is a count of bytes: one digit and the line feed after it. That is why the
            // message is i % 10; a second digit would put the stream out of step. Times rise by
            // one second per commit.
            stream += fmt::format("commit refs/heads/b{}\nmark :{}\ncommitter T <t@e> {} +0000\ndata 2\n{}\n", b,
                                  mark, 1700000000 + mark, i % 10);
            // Only the very first commit gets here, since later ones either continue a branch or
            // fork, so the history has a single root.
            if (parents.empty()) stream += "from 0000000000000000000000000000000000000000\n";
            // fast-import takes the first parent as "from" and each further one as "merge", in
            // order.
            for (std::size_t k = 0; k < parents.size(); ++k)
                stream += fmt::format("{} :{}\n", k == 0 ? "from" : "merge", parents[k]);
            stream += "\n";
            tips[b] = mark;
        }
        repo_->git({"fast-import", "--quiet"}, stream);
        // This ref and the tag lie a few first-parent steps behind a branch, so filters and
        // reachability also meet refs that are not at a tip.
        repo_->git({"update-ref", "refs/remotes/origin/b3", "refs/heads/b3~5"});
        repo_->git({"tag", "v1", "b4~3"});
    }
    static void TearDownTestSuite() { delete repo_; }

    // The newest `limit` commits of all refs, so some parents lie beyond the page.
    static std::vector<Commit> load(int limit) {
        std::vector<Commit> out;
        // --topo-order lists children before their parents, as the hand-written cases do.
        // Summaries are not read, so segments from these commits are labelled by their count.
        std::istringstream in(repo_->git_v({"log", "--all", "--topo-order", "--format=%H %P", fmt::format("-n{}", limit)}));
        for (std::string line; std::getline(in, line);) {
            std::istringstream ws(line);
            Commit c;
            ws >> c.oid;
            for (std::string p; ws >> p;) c.parents.push_back(p);
            out.push_back(std::move(c));
        }
        return out;
    }
    static std::vector<RepoRef> refs() {
        std::vector<std::string> specs;
        // The format is the one refs_of() reads. v1 is a lightweight tag, so its objectname is a
        // commit id; an annotated tag would give the id of the tag object.
        std::istringstream in(repo_->git({"for-each-ref", "--format=%(refname)=%(objectname)"}));
        for (std::string line; std::getline(in, line);) specs.push_back(line);
        return refs_of(specs);
    }

    // Compares a layout with rules instead of fixed text. expected_ids must name loaded commits
    // only, because the edge count below looks each of them up in by_id and follows the pointer.
    static void check_invariants(const std::vector<Commit>& commits, const Layout& l,
                                 const std::set<std::string>& expected_ids) {
        std::map<std::string, std::uint64_t> lane_of;
        for (const auto& pc : l.commits) {
            EXPECT_TRUE(lane_of.emplace(pc.oid, pc.lane).second) << "laid out twice: " << pc.oid;
            EXPECT_LT(pc.lane, l.laneCount);
        }
        std::set<std::string> laid_out;
        for (const auto& [oid, lane] : lane_of) laid_out.insert(oid);
        EXPECT_EQ(laid_out, expected_ids);

        std::map<std::string, const Commit*> by_id;
        for (const auto& c : commits) by_id[c.oid] = &c;
        std::size_t expected_edges = 0;
        // A parent link has an edge when the parent is laid out or was never loaded. A link to a
        // loaded but hidden commit has none: a merge with one shown, one hidden and one unloaded
        // parent counts two.
        for (const auto& id : expected_ids)
            for (const auto& p : by_id[id]->parents)
                if (!by_id.contains(p) || expected_ids.contains(p)) ++expected_edges;
        EXPECT_EQ(l.edges.size(), expected_edges) << "one edge per kept parent link";
        for (const auto& e : l.edges) {
            // Stops here on a missing id, since the lookup in the next line would insert it with
            // lane 0 and blur the cause.
            ASSERT_TRUE(lane_of.contains(e.from));
            EXPECT_EQ(e.fromLane, lane_of[e.from]);
            if (lane_of.contains(e.to)) EXPECT_EQ(e.toLane, lane_of[e.to]) << e.from << ">" << e.to;
            else EXPECT_FALSE(by_id.contains(e.to)) << "edge to a hidden commit " << e.to;
            // Checked for unloaded parents as well: they have no lane of their own to compare
            // with, but their edge still ends in one.
            EXPECT_LT(e.toLane, l.laneCount);
        }
    }

    // Static because gtest makes a new fixture object for each test, while the repository has to
    // outlive them all.
    static tarnvik_testing::TempRepo* repo_;
};
tarnvik_testing::TempRepo* GeneratedHistory::repo_ = nullptr;

TEST_F(GeneratedHistory, LayoutInvariantsHoldOnAPartialPage) {
    auto commits = load(3000);
    ASSERT_EQ(commits.size(), 3000u);
    std::set<std::string> all;
    for (const auto& c : commits) all.insert(c.oid);

    auto plain = graph::layout_with(commits, refs(), "b0", {});
    check_invariants(commits, plain, all);
    // With no segments at all, the folding checks below would pass without testing anything.
    EXPECT_FALSE(plain.foldable.empty());

    // Segments never share a commit; folding all of them hides exactly their commits.
    std::set<std::string> folded_ids, merges;
    for (const auto& f : plain.foldable) {
        merges.insert(f.merge);
        for (const auto& id : f.commits) EXPECT_TRUE(folded_ids.insert(id).second) << "claimed twice: " << id;
    }
    std::set<std::string> rest;
    // set_difference needs both ranges sorted, which std::set gives.
    std::set_difference(all.begin(), all.end(), folded_ids.begin(), folded_ids.end(), std::inserter(rest, rest.end()));
    auto folded = graph::layout_with(commits, refs(), "b0", collapsed(merges));
    check_invariants(commits, folded, rest);
    // The segments on offer must not depend on which of them are folded, or a folded one could no
    // longer be found to open it.
    EXPECT_EQ(folded.foldable, plain.foldable);
}

TEST_F(GeneratedHistory, DirectJsonMatchesTheRecords) {
    auto commits = load(3000);
    auto all_refs = refs();
    std::set<std::string> merges;
    // The loop runs over a member of a temporary; binding it keeps the whole Layout alive until
    // the loop ends.
    for (const auto& f : graph::layout_with(commits, all_refs, "b0", {}).foldable) merges.insert(f.merge);
    // The last entry sets branch filter, focus and folding together, as each of the others sets
    // one at most.
    for (const auto& options :
         {LayoutOptions{}, visible({"b1", "origin/b3"}), focus(commits[1500].oid), collapsed(merges),
          LayoutOptions{std::set<std::string>{"b2", "b7"}, commits[40].oid, merges}})
        expect_direct_json(commits, all_refs, "b0", options);
}

TEST_F(GeneratedHistory, AncestorsMatchGitRevList) {
    auto commits = load(3000);
    auto index = graph::index_by_oid(commits);
    for (const char* start : {"b0", "b5", "v1", "origin/b3"}) {
        auto tip = repo_->git({"rev-parse", std::string(start) + "^{commit}"});
        // Cuts off the line feed that ends git's output, as the text is used as an id.
        tip.resize(tip.find('\n'));
        std::set<std::string> from_git;
        std::istringstream in(repo_->git({"rev-list", tip}));
        // Git walks the full history, ours only the loaded page, so ids beyond it are dropped. In
        // topological order the ancestors of a commit beyond the page lie beyond it too. No path
        // leaves the page and comes back, so the two sets can be equal.
        for (std::string id; std::getline(in, id);)
            if (index.contains(id)) from_git.insert(id);
        std::set<std::string> ours;
        for (auto pos : graph::ancestors(commits, index, tip)) ours.insert(commits[pos].oid);
        EXPECT_EQ(ours, from_git) << start;
    }
    // An id that is not loaded has no ancestors here, not even itself.
    EXPECT_TRUE(graph::ancestors(commits, index, "0000").empty());
}

TEST_F(GeneratedHistory, BranchFilterKeepsWhatTheVisibleBranchesReach) {
    auto commits = load(3000);
    auto index = graph::index_by_oid(commits);
    // b0 is the base but not among the visible branches. A branch filter does not add the base's
    // first-parent line, as a focus does, so expected holds only what the two named branches
    // reach.
    auto l = graph::layout_with(commits, refs(), "b0", visible({"b1", "origin/b3"}));
    std::set<std::string> expected;
    for (const char* b : {"refs/heads/b1", "refs/remotes/origin/b3"}) {
        auto tip = repo_->git({"rev-parse", b});
        tip.resize(tip.find('\n'));
        for (auto pos : graph::ancestors(commits, index, tip)) expected.insert(commits[pos].oid);
    }
    check_invariants(commits, l, expected);
}

}  // namespace
