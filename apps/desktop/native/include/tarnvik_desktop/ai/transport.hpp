#pragma once
// The one road to a model service: one system text and one user text with an output-token limit,
// sent to DeepSeek, OpenAI or Bedrock as the call's AiConfig says, answered with the model's text
// or a sentence for the user. Blocking, no streaming, no retries, nothing cached: keys are read
// from the keychain and AWS credentials from the credentials file on every call.
//
// Every request goes through the AI assistant's own HTTPS client (tarnvik_forge_http::Client):
// 10 s to connect, 120 s between bytes, answers up to 8 MiB, no redirects (a signed request is
// never sent anywhere else) and no connection kept open between calls.
//
//   ai::Model model(ai::AiConfig::make("openai", "", "", ""));
//   auto answer = model.chat(system, user, 4096);   // std::expected<std::string, std::string>
//
// Answers are outside input: the readers below take what they need and never trust the rest.
// Keys and AWS secrets never enter an error text; a service that echoes them back has them masked.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/ai/aws.hpp"
#include "tarnvik_desktop/ai/config.hpp"
#include "tarnvik_forge_http/https.hpp"

namespace tarnvik_desktop::ai {

// The answer text, or the sentence shown to the user.
using Answer = std::expected<std::string, std::string>;

tarnvik_forge_http::Limits ai_limits();
// The process's AI client, made on first use (thread-safe) and kept until the process ends.
const tarnvik_forge_http::Client& http_agent();

// Where a call reads its secrets. The defaults are the keychain and ~/.aws/credentials.
struct SecretSource {
    std::function<std::expected<std::string, std::string>(AiProvider)> key = key_for;
    std::function<std::expected<aws::AwsCreds, std::string>(std::string_view profile)> creds =
        aws::load_profile_creds;
};

// The model service of one call.
class Model {
public:
    explicit Model(AiConfig config, const tarnvik_forge_http::Client& http = http_agent(), SecretSource secrets = {})
        : config_(std::move(config)), http_(http), secrets_(std::move(secrets)) {}

    const AiConfig& config() const noexcept { return config_; }
    std::string_view name() const noexcept { return display_name(config_.provider); }

    Answer chat(std::string_view system, std::string_view user, std::uint32_t max_tokens) const;

private:
    Answer chat_completions(std::string_view system, std::string_view user, std::uint32_t max_tokens) const;
    Answer bedrock(std::string_view system, std::string_view user, std::uint32_t max_tokens) const;

    AiConfig config_;
    const tarnvik_forge_http::Client& http_;
    SecretSource secrets_;
};

// chat through the process's client and the real secrets.
Answer chat_with(const AiConfig& config, std::string_view system, std::string_view user, std::uint32_t max_tokens);

// ---- request bodies (compact JSON, keys in byte order) ----

// DeepSeek and OpenAI: {"max_tokens","messages":[system,user],"model","stream":false}.
std::string chat_body(std::string_view model, std::string_view system, std::string_view user, std::uint32_t max_tokens);
// Bedrock's model-invocation form (Anthropic models): the model is in the path.
std::string invoke_body(std::string_view system, std::string_view user, std::uint32_t max_tokens);
// Bedrock's chat-completions form: the limit raised by 8192 for the model's reasoning tokens.
std::string mantle_body(std::string_view model, std::string_view system, std::string_view user,
                        std::uint32_t max_tokens);

// ---- answer readers ----

// An object's member, nullptr when absent or v is no object; of a key given twice, the last (as
// the services' own readers do).
const tarnvik_core::json::Value* member(const tarnvik_core::json::Value& v, std::string_view key);
// The member when it is a string, else nullptr.
const tarnvik_core::json::Value* string_member(const tarnvik_core::json::Value& v, std::string_view key);

// The JSON object or array an answer most likely holds: code fences dropped, then from the first
// opening bracket to the last matching closing one; the (trimmed) text itself when there is none.
std::string_view extract_json(std::string_view answer);
// choices[0].message.content when it is a string (unchanged, possibly empty).
std::optional<std::string> chat_text(const tarnvik_core::json::Value& response);
// The first "text" element's text of "content".
std::optional<std::string> bedrock_text(const tarnvik_core::json::Value& response);
// choices[0].message.content when it holds more than white space; else why not, as the sentence
// after "Bedrock ": "ran out of tokens ..." (finish_reason "length") or "returned an unexpected response".
std::expected<std::string, std::string> mantle_text(const tarnvik_core::json::Value& response);

// ---- failures ----

// No answer at all, or an answer with an error status.
using HttpFailure = std::variant<tarnvik_forge_http::TransportError, tarnvik_forge_http::Response>;
// The sentence for a failed request (the body of an error answer should have secrets masked).
std::string map_ai_err(AiProvider provider, const HttpFailure& failure);
// " " and the first 300 characters of the trimmed body, "…" when it had more; empty when the body
// is blank or not UTF-8.
std::string err_detail(std::string_view body);
// "\"{}\" is not an AWS region (e.g. us-east-1)".
std::string bad_region_text(std::string_view region);

}  // namespace tarnvik_desktop::ai
