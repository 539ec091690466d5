// The GitHub operations that reach the service are not built yet: each answers "unsupported".
// Delete this file when writing them.
#include "tarnvik_forge_github/github.hpp"

namespace tarnvik_forge_github {

// The methods here have the same signatures as those in service.cpp and graphql.cpp, so a program
// links either this file or those two; with both, the linker meets duplicate definitions.
// Parameters stay unnamed because the answer does not depend on them, and std::unexpected converts
// to each method's result whatever its value type.
ForgeResult<PullPage> GithubForge::list_pulls_page(const ForgeRepo&, std::string_view, const PullQuery&) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<PullRequest> GithubForge::get_pull(const ForgeRepo&, std::string_view, std::uint64_t) const {
    return std::unexpected(ForgeError::unsupported());
}

// Returns before anything is sent, so no pull request is opened and the reviewers and labels in
// the NewPull are not looked at.
ForgeResult<PullRequest> GithubForge::create_pull(const ForgeRepo&, std::string_view, const NewPull&) const {
    return std::unexpected(ForgeError::unsupported());
}

// A void result has no value to inspect, so the caller has to test it for an error to learn that
// no review was posted.
ForgeResult<void> GithubForge::submit_review(const ForgeRepo&, std::string_view, std::uint64_t, ReviewState,
                                             std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<void> GithubForge::merge_pull(const ForgeRepo&, std::string_view, std::uint64_t, MergeMethod) const {
    return std::unexpected(ForgeError::unsupported());
}

// Answers with an error, not an empty vector, which lets a caller tell an unsupported list from a
// repository without members.
ForgeResult<std::vector<ForgeMember>> GithubForge::list_members(const ForgeRepo&, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<ForgeComparison> GithubForge::compare(const ForgeRepo&, std::string_view, std::string_view,
                                                  std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<ForgeCommitDetail> GithubForge::commit_detail(const ForgeRepo&, std::string_view, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<std::vector<ForgeBranch>> GithubForge::list_branches(const ForgeRepo&, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

// The counterpart in service.cpp may return a partial list when a source fails; this one gives no
// list at all.
ForgeResult<std::vector<ForgeCheck>> GithubForge::list_checks(const ForgeRepo&, std::string_view, std::uint64_t) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<PullRequest> GithubForge::update_pull(const ForgeRepo&, std::string_view, std::uint64_t, std::string_view,
                                                  std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<PullRequest> GithubForge::retarget_pull(const ForgeRepo&, std::string_view, std::uint64_t,
                                                    std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

// The counterpart of this method is in graphql.cpp, because the draft switch goes through a
// GraphQL mutation.
ForgeResult<PullRequest> GithubForge::set_pull_draft(const ForgeRepo&, std::string_view, std::uint64_t, bool) const {
    return std::unexpected(ForgeError::unsupported());
}

// The result holds only the error, so there is no conversation whose canWrite or comments could be
// read.
ForgeResult<PullConversation> GithubForge::get_conversation(const ForgeRepo&, std::string_view, std::uint64_t) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<InlineComment> GithubForge::comment_line(const ForgeRepo&, std::string_view, std::uint64_t,
                                                     std::string_view, std::int64_t, std::optional<std::int64_t>,
                                                     std::string_view, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<InlineComment> GithubForge::reply_comment(const ForgeRepo&, std::string_view, std::uint64_t, std::int64_t,
                                                      std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

// Like set_pull_draft, this has its counterpart in graphql.cpp, not in service.cpp.
ForgeResult<void> GithubForge::resolve_comment(const ForgeRepo&, std::string_view, std::uint64_t, std::int64_t,
                                               bool) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<void> GithubForge::request_reviewers(const ForgeRepo&, std::string_view, std::uint64_t,
                                                 const std::vector<std::string>&) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<std::vector<ForgeLabel>> GithubForge::list_labels(const ForgeRepo&, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

// The labels on the pull request stay as they were, since no request goes out.
ForgeResult<void> GithubForge::set_pull_labels(const ForgeRepo&, std::string_view, std::uint64_t,
                                               const std::vector<std::string>&) const {
    return std::unexpected(ForgeError::unsupported());
}

}  // namespace tarnvik_forge_github
