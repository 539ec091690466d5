// The AI assistant's providers, keys and model transport: configuration rules, the answer readers
// and failure texts as tables, and the exact requests each provider and form sends, checked at a
// loopback TLS server that plays the services.
#include <gtest/gtest.h>

#include "support/ai_services.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/ai/config.hpp"
#include "tarnvik_desktop/ai/transport.hpp"
#include "tarnvik_desktop/commands/ai.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/keyring_session.hpp"

namespace {

namespace ai = tarnvik_desktop::ai;
namespace http = tarnvik_forge_http;
namespace json = tarnvik_core::json;
using tarnvik_desktop_tests::AiServices;
using tarnvik_desktop_tests::chat_answer;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::HttpRequest;

// Calls value() without a check, so the text must be valid JSON: a typo in a test literal stops
// the test here and never reaches the reader under test.
json::Value doc(std::string_view text) { return json::parse(text).value(); }

// The headers the request set, in order (the HTTP client's own defaults left out).
std::vector<std::string> header_names(const HttpRequest& r) {
    std::vector<std::string> out;
    for (const auto& [k, v] : r.headers)
        if (!(k == "Accept" && v == "*/*") && k != "Host" && k != "host" && k != "User-Agent" && k != "Accept-Encoding" && k != "Content-Length" &&
            k != ":authority" && k != ":method" && k != ":path" && k != ":scheme" && k != "user-agent" &&
            k != "accept-encoding" && k != "content-length")
            out.push_back(k);
    return out;
}

// ---- configuration ----

TEST(AiConfig, ProviderIdsAndDefaults) {
    struct Case {
        std::string provider;
        ai::AiProvider want;
    };
    // The id must match exactly, in lower case and with no stray space. Anything else, the empty
    // string included, falls back to DeepSeek and is not an error, so "openai " with its trailing
    // space selects DeepSeek.
    for (const Case& c : {Case{"openai", ai::AiProvider::OpenAi}, Case{"bedrock", ai::AiProvider::Bedrock},
                          Case{"deepseek", ai::AiProvider::DeepSeek}, Case{"OpenAI", ai::AiProvider::DeepSeek},
                          Case{"openai ", ai::AiProvider::DeepSeek}, Case{"", ai::AiProvider::DeepSeek},
                          Case{"Bedrock", ai::AiProvider::DeepSeek}})
        EXPECT_EQ(ai::AiConfig::make(c.provider, "", "", "").provider, c.want) << c.provider;

    // Arguments left out and blank strings end up the same: region and model take their defaults,
    // while the profile has no default and stays unset.
    const auto blank = ai::AiConfig::from_args("bedrock", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(blank.region, "us-east-1");
    EXPECT_EQ(blank.model, "openai.gpt-5.6-terra");
    EXPECT_EQ(blank.profile, std::nullopt);

    const auto set = ai::AiConfig::make("bedrock", " eu-central-1\n", "\tanthropic.m ", "  dev ");
    EXPECT_EQ(set.region, "eu-central-1");
    EXPECT_EQ(set.model, "anthropic.m");
    EXPECT_EQ(set.profile, "dev");
    // Whitespace alone counts as blank after trimming. The profile must then be nullopt and not an
    // empty string, because a set profile switches Bedrock from the API key to signed requests.
    EXPECT_EQ(ai::AiConfig::make("bedrock", " \n", "  ", "\t").profile, std::nullopt);
    EXPECT_EQ(ai::AiConfig::make("bedrock", " \n", "  ", "\t").region, "us-east-1");
}

// ---- readers ----

TEST(AiReaders, ExtractJson) {
    struct Case {
        std::string answer, want;
    };
    // Where text surrounds the JSON, the first opening bracket of either kind decides, and the cut
    // runs to a closing bracket of the same kind: "x [1,2] y {z}" gives "[1,2]". With no closing
    // bracket after the opening one, as in "  } {  ", the whole text comes back trimmed. A fence
    // with nothing inside gives an empty string.
    const Case cases[] = {
        {"```json\n{\"a\": 1}\n```", "{\"a\": 1}"},
        {"```\r\n[1, 2]\r\n```", "[1, 2]"},
        {"Here you go: {\"a\": {\"b\": 2}} hope it helps", "{\"a\": {\"b\": 2}}"},
        {"x [1,2] y {z}", "[1,2]"},
        {"x {\"a\": [1]} y", "{\"a\": [1]}"},
        {"  } {  ", "} {"},
        {"  no brackets here \n", "no brackets here"},
        {"[ unclosed", "[ unclosed"},
        {"```json```", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ai::extract_json(c.answer), c.want) << c.answer;
}

TEST(AiReaders, AnswerTexts) {
    // The text is passed on exactly as received, trailing newline included. An empty string is a
    // real answer here, distinct from nullopt, which means the answer did not have the expected
    // shape.
    EXPECT_EQ(ai::chat_text(doc(chat_answer("hi\n"))), "hi\n");
    EXPECT_EQ(ai::chat_text(doc(chat_answer(""))), "");
    // Each wrong shape must end in nullopt: a missing or empty list, an object in place of the
    // list, a null or numeric content, and a top-level array.
    for (const char* bad : {R"({})", R"({"choices":[]})", R"({"choices":{}})", R"({"choices":[{"message":{}}]})",
                            R"({"choices":[{"message":{"content":null}}]})", R"({"choices":[{"message":{"content":7}}]})",
                            R"([1])"})
        EXPECT_EQ(ai::chat_text(doc(bad)), std::nullopt) << bad;

    // Blocks of another type are skipped even when they carry a text field, so the "thinking" text
    // is not shown as the answer.
    EXPECT_EQ(ai::bedrock_text(doc(R"({"content":[{"type":"thinking","text":"hm"},{"type":"text","text":" a "}]})")),
              " a ");
    // The first block of type text settles the result. In the last case its text is a number, so
    // the reader gives nullopt and does not move on to "late".
    for (const char* bad : {R"({})", R"({"content":[]})", R"({"content":"x"})", R"({"content":[{"type":"image"}]})",
                            R"({"content":[{"type":"text","text":5},{"type":"text","text":"late"}]})"})
        EXPECT_EQ(ai::bedrock_text(doc(bad)), std::nullopt) << bad;

    using Want = std::expected<std::string, std::string>;
    // These texts have no subject because the provider's name is put in front later: the key-based
    // Bedrock test below expects "Bedrock ran out of tokens before answering".
    const std::string unexpected = "returned an unexpected response";
    const std::string tokens = "ran out of tokens before answering — try a smaller change";
    // finish_reason counts only when the content is blank or missing. Content " \n" or null with
    // "length" reports the token limit, while empty content with "stop" is just an unexpected
    // response. Text that is there is returned untrimmed, as " ok " shows. A choices value that is
    // the string "length" must not be mistaken for a finish reason.
    const std::pair<const char*, Want> mantle[] = {
        {R"({"choices":[{"message":{"content":" ok "}}]})", Want(" ok ")},
        {R"({"choices":[{"message":{"content":" \n"},"finish_reason":"length"}]})", std::unexpected(tokens)},
        {R"({"choices":[{"message":{"content":null},"finish_reason":"length"}]})", std::unexpected(tokens)},
        {R"({"choices":[{"message":{"content":""},"finish_reason":"stop"}]})", std::unexpected(unexpected)},
        {R"({"choices":[]})", std::unexpected(unexpected)},
        {R"({"choices":"length"})", std::unexpected(unexpected)},
    };
    for (const auto& [body, want] : mantle) EXPECT_EQ(ai::mantle_text(doc(body)), want) << body;
}

TEST(AiReaders, FailureTexts) {
    // Builds the kind of failure where the service did answer, with a status and a body. The other
    // kind, a TransportError, has neither and leads to the "Could not reach" sentence.
    auto status = [](int code, std::string body) {
        http::Response r;
        r.status = static_cast<std::uint16_t>(code);
        r.body = std::move(body);
        return ai::HttpFailure(std::move(r));
    };
    // After trimming, 299 x and the é make exactly 300 characters but 301 bytes in UTF-8. The
    // expected text keeps the é whole and then adds the ellipsis, so the limit must count
    // characters: a cut at 300 bytes would split the é. Trimming has to come first, or the two
    // leading spaces would use up part of the limit.
    const std::string long_body = "  " + std::string(299, 'x') + "é" + std::string(100, 'y') + "\n";
    struct Case {
        ai::AiProvider provider;
        ai::HttpFailure failure;
        std::string want;
    };
    // Status 429 has a fixed sentence and drops the body. 401 and 403 add the hint about
    // credentials, and then the trimmed body. A body that is blank or not valid UTF-8 adds
    // nothing, not even a trailing space. The detail brings its own leading space, so it can be
    // appended directly to a sentence.
    const Case cases[] = {
        {ai::AiProvider::OpenAi, status(429, "{\"error\":\"slow down\"}"),
         "OpenAI is rate-limiting this key. Wait a moment and try again."},
        {ai::AiProvider::Bedrock, status(500, ""), "Bedrock request failed (HTTP 500)."},
        {ai::AiProvider::Bedrock, status(502, " \n "), "Bedrock request failed (HTTP 502)."},
        {ai::AiProvider::DeepSeek, status(401, long_body),
         "DeepSeek rejected the request (HTTP 401) — check your credentials in Settings. " + std::string(299, 'x') +
             "é…"},
        {ai::AiProvider::DeepSeek, status(403, " denied "),
         "DeepSeek rejected the request (HTTP 403) — check your credentials in Settings. denied"},
        {ai::AiProvider::OpenAi, status(400, "\xff\xfe"), "OpenAI request failed (HTTP 400)."},
        {ai::AiProvider::OpenAi, ai::HttpFailure(http::TransportError{http::TransportError::Kind::Connect, "no route"}),
         "Could not reach OpenAI: no route"},
    };
    for (const auto& c : cases) EXPECT_EQ(ai::map_ai_err(c.provider, c.failure), c.want);
    // Exactly 300 characters need no ellipsis.
    EXPECT_EQ(ai::err_detail(std::string(300, 'z')), " " + std::string(300, 'z'));
}

// ---- requests at the services ----

class AiTransport : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the recorded requests, the list of secret
    // lookups and the scripted answers do not carry over from one test to the next.
    AiServices s;
};

TEST_F(AiTransport, DeepSeekAndOpenAiRequests) {
    // Scripted answers are handed out in order, one per request: the DeepSeek call gets "first
    // answer" and the OpenAI call gets the empty one.
    s.script({"first answer", ""});
    auto deepseek = s.model("deepseek").chat("sys \"text\"", "user\nmessage ✓", 4096);
    ASSERT_TRUE(deepseek) << deepseek.error();
    EXPECT_EQ(*deepseek, "first answer");
    // An empty answer is an answer at this level.
    auto openai = s.model("openai", "ignored!", "ignored-model").chat("s", "u", 7);
    ASSERT_TRUE(openai) << openai.error();
    EXPECT_EQ(*openai, "");

    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].host, "api.deepseek.com");
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/chat/completions");
    // Bodies are compared as exact text, so the key order matters too: the keys are sorted at both
    // levels, with content before role. Quotes and newlines are escaped, while the check mark
    // travels as plain UTF-8.
    EXPECT_EQ(seen[0].body,
              R"({"max_tokens":4096,"messages":[{"content":"sys \"text\"","role":"system"},)"
              R"({"content":"user\nmessage ✓","role":"user"}],"model":"deepseek-chat","stream":false})");
    EXPECT_EQ(header_names(seen[0]), (std::vector<std::string>{"Authorization", "Content-Type"}));
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-test-0123456789");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");

    // The region and model given to the OpenAI call leave no trace in host or body: the model sent
    // is gpt-4o-mini, not "ignored-model".
    EXPECT_EQ(seen[1].host, "api.openai.com");
    EXPECT_EQ(seen[1].target, "/v1/chat/completions");
    EXPECT_EQ(seen[1].body, R"({"max_tokens":7,"messages":[{"content":"s","role":"system"},)"
                            R"({"content":"u","role":"user"}],"model":"gpt-4o-mini","stream":false})");
    // No connection is kept between calls.
    EXPECT_EQ(s.server.handshakes(), 2u);
    // One secret lookup per chat, and only for the provider in use.
    EXPECT_EQ(s.asked, (std::vector<std::string>{"key:deepseek", "key:openai"}));
}

