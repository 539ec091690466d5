// Review findings and their anchoring to diff lines, the numbered diff the reviewer reads, the
// verifier's verdicts, and the two-pass review end to end on a real repository with a scripted
// model, progress events included.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/ai_prompt_literals.hpp"
#include "support/ai_services.hpp"
#include "support/git_commands.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/ai/findings.hpp"
#include "tarnvik_desktop/ai/review.hpp"
#include "tarnvik_desktop/commands/ai.hpp"
#include "tarnvik_testing/keyring_session.hpp"

namespace {

namespace ai = tarnvik_desktop::ai;
namespace cmd = tarnvik_desktop::commands::ai;
namespace json = tarnvik_core::json;
using tarnvik_core::diff::DiffLine;
using tarnvik_core::diff::FileDiff;
using tarnvik_core::diff::Hunk;
using tarnvik_core::diff::LineKind;
using tarnvik_desktop::IpcError;
using tarnvik_desktop_tests::AiServices;
using tarnvik_desktop_tests::message;

// For literals that are known to parse. A typo in one surfaces here and not as a refused element
// in a test.
json::Value doc(std::string_view text) { return json::parse(text).value(); }

DiffLine line_of(LineKind kind, std::string content, std::optional<std::uint32_t> old_no, std::optional<std::uint32_t> new_no) {
    DiffLine l;
    l.kind = kind;
    l.content = std::move(content);
    l.oldLineno = old_no;
    l.newLineno = new_no;
    return l;
}

// A small diff: a changed function, a second hunk further down, and a third hunk that repeats a
// line of the second; plus a renamed file.
std::vector<FileDiff> sample_diff() {
    auto app = tarnvik_core::parse::file_diff(
        "diff --git a/src/app.c b/src/app.c\n"
        "--- a/src/app.c\n"
        "+++ b/src/app.c\n"
        "@@ -5,9 +5,10 @@ int main\n"
        " int a;\n"
        " int b;\n"
        "-  old_call(x);\n"
        "+  new_call(x);\n"
        "+  check(x);\n"
        " int c;\n"
        " int d;\n"
        " int e;\n"
        " int f;\n"
        " int g;\n"
        "@@ -28,5 +30,5 @@\n"
        " dup_line();\n"
        " z1\n"
        "-z2\n"
        "+z2b\n"
        " z3\n"
        " z4\n"
        "@@ -48,3 +50,3 @@\n"
        " dup_line();\n"
        " q\n"
        " r\n",
        "src/app.c");
    // The new path is the one a finding is reported under. The old path is kept beside it, which
    // lets a finding that names lib/old.c still be matched.
    auto renamed = tarnvik_core::parse::file_diff(
        "diff --git a/lib/old.c b/lib/new.c\n"
        "similarity index 90%\n"
        "rename from lib/old.c\n"
        "rename to lib/new.c\n"
        "--- a/lib/old.c\n"
        "+++ b/lib/new.c\n"
        "@@ -1,2 +1,2 @@\n"
        " keep\n"
        "-before\n"
        "+after\n",
        "lib/new.c");
    return {app, renamed};
}

// The body is the same for every finding because anchoring does not depend on it. Fields not set
// here keep their defaults, such as the "medium" confidence seen in the JSON further down.
ai::ReviewDraft finding(std::optional<std::string> file, std::optional<std::uint32_t> line, std::optional<std::string> side,
                        std::string evidence = "") {
    ai::ReviewDraft d;
    d.file = std::move(file);
    d.line = line;
    d.side = std::move(side);
    d.body = "b";
    d.evidence = std::move(evidence);
    return d;
}

TEST(AiFindings, ReadFromTheReviewersElements) {
    // A finding needs a body with something in it. Blank, missing and non-string bodies are
    // refused, and so is an element that is not an object.
    const char* refused[] = {R"({"body":"   "})", R"({"file":"a"})", R"({"body":5})", R"("just text")", R"([1])"};
    for (const char* e : refused) EXPECT_EQ(ai::parse_review_comment(doc(e)), std::nullopt) << e;

    auto full = ai::parse_review_comment(doc(
        R"({"file":" a.c","line":12,"side":"old","body":"  Null deref  ","rationale":" r ","confidence":"High",)"
        R"("category":"bug","evidence":"  x->y  ","extra":1})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->file, " a.c");  // the path exactly as given
    EXPECT_EQ(full->line, 12u);
    EXPECT_EQ(full->side, "old");
    EXPECT_EQ(full->body, "Null deref");
    EXPECT_EQ(full->rationale, "r");
    EXPECT_EQ(full->confidence, "High");
    EXPECT_EQ(full->category, "bug");
    EXPECT_EQ(full->evidence, "x->y");
    // Reading only copies what the model said. The excerpt and the anchor index are filled in
    // later by anchor_draft, once the diff is at hand.
    EXPECT_TRUE(full->excerpt.empty());
    EXPECT_EQ(full->anchorIndex, std::nullopt);

    struct Case {
        const char* element;
        std::optional<std::uint32_t> line;
        std::optional<std::string> side;
        std::string confidence, category;
    };
    // Bad fields are replaced and do not sink the finding. Only the exact text "old" means the old
    // side, so "OLD" becomes "new", and a side without a line is dropped. A line must be written
    // as a plain integer that fits 32 bits: 12.0, 1e2 and 99999999999 all count as no line. An
    // unknown category becomes empty, "Bug" included because case matters, while an unusable
    // confidence becomes "medium" unless it is the empty string.
    const Case cases[] = {
        {R"({"body":"b","line":3,"side":"OLD"})", 3u, "new", "medium", ""},
        {R"({"body":"b","side":"old"})", std::nullopt, std::nullopt, "medium", ""},
        {R"({"body":"b","line":12.0})", std::nullopt, std::nullopt, "medium", ""},
        {R"({"body":"b","line":"12"})", std::nullopt, std::nullopt, "medium", ""},
        {R"({"body":"b","line":-3})", std::nullopt, std::nullopt, "medium", ""},
        {R"({"body":"b","line":1e2})", std::nullopt, std::nullopt, "medium", ""},
        {R"({"body":"b","line":99999999999})", std::nullopt, std::nullopt, "medium", ""},
        {R"({"body":"b","confidence":"","category":"Bug"})", std::nullopt, std::nullopt, "", ""},
        {R"({"body":"b","confidence":7,"category":"edge-case"})", std::nullopt, std::nullopt, "medium", "edge-case"},
    };
    for (const auto& c : cases) {
        auto d = ai::parse_review_comment(doc(c.element));
        ASSERT_TRUE(d) << c.element;
        EXPECT_EQ(d->line, c.line) << c.element;
        EXPECT_EQ(d->side, c.side) << c.element;
        EXPECT_EQ(d->confidence, c.confidence) << c.element;
        EXPECT_EQ(d->category, c.category) << c.element;
    }
}

// Call this only when anchorIndex is set, as it is dereferenced unchecked. An index beyond the
// excerpt makes at() throw.
std::string text_of(const ai::ReviewDraft& d) { return d.excerpt.at(*d.anchorIndex).content; }

TEST(AiFindings, AnchoringNeverTrustsTheModelsNumbers) {
    const auto files = sample_diff();
    struct Case {
        const char* what;
        ai::ReviewDraft in;
        std::optional<std::string> file;
        std::optional<std::uint32_t> line;
        std::optional<std::string> side;
        // The number of lines in the excerpt: the anchor with up to three on each side, never
        // leaving its hunk. For check(x) at index 4 that is indexes 1 to 7, seven lines. For int a
        // at index 0 it is 0 to 3, four lines.
        std::size_t excerpt;
        // Counted within the excerpt, not within the hunk, so check(x) at hunk index 4 becomes 3
        // once the excerpt starts at index 1.
        std::optional<std::uint32_t> anchor_index;
        // True when a changed line lies at most three positions from the anchor in the same hunk.
        // From int e at index 7 the added check(x) at index 4 is three away; from int f at index 8
        // it is four.
        bool in_diff;
        std::string anchor_content;
    };
    const Case cases[] = {
        {"right line", finding("src/app.c", 8, "new"), "src/app.c", 8u, "new", 7, 3u, true, "  check(x);"},
        {"old side wins over a new line of that number", finding("src/app.c", 7, "old"), "src/app.c", 7u, "old", 6,
         2u, true, "  old_call(x);"},
        {"wrong number, matching text with a copied row prefix", finding("src/app.c", 20, "new", "     8+   check(x);"),
         "src/app.c", 8u, "new", 7, 3u, true, "  check(x);"},
        {"text on the other side", finding("src/app.c", std::nullopt, std::nullopt, "old_call(x);\nmore"), "src/app.c",
         7u, "old", 6, 2u, true, "  old_call(x);"},
        {"same text twice: the nearer to the asked line", finding("src/app.c", 48, "new", "dup_line();"), "src/app.c",
         50u, "new", 3, 0u, false, "dup_line();"},
        {"same text twice, no line: the first", finding("src/app.c", std::nullopt, std::nullopt, "dup_line();"),
         "src/app.c", 30u, "new", 4, 0u, true, "dup_line();"},
        {"a short quote finds nothing; the nearest line does", finding("src/app.c", 15, "new", "  12+ x;"), "src/app.c",
         13u, "new", 4, 3u, false, "int g;"},
        {"a context anchor three positions from a change", finding("src/app.c", 11, "new"), "src/app.c", 11u, "new", 6,
         3u, true, "int e;"},
        {"a context anchor four positions from a change", finding("src/app.c", 12, "new"), "src/app.c", 12u, "new", 5,
         3u, false, "int f;"},
        {"first line of a hunk", finding("src/app.c", 5, "new"), "src/app.c", 5u, "new", 4, 0u, true, "int a;"},
        {"a line outside every hunk", finding("src/app.c", 20, "new"), "src/app.c", std::nullopt, std::nullopt, 0,
         std::nullopt, false, ""},
        {"a file not in the diff", finding("nope.c", 3, "new", "int a;"), "nope.c", std::nullopt, std::nullopt, 0,
         std::nullopt, false, ""},
        {"the old path of a renamed file", finding("lib/old.c", 2, std::nullopt), "lib/new.c", 2u, "new", 3, 2u, true,
         "after"},
        {"no file: left as read", finding(std::nullopt, 4, "old"), std::nullopt, 4u, "old", 0, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        const auto d = ai::anchor_draft(c.in, files);
        EXPECT_EQ(d.file, c.file) << c.what;
        EXPECT_EQ(d.line, c.line) << c.what;
        EXPECT_EQ(d.side, c.side) << c.what;
        EXPECT_EQ(d.excerpt.size(), c.excerpt) << c.what;
        EXPECT_EQ(d.anchorIndex, c.anchor_index) << c.what;
        EXPECT_EQ(d.inDiff, c.in_diff) << c.what;
        // Findings without an anchor have an empty excerpt, so text_of must not be called for
        // them.
        if (d.anchorIndex) {
            EXPECT_EQ(text_of(d), c.anchor_content) << c.what;
        }
    }
}

TEST(AiFindings, NearestLineKeepsTheEarlierOnATie) {
    // Builds context lines numbered alike on both sides, so the distances can be read straight
    // from the numbers.
    auto hunk = [](std::vector<std::uint32_t> news) {
        Hunk h;
        for (auto n : news) h.lines.push_back(line_of(LineKind::Context, "l", n, n));
        return h;
    };
    const FileDiff tie{"f", std::nullopt, false, {hunk({7, 8}), hunk({12, 13})}, std::nullopt};
    EXPECT_EQ(ai::find_nearest(tie, 10, "new", 3), (ai::Anchor{0, 1, 8, "new"}));
    const FileDiff far{"f", std::nullopt, false, {hunk({7, 8}), hunk({18})}, std::nullopt};
    // The closest line to 14 is 18, which is four away and beyond the limit of 3, so there is no
    // anchor at all.
    EXPECT_EQ(ai::find_nearest(far, 14, "new", 3), std::nullopt);

    const auto d = ai::anchor_draft(finding("f", 10, "new"), {tie});
    EXPECT_EQ(d.line, 8u);
    // Fixes the key order and the sign, which is a space for context. The hunk has no changed
    // line, so inDiff is false although an anchor was found.
    EXPECT_EQ(tarnvik_core::json::to_json(d),
              R"({"file":"f","line":8,"side":"new","body":"b","rationale":"","confidence":"medium","category":"",)"
              R"("evidence":"","excerpt":[{"sign":" ","oldLineno":7,"newLineno":7,"content":"l"},)"
              R"({"sign":" ","oldLineno":8,"newLineno":8,"content":"l"}],"anchorIndex":1,"inDiff":false})");
}

// ---- the numbered diff ----

FileDiff numbered_file(std::string path, std::vector<Hunk> hunks) { return FileDiff{std::move(path), std::nullopt, false, std::move(hunks), std::nullopt}; }

// Numbers the lines as a diff does: a removed line uses up an old number, an added line a new one
// and a context line both. Starting at 7 and 7, the lines x, gone and new get 7/7, old 8 and new
// 8.
Hunk hunk_at(std::uint32_t old_start, std::uint32_t new_start, std::vector<std::pair<LineKind, std::string>> lines) {
    Hunk h;
    h.oldStart = old_start;
    h.newStart = new_start;
    std::uint32_t o = old_start, n = new_start;
    for (auto& [k, c] : lines) {
        DiffLine l = line_of(k, c, std::nullopt, std::nullopt);
        if (k != LineKind::Added) l.oldLineno = o++;
        if (k != LineKind::Removed) l.newLineno = n++;
        h.lines.push_back(std::move(l));
    }
    return h;
}

TEST(AiReview, RenderedDiffRowsAndGaps) {
    const auto ctx = LineKind::Context;
    const auto add = LineKind::Added;
    const auto del = LineKind::Removed;
    const std::vector<FileDiff> files = {
        numbered_file("a.c", {hunk_at(7, 7, {{ctx, "x"}, {del, "gone"}, {add, "new"}}), hunk_at(9, 30, {{ctx, "far"}}),
                              hunk_at(10, 31, {{ctx, "next"}})}),
        numbered_file("b.c", {hunk_at(1, 1, {{del, "only removed"}}), hunk_at(40, 40, {{add, "later"}})}),
        FileDiff{"new.c", "old.c", false, {hunk_at(1042, 1042, {{add, "wide"}})}, std::nullopt},
        FileDiff{"img.png", std::nullopt, true, {}, std::nullopt},
        numbered_file("web/Yarn.lock", {hunk_at(1, 1, {{add, "a"}, {add, "b"}, {del, "c"}})}),
    };
    // A row is the number right-aligned in six columns, the sign, a space and the content. Removed
    // rows show the old number and the others the new one. The gap row follows the new numbers: 8
    // to 30 gets one, while 30 to 31 does not although a new hunk starts there. In b.c the first
    // hunk has no new line to count from, so none is written before 40.
    const auto r = ai::render_review_diff(files);
    EXPECT_EQ(r.text,
              "--- file: a.c\n"
              "     7  x\n"
              "     8- gone\n"
              "     8+ new\n"
              "      … \n"
              "    30  far\n"
              "    31  next\n"
              "--- file: b.c\n"
              "     1- only removed\n"
              "    40+ later\n"
              "--- file: old.c → new.c\n"
              "  1042+ wide\n"
              "--- file: img.png\n"
              "(binary)\n"
              "--- file: web/Yarn.lock\n"
              "(generated/lockfile: +2 −1 lines, content omitted)\n");
    // Only the lock file is listed as omitted. The binary file has no content in the text either,
    // but it does not count.
    EXPECT_EQ(r.omitted, (std::vector<std::string>{"web/Yarn.lock"}));
}

TEST(AiReview, RenderedDiffBudgets) {
    // One file of 400 rows of 100 bytes: its rows stop at the first row boundary at 30,000 bytes.
    std::vector<std::pair<LineKind, std::string>> lines(400, {LineKind::Added, std::string(91, 'x')});
    // Each row is 6 + 1 + 1 + 91 + 1 = 100 bytes, so exactly 300 of the 400 rows fill the 30,000
    // bytes a file may use.
    const FileDiff big = numbered_file("big.c", {hunk_at(1, 1, lines)});
    const auto one = ai::render_review_diff({big, numbered_file("next.c", {hunk_at(1, 1, {{LineKind::Added, "n"}})})});
    const std::string truncated = "      … (file truncated)\n";
    const std::size_t header = std::string("--- file: big.c\n").size();
    // The file's header line is not charged to its budget, which is why the offset starts after
    // it. The file that follows is still written in full, and a file cut short does not count as
    // omitted.
    EXPECT_EQ(one.text.substr(header + 30000, truncated.size()), truncated);
    EXPECT_EQ(one.text.substr(header + 30000 + truncated.size()), "--- file: next.c\n     1+ n\n");
    EXPECT_TRUE(one.omitted.empty());

    // Five such files: the text reaches 90,000 bytes after the third; four and five are only named.
    std::vector<FileDiff> five;
    for (int i = 1; i <= 5; ++i) five.push_back(numbered_file(fmt::format("f{}.c", i), {hunk_at(1, 1, lines)}));
    const auto r = ai::render_review_diff(five);
    EXPECT_EQ(r.omitted, (std::vector<std::string>{"f4.c", "f5.c"}));
    // Each file takes 15 bytes of header, 30,000 of rows and 27 for its own truncation row, or
    // 30,042. Two files make 60,084, so the third is begun and brings the text to 90,126. It is
    // then cut back to 90,000 and the marker is added on top.
    EXPECT_EQ(r.text.size(), 90000u + std::string("\n… (diff truncated)\n").size());
    EXPECT_TRUE(r.text.ends_with("\n… (diff truncated)\n"));
    EXPECT_EQ(r.text.find("f4.c"), std::string::npos);
}

TEST(AiReview, GeneratedFiles) {
    // The name is compared without regard to case, and directories in front of it do not matter.
    for (const char* yes : {"Gemfile.lock", "ios/PODFILE.LOCK", "a/b/podfile.lock", "dist/app.min.js", "go.sum",
                            "x.snap", "packages.lock.json", "styles.MIN.CSS", "bundle.js.map"})
        EXPECT_TRUE(ai::is_generated_file(yes)) << yes;
    // Only the last part of the path counts, so a readme inside a directory called gemfile.lock is
    // an ordinary file. The endings must match in full as well: min.js without a dot before it is
    // not a minified file, and go.summary is not go.sum.
    for (const char* no : {"gemfile.lock.bak", "Gemfile", "lock", "src/min.js", "go.summary", "gemfile.lock/readme"})
        EXPECT_FALSE(ai::is_generated_file(no)) << no;
}

TEST(AiReview, Verdicts) {
    // The index must be a whole number, zero or more, and the verdict one of the known words in
    // lower case. A refused verdict leaves its finding as it was, so being strict here never drops
    // one.
    const char* refused[] = {R"({"index":0,"verdict":"Wrong"})", R"({"index":1.5,"verdict":"wrong"})",
                             R"({"index":-1,"verdict":"wrong"})", R"({"index":"0","verdict":"wrong"})",
                             R"({"verdict":"wrong"})", R"([0,"wrong"])"};
    for (const char* e : refused) EXPECT_EQ(ai::parse_verdict(doc(e)), std::nullopt) << e;
    EXPECT_EQ(ai::parse_verdict(doc(R"({"index":2,"verdict":"unsure","reason":"  why  "})")),
              (ai::Verdict{2, "unsure", "why"}));
    // A reason is optional: one that is not text is read as empty and the verdict still counts.
    EXPECT_EQ(ai::parse_verdict(doc(R"({"index":0,"verdict":"confirmed","reason":3})")), (ai::Verdict{0, "confirmed", ""}));

    std::vector<ai::ReviewDraft> findings(4, finding(std::nullopt, std::nullopt, std::nullopt));
    for (std::size_t i = 0; i < findings.size(); ++i) findings[i].body = fmt::format("f{}", i);
    findings[1].rationale = "because";
    // The first verdict for an index wins, so f0 is dropped and its later "unsure" does nothing.
    // Indexes refer to the list as passed in: f3 is still 3 after f0 has gone. An unsure finding
    // stays with low confidence, and its reason is added to the rationale only if there is one,
    // which leaves f2's rationale empty. Index 9 names no finding and is skipped.
    const auto kept = ai::apply_verdicts(findings, {{0, "wrong", ""}, {0, "unsure", "ignored"}, {1, "unsure", "depends"},
                                                    {2, "unsure", ""}, {9, "wrong", ""}, {3, "confirmed", "yes"}});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].body, "f1");
    EXPECT_EQ(kept[0].confidence, "low");
    EXPECT_EQ(kept[0].rationale, "because Unverified: depends");
    EXPECT_EQ(kept[1].confidence, "low");
    EXPECT_EQ(kept[1].rationale, "");
    // A confirmed finding comes back unchanged; the reason "yes" is not stored anywhere in it.
    EXPECT_EQ(kept[2], findings[3]);
}

// ---- the command, end to end ----

struct ReviewRepo : tarnvik_desktop_tests::GitCommands {
    ReviewRepo() {
        std::string base;
        for (int i = 1; i <= 30; ++i) base += fmt::format("line {}\n", i);
        commit_file("app.txt", base, "base");
        git({"switch", "-q", "-c", "feature"});
        std::string changed = base;
        changed.replace(changed.find("line 15\n"), 8, "line 15\nif (p) use(p);\n");
        commit_file("app.txt", changed, "change");
        git({"switch", "-q", "main"});
    }
    std::vector<std::pair<std::string, std::string>> events() const { return sink.events(); }
};

// Both counts are passed as ready JSON text, so a caller can give "null" for a count that is not
// known yet. The token is fixed to the one the tests hand to the review.
std::string progress(std::string_view phase, std::string files, std::string findings) {
    return fmt::format(R"({{"token":"run-7","phase":"{}","files":{},"findings":{}}})", phase, files, findings);
}

TEST(AiReviewCommand, TwoPassesWithProgress) {
    ReviewRepo repo;
    AiServices s;
    // The first answer has prose around its fenced JSON, which must not stop the reading. Its
    // blank third comment is dropped before anything is numbered, so the finding for gone.txt,
    // fourth in the answer, is index 2 in the verdicts.
    s.script({R"(Here is my review:
```json
{"analysis": "...", "comments": [
  {"file": "app.txt", "line": 99, "evidence": "    16+ if (p) use(p);", "body": "p may be\nfreed", "category": "bug", "confidence": "high"},
  {"body": "Consider tests"},
  {"body": "   "},
  {"file": "gone.txt", "line": 3, "body": "stale"}
]}
```)",
              R"J({"verdicts": [{"index": 0, "verdict": "unsure", "reason": "depends on use()"},
                               {"index": 1, "verdict": "wrong"}, {"index": 1, "verdict": "confirmed"},
                               {"index": 2, "verdict": "confirmed"}, {"index": 7, "verdict": "unsure"}]})J"});
    auto r = cmd::review_with(s.model("deepseek"), repo.sink, repo.dir().string(), "main", "feature", "run-7");
    ASSERT_TRUE(r) << r.error().message();

