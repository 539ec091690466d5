// Commit-message and pull-request drafts: the prompts as the services must receive them, the
// budgeted diff text, the cleaning of answers, and both commands end to end on real repositories
// with a scripted model behind a loopback TLS server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/ai_prompt_literals.hpp"
#include "support/ai_services.hpp"
#include "support/git_commands.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/ai/drafts.hpp"
#include "tarnvik_desktop/ai/prompts.hpp"
#include "tarnvik_desktop/commands/ai.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"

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

// The system and user messages of a request the services received.
std::string system_message(const tarnvik_testing::HttpRequest& r) { return message(r, 0); }
std::string user_message(const tarnvik_testing::HttpRequest& r) { return message(r, 1); }

// A side on which the line does not exist gets nullopt: an added line has no old number and a
// removed line has no new one.
DiffLine line_of(LineKind kind, std::string content, std::optional<std::uint32_t> old_no, std::optional<std::uint32_t> new_no) {
    DiffLine l;
    l.kind = kind;
    l.content = std::move(content);
    l.oldLineno = old_no;
    l.newLineno = new_no;
    return l;
}

// A file whose format_diff rendering is exactly `bytes` long (one added line).
FileDiff file_of_size(std::string path, std::size_t bytes, std::string_view fill = "x") {
    FileDiff f;
    f.path = path;
    Hunk h;
    h.header = "@@ -0,0 +1 @@";
    // Everything in the rendering except the line's content: the "diff --git" line with the path
    // in it twice, the hunk header and its line feed, then the sign and the line feed of the added
    // line. For path "a" that is 17 + 2 + 13 + 1 + 2 = 35 bytes, so a 12,000-byte file gets 11,965
    // bytes of content. If format_diff changes its layout, this sum must change with it.
    const std::size_t fixed = std::string("diff --git a/ b/\n").size() + 2 * path.size() + h.header.size() + 1 + 2;
    // The sizes are unsigned, so without this check bytes - fixed would wrap to a huge number and
    // the fill loop below would run away.
    if (bytes < fixed) throw std::logic_error("file_of_size: too small");
    std::string content;
    while (content.size() + fill.size() <= bytes - fixed) content += fill;
    // A fill of more than one byte may not divide the space evenly. With "é" and 29,965 bytes to
    // fill, 14,982 characters take 29,964 and a single 'y' makes up the last byte. The loop never
    // writes part of a character.
    content.append(bytes - fixed - content.size(), 'y');
    h.lines.push_back(line_of(LineKind::Added, content, std::nullopt, 1));
    f.hunks.push_back(std::move(h));
    return f;
}

TEST(AiPrompts, ByteForByte) {
    EXPECT_EQ(ai::prompts::kCommitPrompt, prompt_literals::kCommitPrompt);
    EXPECT_EQ(ai::prompts::kPrPrompt, prompt_literals::kPrPrompt);
    EXPECT_EQ(ai::prompts::kReviewPrompt, prompt_literals::kReviewPrompt);
    EXPECT_EQ(ai::prompts::kVerifyPrompt, prompt_literals::kVerifyPrompt);
    EXPECT_EQ(ai::prompts::kConflictPrompt, prompt_literals::kConflictPrompt);
    // The sizes are a second check on the text. An edit made alike to a prompt and to its literal
    // still passes the comparisons above, but fails here as soon as the length changes.
    EXPECT_EQ(ai::prompts::kCommitPrompt.size(), 383u);
    EXPECT_EQ(ai::prompts::kPrPrompt.size(), 415u);
    EXPECT_EQ(ai::prompts::kReviewPrompt.size(), 2498u);
    EXPECT_EQ(ai::prompts::kVerifyPrompt.size(), 843u);
    EXPECT_EQ(ai::prompts::kConflictPrompt.size(), 892u);
}