// A set profile selects the invoke form. It differs from the chat form in three ways: it is signed
// with credentials in place of a bearer key, the model stands in the path and not in the body, and
// the system prompt is a field of its own and not a message.
TEST_F(AiTransport, BedrockInvokeFormIsSignedWithTheProfile) {
    s.creds.session_token = "session/token";
    s.server.handle([](const HttpRequest&) -> std::optional<HttpAnswer> {
        return HttpAnswer::json(200, R"({"content":[{"type":"text","text":"signed answer"}]})");
    });
    const std::string model_id = "eu.anthropic.claude-sonnet-4:0";
    auto answer = s.model("bedrock", "eu-central-1", model_id, "dev").chat("the system", "the user", 4096);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "signed answer");
    // The profile's credentials, never the keychain.
    EXPECT_EQ(s.asked, (std::vector<std::string>{"creds:dev"}));

    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    const auto& r = seen[0];
    EXPECT_EQ(r.host, "bedrock-runtime.eu-central-1.amazonaws.com");
    // The colon in the model id must be percent-encoded, so "4:0" arrives as "4%3A0". The raw path
    // is checked because a decoded one would hide the difference.
    EXPECT_EQ(r.raw_path, "/model/eu.anthropic.claude-sonnet-4%3A0/invoke");
    EXPECT_EQ(r.body, R"({"anthropic_version":"bedrock-2023-05-31","max_tokens":4096,)"
                      R"("messages":[{"content":"the user","role":"user"}],"system":"the system"})");
    EXPECT_EQ(header_names(r), (std::vector<std::string>{"Authorization", "X-Amz-Date", "X-Amz-Content-Sha256",
                                                         "X-Amz-Security-Token", "Content-Type", "Accept"}));
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("X-Amz-Security-Token"), "session/token");
    // The signature is that of exactly the bytes that arrived, at the time the request carries.
    const std::string time = r.header("X-Amz-Date").value();
    const ai::aws::Stamps at{time, time.substr(0, 8)};
    const auto want = ai::aws::bedrock_headers(s.creds, ai::aws::Region::check("eu-central-1").value(), model_id,
                                               r.body, at);
    // Index 0 relies on bedrock_headers listing Authorization first.
    EXPECT_EQ(r.header("Authorization"), want[0].second);
    EXPECT_EQ(r.header("X-Amz-Content-Sha256"), ai::aws::hex(ai::aws::sha256(r.body)));
}

