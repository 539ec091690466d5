#pragma once
// The model services played by one loopback TLS server: DeepSeek, OpenAI and Bedrock's two
// endpoints in two regions, an AI client that reaches them through the test CA, and models whose
// secrets come from the test instead of the keychain and the credentials file.
#include <fmt/format.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/ai/transport.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace tarnvik_desktop_tests {

namespace ai = tarnvik_desktop::ai;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::HttpRequest;
using tarnvik_testing::TlsServer;

// A chat-completions answer whose content is the given text.
inline std::string chat_answer(std::string_view content) {
    std::string out;
    tarnvik_core::json::Writer w(out);
    w.begin_object();
    w.key("choices");
    w.begin_array();
    w.begin_object();
    w.key("message");
    w.begin_object();
    w.key("role");
    w.string("assistant");
    w.key("content");
    w.string(content);
    w.end_object();
    w.end_object();
    w.end_array();
    w.end_object();
    return out;
}

// The text of message i of a chat-completions request's "messages"; "" when the body has none.
inline std::string message(const HttpRequest& r, std::size_t i) {
    auto d = tarnvik_core::json::parse(r.body).value();
    for (std::size_t k = 0; k < d.keys().size(); ++k)
        if (d.keys()[k] == "messages") return d.items()[k].items()[i].items()[0].text();
    return {};
}

struct AiServices {
    TlsServer server{{.hosts = {"api.deepseek.com", "api.openai.com", "bedrock-runtime.eu-central-1.amazonaws.com",
                                "bedrock-mantle.eu-central-1.api.aws", "bedrock-runtime.us-east-1.amazonaws.com",
                                "bedrock-mantle.us-east-1.api.aws"}}};
    tarnvik_forge_http::Client client{ai::ai_limits(), {server.ca_file(), server.connect_to()}};

    std::string key = "sk-test-0123456789";
    ai::aws::AwsCreds creds{"AKIDTEST", "secret/access+KEY", std::nullopt};
    // What the model asked for: "key:{provider}" or "creds:{profile}", in order.
    mutable std::mutex mu;
    mutable std::vector<std::string> asked;

    ai::SecretSource secrets() const {
        return {[this](ai::AiProvider p) -> std::expected<std::string, std::string> {
                    std::lock_guard lock(mu);
                    asked.push_back(fmt::format("key:{}", ai::provider_id(p)));
                    if (key.empty())
                        return std::unexpected(fmt::format("Add your {} API key in Settings", ai::display_name(p)));
                    return key;
                },
                [this](std::string_view profile) -> std::expected<ai::aws::AwsCreds, std::string> {
                    std::lock_guard lock(mu);
                    asked.push_back(fmt::format("creds:{}", profile));
                    return creds;
                }};
    }
    ai::Model model(std::string_view provider, std::string_view region = "", std::string_view model_id = "",
                    std::string_view profile = "") const {
        return ai::Model(ai::AiConfig::make(provider, region, model_id, profile), client, secrets());
    }

    // Every request answered in turn from a script of chat-completions contents (any endpoint).
    void script(std::vector<std::string> contents) {
        auto queue = std::make_shared<std::deque<std::string>>(contents.begin(), contents.end());
        auto qmu = std::make_shared<std::mutex>();
        server.handle([queue, qmu](const HttpRequest&) -> std::optional<HttpAnswer> {
            std::lock_guard lock(*qmu);
            if (queue->empty()) return HttpAnswer::json(500, R"({"error":"no more scripted answers"})");
            std::string next = std::move(queue->front());
            queue->pop_front();
            return HttpAnswer::json(200, chat_answer(next));
        });
    }
};

}  // namespace tarnvik_desktop_tests
