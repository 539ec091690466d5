/*
 * Sends one system-and-user prompt to the configured AI service and returns the answer text or a
 * sentence for the user. Model::chat picks the Bedrock path or the chat-completions path; each
 * gets its credentials, builds a JSON body, runs exchange and pulls the text out of the parsed
 * answer. Body builders and readers work in pairs: chat_body with chat_text, invoke_body with
 * bedrock_text, mantle_body with mantle_text. Each path also collects the secret values of its
 * call, so that service errors and answers are masked before they are returned.
 */
#include "tarnvik_desktop/ai/transport.hpp"

#include <fmt/format.h>

#include <chrono>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/text.hpp"

namespace tarnvik_desktop::ai {

namespace http = tarnvik_forge_http;
namespace json = tarnvik_core::json;
namespace text = tarnvik_core::text;

namespace {

constexpr std::string_view kDeepSeekUrl = "https://api.deepseek.com/chat/completions";
constexpr std::string_view kOpenAiUrl = "https://api.openai.com/v1/chat/completions";
constexpr std::string_view kAnthropicVersion = "bedrock-2023-05-31";
// The chat-completions form counts reasoning tokens against the limit; without this headroom a
// reasoning model spends the whole budget thinking and answers nothing.
constexpr std::uint32_t kReasoningHeadroom = 8192;
// Characters of an error answer shown to the user: enough for the service's message, not a page.
constexpr std::size_t kDetailChars = 300;

// Texts put into a request body: UTF-8 as JSON requires (diffs are decoded already; this is the
// guard for anything that is not).
std::string_view utf8(std::string_view s, std::string& scratch) {
    // The result views either s or scratch, so both must outlive it; put_text keeps them until the
    // writer has taken the text.
    if (text::is_valid_utf8(s)) return s;
    scratch = text::decode_utf8_lossy(s);
    return scratch;
}

void put_text(json::Writer& w, std::string_view s) {
    std::string scratch;
    w.string(utf8(s, scratch));
}

void put_message(json::Writer& w, std::string_view role, std::string_view content) {
    w.begin_object();
    w.key("content");
    put_text(w, content);
    w.key("role");
    w.string(role);
    w.end_object();
}

// The chat-completions form, keys in byte order: the output limit under its key (either name sorts
// before "messages"), the system and user messages, the model, then "stream": false if asked.
std::string completions_body(std::string_view limit_key, std::uint32_t limit, std::string_view model,
                             std::string_view system, std::string_view user, bool with_stream) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key(limit_key);
    w.unsigned_integer(limit);
    w.key("messages");
    w.begin_array();
    put_message(w, "system", system);
    put_message(w, "user", user);
    w.end_array();
    w.key("model");
    put_text(w, model);
    if (with_stream) {
        // chat_body asks for this key; the request of mantle_body has no "stream" key at all.
        w.key("stream");
        w.boolean(false);
    }
    w.end_object();
    return out;
}

// Null when "choices" is missing, not an array or empty. The pointer refers into response, so
// response must outlive it.
const json::Value* first_choice(const json::Value& response) {
    const json::Value* choices = member(response, "choices");
    if (!choices || !choices->is_array() || choices->items().empty()) return nullptr;
    return &choices->items().front();
}

// The content may be of another JSON type, such as null, so callers check for a string before they
// read it.
const json::Value* choice_content(const json::Value& choice) {
    const json::Value* message = member(choice, "message");
    return message ? member(*message, "content") : nullptr;
}

std::string read_failure(std::string_view why) { return fmt::format("The answer could not be read: {}", why); }

// Sends the request and reads its JSON answer; every failure becomes the user's sentence with the
// call's secrets masked.
std::expected<json::Value, std::string> exchange(const http::Client& client, const http::Request& request,
                                                 AiProvider provider, const std::vector<http::Header>& secrets) {
    auto answer = client.send(request);
    // The finished sentence is masked here, because the transport's own message is part of it.
    if (!answer) return std::unexpected(http::redact(map_ai_err(provider, answer.error()), secrets));
    // A 3xx status is a failure too; only 200 to 299 goes on to the JSON parser.
    if (answer->status < 200 || answer->status > 299) {
        // Masked before map_ai_err shortens the body: a key starting at character 290 would be cut
        // at 300, and the fragment left over would no longer equal the whole value.
        answer->body = http::redact(answer->body, secrets);
        return std::unexpected(map_ai_err(provider, std::move(*answer)));
    }
    auto doc = json::parse(answer->body);
    if (!doc) return std::unexpected(read_failure(doc.error()));
    return std::move(*doc);
}

// A secret value is masked only at this length or more, so that a short common word is not.
constexpr std::size_t kMinSecret = 4;

// The answer with every secret value of the call masked (a service that echoes a key).
std::string mask(std::string answer, const std::vector<http::Header>& secrets) {
    for (const auto& s : secrets) {
        // This also keeps out an empty value, which find would match at every position, so that
        // the loop below would never end.
        if (s.value.size() < kMinSecret) continue;
        for (std::size_t at = answer.find(s.value); at != std::string::npos; at = answer.find(s.value, at)) {
            answer.replace(at, s.value.size(), tarnvik_core::url::kMask);
            // The search goes on behind the inserted mask; otherwise a secret that also occurs
            // inside the mask text would be replaced again without end.
            at += tarnvik_core::url::kMask.size();
        }
    }
    return answer;
}

// The name stays empty because mask goes by the value alone.
http::Header secret(std::string value) { return {"", std::move(value), true}; }

}  // namespace

