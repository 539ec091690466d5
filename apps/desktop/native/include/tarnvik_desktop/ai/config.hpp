#pragma once
// The AI assistant's providers and the configuration of one AI call. There is no configuration
// file: every AI command gets the provider and the Bedrock settings from the page and builds one
// AiConfig for the call. API keys live in the keychain, one item per provider under "tarnvik-ai".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tarnvik_desktop/secrets.hpp"

namespace tarnvik_desktop::ai {

enum class AiProvider : std::uint8_t { DeepSeek, OpenAi, Bedrock };

// "bedrock" and "openai" exactly; any other text (other case, blanks, empty) is DeepSeek.
AiProvider parse_provider(std::string_view id) noexcept;
// The command argument and keychain account: "deepseek", "openai", "bedrock".
std::string_view provider_id(AiProvider p) noexcept;
// The name messages use: "DeepSeek", "OpenAI", "Bedrock".
std::string_view display_name(AiProvider p) noexcept;

inline constexpr std::string_view kKeyService = "tarnvik-ai";
inline constexpr std::string_view kDefaultRegion = "us-east-1";
inline constexpr std::string_view kDefaultModel = "openai.gpt-5.6-terra";

// One call's configuration; never stored, never sent to the page.
struct AiConfig {
    AiProvider provider = AiProvider::DeepSeek;
    std::string region;                  // never empty
    std::string model;                   // never empty (Bedrock's model id)
    std::optional<std::string> profile;  // AWS profile for signed Bedrock requests

    // The provider id is parsed untrimmed; region, model and profile are trimmed, blank ones take
    // the defaults (no profile). Absent command arguments count as empty texts.
    static AiConfig make(std::string_view provider, std::string_view region, std::string_view model,
                         std::string_view profile);
    static AiConfig from_args(std::string_view provider, std::optional<std::string_view> region,
                              std::optional<std::string_view> model, std::optional<std::string_view> profile) {
        return make(provider, region.value_or(""), model.value_or(""), profile.value_or(""));
    }
};

// The keychain handle of a provider's key, or the keychain's text when it cannot be made.
std::expected<secrets::Secret, std::string> key_entry(AiProvider p);
// The stored key exactly as stored, or the text shown to the user ("Add your {} API key in
// Settings" whatever made the read fail). The key never enters an error text.
std::expected<std::string, std::string> key_for(AiProvider p);

}  // namespace tarnvik_desktop::ai