    EXPECT_EQ(r->files, 1u);
    EXPECT_EQ(r->omitted, 0u);
    // Counted after the blank comment is left out but before the verdicts are applied: three raw
    // findings, one of them dropped, two drafts.
    EXPECT_EQ(r->rawFindings, 3u);
    EXPECT_EQ(r->dropped, 1u);
    EXPECT_EQ(r->unsure, 1u);  // the verdict for index 7 names no finding
    EXPECT_TRUE(r->verified);
    ASSERT_EQ(r->drafts.size(), 2u);
    EXPECT_EQ(r->drafts[0].line, 16u);  // found by its quoted text, not the model's 99
    EXPECT_EQ(r->drafts[0].confidence, "low");
    EXPECT_EQ(r->drafts[0].rationale, "Unverified: depends on use()");
    EXPECT_TRUE(r->drafts[0].inDiff);
    EXPECT_EQ(r->drafts[1].file, "gone.txt");
    EXPECT_EQ(r->drafts[1].line, std::nullopt);

    // Each phase reports only the count it has just learned, the files once the diff is read and
    // the raw findings once the first answer is in. The order is compared too.
    EXPECT_EQ(repo.events(), (std::vector<std::pair<std::string, std::string>>{
                                 {"ai-review-progress", progress("reading", "null", "null")},
                                 {"ai-review-progress", progress("analyzing", "1", "null")},
                                 {"ai-review-progress", progress("verifying", "null", "3")}}));

    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 2u);
    std::string rows;
    for (int i = 4; i <= 15; ++i) rows += fmt::format("{:>6}  line {}\n", i, i);
    rows += "    16+ if (p) use(p);\n";
    for (int i = 16; i <= 27; ++i) rows += fmt::format("{:>6}  line {}\n", i + 1, i);
    const std::string diff = "--- file: app.txt\n" + rows;
    EXPECT_EQ(message(seen[0], 0), prompt_literals::kReviewPrompt);
    EXPECT_EQ(message(seen[0], 1), "Review the changes that merge `feature` into `main`.\n\n" + diff);
    EXPECT_NE(seen[0].body.find(R"("max_tokens":8192)"), std::string::npos);
    EXPECT_EQ(message(seen[1], 0), prompt_literals::kVerifyPrompt);
    // The second pass sees the findings after anchoring, hence app.txt:16 and not the model's 99.
    // The line break inside the comment becomes a space so that each entry keeps its shape. A
    // finding without a file is listed as general, and one without a line by its file name alone.
    EXPECT_EQ(message(seen[1], 1), "THE DIFF:\n\n" + diff +
                                       "\n\nTHE COMMENTS:\n\n"
                                       "[0] at app.txt:16 (new)\n    comment: p may be freed\n"
                                       "    evidence: 16+ if (p) use(p);\n"
                                       "[1] at general\n    comment: Consider tests\n"
                                       "[2] at gone.txt\n    comment: stale\n");
    EXPECT_NE(seen[1].body.find(R"("max_tokens":4096)"), std::string::npos);

    const std::string result = tarnvik_core::json::to_json(*r);
    EXPECT_TRUE(result.starts_with(R"({"drafts":[{"file":"app.txt","line":16,"side":"new",)")) << result;
    // The text stops at elapsedMs because its value differs from run to run.
    EXPECT_NE(result.find(R"(],"files":1,"omitted":0,"rawFindings":3,"dropped":1,"unsure":1,"verified":true,"elapsedMs":)"),
              std::string::npos)
        << result;
}