TEST(AiDrafts, FormatDiffShapes) {
    FileDiff renamed{"new.txt", "old.txt", false, {}, std::nullopt};
    Hunk h;
    h.header = "@@ -1,2 +1,2 @@ section\n";  // already ends in a line feed
    h.lines = {line_of(LineKind::Context, "same", 1, 1), line_of(LineKind::Removed, "gone", 2, std::nullopt),
               line_of(LineKind::Added, "añadido", std::nullopt, 2)};
    // The header is left empty on purpose. It still produces its line feed, and the empty context
    // line after it comes out as one space and a line feed.
    Hunk empty_header;
    empty_header.lines = {line_of(LineKind::Context, "", 3, 3)};
    renamed.hunks = {h, empty_header};
    // An old path equal to the new one reads like no rename, and a file without hunks is just its
    // "diff --git" line.
    const FileDiff same_old{"p", "p", false, {}, std::nullopt};
    // The hunk is there to show that a binary file's hunks are not written: the "Binary files
    // differ" line takes their place.
    const FileDiff binary{"img.png", std::nullopt, true, {h}, std::nullopt};
    EXPECT_EQ(ai::format_diff({renamed, same_old, binary}),
              "diff --git a/old.txt b/new.txt\n"
              "@@ -1,2 +1,2 @@ section\n same\n-gone\n+añadido\n"
              "\n \n"  // an empty header is an empty line
              "diff --git a/p b/p\n"
              "diff --git a/img.png b/img.png\nBinary files differ\n");
    EXPECT_EQ(ai::format_diff({}), "");
}

TEST(AiDrafts, FormatDiffBudget) {
    const std::string marker = "\n… (diff truncated)\n";
    ASSERT_EQ(marker.size(), 22u);
    // Checks the helper first. The cases below count single bytes around the budget and mean
    // nothing if file_of_size is off by one.
    ASSERT_EQ(ai::format_diff({file_of_size("a", 12000)}).size(), 12000u);

    // Exactly at the budget with nothing left out: no marker.
    EXPECT_EQ(ai::format_diff({file_of_size("a", 12000)}).size(), 12000u);
    // Exactly at the budget with a file left out: the file is missing, so the marker says so.
    const std::string cut_at_mark = ai::format_diff({file_of_size("a", 12000), file_of_size("b", 100)});
    // The marker comes on top of the 12,000 bytes and is not paid for out of them. The text had
    // already reached the budget when b's turn came, so b was not begun.
    EXPECT_EQ(cut_at_mark.size(), 12000u + marker.size());
    EXPECT_TRUE(cut_at_mark.ends_with(marker));
    EXPECT_EQ(cut_at_mark.find("diff --git a/b"), std::string::npos);
    // Below the mark the next file is begun and written whole, then cut back.
    const std::string over = ai::format_diff({file_of_size("a", 11999), file_of_size("b", 500), file_of_size("c", 60)});
    // The first two files make 11,999 + 500 = 12,499 bytes, which are cut back to 12,000. The text
    // is past the budget by the time c is reached, so c is skipped.
    EXPECT_EQ(over.size(), 12000u + marker.size());
    EXPECT_EQ(over.substr(11999, 1), "d");  // the first byte of b's header
    EXPECT_EQ(over.find("diff --git a/c"), std::string::npos);
    // A huge first file is cut at 12,000 bytes and later ones are not written.
    const std::string huge = ai::format_diff({file_of_size("a", 30000), file_of_size("b", 60)});
    EXPECT_EQ(huge.size(), 12000u + marker.size());
    EXPECT_TRUE(huge.ends_with(marker));
    // A character across the cut is not split: the cut falls before it.
    const std::string wide = ai::format_diff({file_of_size("a", 30000, "é")});
    EXPECT_TRUE(tarnvik_core::text::is_valid_utf8(wide));
    EXPECT_TRUE(wide.ends_with(marker));
    // An é takes two bytes, so avoiding a split can cost at most one byte: the kept text is 12,000
    // or 11,999 bytes, plus the marker.
    EXPECT_LE(wide.size(), 12000u + marker.size());
    EXPECT_GE(wide.size(), 11999u + marker.size());
}

