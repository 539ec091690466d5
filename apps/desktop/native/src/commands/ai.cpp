/*
 * Carries out the AI commands: managing keys, testing the connection, drafting commit messages and
 * pull requests, reviewing, and resolving conflicts. Drafts, reviews and conflict resolutions come
 * in two layers: the outer function builds a Model from the shell and the settings, and its
 * partner ending in _with does the work with the Model it is given. Git supplies the diffs or
 * conflict text, the feature functions talk to the model, and their plain error texts become an
 * IpcError on the way out.
 */
#include "tarnvik_desktop/commands/ai.hpp"

#include "tarnvik_core/conflict.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/commands/forge.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands::ai {

namespace text = tarnvik_core::text;
using tarnvik_desktop::ai::AiConfig;
using tarnvik_desktop::ai::key_entry;
using tarnvik_desktop::ai::parse_provider;
using tarnvik_desktop::ai::ReviewStage;
namespace feature = tarnvik_desktop::ai;

namespace {

// What the connection test shows of the model's reply in the settings dialog.
constexpr std::size_t kTestReplyChars = 80;

IpcError failure(std::string text) { return IpcError::from(std::move(text)); }

// Counts characters, not bytes, so a character of several bytes is kept whole; a shorter text
// comes back complete.
std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at < s.size(); ++i) {
        std::size_t len = 0;
        text::decode_at(s, at, &len);
        at += len;
    }
    return s.substr(0, at);
}

// Bridges the two error types: the feature functions fail with a plain string, commands with an
// IpcError.
template <class T> std::expected<T, IpcError> as_command(std::expected<T, std::string> r) {
    if (!r) return std::unexpected(failure(std::move(r.error())));
    return std::move(*r);
}

// A client set in the shell takes precedence over the one shared by the process.
Model model_of(const Shell& shell, std::string_view provider, OptText region, OptText model, OptText profile) {
    return Model(AiConfig::from_args(provider, region, model, profile),
                 shell.ai ? *shell.ai : tarnvik_desktop::ai::http_agent());
}

// Opens the repository at path and runs the use case on it.
template <class F> auto on_repo(std::string_view path, F&& use_case) -> decltype(use_case(std::declval<tarnvik_core::Repository&>())) {
    // The repository is closed when this function returns, so a use case must not return anything
    // that points into it. It must also return an expected with IpcError, since a failure to open
    // goes out through the same type.
    auto repo = open_repo(path);
    if (!repo) return std::unexpected(std::move(repo.error()));
    return use_case(**repo);
}

// The commits a pull request's two branch names stand for in the clone.
std::expected<std::pair<std::string, std::string>, IpcError> branch_pair(tarnvik_core::Repository& repo,
                                                                        std::string_view base, std::string_view head) {
    // The base is resolved first, so if both names are bad the error is about the base.
    auto b = forge::resolve_pr_ref(repo, base);
    if (!b) return std::unexpected(std::move(b.error()));
    auto h = forge::resolve_pr_ref(repo, head);
    if (!h) return std::unexpected(std::move(h.error()));
    return std::pair{std::move(*b), std::move(*h)};
}

// Which count is filled depends on the phase: "reading" has neither, "analyzing" has files and
// "verifying" has findings.
void report(EventSink& events, std::string_view token, std::string_view phase, std::optional<std::uint32_t> files,
            std::optional<std::uint32_t> findings) {
    std::string payload;
    tarnvik_core::json::Writer w(payload);
    w.begin_object();
    w.field("token", token);
    w.field("phase", phase);
    w.field("files", files);
    w.field("findings", findings);
    w.end_object();
    (void)events.emit(kReviewProgressEvent, payload);  // an undelivered event does not stop the review
}

}  // namespace

std::expected<bool, IpcError> has_key(std::string_view provider) {
    auto entry = key_entry(parse_provider(provider));
    if (!entry) return std::unexpected(failure(std::move(entry.error())));
    // Tells only whether a key is stored; the key itself is not handed back.
    return entry->exists();
}

std::expected<void, IpcError> set_key(std::string_view provider, std::string_view key) {
    // A key pasted with a line break at its end would not work in a header, so the blanks around
    // it go. Bytes that are not valid UTF-8 are kept as they are.
    const std::string trimmed(text::is_valid_utf8(key) ? text::trim(key) : key);
    if (trimmed.empty()) return std::unexpected(failure("The API key is empty."));
    auto entry = key_entry(parse_provider(provider));
    if (!entry) return std::unexpected(failure(std::move(entry.error())));
    if (auto stored = entry->store(trimmed); !stored) return std::unexpected(IpcError::from(stored.error()));
    return {};
}

std::expected<void, IpcError> clear_key(std::string_view provider) {
    auto entry = key_entry(parse_provider(provider));
    if (!entry) return std::unexpected(failure(std::move(entry.error())));
    auto removed = entry->remove();
    // A key that is not there is already cleared, so calling this twice succeeds both times; other
    // keychain errors are passed on.
    if (!removed && removed.error().kind() != secrets::KeychainError::Kind::NoEntry)
        return std::unexpected(IpcError::from(removed.error()));
    return {};
}

// Passes as soon as the service returns a readable answer; whether the model really said "ok" is
// not checked.
std::expected<std::string, std::string> test_connection(const Model& model) {
    auto answer = model.chat("You are a connectivity check.", "Reply with the single word: ok", 4096);
    if (!answer) return answer;
    const std::string_view t = text::trim(*answer);
    // A blank reply still proves that the call went through, so a word is shown instead of
    // nothing.
    if (t.empty()) return std::string("ok");
    return std::string(first_chars(t, kTestReplyChars));
}