TEST(AiReviewCommand, FirstPassOutcomes) {
    ReviewRepo repo;
    AiServices s;
    // Every run uses the same arguments, so the outcomes below differ only by the answers scripted
    // before each call.
    auto run = [&] { return cmd::review_with(s.model("deepseek"), repo.sink, repo.dir().string(), "main", "feature", "run-7"); };

    // The verifier fails: the first pass's findings stand, unverified.
    s.script({R"({"comments":[{"body":"one"}]})", "no json here"});
    auto unverified = run();
    ASSERT_TRUE(unverified) << unverified.error().message();
    // An unreadable second answer is not an error for the caller. It shows only in the verified
    // flag, and nothing is dropped.
    EXPECT_FALSE(unverified->verified);
    EXPECT_EQ(unverified->drafts.size(), 1u);
    EXPECT_EQ(unverified->dropped, 0u);

    // An empty list of verdicts verifies everything.
    s.script({R"({"comments":[{"body":"one"}]})", R"({"verdicts": []})"});
    auto all_kept = run();
    ASSERT_TRUE(all_kept);
    // Findings that no verdict mentions are kept, and the review still counts as verified because
    // the second answer could be read.
    EXPECT_TRUE(all_kept->verified);
    EXPECT_EQ(all_kept->drafts.size(), 1u);

    // No findings: no second pass and no verifying event.
    s.script({R"({"comments": []})"});
    // The server and the event list keep growing across the runs in this test, so the checks below
    // compare against the counts taken here.
    const auto before = s.server.requests().size();
    const auto events_before = repo.events().size();
    auto empty = run();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rawFindings, 0u);
    EXPECT_FALSE(empty->verified);
    EXPECT_EQ(s.server.requests().size(), before + 1);
    // The two new events are "reading" and "analyzing"; with nothing to verify, the third phase is
    // not announced.
    ASSERT_EQ(repo.events().size(), events_before + 2);
    EXPECT_EQ(repo.events().back().second, progress("analyzing", "1", "null"));

    // An unreadable first answer does fail the review, unlike an unreadable second one. The
    // comments must be an array under the "comments" key, so a single object there or a bare list
    // at the top is refused.
    const std::pair<std::string, std::string> failures[] = {
        {"I found no problems.", "The model returned a response that wasn't valid JSON."},
        {R"({"comments": {"body": "x"}})", "The model's response had no comments."},
        {R"([{"body": "x"}])", "The model's response had no comments."},
    };
    for (const auto& [answer, want] : failures) {
        s.script({answer});
        auto r = run();
        ASSERT_FALSE(r) << answer;
        EXPECT_EQ(r.error(), IpcError::make("error", want));
    }
}

