#pragma once
// The one interface through which hosting commands reach a code-hosting service, and the helpers
// that derive a service repository from a clone's remote address and compare host names.
//
// An implementation holds no state of its own between calls; the commands make one per call and
// pass the repository on the service and the access token into every operation.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/capability.hpp"
#include "tarnvik_core/forge/error.hpp"
#include "tarnvik_core/forge/records.hpp"

namespace tarnvik_core::forge {

template <class T>
using ForgeResult = std::expected<T, ForgeError>;

class Forge {
public:
    virtual ~Forge() = default;

    // Operations in their fixed order. Five have a body of their own here (list_pulls, blame,
    // add_commit_comment, update_pull, retarget_pull); an implementation may replace them.

    // The first 50 open pull requests, newest first: list_pulls_page's first page, items only.
    virtual ForgeResult<std::vector<PullRequest>> list_pulls(const ForgeRepo& repo, std::string_view token) const;
    virtual ForgeResult<PullPage> list_pulls_page(const ForgeRepo& repo, std::string_view token,
                                                  const PullQuery& query) const = 0;
    // Needs neither repository nor token.
    virtual PullQuerySupport pull_query_support() const = 0;
    virtual ForgeResult<PullRequest> get_pull(const ForgeRepo& repo, std::string_view token,
                                              std::uint64_t number) const = 0;
    virtual ForgeResult<PullRequest> create_pull(const ForgeRepo& repo, std::string_view token,
                                                 const NewPull& pull) const = 0;
    virtual ForgeResult<void> submit_review(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                            ReviewState state, std::string_view body) const = 0;
    virtual ForgeResult<void> merge_pull(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                         MergeMethod method) const = 0;
    virtual ForgeResult<std::vector<ForgeMember>> list_members(const ForgeRepo& repo, std::string_view token) const = 0;
    virtual ForgeResult<ForgeComparison> compare(const ForgeRepo& repo, std::string_view token, std::string_view base,
                                                 std::string_view head) const = 0;
    virtual ForgeResult<ForgeCommitDetail> commit_detail(const ForgeRepo& repo, std::string_view token,
                                                         std::string_view sha) const = 0;
    virtual ForgeResult<std::vector<ForgeBranch>> list_branches(const ForgeRepo& repo, std::string_view token) const = 0;
    virtual ForgeResult<std::vector<ForgeCheck>> list_checks(const ForgeRepo& repo, std::string_view token,
                                                             std::uint64_t number) const = 0;
    // Unsupported unless the service computes blame.
    virtual ForgeResult<ForgeBlame> blame(const ForgeRepo& repo, std::string_view token, std::string_view reference,
                                          std::string_view path) const;
    // Needs neither repository nor token.
    virtual capability::CapabilitySet capabilities() const = 0;
    // Unsupported unless the service takes commit comments.
    virtual ForgeResult<ForgeCommitComment> add_commit_comment(const ForgeRepo& repo, std::string_view token,
                                                               std::string_view sha, std::string_view body) const;
    // Unsupported unless the service lets title and description change.
    virtual ForgeResult<PullRequest> update_pull(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                                 std::string_view title, std::string_view body) const;
    // Unsupported unless the service lets the base branch change.
    virtual ForgeResult<PullRequest> retarget_pull(const ForgeRepo& repo, std::string_view token,
                                                   std::uint64_t number, std::string_view base) const;
    // The pull request as read again after the change.
    virtual ForgeResult<PullRequest> set_pull_draft(const ForgeRepo& repo, std::string_view token,
                                                    std::uint64_t number, bool draft) const = 0;
    virtual ForgeResult<PullConversation> get_conversation(const ForgeRepo& repo, std::string_view token,
                                                           std::uint64_t number) const = 0;
    virtual ForgeResult<InlineComment> comment_line(const ForgeRepo& repo, std::string_view token,
                                                    std::uint64_t number, std::string_view path, std::int64_t line,
                                                    std::optional<std::int64_t> start_line, std::string_view side,
                                                    std::string_view body) const = 0;
    virtual ForgeResult<InlineComment> reply_comment(const ForgeRepo& repo, std::string_view token,
                                                     std::uint64_t number, std::int64_t comment_id,
                                                     std::string_view body) const = 0;
    virtual ForgeResult<void> resolve_comment(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                              std::int64_t comment_id, bool resolved) const = 0;
    virtual ForgeResult<void> request_reviewers(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                                const std::vector<std::string>& reviewers) const = 0;
    virtual ForgeResult<std::vector<ForgeLabel>> list_labels(const ForgeRepo& repo, std::string_view token) const = 0;
    // Replaces the pull request's labels with exactly this list.
    virtual ForgeResult<void> set_pull_labels(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                              const std::vector<std::string>& labels) const = 0;
};

// The query of list_pulls: open, created, newest first, page 1 of 50, no search.
PullQuery first_open_page();

// The service repository of a remote address (https, http, ssh or the short scp-like form) whose
// path is owner/name, with base "https://" and the address's host; none for any other address.
// The authority of a scheme address ends at "/", "?" or "#".
std::optional<ForgeRepo> forge_repo_from_remote(std::string_view url);

// The one host-name normaliser: ASCII letters in lower case, everything else unchanged. Every
// comparison of host names (service choice, token keys, API roots) goes through it.
std::string fold_host(std::string_view host);

}  // namespace tarnvik_core::forge