TEST_F(AiTransport, BedrockChatCompletionsFormWithAKey) {
    s.server.handle([](const HttpRequest&) -> std::optional<HttpAnswer> {
        return HttpAnswer::json(200, R"({"choices":[{"message":{"content":"  "},"finish_reason":"length"}]})");
    });
    // With a blank profile Bedrock uses the API key and the chat completions form, and the blank
    // region and model take their defaults, as the host and body below show.
    auto answer = s.model("bedrock", "", "", "").chat("S", "U", 4096);
    EXPECT_EQ(answer, std::unexpected(std::string("Bedrock ran out of tokens before answering — try a smaller change")));
    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].host, "bedrock-mantle.us-east-1.api.aws");
    EXPECT_EQ(seen[0].target, "/openai/v1/chat/completions");
    // The 4096 tokens asked for arrive as 12288, three times as many, under the name
    // max_completion_tokens. This form also has no stream field, unlike DeepSeek and OpenAI.
    EXPECT_EQ(seen[0].body, R"({"max_completion_tokens":12288,"messages":[{"content":"S","role":"system"},)"
                            R"({"content":"U","role":"user"}],"model":"openai.gpt-5.6-terra"})");
    EXPECT_EQ(header_names(seen[0]), (std::vector<std::string>{"Authorization", "Content-Type", "Accept"}));
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-test-0123456789");
    EXPECT_EQ(s.asked, (std::vector<std::string>{"key:bedrock"}));
}

