/*
 * Turns loose settings strings into a complete AiConfig and looks up the API key that belongs to a
 * provider. AiConfig::make settles provider, region, model and profile, while key_for goes through
 * key_entry to the stored secret, which is named by a shared service plus the provider's id.
 */
#include "tarnvik_desktop/ai/config.hpp"

#include <fmt/format.h>

#include "tarnvik_core/text.hpp"

namespace tarnvik_desktop::ai {

namespace {

std::string trimmed(std::string_view s) {
    // Arguments come from the page's JSON, so they are UTF-8; anything else is decoded first.
    if (!tarnvik_core::text::is_valid_utf8(s)) return std::string(tarnvik_core::text::trim(tarnvik_core::text::decode_utf8_lossy(s)));
    return std::string(tarnvik_core::text::trim(s));
}

}  // namespace

// The match is exact and case-sensitive; everything else, the empty string included, becomes
// DeepSeek, so there is no error to report.
AiProvider parse_provider(std::string_view id) noexcept {
    if (id == "bedrock") return AiProvider::Bedrock;
    if (id == "openai") return AiProvider::OpenAi;
    return AiProvider::DeepSeek;
}

// These ids must agree with parse_provider, and they also name the stored key, so changing one
// would orphan keys already saved under it.
std::string_view provider_id(AiProvider p) noexcept {
    switch (p) {
    case AiProvider::OpenAi: return "openai";
    case AiProvider::Bedrock: return "bedrock";
    case AiProvider::DeepSeek: break;
    }
    return "deepseek";
}

std::string_view display_name(AiProvider p) noexcept {
    switch (p) {
    case AiProvider::OpenAi: return "OpenAI";
    case AiProvider::Bedrock: return "Bedrock";
    case AiProvider::DeepSeek: break;
    }
    return "DeepSeek";
}

// Blank counts as missing: a region of two spaces trims to nothing and becomes kDefaultRegion,
// while a blank profile leaves the field as constructed.
AiConfig AiConfig::make(std::string_view provider, std::string_view region, std::string_view model,
                        std::string_view profile) {
    AiConfig c;
    c.provider = parse_provider(provider);
    c.region = trimmed(region);
    if (c.region.empty()) c.region = kDefaultRegion;
    c.model = trimmed(model);
    if (c.model.empty()) c.model = kDefaultModel;
    std::string p = trimmed(profile);
    if (!p.empty()) c.profile = std::move(p);
    return c;
}

std::expected<secrets::Secret, std::string> key_entry(AiProvider p) {
    auto s = secrets::Secret::make(kKeyService, provider_id(p));
    if (!s) return std::unexpected(s.error().message());
    return std::move(*s);
}

std::expected<std::string, std::string> key_for(AiProvider p) {
    auto entry = key_entry(p);
    if (!entry) return std::unexpected(std::move(entry.error()));
    auto key = entry->read();
    // Every read failure becomes this one hint, whatever its cause, whereas a failure to build the
    // entry keeps its own message.
    if (!key) return std::unexpected(fmt::format("Add your {} API key in Settings", display_name(p)));
    return std::move(*key);
}

}  // namespace tarnvik_desktop::ai