http::Limits ai_limits() {
    http::Limits l;
    l.connect = std::chrono::seconds(10);
    // A model can think for a long while before its first byte.
    l.idle = std::chrono::seconds(120);
    l.total = std::chrono::milliseconds(0);
    // 8 * 2^20 = 8,388,608 bytes, the bound for the body of an answer.
    l.max_body = 8u << 20;
    // Without redirects a request and its credentials stay with the host they were made for.
    l.redirects = http::Redirects::None;
    l.keep_alive = false;
    return l;
}

const http::Client& http_agent() {
    // Built on the first call and shared by the whole process; the language makes this first
    // construction safe when several threads arrive together.
    static const http::Client client(ai_limits());
    return client;
}

// ---- bodies ----

std::string chat_body(std::string_view model, std::string_view system, std::string_view user, std::uint32_t max_tokens) {
    // The caller's limit goes in unchanged, without the headroom that mantle_body adds.
    return completions_body("max_tokens", max_tokens, model, system, user, true);
}

// In this form the system prompt is a top-level key and "messages" holds the user's text alone.
// The model is not in the body, because Model::bedrock puts it into the URL. The keys are written
// in byte order here as well.
std::string invoke_body(std::string_view system, std::string_view user, std::uint32_t max_tokens) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("anthropic_version");
    w.string(kAnthropicVersion);
    w.key("max_tokens");
    w.unsigned_integer(max_tokens);
    w.key("messages");
    w.begin_array();
    put_message(w, "user", user);
    w.end_array();
    w.key("system");
    put_text(w, system);
    w.end_object();
    return out;
}

std::string mantle_body(std::string_view model, std::string_view system, std::string_view user,
                        std::uint32_t max_tokens) {
    // The sum stops at the largest value instead of wrapping round to a tiny limit: 4096 becomes
    // 12288, while anything above 4294959103 becomes 4294967295.
    const std::uint32_t limit =
        max_tokens > UINT32_MAX - kReasoningHeadroom ? UINT32_MAX : max_tokens + kReasoningHeadroom;
    return completions_body("max_completion_tokens", limit, model, system, user, false);
}

// ---- readers ----

const json::Value* member(const json::Value& v, std::string_view key) {
    // Anything but an object gives null, so readers can look into an answer of unknown shape
    // without checking each level first.
    if (!v.is_object()) return nullptr;
    // The loop below has no early exit, so the last of several equal keys wins: {"a":1,"a":2}
    // gives 2 for "a". It relies on keys and items having the same order.
    const json::Value* found = nullptr;
    for (std::size_t i = 0; i < v.keys().size(); ++i)
        if (v.keys()[i] == key) found = &v.items()[i];
    return found;
}

const json::Value* string_member(const json::Value& v, std::string_view key) {
    const json::Value* m = member(v, key);
    return m && m->is_string() ? m : nullptr;
}