TEST(AiReviewCommand, FailuresBeforeTheModel) {
    ReviewRepo repo;
    AiServices s;
    auto missing = cmd::review_with(s.model("deepseek"), repo.sink, repo.dir().string(), "main", "nope", "t");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("nope"), std::string::npos);
    // The branches are swapped: main has nothing that feature lacks, so the diff is empty and the
    // review ends before the model is asked.
    auto same = cmd::review_with(s.model("deepseek"), repo.sink, repo.dir().string(), "feature", "main", "t");
    EXPECT_EQ(same.error(), IpcError::make("error", "There are no changes between these branches to review."));
    auto nowhere = cmd::review_with(s.model("deepseek"), repo.sink, (repo.dir() / "nothing").string(), "a", "b", "t");
    EXPECT_FALSE(nowhere);
    // Checked after all three calls, so none of them can have sent a request.
    EXPECT_TRUE(s.server.requests().empty());
    // "reading" was sent before each failure.
    EXPECT_EQ(repo.events().size(), 3u);
    for (const auto& e : repo.events()) EXPECT_EQ(e.second, R"({"token":"t","phase":"reading","files":null,"findings":null})");
}

TEST(AiReviewCommand, DeclaredRowReportsReadingFirst) {
    ReviewRepo repo;
    // The directory is never created. The command therefore fails early, after its first event and
    // before the model is needed, so no scripted answer is set up here.
    const std::string missing = (repo.dir() / "missing").string();
    auto [ok, reply] = repo.run("ai_generate_review", nlohmann::json{{"path", missing}, {"base", "main"}, {"head", "feature"},
                                                                      {"provider", "openai"}, {"token", "tok-1"}}
                                                          .dump());
    EXPECT_FALSE(ok) << reply;
    EXPECT_EQ(repo.events(), (std::vector<std::pair<std::string, std::string>>{
                                 {"ai-review-progress", R"({"token":"tok-1","phase":"reading","files":null,"findings":null})"}}));
    // Without its token the command is refused before anything is sent.
    std::tie(ok, reply) = repo.run("ai_generate_review", nlohmann::json{{"path", repo.dir().string()}, {"base", "main"},
                                                                         {"head", "feature"}, {"provider", "openai"}}
                                                              .dump());
    EXPECT_FALSE(ok);
    EXPECT_NE(reply.find("token"), std::string::npos) << reply;
    // Still the one event from the first call, since the missing argument was caught before the
    // command began.
    EXPECT_EQ(repo.events().size(), 1u);
}

