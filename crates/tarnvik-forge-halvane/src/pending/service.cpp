// The Halvane operations that reach the service are not built yet: each answers "unsupported".
// Delete this file when writing them.
#include "tarnvik_forge_halvane/halvane.hpp"

namespace tarnvik_forge_halvane {

// The parameters have no names because nothing reads them. The error comes back before repository,
// token or query is looked at, so a malformed repository gets the same answer as a good one.
ForgeResult<PullPage> HalvaneForge::list_pulls_page(const ForgeRepo&, std::string_view, const PullQuery&) const {
    // std::unexpected converts to a ForgeResult of whatever value type the method declares, which
    // is why the same statement fits each signature here.
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<PullRequest> HalvaneForge::get_pull(const ForgeRepo&, std::string_view, std::uint64_t) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<PullRequest> HalvaneForge::create_pull(const ForgeRepo&, std::string_view, const NewPull&) const {
    return std::unexpected(ForgeError::unsupported());
}

// With a void result there is no value to look at, so the caller has to test the result itself to
// see that no review was recorded.
ForgeResult<void> HalvaneForge::submit_review(const ForgeRepo&, std::string_view, std::uint64_t, ReviewState,
                                              std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<void> HalvaneForge::merge_pull(const ForgeRepo&, std::string_view, std::uint64_t, MergeMethod) const {
    return std::unexpected(ForgeError::unsupported());
}

// An error rather than an empty vector: an empty list would read as a repository without members.
ForgeResult<std::vector<ForgeMember>> HalvaneForge::list_members(const ForgeRepo&, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<ForgeComparison> HalvaneForge::compare(const ForgeRepo&, std::string_view, std::string_view,
                                                   std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<ForgeCommitDetail> HalvaneForge::commit_detail(const ForgeRepo&, std::string_view, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<std::vector<ForgeBranch>> HalvaneForge::list_branches(const ForgeRepo&, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

// The answer is an error, not an empty list, so it can't be taken for a pull request that has no
// checks.
ForgeResult<std::vector<ForgeCheck>> HalvaneForge::list_checks(const ForgeRepo&, std::string_view,
                                                               std::uint64_t) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<ForgeBlame> HalvaneForge::blame(const ForgeRepo&, std::string_view, std::string_view,
                                            std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<ForgeCommitComment> HalvaneForge::add_commit_comment(const ForgeRepo&, std::string_view, std::string_view,
                                                                 std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

// No draft flag changes here, and no PullRequest comes back that could suggest it did.
ForgeResult<PullRequest> HalvaneForge::set_pull_draft(const ForgeRepo&, std::string_view, std::uint64_t, bool) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<PullConversation> HalvaneForge::get_conversation(const ForgeRepo&, std::string_view, std::uint64_t) const {
    return std::unexpected(ForgeError::unsupported());
}

// The long parameter list has to match the declaration in the class exactly, the optional start
// line included, or this stops being a definition of that method.
ForgeResult<InlineComment> HalvaneForge::comment_line(const ForgeRepo&, std::string_view, std::uint64_t,
                                                      std::string_view, std::int64_t, std::optional<std::int64_t>,
                                                      std::string_view, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<InlineComment> HalvaneForge::reply_comment(const ForgeRepo&, std::string_view, std::uint64_t, std::int64_t,
                                                       std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

// The comment keeps the state it had, whichever value the bool carries.
ForgeResult<void> HalvaneForge::resolve_comment(const ForgeRepo&, std::string_view, std::uint64_t, std::int64_t,
                                                bool) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<void> HalvaneForge::request_reviewers(const ForgeRepo&, std::string_view, std::uint64_t,
                                                  const std::vector<std::string>&) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<std::vector<ForgeLabel>> HalvaneForge::list_labels(const ForgeRepo&, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

// Labels on the pull request stay as they are, and an empty list is answered just like a filled
// one.
ForgeResult<void> HalvaneForge::set_pull_labels(const ForgeRepo&, std::string_view, std::uint64_t,
                                                const std::vector<std::string>&) const {
    return std::unexpected(ForgeError::unsupported());
}

}  // namespace tarnvik_forge_halvane
