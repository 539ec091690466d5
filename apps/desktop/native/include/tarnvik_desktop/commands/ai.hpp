#pragma once
// The AI assistant's commands: keys in the keychain, the connection test, and the features (commit
// message and pull-request drafts, the two-pass review, conflict resolutions). Each feature command
// builds one AiConfig from its "provider", "bedrockRegion", "bedrockModel" and "bedrockProfile"
// arguments and asks the model through the AI client (the shell's when a test sets one, else the
// process's agent); the *_with forms take the Model and the repository. Every failure of the assistant is a sentence for the user
// and reaches the page with code "error".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/ai/conflicts.hpp"
#include "tarnvik_desktop/ai/drafts.hpp"
#include "tarnvik_desktop/ai/review.hpp"
#include "tarnvik_desktop/ai/transport.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/events.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands::ai {

using tarnvik_desktop::ai::Model;
using OptText = std::optional<std::string_view>;

// ---- keys ----

// Whether the provider's key is stored, asked without reading it (a failed lookup is false).
std::expected<bool, IpcError> has_key(std::string_view provider);
// Stores the key trimmed, replacing any earlier one; a blank key is refused before the keychain.
std::expected<void, IpcError> set_key(std::string_view provider, std::string_view key);
// Removes the key; a key that is not there counts as removed.
std::expected<void, IpcError> clear_key(std::string_view provider);

// ---- connection test ----

// Asks the model for one word: "ok" for a blank answer, else its first 80 characters.
std::expected<std::string, std::string> test_connection(const Model& model);
std::expected<std::string, IpcError> test(Shell& shell, std::string_view provider, OptText region, OptText model,
                                          OptText profile);

// ---- drafts ----

// The commit message for the staged changes of the listed files (files whose diff fails are left out).
std::expected<std::string, IpcError> commit_message_with(const Model& model, tarnvik_core::Repository& repo,
                                                         const std::vector<std::string>& files);
std::expected<std::string, IpcError> commit_message(Shell& shell, std::string_view path,
                                                    const std::vector<std::string>& files, std::string_view provider,
                                                    OptText region, OptText model, OptText profile);

// The pull-request draft for head's changes since its merge base with base.
std::expected<tarnvik_desktop::ai::PrDraft, IpcError> generate_pr_with(const Model& model, tarnvik_core::Repository& repo,
                                                                       std::string_view base, std::string_view head);
std::expected<tarnvik_desktop::ai::PrDraft, IpcError> generate_pr(Shell& shell, std::string_view path,
                                                                  std::string_view base, std::string_view head,
                                                                  std::string_view provider, OptText region,
                                                                  OptText model, OptText profile);

// ---- review ----

// The event the page follows a review by.
inline constexpr std::string_view kReviewProgressEvent = "ai-review-progress";

// The two-pass review of head's changes since its merge base with base, reporting "reading",
// "analyzing" and "verifying" under the page's token.
std::expected<tarnvik_desktop::ai::ReviewResult, IpcError> review_with(const Model& model, EventSink& events,
                                                                       std::string_view path, std::string_view base,
                                                                       std::string_view head, std::string_view token);
std::expected<tarnvik_desktop::ai::ReviewResult, IpcError> review(Shell& shell, std::string_view path,
                                                                  std::string_view base, std::string_view head,
                                                                  std::string_view provider, OptText region,
                                                                  OptText model, OptText profile, std::string_view token);

// ---- conflicts ----

// Proposed resolutions of every conflict region of one conflicted file.
std::expected<std::vector<tarnvik_desktop::ai::HunkResolution>, IpcError> resolve_conflict_with(
    const Model& model, tarnvik_core::Repository& repo, std::string_view file);
std::expected<std::vector<tarnvik_desktop::ai::HunkResolution>, IpcError> resolve_conflict(
    Shell& shell, std::string_view path, std::string_view file, std::string_view provider, OptText region,
    OptText model, OptText profile);

}  // namespace tarnvik_desktop::commands::ai