// Cuts the JSON part out of an answer that may be wrapped in a code fence or in prose. Nothing is
// parsed here, so the result can still be malformed. It is a view into answer, which must outlive
// it.
std::string_view extract_json(std::string_view answer) {
    // Bytes that are not valid UTF-8 skip the trimming but still go through the fence and bracket
    // steps.
    std::string_view t = text::is_valid_utf8(answer) ? text::trim(answer) : answer;
    if (t.starts_with("```")) {
        t.remove_prefix(3);
        if (t.size() > 3 && t.starts_with("json")) t.remove_prefix(4);
        while (!t.empty() && (t.front() == '\r' || t.front() == '\n')) t.remove_prefix(1);
        if (t.size() > 2 && t.ends_with("```")) t.remove_suffix(3);
        if (text::is_valid_utf8(t)) t = text::trim(t);
    }
    const std::size_t brace = t.find('{');
    const std::size_t bracket = t.find('[');
    // Whichever opening sign comes first decides the kind. In the text Result: [{"a":1}] ok the
    // bracket is at 8 and the brace at 9, so it is an array; the last closing bracket is at 16,
    // and the 9 characters from 8 on are returned.
    const bool array = bracket != t.npos && (brace == t.npos || bracket < brace);
    const std::size_t open = array ? bracket : brace;
    if (open == t.npos) return t;
    const std::size_t close = t.rfind(array ? ']' : '}');
    // No closing sign behind the opening one, as in a truncated answer: the text goes back whole,
    // for the caller's parser to judge.
    if (close == t.npos || close <= open) return t;
    return t.substr(open, close - open + 1);
}

// Gives nothing when the content is missing or not a string. An empty string still counts as an
// answer here, unlike in mantle_text.
std::optional<std::string> chat_text(const json::Value& response) {
    const json::Value* choice = first_choice(response);
    const json::Value* content = choice ? choice_content(*choice) : nullptr;
    if (!content || !content->is_string()) return std::nullopt;
    return content->text();
}

std::optional<std::string> bedrock_text(const json::Value& response) {
    const json::Value* content = member(response, "content");
    if (!content || !content->is_array()) return std::nullopt;
    for (const json::Value& part : content->items()) {
        const json::Value* type = member(part, "type");
        // Blocks of other types may come before the text, so they are passed over rather than
        // treated as an error.
        if (!type || !type->is_string() || type->text() != "text") continue;
        const json::Value* t = member(part, "text");
        // A text block without a string ends the search; later blocks are not tried.
        if (!t || !t->is_string()) return std::nullopt;
        return t->text();
    }
    return std::nullopt;
}

// The error texts have no subject, because Model::bedrock puts "Bedrock " in front of them.
std::expected<std::string, std::string> mantle_text(const json::Value& response) {
    constexpr std::string_view kUnexpected = "returned an unexpected response";
    const json::Value* choice = first_choice(response);
    if (!choice) return std::unexpected(std::string(kUnexpected));
    const json::Value* content = choice_content(*choice);
    // Blank content is no answer, so it goes on to the search for a reason. Text that is not blank
    // is returned even if the limit cut it short, since "finish_reason" is read only afterwards.
    if (content && content->is_string() && !text::trim(content->text()).empty()) return content->text();
    const json::Value* reason = member(*choice, "finish_reason");
    if (reason && reason->is_string() && reason->text() == "length")
        return std::unexpected(std::string("ran out of tokens before answering — try a smaller change"));
    return std::unexpected(std::string(kUnexpected));
}

// ---- failures ----

std::string err_detail(std::string_view body) {
    // Bytes that are not UTF-8 give no detail at all, so the sentence ends after the status.
    if (!text::is_valid_utf8(body)) return {};
    const std::string_view t = text::trim(body);
    if (t.empty()) return {};
    // at counts bytes and chars counts characters, so the cut never splits a character: 300
    // characters of two bytes each end at byte 600.
    std::size_t at = 0, chars = 0;
    while (at < t.size() && chars < kDetailChars) {
        std::size_t len = 0;
        text::decode_at(t, at, &len);
        at += len;
        ++chars;
    }
    // The leading space lets callers append the detail directly to a full stop; an empty detail
    // then leaves no stray blank.
    return fmt::format(" {}{}", t.substr(0, at), at < t.size() ? "…" : "");
}

// Nothing is masked here. exchange masks the body before the call or the sentence after it, and
// another caller would have to do the same.
std::string map_ai_err(AiProvider provider, const HttpFailure& failure) {
    const std::string_view name = display_name(provider);
    if (const auto* e = std::get_if<http::TransportError>(&failure))
        return fmt::format("Could not reach {}: {}", name, e->message);
    const auto& r = std::get<http::Response>(failure);
    if (r.status == 401 || r.status == 403)
        return fmt::format("{} rejected the request (HTTP {}) — check your credentials in Settings.{}", name, r.status,
                           err_detail(r.body));
    if (r.status == 429) return fmt::format("{} is rate-limiting this key. Wait a moment and try again.", name);
    return fmt::format("{} request failed (HTTP {}).{}", name, r.status, err_detail(r.body));
}

std::string bad_region_text(std::string_view region) {
    return fmt::format("\"{}\" is not an AWS region (e.g. us-east-1)", region);
}

// ---- the call ----

