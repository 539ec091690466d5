// AI conflict resolution: the file text sent within its size limit, the proposals read from the
// model's answer whatever its shape, and the command on a conflicted file.
#include <gtest/gtest.h>

#include "support/ai_prompt_literals.hpp"
#include "support/ai_services.hpp"
#include "tarnvik_core/conflict.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/ai/conflicts.hpp"
#include "tarnvik_desktop/commands/ai.hpp"
#include "tarnvik_testing/stub_repository.hpp"

namespace {

namespace ai = tarnvik_desktop::ai;
namespace cmd = tarnvik_desktop::commands::ai;
namespace json = tarnvik_core::json;
using tarnvik_core::conflict::ConflictFile;
using tarnvik_core::conflict::ConflictSegment;
using tarnvik_desktop::IpcError;
using tarnvik_desktop_tests::AiServices;
using tarnvik_desktop_tests::message;

// A repository whose one conflicted file is given by the test.
struct ConflictedRepo : tarnvik_testing::StubRepository {
    ConflictFile file;
    std::vector<std::string> asked;
    // Answers for one path only, compared as exact text. The wording of the error matters, because
    // the command test looks for it inside the error that reaches the caller.
    tarnvik_core::Result<ConflictFile> conflict_file(std::string_view path) override {
        asked.emplace_back(path);
        if (path != file.path) return std::unexpected(tarnvik_core::Error::git_failed("no such conflicted file"));
        return file;
    }
};

TEST(AiConflicts, ProposalsFromAnyAnswer) {
    AiServices s;
    using List = std::vector<ai::HunkResolution>;
    struct Case {
        std::string answer;
        std::expected<List, std::string> want;
    };
    // A proposal without a usable index takes its position in the array: -1, "2", the bare string
    // and 1.0 sit at positions 0 to 3 and so get 0, 1, 2 and 3. Code that is not a string becomes
    // empty. A missing confidence becomes "medium", while an empty one given as text stays empty.
    // A list that is missing or is not an array gives an error, not an empty result.
    const Case cases[] = {
        {R"({"resolutions": []})", List{}},
        {R"({"resolutions": [{"code": "a"}, {"index": 5, "code": "b", "rationale": "r", "confidence": ""}]})",
         List{{0, "a", "", "medium"}, {5, "b", "r", ""}}},
        {R"({"resolutions": [{"index": -1, "code": 7}, {"index": "2"}, "bare", {"index": 1.0}]})",
         List{{0, "", "", "medium"}, {1, "", "", "medium"}, {2, "", "", "medium"}, {3, "", "", "medium"}}},
        // More proposals than regions, repeated indexes: returned as given.
        {"```json\n{\"resolutions\": [{\"index\": 0, \"code\": \"  keep\\n\\tboth\\n\"}, {\"index\": 0, \"code\": \"x\"},"
         " {\"index\": 9, \"code\": \"y\", \"confidence\": \"low\"}]}\n```",
         List{{0, "  keep\n\tboth\n", "", "medium"}, {0, "x", "", "medium"}, {9, "y", "", "low"}}},
        {R"([{"index": 0, "code": "a"}])", std::unexpected(std::string("OpenAI response had no resolutions."))},
        {R"({"resolutions": {"0": "a"}})", std::unexpected(std::string("OpenAI response had no resolutions."))},
        {"Merge both sides.", std::unexpected(std::string("OpenAI returned a response that wasn't valid JSON."))},
    };
    for (const auto& c : cases) {
        s.script({c.answer});
        // The whole expected is compared, so each case fixes either the full list or the exact
        // error text.
        EXPECT_EQ(ai::resolve_conflicts(s.model("openai"), "f.c", "text\n"), c.want) << c.answer;
    }
    EXPECT_EQ(tarnvik_core::json::to_json(ai::HunkResolution{3, "c", "r", "high"}),
              R"({"index":3,"code":"c","rationale":"r","confidence":"high"})");
}

TEST(AiConflicts, FileTextLimit) {
    AiServices s;
    // The ellipsis takes three bytes in UTF-8, so the marker is 1 + 3 + 1 + 16 + 1 = 22 bytes.
    const std::string marker = "\n… (file truncated)\n";
    ASSERT_EQ(marker.size(), 22u);
    const std::string exact(16000, 'a');
    const std::string over = std::string(15999, 'a') + "é";  // 16,001 bytes, a character across the limit
    s.script({R"({"resolutions": []})", R"({"resolutions": []})"});
    // A text of exactly 16,000 bytes still fits and goes out whole, without the marker. The second
    // text is one byte longer: a cut at 16,000 would split the two-byte é, so it falls back to
    // 15,999, and the marker is added on top of the limit.
    ASSERT_TRUE(ai::resolve_conflicts(s.model("deepseek"), "dir/a b.c", exact));
    ASSERT_TRUE(ai::resolve_conflicts(s.model("deepseek"), "x", over));
    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(message(seen[0], 0), prompt_literals::kConflictPrompt);
    EXPECT_EQ(message(seen[0], 1), "File: dir/a b.c\n\n" + exact);
    EXPECT_EQ(message(seen[1], 1), "File: x\n\n" + std::string(15999, 'a') + marker);
    EXPECT_NE(seen[0].body.find(R"("max_tokens":4096)"), std::string::npos);
}

TEST(AiConflictCommand, SendsTheFileWithItsMarkers) {
    AiServices s;
    ConflictedRepo repo;
    repo.file.path = "src/a.c";
    // A conflict lists ours, theirs, the optional base and the two labels in that order, but the
    // text sent puts the base between the two sides. With nullopt, as in the second conflict, the
    // ||||||| section is left out entirely.
    repo.file.segments = {
        {ConflictSegment::Context{{"int x;"}}},
        {ConflictSegment::Conflict{{"ours();"}, {"theirs();"}, std::vector<std::string>{"base();"}, "HEAD", "topic"}},
        {ConflictSegment::Conflict{{"a"}, {"b"}, std::nullopt, "HEAD", "topic"}},
    };
    // Fewer proposals than regions: returned as they came.
    s.script({R"({"resolutions": [{"index": 1, "code": "a\nb", "rationale": "both", "confidence": "high"}]})"});
    auto r = cmd::resolve_conflict_with(s.model("bedrock", "eu-central-1", "m", ""), repo, "src/a.c");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (std::vector<ai::HunkResolution>{{1, "a\nb", "both", "high"}}));
    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(message(seen[0], 1),
              "File: src/a.c\n\n"
              "int x;\n<<<<<<< HEAD\nours();\n||||||| base\nbase();\n=======\ntheirs();\n>>>>>>> topic\n"
              "<<<<<<< HEAD\na\n=======\nb\n>>>>>>> topic\n");

    // Errors: the answer's, the repository's, and a binary file refused before any request.
    s.script({"{}"});
    // An empty object is valid JSON but holds no resolutions. The message opens with the name of
    // the service in use, so it reads Bedrock here and OpenAI in the cases above.
    EXPECT_EQ(cmd::resolve_conflict_with(s.model("bedrock", "eu-central-1", "m", ""), repo, "src/a.c").error(),
              IpcError::make("error", "Bedrock response had no resolutions."));
    auto unknown = cmd::resolve_conflict_with(s.model("openai"), repo, "other.c");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message().find("no such conflicted file"), std::string::npos);
    repo.file.binary = true;
    repo.file.segments.clear();
    // The path still matches, so the stub hands the file over and the refusal comes from its
    // binary flag.
    EXPECT_EQ(cmd::resolve_conflict_with(s.model("openai"), repo, "src/a.c").error(),
              IpcError::make("error", "Binary files can't be resolved by AI."));
    // Only the successful call and the one answered with "{}" reached the server. The unknown path
    // and the binary file added no request.
    EXPECT_EQ(s.server.requests().size(), 2u);
}

}  // namespace
