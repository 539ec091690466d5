#pragma once
// The hosting-service interface for GitHub: its REST API (version 3) and its GraphQL API, reached
// through the shared hosting HTTPS layer. Stateless but for the HTTP agent it sends through.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "tarnvik_core/forge/forge.hpp"
#include "tarnvik_forge_http/forge.hpp"

namespace tarnvik_forge_github {

using namespace tarnvik_core::forge;  // NOLINT: the interface's records name every signature below

// GitHub's public web host; the service choice and the API root compare host keys with it, bare or
// with "www.".
inline constexpr std::string_view kPublicHost = "github.com";
// The scheme and host of the public REST API (GraphQL at "/graphql" on the same host).
inline constexpr std::string_view kPublicApiRoot = "https://api.github.com";

// The lower-case host of a base address: blanks trimmed, every leading "https://" then "http://"
// removed, trailing "/" removed, the text before the next "/"; a port stays. Never fails.
std::string host_of(std::string_view base_url);

// Whether a host (as host_of gives it) is GitHub's public web host, bare or with "www.".
bool is_public_host(std::string_view host);

// The request profile's two functions: whether a 403 message means bad credentials ("bad
// credentials" in any letter case), and the message of a refused answer's body (the first usable
// element of "errors", else the top-level "message").
bool gh_is_auth_403(std::string_view message);
std::optional<std::string> reject_message(const tarnvik_core::json::Value& body);

// The GitHub request profile: Accept "application/vnd.github+json", then X-GitHub-Api-Version and
// User-Agent.
const tarnvik_forge_http::ApiProfile& api_profile();

// The most pages a list follows through its Link headers (100 items each).
inline constexpr int kMaxPages = 10;

// A review comment's id -> (its thread's node id, whether the thread is resolved).
using ThreadMap = std::unordered_map<std::int64_t, std::pair<std::string, bool>>;

class GithubForge final : public Forge {
public:
    // Requests go through the process's hosting agent; tests give a client of their own.
    explicit GithubForge(const tarnvik_forge_http::Client& http = tarnvik_forge_http::agent()) : http_(&http) {}

    ForgeResult<PullPage> list_pulls_page(const ForgeRepo& repo, std::string_view token,
                                          const PullQuery& query) const override;
    PullQuerySupport pull_query_support() const override;
    ForgeResult<PullRequest> get_pull(const ForgeRepo& repo, std::string_view token,
                                      std::uint64_t number) const override;
    ForgeResult<PullRequest> create_pull(const ForgeRepo& repo, std::string_view token,
                                         const NewPull& pull) const override;
    ForgeResult<void> submit_review(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                    ReviewState state, std::string_view body) const override;
    ForgeResult<void> merge_pull(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                 MergeMethod method) const override;
    ForgeResult<std::vector<ForgeMember>> list_members(const ForgeRepo& repo, std::string_view token) const override;
    ForgeResult<ForgeComparison> compare(const ForgeRepo& repo, std::string_view token, std::string_view base,
                                         std::string_view head) const override;
    ForgeResult<ForgeCommitDetail> commit_detail(const ForgeRepo& repo, std::string_view token,
                                                 std::string_view sha) const override;
    ForgeResult<std::vector<ForgeBranch>> list_branches(const ForgeRepo& repo, std::string_view token) const override;
    ForgeResult<std::vector<ForgeCheck>> list_checks(const ForgeRepo& repo, std::string_view token,
                                                     std::uint64_t number) const override;
    tarnvik_core::capability::CapabilitySet capabilities() const override;
    ForgeResult<PullRequest> update_pull(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                         std::string_view title, std::string_view body) const override;
    ForgeResult<PullRequest> retarget_pull(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                           std::string_view base) const override;
    ForgeResult<PullRequest> set_pull_draft(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                            bool draft) const override;
    ForgeResult<PullConversation> get_conversation(const ForgeRepo& repo, std::string_view token,
                                                   std::uint64_t number) const override;
    ForgeResult<InlineComment> comment_line(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                            std::string_view path, std::int64_t line,
                                            std::optional<std::int64_t> start_line, std::string_view side,
                                            std::string_view body) const override;
    ForgeResult<InlineComment> reply_comment(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                             std::int64_t comment_id, std::string_view body) const override;
    ForgeResult<void> resolve_comment(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                      std::int64_t comment_id, bool resolved) const override;
    ForgeResult<void> request_reviewers(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                        const std::vector<std::string>& reviewers) const override;
    ForgeResult<std::vector<ForgeLabel>> list_labels(const ForgeRepo& repo, std::string_view token) const override;
    ForgeResult<void> set_pull_labels(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                      const std::vector<std::string>& labels) const override;

    // The repository's REST base "{root}/repos/{owner}/{name}": the public API root for GitHub's
    // public host, "https://{host}/api/v3" for any other. Owner and name are encoded as one path
    // segment each; a value that cannot be one (empty, ".", "..", holding "/", "?", "#" or "%") is
    // refused before any request.
    static ForgeResult<std::string> base(const ForgeRepo& repo);
    static std::string graphql_endpoint(const ForgeRepo& repo);
    ForgeResult<std::string> pull_head_sha(const ForgeRepo& repo, std::string_view token, std::uint64_t number) const;
    ForgeResult<ThreadMap> review_thread_map(const ForgeRepo& repo, std::string_view token,
                                             std::uint64_t number) const;

private:
    // Every element of a list, page by page along rel="next" (same origin only, kMaxPages at most).
    template <class T>
    ForgeResult<std::vector<T>> get_all(std::string url, std::string_view token) const;
    // A GraphQL document with its variables; errors inside a successful answer are failures.
    ForgeResult<tarnvik_core::json::Value> graphql(const ForgeRepo& repo, std::string_view token,
                                                   std::string_view document, const nlohmann::json& variables) const;

    const tarnvik_forge_http::Client* http_;
};

}  // namespace tarnvik_forge_github