Answer Model::chat(std::string_view system, std::string_view user, std::uint32_t max_tokens) const {
    // Every provider other than Bedrock takes the chat-completions path.
    if (config_.provider == AiProvider::Bedrock) return bedrock(system, user, max_tokens);
    return chat_completions(system, user, max_tokens);
}

Answer Model::chat_completions(std::string_view system, std::string_view user, std::uint32_t max_tokens) const {
    const AiProvider p = config_.provider;
    auto key = secrets_.key(p);
    if (!key) return std::unexpected(std::move(key.error()));

    // A provider that is not OpenAI gets the DeepSeek address and model here. The model name is
    // fixed for each service, so config_.model has no effect on this path.
    const bool openai = p == AiProvider::OpenAi;
    http::Request request;
    request.method = "POST";
    request.url = std::string(openai ? kOpenAiUrl : kDeepSeekUrl);
    request.header("Authorization", fmt::format("Bearer {}", *key), true);
    request.header("Content-Type", "application/json");
    request.body = chat_body(openai ? "gpt-4o-mini" : "deepseek-chat", system, user, max_tokens);

    const std::vector<http::Header> secrets{secret(*key)};
    auto doc = exchange(http_, request, p, secrets);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto answer = chat_text(*doc);
    if (!answer) return std::unexpected(fmt::format("{} returned an unexpected response", display_name(p)));
    return mask(std::move(*answer), secrets);
}

Answer Model::bedrock(std::string_view system, std::string_view user, std::uint32_t max_tokens) const {
    // The match may be anywhere in the name, so a prefix before "anthropic." does no harm. This
    // one flag picks the body, the URL, the signing and the reader; these must agree, or the
    // answer is read in the wrong form.
    const bool invoke = config_.model.find("anthropic.") != std::string::npos;
    // Serialised once: these bytes are hashed for the signature and sent.
    std::string body = invoke ? invoke_body(system, user, max_tokens) : mantle_body(config_.model, system, user, max_tokens);

    // The region becomes part of the host name, so it must pass the check before any URL is built
    // from it.
    const auto region = aws::Region::check(config_.region);
    if (!region) return std::unexpected(bad_region_text(config_.region));

    http::Request request;
    request.method = "POST";
    // The invoke form names the model in the path, the other form in the body.
    request.url = invoke ? fmt::format("https://{}{}", aws::runtime_host(*region), aws::invoke_path(config_.model))
                         : fmt::format("https://{}/openai/v1/chat/completions", aws::mantle_host(*region));

    std::vector<http::Header> secrets;
    // With a profile the request is signed with AWS credentials; without one the stored Bedrock
    // key goes out as a bearer token.
    if (config_.profile) {
        auto creds = secrets_.creds(*config_.profile);
        if (!creds) return std::unexpected(std::move(creds.error()));
        const auto at = aws::now_stamps();
        // The signature covers the body, so body must not change from here until it is sent.
        const auto signed_headers = invoke ? aws::bedrock_headers(*creds, *region, config_.model, body, at)
                                           : aws::mantle_headers(*creds, *region, body, at);
        for (const auto& [name, value] : signed_headers)
            request.header(name, value, name == "Authorization" || name == "X-Amz-Security-Token");
        // The values of the credentials are listed, not the signed headers, so that a service
        // message quoting one of them is masked.
        secrets = {secret(creds->secret_access_key), secret(creds->access_key_id)};
        if (creds->session_token) secrets.push_back(secret(*creds->session_token));
    } else {
        auto key = secrets_.key(AiProvider::Bedrock);
        if (!key) return std::unexpected(std::move(key.error()));
        request.header("Authorization", fmt::format("Bearer {}", *key), true);
        secrets = {secret(*key)};
    }
    request.header("Content-Type", "application/json");
    request.header("Accept", "application/json");
    // Moved only now, because the signing above still reads body.
    request.body = std::move(body);

    auto doc = exchange(http_, request, AiProvider::Bedrock, secrets);
    if (!doc) return std::unexpected(std::move(doc.error()));
    if (invoke) {
        auto answer = bedrock_text(*doc);
        if (!answer) return std::unexpected(std::string("Bedrock returned an unexpected response"));
        return mask(std::move(*answer), secrets);
    }
    auto answer = mantle_text(*doc);
    // Completes the sentence, for example "Bedrock returned an unexpected response".
    if (!answer) return std::unexpected(fmt::format("Bedrock {}", answer.error()));
    return mask(std::move(*answer), secrets);
}

Answer chat_with(const AiConfig& config, std::string_view system, std::string_view user, std::uint32_t max_tokens) {
    return Model(config).chat(system, user, max_tokens);
}

}  // namespace tarnvik_desktop::ai
