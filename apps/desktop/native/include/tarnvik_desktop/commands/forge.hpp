#pragma once
// Hosting: host keys and access tokens, the choice of the service for a repository, and the
// hosting commands that work on the local clone (see table.cpp for the declared rows).
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/capability.hpp"
#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/forge/forge.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/ipc_error.hpp"
#include "tarnvik_desktop/providers.hpp"
#include "tarnvik_forge_http/https.hpp"

namespace tarnvik_desktop::commands::forge {

using tarnvik_core::forge::ForgeRepo;
namespace rec = tarnvik_core::forge;

template <class T>
using Answer = std::expected<T, IpcError>;

// The keychain service under which hosting tokens are kept, one item per host key.
inline constexpr std::string_view kTokenService = "com.brelloc.tarnvik.forge";

// The host key of a service's base address: its host in lower case, with its port. An address over
// plain http is refused (a token must never go out in clear), and so is anything that is not a
// plain host after "https://" (a path, a user part, a query, blanks...).
std::expected<std::string, IpcError> forge_host(std::string_view base_url);

// Where tokens are kept, by account (a host key, or the older "{host}/" form).
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The token; none when the item cannot be read for any reason.
    virtual std::expected<std::optional<std::string>, IpcError> get(std::string_view account) const = 0;
    virtual std::expected<void, IpcError> set(std::string_view account, std::string_view token) const = 0;
    // Removing a missing item is no error.
    virtual std::expected<void, IpcError> remove(std::string_view account) const = 0;
    // Whether an item exists, without reading its secret; a failed search counts as none.
    virtual std::expected<bool, IpcError> exists(std::string_view account) const = 0;
};

// The store in the user's keychain (kTokenService); each operation opens a fresh entry.
class Keychain final : public TokenStore {
public:
    std::expected<std::optional<std::string>, IpcError> get(std::string_view account) const override;
    std::expected<void, IpcError> set(std::string_view account, std::string_view token) const override;
    std::expected<void, IpcError> remove(std::string_view account) const override;
    std::expected<bool, IpcError> exists(std::string_view account) const override;
};

// git's credential helpers asked for a host's password (nothing when none answers).
using CredentialLookup = std::optional<std::string> (*)(std::string_view host);

// The token of a host key: its keychain item; else the older "{host}/" item, moved to the host key
// (the older one removed only once the move is stored); else git's credential helper (not
// stored). None of them: "not_authenticated".
std::expected<std::string, IpcError> token_for_host(std::string_view host, const TokenStore& store,
                                                    CredentialLookup credential);

// The commands on tokens: whether a host has one (without reading any secret), store one exactly
// as given, and remove both keychain forms (what git's helpers keep stays).
std::expected<void, IpcError> set_token(std::string_view base_url, std::string_view token);
std::expected<void, IpcError> clear_token(std::string_view base_url);
std::expected<bool, IpcError> has_token_in(std::string_view base_url, const TokenStore& store,
                                           CredentialLookup credential);
std::expected<void, IpcError> set_token_in(std::string_view base_url, std::string_view token,
                                           const TokenStore& store);
std::expected<void, IpcError> clear_token_in(std::string_view base_url, const TokenStore& store);

// The implementation that serves a repository: GitHub for GitHub's public host (bare or with
// "www."), Halvane for every other host. Made per call; it holds nothing but the agent.
std::unique_ptr<tarnvik_core::forge::Forge> service_for(const ForgeRepo& repo, const tarnvik_forge_http::Client& http);

// What the repository's service supports, without a token.
std::expected<tarnvik_core::capability::CapabilitySet, IpcError> capabilities(const ForgeRepo& repo);
std::expected<tarnvik_core::forge::PullQuerySupport, IpcError> pull_query_support(const ForgeRepo& repo);

// The hosting repository of the clone's "origin"; none without a readable owner/name address.
std::expected<std::optional<ForgeRepo>, IpcError> repo_of_clone(tarnvik_core::Repository& repo);

// The text of the first pull-request template of the folder that is a regular file inside it,
// valid UTF-8 and not blank; none when no candidate qualifies.
std::expected<std::optional<std::string>, IpcError> pr_template(std::string_view path);

// A name of a pull request's branch that the clone resolves: the name itself, else
// "{remote}/{name}" for the first remote that has it; else the error asking to fetch.
std::expected<std::string, IpcError> resolve_pr_ref(tarnvik_core::Repository& repo, std::string_view name);

// The changes of head since its merge base with base, as the clone has the two branches.
std::expected<std::vector<tarnvik_core::diff::FileStat>, IpcError> pull_diff_stat(tarnvik_core::Repository& repo,
                                                                                 std::string_view base,
                                                                                 std::string_view head);
