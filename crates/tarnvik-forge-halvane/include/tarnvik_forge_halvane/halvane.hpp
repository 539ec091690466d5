#pragma once
// The hosting-service interface for Halvane, the maker's own hosting service, reached through the
// shared hosting HTTPS layer. Stateless but for the HTTP agent it sends through.
#include <string>

#include "tarnvik_core/forge/forge.hpp"
#include "tarnvik_forge_http/forge.hpp"

namespace tarnvik_forge_halvane {

using namespace tarnvik_core::forge;  // NOLINT: the interface's records name every signature below

// The request profile: Accept "application/json" and nothing more; every 403 means bad
// credentials; a refusal's message is the answer's "error" text.
bool hv_is_auth_403(std::string_view message);
std::optional<std::string> hv_reject_message(const tarnvik_core::json::Value& body);
const tarnvik_forge_http::ApiProfile& api_profile();

class HalvaneForge final : public Forge {
public:
    // Requests go through the process's hosting agent; tests give a client of their own.
    explicit HalvaneForge(const tarnvik_forge_http::Client& http = tarnvik_forge_http::agent()) : http_(&http) {}

    // The repository's API root "https://{host}/api/v1/repos/{owner}/{name}" from the base address
    // (trailing "/" dropped, host letters folded). A base of another scheme than https, or an owner
    // or name that cannot be one path segment, is refused before any request.
    static ForgeResult<std::string> base(const ForgeRepo& repo);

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
    ForgeResult<ForgeBlame> blame(const ForgeRepo& repo, std::string_view token, std::string_view reference,
                                  std::string_view path) const override;
    ForgeResult<ForgeCommitComment> add_commit_comment(const ForgeRepo& repo, std::string_view token,
                                                       std::string_view sha, std::string_view body) const override;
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

private:
    const tarnvik_forge_http::Client* http_;
};

}  // namespace tarnvik_forge_halvane