TEST_F(AiTransport, BadRegionsAreRefusedBeforeAnySecretOrRequest) {
    // The region becomes part of the host name, so a dot, slash or hash in it could send the
    // request to another host. The values also cover upper case, missing, leading and doubled
    // hyphens, a trailing letter, and a well-shaped name that is 33 characters long. The profile
    // is set so that a lookup made too early would be recorded.
    for (const char* region : {"US-EAST-1", "useast1", "-us-east-1", "us-east-1a", "us--east-1",
                               "abcdefghij-abcdefghij-abcdefghij1", "eu-central-1.evil.test/x", "us-east-1#"}) {
        auto answer = s.model("bedrock", region, "", "dev").chat("s", "u", 1);
        EXPECT_EQ(answer, std::unexpected(fmt::format("\"{}\" is not an AWS region (e.g. us-east-1)", region)));
    }
    // Both lists being empty proves the order: the region is checked before credentials are read
    // and before anything is sent.
    EXPECT_TRUE(s.asked.empty());
    EXPECT_TRUE(s.server.requests().empty());
    // The other providers never look at the region.
    s.script({"fine"});
    EXPECT_EQ(s.model("openai", "US-EAST-1").chat("s", "u", 1), "fine");
}

TEST_F(AiTransport, FailuresAreSentencesWithoutSecrets) {
    // A missing key: nothing is sent.
    s.key.clear();
    // Bedrock without a profile depends on a stored key as well, so it fails in the same way as
    // DeepSeek.
    EXPECT_EQ(s.model("deepseek").chat("s", "u", 1), std::unexpected(std::string("Add your DeepSeek API key in Settings")));
    EXPECT_EQ(s.model("bedrock").chat("s", "u", 1), std::unexpected(std::string("Add your Bedrock API key in Settings")));
    EXPECT_TRUE(s.server.requests().empty());
    // The key is put back because the cases below need one to send requests, and the masking
    // checks look for exactly this value.
    s.key = "sk-test-0123456789";

    struct Case {
        HttpAnswer answer;
        std::string want;
    };
    // A status of 200 can still fail, in two ways: a body that is not JSON reports the parser's
    // message, and valid JSON without an answer reports an unexpected response. A redirect is
    // reported as a plain failure.
    const Case cases[] = {
        // The service echoes the key back: it is masked.
        {HttpAnswer::json(401, R"({"error":"bad key sk-test-0123456789"})"),
         "OpenAI rejected the request (HTTP 401) — check your credentials in Settings. "
         "{\"error\":\"bad key •••\"}"},
        {HttpAnswer::json(429, "{}"), "OpenAI is rate-limiting this key. Wait a moment and try again."},
        {HttpAnswer::text(200, "<html>not json</html>"), "The answer could not be read: expected value at line 1 column 1"},
        {HttpAnswer::json(200, R"({"choices":[]})"), "OpenAI returned an unexpected response"},
        {HttpAnswer::json(302, "", {{"Location", "https://api.openai.com/elsewhere"}}), "OpenAI request failed (HTTP 302)."},
    };
    // The handler borrows c, which works because chat waits for the answer within the same pass.
    // Each case must cost exactly one request: five cases give five, and following the redirect
    // would make six. The two calls without a key added none.
    for (const auto& c : cases) {
        s.server.handle([&](const HttpRequest&) -> std::optional<HttpAnswer> { return c.answer; });
        EXPECT_EQ(s.model("openai").chat("s", "u", 1), std::unexpected(c.want));
    }
    // No redirect was followed.
    EXPECT_EQ(s.server.requests().size(), std::size(cases));

    // An answer that echoes the key does not hand it on either.
    s.script({"your key is sk-test-0123456789"});
    EXPECT_EQ(s.model("deepseek").chat("s", "u", 1), "your key is •••");

    // A signed request whose answer names the access key and secret.
    s.server.handle([](const HttpRequest&) -> std::optional<HttpAnswer> {
        return HttpAnswer::json(403, R"({"message":"AKIDTEST / secret/access+KEY refused"})");
    });
    auto signed_fail = s.model("bedrock", "eu-central-1", "m", "dev").chat("s", "u", 1);
    ASSERT_FALSE(signed_fail);
    // Only the absence of both values is checked, so the sentence around them may change. The
    // secret contains a slash and a plus sign, so masking has to match it literally.
    EXPECT_EQ(signed_fail.error().find("AKIDTEST"), std::string::npos) << signed_fail.error();
    EXPECT_EQ(signed_fail.error().find("secret/access+KEY"), std::string::npos) << signed_fail.error();
}