TEST(AiCommands, EndToEndThroughTheTable) {
    tarnvik_testing::KeyringSession::start();
    ReviewRepo repo;
    AiServices s;
    // The shell holds a plain pointer to a member of s, so commands that use the model may run
    // only while s is alive.
    repo.shell.ai = &s.client;
    auto run = [&](std::string_view name, nlohmann::json args) { return repo.run(name, args.dump()); };
    const std::string path = repo.dir().string();

    // The key goes in with a space before it and a line feed after it. Both must be gone by the
    // time it is sent, as the Authorization check at the end shows.
    EXPECT_EQ(run("ai_set_key", {{"provider", "deepseek"}, {"key", " sk-e2e-key\n"}}), std::pair(true, std::string("null")));
    EXPECT_EQ(run("ai_has_key", {{"provider", "deepseek"}}), std::pair(true, std::string("true")));
    // Five answers for four commands, taken in order: one each for the test call, the commit
    // message and the pull request, then two for the review and its verification.
    s.script({"  ok  ", "```\nAdd a line\n```", R"({"title":"T","body":"B"})",
              R"({"comments":[{"file":"app.txt","line":16,"body":"check p"}]})",
              R"({"verdicts":[{"index":0,"verdict":"confirmed"}]})"});

    // The reply is JSON, so the trimmed answer comes back as a quoted string.
    EXPECT_EQ(run("ai_test", {{"provider", "deepseek"}, {"bedrockRegion", nullptr}}), std::pair(true, std::string(R"("ok")")));
    repo.write("app.txt", repo.read("app.txt") + "tail\n");
    repo.git({"add", "app.txt"});
    EXPECT_EQ(run("ai_commit_message", {{"path", path}, {"files", {"app.txt"}}, {"provider", "deepseek"}}),
              std::pair(true, std::string(R"("Add a line")")));
    EXPECT_EQ(run("ai_generate_pr", {{"path", path}, {"base", "main"}, {"head", "feature"}, {"provider", "deepseek"}}),
              std::pair(true, std::string(R"({"title":"T","body":"B"})")));
    auto [ok, reply] = run("ai_generate_review", {{"path", path}, {"base", "main"}, {"head", "feature"},
                                                  {"provider", "deepseek"}, {"token", "t-1"}});
    ASSERT_TRUE(ok) << reply;
    EXPECT_TRUE(reply.starts_with(R"({"drafts":[{"file":"app.txt","line":16,"side":"new","body":"check p",)")) << reply;
    EXPECT_NE(reply.find(R"("rawFindings":1,"dropped":0,"unsure":0,"verified":true)"), std::string::npos) << reply;
    ASSERT_EQ(repo.events().size(), 3u);
    // The last of the three events belongs to the second pass, and its count of 1 is the single
    // scripted finding.
    EXPECT_EQ(repo.events()[2].second, R"({"token":"t-1","phase":"verifying","files":null,"findings":1})");

    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& r : seen) EXPECT_EQ(r.header("Authorization"), "Bearer sk-e2e-key");
    EXPECT_EQ(run("ai_clear_key", {{"provider", "deepseek"}}), std::pair(true, std::string("null")));
    // The change is still staged, so the only thing missing is the key. The error reaches the
    // caller as a reply object, and the count below stays at five because no request goes out.
    EXPECT_EQ(run("ai_commit_message", {{"path", path}, {"files", {"app.txt"}}, {"provider", "deepseek"}}),
              std::pair(false, std::string(R"({"code":"error","message":"Add your DeepSeek API key in Settings"})")));
    EXPECT_EQ(s.server.requests().size(), 5u);
}

}  // namespace