std::expected<std::string, IpcError> test(Shell& shell, std::string_view provider, OptText region, OptText model,
                                          OptText profile) {
    auto r = test_connection(model_of(shell, provider, region, model, profile));
    if (!r) return std::unexpected(failure(std::move(r.error())));
    return std::move(*r);
}

// ---- drafts ----

std::expected<std::string, IpcError> commit_message_with(const Model& model, tarnvik_core::Repository& repo,
                                                         const std::vector<std::string>& files) {
    std::vector<tarnvik_core::diff::FileDiff> diffs;
    for (const auto& f : files)
        if (auto d = repo.diff_file(f, true)) diffs.push_back(std::move(*d));
    // Files without a diff were left out above, so this fails only if none of them has one: with
    // three names and one diff, the message is made from that one.
    if (diffs.empty()) return std::unexpected(failure("Nothing staged to summarize."));
    return as_command(feature::generate_commit_message(model, diffs));
}

std::expected<std::string, IpcError> commit_message(Shell& shell, std::string_view path,
                                                    const std::vector<std::string>& files, std::string_view provider,
                                                    OptText region, OptText model, OptText profile) {
    return on_repo(path, [&](tarnvik_core::Repository& repo) {
        // The Model is a temporary that lives until the call has returned, which is long enough
        // because the work is done within it.
        return commit_message_with(model_of(shell, provider, region, model, profile), repo, files);
    });
}

std::expected<feature::PrDraft, IpcError> generate_pr_with(const Model& model, tarnvik_core::Repository& repo,
                                                          std::string_view base, std::string_view head) {
    auto refs = branch_pair(repo, base, head);
    if (!refs) return std::unexpected(std::move(refs.error()));
    // A failure to compute the diff ends the command before any model call is made.
    auto diffs = repo.diff_refs(refs->first, refs->second);
    if (!diffs) return std::unexpected(IpcError::from(diffs.error()));
    // The diff is taken between the resolved commits, but the model is told the branch names as
    // the caller gave them.
    return as_command(feature::generate_pr(model, base, head, *diffs));
}

std::expected<feature::PrDraft, IpcError> generate_pr(Shell& shell, std::string_view path, std::string_view base,
                                                     std::string_view head, std::string_view provider, OptText region,
                                                     OptText model, OptText profile) {
    return on_repo(path, [&](tarnvik_core::Repository& repo) {
        return generate_pr_with(model_of(shell, provider, region, model, profile), repo, base, head);
    });
}

// ---- review ----

std::expected<feature::ReviewResult, IpcError> review_with(const Model& model, EventSink& events, std::string_view path,
                                                          std::string_view base, std::string_view head,
                                                          std::string_view token) {
    // Sent before the repository is opened, so the page has a sign of life during the git work. If
    // a later step fails, no closing event follows; the returned error is what ends the review.
    report(events, token, "reading", std::nullopt, std::nullopt);
    // Opened here and not through on_repo, which would keep the repository open until the model
    // calls are finished.
    auto repo = open_repo(path);
    if (!repo) return std::unexpected(std::move(repo.error()));
    auto refs = branch_pair(**repo, base, head);
    if (!refs) return std::unexpected(std::move(refs.error()));
    auto diffs = (*repo)->diff_refs_context(refs->first, refs->second, feature::kReviewContext);
    if (!diffs) return std::unexpected(IpcError::from(diffs.error()));
    // After this the pointer inside repo is null, although the expected still holds a value, so no
    // later step may use the repository.
    repo->reset();  // git is done; the model calls can take minutes
    // The callback refers to events and token of this call, so it must not be kept beyond
    // generate_review. Its single count means files while analyzing and findings otherwise.
    return as_command(feature::generate_review(model, base, head, *diffs, [&](const ReviewStage& stage) {
        if (stage.phase == ReviewStage::Phase::Analyzing) report(events, token, "analyzing", stage.count, std::nullopt);
        else report(events, token, "verifying", std::nullopt, stage.count);
    }));
}

std::expected<feature::ReviewResult, IpcError> review(Shell& shell, std::string_view path, std::string_view base,
                                                     std::string_view head, std::string_view provider, OptText region,
                                                     OptText model, OptText profile, std::string_view token) {
    return review_with(model_of(shell, provider, region, model, profile), shell.events, path, base, head, token);
}

// ---- conflicts ----

std::expected<std::vector<feature::HunkResolution>, IpcError> resolve_conflict_with(const Model& model,
                                                                                   tarnvik_core::Repository& repo,
                                                                                   std::string_view file) {
    auto conflicted = repo.conflict_file(file);
    // A file whose conflict cannot be read ends here, so the checks below can rely on conflicted
    // holding a value.
    if (!conflicted) return std::unexpected(IpcError::from(conflicted.error()));
    // Checked before the markers are rendered, because the model is sent text and a binary file
    // has none to offer.
    if (conflicted->binary) return std::unexpected(failure("Binary files can't be resolved by AI."));
    // The segments are turned back into text with conflict markers, so the model sees the
    // conflicts in place within the file.
    return as_command(feature::resolve_conflicts(model, file, tarnvik_core::conflict::render_markers(conflicted->segments)));
}

std::expected<std::vector<feature::HunkResolution>, IpcError> resolve_conflict(Shell& shell, std::string_view path,
                                                                              std::string_view file,
                                                                              std::string_view provider, OptText region,
                                                                              OptText model, OptText profile) {
    return on_repo(path, [&](tarnvik_core::Repository& repo) {
        return resolve_conflict_with(model_of(shell, provider, region, model, profile), repo, file);
    });
}

}  // namespace tarnvik_desktop::commands::ai