std::expected<std::vector<tarnvik_core::diff::FileDiff>, IpcError> pull_diff_files(
    tarnvik_core::Repository& repo, std::string_view base, std::string_view head,
    const std::vector<std::string>& paths);

// Whether a host has a token (keychain, older item or git's credential helpers), reading no secret
// from the keychain.
Answer<bool> has_token(std::string_view base_url);

// ---- Commands that call the service ------------------------------------------------------------
// Each runs the same steps: its own checks of the arguments, the host key of the repository's base
// address, the host's token (none: "not_authenticated", nothing sent), the service of the host, one
// operation (two for reviewers and labels: the change, then the pull request read again), and the
// hosting error as the command error.

// The hosting client of the shell (a test's loopback route), else the process's agent.
const tarnvik_forge_http::Client& hosting_client(const Shell& shell);

Answer<std::vector<rec::PullRequest>> list_pulls(Shell& shell, const ForgeRepo& repo);
Answer<rec::PullPage> list_pulls_page(Shell& shell, const ForgeRepo& repo, const rec::PullQuery& query);
Answer<rec::PullRequest> get_pull(Shell& shell, const ForgeRepo& repo, std::uint64_t number);
// Reviewers and labels named in the new pull request are applied after it is opened; their
// failure does not fail the command.
Answer<rec::PullRequest> create_pull(Shell& shell, const ForgeRepo& repo, const rec::NewPull& pull);
Answer<rec::PullRequest> update_pull(Shell& shell, const ForgeRepo& repo, std::uint64_t number, std::string_view title,
                                     std::string_view body);
// The base is trimmed; a blank one: "choose a target branch".
Answer<rec::PullRequest> retarget_pull(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                       std::string_view base);
Answer<rec::PullRequest> set_pull_draft(Shell& shell, const ForgeRepo& repo, std::uint64_t number, bool draft);
Answer<void> merge_pull(Shell& shell, const ForgeRepo& repo, std::uint64_t number, rec::MergeMethod method);
Answer<void> submit_review(Shell& shell, const ForgeRepo& repo, std::uint64_t number, rec::ReviewState state,
                           std::string_view body);
// Names trimmed, blanks dropped (none left: "choose at least one reviewer"); answers the pull
// request as read after the request.
Answer<rec::PullRequest> request_reviewers(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                           const std::vector<std::string>& reviewers);
Answer<rec::PullRequest> set_pull_labels(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                         const std::vector<std::string>& labels);
Answer<std::vector<rec::ForgeCheck>> list_checks(Shell& shell, const ForgeRepo& repo, std::uint64_t number);
Answer<std::vector<rec::ForgeLabel>> list_labels(Shell& shell, const ForgeRepo& repo);
Answer<std::vector<rec::ForgeMember>> list_members(Shell& shell, const ForgeRepo& repo);
Answer<std::vector<rec::ForgeBranch>> list_branches(Shell& shell, const ForgeRepo& repo);

Answer<rec::PullConversation> get_conversation(Shell& shell, const ForgeRepo& repo, std::uint64_t number);
// A body blank after trimming: "write a comment" / "write a reply"; the body is sent untrimmed.
Answer<rec::InlineComment> comment_line(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                        std::string_view path, std::int64_t line, std::optional<std::int64_t> start_line,
                                        std::string_view side, std::string_view body);
Answer<rec::InlineComment> reply_comment(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                         std::int64_t comment_id, std::string_view body);
Answer<void> resolve_comment(Shell& shell, const ForgeRepo& repo, std::uint64_t number, std::int64_t comment_id,
                             bool resolved);
Answer<rec::ForgeCommitComment> add_commit_comment(Shell& shell, const ForgeRepo& repo, std::string_view sha,
                                                   std::string_view body);
Answer<rec::ForgeCommitDetail> commit_detail(Shell& shell, const ForgeRepo& repo, std::string_view sha);
Answer<rec::ForgeComparison> compare(Shell& shell, const ForgeRepo& repo, std::string_view base, std::string_view head);
Answer<rec::ForgeBlame> blame(Shell& shell, const ForgeRepo& repo, std::string_view reference, std::string_view path);

// The user's repositories on a hosting account for the clone dialog: host key, token, then the
// listing of that provider ("github", "gitlab" or "halvane") through the listing's own agent (a
// test's client through the shell).
Answer<std::vector<providers::RemoteRepo>> provider_list_repos(Shell& shell, std::string_view provider,
                                                               std::string_view host);

}  // namespace tarnvik_desktop::commands::forge