TEST_F(AiTransport, UnreachableServiceAndOversizedAnswer) {
    // A host the test server does not play is not reachable (nothing resolves outside).
    tarnvik_forge_http::Client lost(ai::ai_limits(), {s.server.ca_file(), {}});
    // The model is built by hand here so that it sends through the client above. Its key lookup
    // works, so the failure comes from the connection and the key could have ended up in the
    // message.
    auto nowhere = ai::Model(ai::AiConfig::make("openai", "", "", ""), lost, s.secrets()).chat("s", "u", 1);
    ASSERT_FALSE(nowhere);
    // Only the start is compared, since the rest is the reason given by the transport.
    EXPECT_TRUE(nowhere.error().starts_with("Could not reach OpenAI: ")) << nowhere.error();
    EXPECT_EQ(nowhere.error().find(s.key), std::string::npos);

    // 9u << 20 is 9437184 bytes of text, which is over the limit of 8 MiB, or 8388608 bytes, even
    // before the JSON around it.
    s.server.handle([](const HttpRequest&) -> std::optional<HttpAnswer> {
        return HttpAnswer::json(200, chat_answer(std::string(9u << 20, 'a')));
    });
    auto big = s.model("deepseek").chat("s", "u", 1);
    ASSERT_FALSE(big);
    // Going over the limit counts as a transport failure, so the sentence begins with "Could not
    // reach" although the service did answer.
    EXPECT_TRUE(big.error().starts_with("Could not reach DeepSeek: the answer is larger than the limit of 8 MiB"))
        << big.error();
}