TEST(AiDrafts, AnswersAreCleaned) {
    // Whitespace, the fence and the surrounding quotes come off, and the text inside is left
    // alone. A run of fence or quote characters goes as a whole whatever its length, and the two
    // ends need not match: three quotes before "spaced" and two after it all disappear, then the
    // inner spaces too. An answer that is only fences ends up empty, which generate_commit_message
    // turns into an error.
    const std::pair<std::string, std::string> commits[] = {
        {"```\nAdd the parser\n\n- reads x\n```", "Add the parser\n\n- reads x"},
        {"``````\ntext\n``````", "text"},
        {"```text\nFix it\n```", "text\nFix it"},  // a language word after the fence stays
        {"  \"Quoted subject\"  ", "Quoted subject"},
        {"\"\"\"  spaced  \"\"", "spaced"},
        {"```\n```", ""},
        {" plain ", "plain"},
    };
    for (const auto& [answer, want] : commits) EXPECT_EQ(ai::clean_commit_message(answer), want) << answer;

    // The JSON reading needs both title and body as strings; empty strings count, so the second
    // case stays empty instead of falling back. Otherwise the answer is read as plain text: the
    // first line is the title and the trimmed rest is the body, with CRLF turned into LF. That is
    // why a numeric title brings back the whole JSON line as the title.
    const std::pair<std::string, ai::PrDraft> prs[] = {
        {R"(```json
{"title": "  Add x  ", "body": "\n## Changes\n- x\n"}
```)",
         {"Add x", "## Changes\n- x"}},
        {R"({"title": "", "body": ""})", {"", ""}},
        // No body: the plain-text reading, whose title is the raw first line.
        {"{\"title\": \"T\",\n\"summary\": \"S\"}", {"{\"title\": \"T\",", "\"summary\": \"S\"}"}},
        {"Add feature\r\n\r\n- one\r\n- two\r\n", {"Add feature", "- one\n- two"}},
        {"  single line  ", {"single line", ""}},
        {R"({"title": 5, "body": "b"})", {R"({"title": 5, "body": "b"})", ""}},
    };
    for (const auto& [answer, want] : prs) EXPECT_EQ(ai::read_pr_draft(answer), want) << answer;
}

TEST(AiDrafts, GenerateSendsThePromptsAndReportsEmptyResults) {
    AiServices s;
    // At 60 bytes the file is far below the budget, so the expected diff carries no marker and can
    // be appended to the prompt text as it is.
    const std::vector<FileDiff> files = {file_of_size("a.txt", 60)};
    const std::string diff = ai::format_diff(files);

    // The three answers are used up in the order of the three calls below, so a call added or
    // moved here would read another call's answer.
    s.script({"```\nAdd a\n```", "```\n```", R"({"title":"T","body":"B"})"});
    EXPECT_EQ(ai::generate_commit_message(s.model("openai"), files), "Add a");
    // The fences clean away to nothing, which is reported as an error. The request was still made,
    // and it is the second of the three counted below.
    EXPECT_EQ(ai::generate_commit_message(s.model("openai"), files),
              std::unexpected(std::string("The model returned an empty commit message.")));
    EXPECT_EQ(ai::generate_pr(s.model("openai"), "main", "feature/x", files), (ai::PrDraft{"T", "B"}));
    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(system_message(seen[0]), prompt_literals::kCommitPrompt);
    EXPECT_EQ(user_message(seen[0]), "Write a commit message for these staged changes:\n\n" + diff);
    EXPECT_EQ(system_message(seen[2]), prompt_literals::kPrPrompt);
    EXPECT_EQ(user_message(seen[2]),
              "Draft a pull request that merges `feature/x` into `main`. Here is the diff:\n\n" + diff);
    EXPECT_NE(seen[0].body.find(R"("max_tokens":4096)"), std::string::npos);

    // Nothing to summarize: no request at all.
    EXPECT_EQ(ai::generate_commit_message(s.model("openai"), {}),
              std::unexpected(std::string("There are no staged changes to summarize.")));
    EXPECT_EQ(ai::generate_pr(s.model("openai"), "a", "b", {}),
              std::unexpected(std::string("There are no changes between these branches to summarize.")));
    // A service failure comes back unchanged.
    s.key.clear();
    // The diff is not empty, so the missing key is what stops this call, and it does so before a
    // request is sent.
    EXPECT_EQ(ai::generate_pr(s.model("openai"), "a", "b", files),
              std::unexpected(std::string("Add your OpenAI API key in Settings")));
    EXPECT_EQ(s.server.requests().size(), 3u);
}

// ---- the commands on real repositories ----

struct DraftRepo : tarnvik_desktop_tests::GitCommands {
    // Leaves main checked out with one commit, and feature one commit ahead of it with b.txt
    // added. The tests rely on both: the staged change is made on main, and the pull request from
    // feature into main consists of b.txt alone.
    DraftRepo() {
        commit_file("a.txt", "one\n", "first");
        git({"switch", "-q", "-c", "feature"});
        commit_file("b.txt", "two\n", "on feature");
        git({"switch", "-q", "main"});
    }
    tarnvik_desktop::commands::RepoHandle open() { return tarnvik_desktop::commands::open_repo(dir().string()).value(); }
};

TEST(AiDraftCommands, CommitMessageFromStagedFiles) {
    DraftRepo repo;
    AiServices s;
    repo.write("a.txt", "one\nhello\n");
    // This file is never added, so it must not show up in the diff. The checks on the start and
    // end of the message leave room for a.txt only.
    repo.write("c.txt", "unstaged\n");
    repo.git({"add", "a.txt"});

    s.script({"\"Say hello\""});
    // The handle is a temporary that lives until the end of this statement, so nothing kept from
    // the call may refer to the repository.
    auto r = cmd::commit_message_with(s.model("deepseek"), *repo.open(), {"a.txt"});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, "Say hello");
    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(user_message(seen[0]).starts_with(
        "Write a commit message for these staged changes:\n\ndiff --git a/a.txt b/a.txt\n@@ -1 +1,2 @@"))
        << user_message(seen[0]);
    EXPECT_TRUE(user_message(seen[0]).ends_with(" one\n+hello\n")) << user_message(seen[0]);

    // No path gives a diff, or no paths at all: refused before the model.
    for (const auto& files : {std::vector<std::string>{}, std::vector<std::string>{"../outside", "-x\n"}}) {
        // Neither the path outside the repository nor the one that looks like an option is
        // reported as such. Both yield no diff and end in the same refusal as an empty list.
        auto none = cmd::commit_message_with(s.model("deepseek"), *repo.open(), files);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error(), IpcError::make("error", "Nothing staged to summarize."));
    }
    EXPECT_EQ(s.server.requests().size(), 1u);
}

TEST(AiDraftCommands, PullRequestDraftFromBranches) {
    DraftRepo repo;
    AiServices s;
    s.script({"Add b\n\n- adds b.txt"});
    // The base comes first and the head second, while the prompt names them the other way round:
    // merge `feature` into `main`. The answer is not JSON, so the title and body come from the
    // plain-text reading.
    auto r = cmd::generate_pr_with(s.model("deepseek"), *repo.open(), "main", "feature");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (ai::PrDraft{"Add b", "- adds b.txt"}));
    EXPECT_EQ(tarnvik_core::json::to_json(*r), R"({"title":"Add b","body":"- adds b.txt"})");
    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(user_message(seen[0]),
              "Draft a pull request that merges `feature` into `main`. Here is the diff:\n\n"
              "diff --git a/b.txt b/b.txt\n@@ -0,0 +1 @@\n+two\n");

    auto missing = cmd::generate_pr_with(s.model("deepseek"), *repo.open(), "main", "nope");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("nope"), std::string::npos) << missing.error().message();
    // No changes between the two.
    auto same = cmd::generate_pr_with(s.model("deepseek"), *repo.open(), "feature", "main");
    // With feature as the base and main as the head there is nothing to merge, since main has no
    // commit that feature lacks. The two trees still differ by b.txt, so a plain comparison of
    // them would not be empty.
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error(), IpcError::make("error", "There are no changes between these branches to summarize."));
    EXPECT_EQ(s.server.requests().size(), 1u);
}

TEST(AiDraftCommands, DeclaredRowsReadTheirArguments) {
    DraftRepo repo;
    // Through the dispatcher: a bad argument is refused before anything runs.
    auto [ok, reply] = repo.run("ai_commit_message", nlohmann::json{{"path", repo.dir().string()}, {"files", "a.txt"},
                                                                     {"provider", "openai"}}
                                                         .dump());
    // A string where a list is expected is refused, and the reply names the argument so that the
    // caller can tell which one was wrong.
    EXPECT_FALSE(ok);
    EXPECT_NE(reply.find("files"), std::string::npos) << reply;
    std::tie(ok, reply) = repo.run("ai_generate_pr", nlohmann::json{{"path", repo.dir().string()}, {"base", "main"}}.dump());
    EXPECT_FALSE(ok);
    EXPECT_NE(reply.find("head"), std::string::npos) << reply;
    std::tie(ok, reply) = repo.run("ai_commit_message", nlohmann::json{{"path", repo.dir().string()},
                                                                       {"files", nlohmann::json::array()},
                                                                       {"provider", "openai"},
                                                                       {"bedrockRegion", nullptr}}
                                                            .dump());
    EXPECT_FALSE(ok);
    // An empty array has the right type and a null bedrockRegion is accepted, so the arguments
    // pass. The refusal now comes from the command itself, as the error object with its code and
    // message.
    EXPECT_EQ(reply, R"({"code":"error","message":"Nothing staged to summarize."})");
}

}  // namespace