TEST_F(AiTransport, ConnectionTest) {
    namespace cmd = tarnvik_desktop::commands::ai;
    // A blank answer still proves the connection, so it is shown as "ok". The second answer has
    // 101 characters and is cut to 80 without an ellipsis, and the third is trimmed.
    s.script({" \n ", std::string(100, 'o') + "é", "  ok  "});
    EXPECT_EQ(cmd::test_connection(s.model("openai")), "ok");
    EXPECT_EQ(cmd::test_connection(s.model("openai")), std::string(80, 'o'));
    EXPECT_EQ(cmd::test_connection(s.model("openai")), "ok");
    const auto seen = s.server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body, R"({"max_tokens":4096,"messages":[{"content":"You are a connectivity check.","role":"system"},)"
                            R"({"content":"Reply with the single word: ok","role":"user"}],"model":"gpt-4o-mini","stream":false})");
    // A failure comes back unchanged.
    s.key.clear();
    EXPECT_EQ(cmd::test_connection(s.model("openai")),
              std::unexpected(std::string("Add your OpenAI API key in Settings")));
}

// ---- keys in the keychain, through the commands ----

TEST(AiKeys, StoredTrimmedTestedAndCleared) {
    // The session has to be started first, because the commands below read and write the keychain.
    tarnvik_testing::KeyringSession::start();
    namespace cmd = tarnvik_desktop::commands::ai;
    // Clearing first gives a known starting point, whatever an earlier run left stored.
    ASSERT_TRUE(cmd::clear_key("openai"));
    ASSERT_TRUE(cmd::clear_key("openai"));  // twice: a missing key counts as removed
    EXPECT_EQ(cmd::has_key("openai"), false);
    EXPECT_EQ(ai::key_for(ai::AiProvider::OpenAi), std::unexpected(std::string("Add your OpenAI API key in Settings")));

    // The key is trimmed before the check for emptiness, so whitespace alone is refused, and
    // has_key confirms that nothing was stored.
    const auto blank = cmd::set_key("openai", " \n\t ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), tarnvik_desktop::IpcError::make("error", "The API key is empty."));
    EXPECT_EQ(cmd::has_key("openai"), false);

    ASSERT_TRUE(cmd::set_key("openai", "  sk-live-key\r\n"));
    EXPECT_EQ(cmd::has_key("openai"), true);
    EXPECT_EQ(ai::key_for(ai::AiProvider::OpenAi), "sk-live-key");
    ASSERT_TRUE(cmd::set_key("OpenAI", "sk-deep"));  // any other id is DeepSeek's item
    EXPECT_EQ(ai::key_for(ai::AiProvider::DeepSeek), "sk-deep");
    // The capitalised id wrote to DeepSeek's item, so the OpenAI key must be unchanged.
    EXPECT_EQ(ai::key_for(ai::AiProvider::OpenAi), "sk-live-key");

    ASSERT_TRUE(cmd::clear_key("openai"));
    EXPECT_EQ(cmd::has_key("openai"), false);
    // Needed for more than tidiness: the command below expects DeepSeek to have no key, and
    // "sk-deep" would still be there.
    ASSERT_TRUE(cmd::clear_key("deepseek"));

    // The command with no key stored fails before any network traffic (no client could reach
    // a service from here anyway).
    tarnvik_desktop::RecordingSink sink;
    // The watch is built on the sink and the shell on both, so they are declared in this order and
    // destroyed in reverse.
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};
    const auto none = cmd::test(shell, "deepseek", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(none);
    // The command wraps the model's plain sentence in an IpcError of kind "error" and leaves the
    // wording as it is.
    EXPECT_EQ(none.error(), tarnvik_desktop::IpcError::make("error", "Add your DeepSeek API key in Settings"));
}

}  // namespace
