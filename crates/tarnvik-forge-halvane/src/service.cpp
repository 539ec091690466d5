// Halvane's REST API ("/api/v1" on the repository's own host) behind the hosting interface.
#include <fmt/format.h>

#include <cstdio>

#include "tarnvik_core/text.hpp"
#include "tarnvik_forge_halvane/halvane.hpp"
#include "tarnvik_forge_halvane/wire.hpp"

namespace tarnvik_forge_halvane {

namespace http = tarnvik_forge_http;
using Json = nlohmann::json;

namespace {

// The largest page the service serves.
constexpr std::uint32_t kLimitMax = 100;

// Passes the error of one result on as the error of another with a different value type. Call it
// only after the result has tested false, since error() on a result that holds a value is
// undefined. The error is moved out, so r must not be read afterwards.
template <class T>
std::unexpected<ForgeError> fail(ForgeResult<T>& r) {
    return std::unexpected(std::move(r.error()));
}

// The base comes from HalvaneForge::base and has no trailing slash. Number 7 gives a path ending
// in "/pulls/7", to which callers append parts such as "/reviews" or "/merge".
std::string pull_url(std::string_view base, std::uint64_t number) { return fmt::format("{}/pulls/{}", base, number); }

}  // namespace

// The argument is ignored, so no 403 is told apart by its text.
bool hv_is_auth_403(std::string_view) { return true; }

// Gets the service's own explanation out of an error body. An object whose "error" is the string
// "no access" gives that text; an array, an object without the key, or an "error" that is itself
// an object gives nullopt.
std::optional<std::string> hv_reject_message(const tarnvik_core::json::Value& body) {
    if (!body.is_object()) return std::nullopt;
    const auto& keys = body.keys();
    // Keys and items run in parallel, so one index serves both. The first "error" key decides: if
    // its value is not a string the search ends there, even when a later duplicate holds one.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == "error") return body.items()[i].is_string() ? std::optional(body.items()[i].text()) : std::nullopt;
    return std::nullopt;
}

// The profile is built on the first call and lives until the program ends, so the reference may be
// kept. Initialisation of a local static is thread-safe. The values are positional and must follow
// the member order of ApiProfile.
const http::ApiProfile& api_profile() {
    static const http::ApiProfile p{"application/json", {}, &hv_is_auth_403, &hv_reject_message};
    return p;
}

// Builds the address that each operation extends, and does all checks on the repository before any
// request goes out. Operations call it first and return its error unchanged. The host may be given
// bare or with an https scheme in any letter case, and with any number of trailing slashes.
ForgeResult<std::string> HalvaneForge::base(const ForgeRepo& repo) {
    std::string_view host = repo.baseUrl;
    while (host.ends_with('/')) host.remove_suffix(1);
    // The scheme is 8 characters long; the size test keeps remove_prefix from running past the end
    // of a shorter host. Once it is gone, a "://" still present belongs to some other scheme,
    // which the next test refuses.
    if (host.size() >= 8 && http::ascii_iequals(host.substr(0, 8), "https://")) host.remove_prefix(8);
    // Requests go out over https only: a base of another scheme is refused, never rewritten.
    if (host.find("://") != std::string_view::npos)
        return std::unexpected(ForgeError::network(fmt::format("only https addresses are allowed: {}", repo.baseUrl)));
    // Owner and name each become one path segment, so both are checked in their raw form before
    // they are encoded. The owner goes first, so when both are bad only the owner is reported.
    for (const auto& [what, value] : {std::pair{"owner", std::string_view(repo.owner)},
                                      std::pair{"name", std::string_view(repo.name)}}) {
        // The result holds a description of the problem when there is one. The value is quoted in
        // the message, and the error is of the network kind although nothing was sent.
        if (auto problem = http::segment_problem(value))
            return std::unexpected(ForgeError::network(fmt::format("refusing the repository {} {}: {}", what,
                                                                   tarnvik_core::json::quote(value), *problem)));
    }
    // The scheme is always written here, which is how a bare host ends up on https as well.
    return fmt::format("https://{}/api/v1/repos/{}/{}", fold_host(host), http::encode_segment(repo.owner),
                       http::encode_segment(repo.name));
}

// Translates the caller's page number into the limit and offset the service takes. A query for
// page 3 with 250 per page becomes limit 100 and offset 200, so a caller that asks for more than
// the maximum gets pages of 100 and has to count by those.
ForgeResult<PullPage> HalvaneForge::list_pulls_page(const ForgeRepo& repo, std::string_view token,
                                                    const PullQuery& query) const {
    auto root = base(repo);
    if (!root) return fail(root);
    // Zero is raised to 1 and anything above 100 is cut to 100. The offset below has to use this
    // clamped value, or pages would overlap or leave gaps.
    const std::uint32_t limit = std::clamp<std::uint32_t>(query.perPage, 1, kLimitMax);
    // Pages count from 1. Page 0 is read as the first page, because page - 1 on an unsigned zero
    // would wrap to a huge offset.
    const std::uint64_t page = query.page == 0 ? 1 : query.page;
    auto request = http::get(*root + "/pulls");
    http::query(request, "limit", std::to_string(limit));
    http::query(request, "offset", std::to_string((page - 1) * limit));
    // For All the parameter is left out instead of being sent with a word of its own.
    if (query.state != PullState::All) http::query(request, "state", name(query.state));
    http::query(request, "sort", name(query.sort));
    http::query(request, "direction", name(query.direction));
    if (query.search) {
        // A search of blanks only counts as no search, so "q" is not sent at all.
        const std::string_view search = tarnvik_core::text::trim(*query.search);
        if (!search.empty()) http::query(request, "q", search);
    }
    auto list = http::call_json<PullList>(*http_, api_profile(), std::move(request), token);
    if (!list) return fail(list);
    // The state goes along because the answer carries separate counts, and the state decides which
    // of them make up the total.
    return to_page(std::move(*list), query.state);
}

// Decodes the detail form of the answer, so the result also has mergeability, merge blockers and
// requested reviewers, which entries from list_pulls_page don't get filled in.
ForgeResult<PullRequest> HalvaneForge::get_pull(const ForgeRepo& repo, std::string_view token,
                                                std::uint64_t number) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto detail = http::call_json<PullDetail>(*http_, api_profile(), http::get(pull_url(*root, number)), token);
    if (!detail) return fail(detail);
    return to_pull(std::move(*detail));
}

// Opens the pull request, then sends reviewers and labels as separate requests, since both need
// the number the service has just assigned. The returned value comes from the opening answer and
// is not read again, so call get_pull for the state after those two steps.
ForgeResult<PullRequest> HalvaneForge::create_pull(const ForgeRepo& repo, std::string_view token,
                                                   const NewPull& pull) const {
    auto root = base(repo);
    if (!root) return fail(root);
    const Json body{{"title", pull.title}, {"body", pull.body}, {"base", pull.base}, {"head", pull.head},
                    {"draft", pull.draft}};
    auto created = http::send_json<HvPull>(*http_, api_profile(), http::post(*root + "/pulls"), token, body);
    if (!created) return fail(created);
    // This is the short form of a pull request, so mergeability and requested reviewers are not
    // filled in.
    PullRequest out = to_pull(std::move(*created));
    // The pull request exists now: what follows is reported, never a failure of the opening.
    if (!pull.reviewers.empty()) {
        // A failure is printed to stderr and the labels below are still tried. Returning it
        // instead would invite the caller to retry and open a second pull request.
        if (auto r = request_reviewers(repo, token, out.number, pull.reviewers); !r)
            std::fputs(fmt::format("halvane: PR #{} created but reviewers not requested: {}\n", out.number,
                                   r.error().to_string())
                           .c_str(),
                       stderr);
    }
    if (!pull.labels.empty()) {
        // The labels go out whether or not the reviewers were accepted. An empty list skips the
        // request altogether.
        if (auto r = set_pull_labels(repo, token, out.number, pull.labels); !r)
            std::fputs(fmt::format("halvane: PR #{} created but labels not applied: {}\n", out.number,
                                   r.error().to_string())
                           .c_str(),
                       stderr);
    }
    return out;
}

// Success carries no value. A caller that wants to show the new review has to fetch it through
// get_conversation.
ForgeResult<void> HalvaneForge::submit_review(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                              ReviewState state, std::string_view body) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::send_ok(*http_, api_profile(), http::post(pull_url(*root, number) + "/reviews"), token,
                         Json{{"body", body}, {"state", name(state)}});
}

// Only success or failure comes back; the merged pull request has to be read again with get_pull.
ForgeResult<void> HalvaneForge::merge_pull(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                           MergeMethod method) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::send_ok(*http_, api_profile(), http::post(pull_url(*root, number) + "/merge"), token,
                         Json{{"method", name(method)}});
}

ForgeResult<std::vector<ForgeMember>> HalvaneForge::list_members(const ForgeRepo& repo, std::string_view token) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto list = http::call_json<CollaboratorList>(*http_, api_profile(), http::get(*root + "/collaborators"), token);
    if (!list) return fail(list);
    std::vector<ForgeMember> out;
    out.reserve(list->collaborators.size());
    // The names are moved out of the decoded list, which is dropped on return. The wire form holds
    // nothing but a username, so the second member stays empty.
    for (auto& c : list->collaborators) out.push_back({std::move(c.username), std::nullopt});
    return out;
}

// Both refs are encoded separately and joined by a literal "...". The answer is decoded straight
// into the shared type, so no conversion step follows as it does for commits or comments.
ForgeResult<ForgeComparison> HalvaneForge::compare(const ForgeRepo& repo, std::string_view token,
                                                   std::string_view base_ref, std::string_view head) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::call_json<ForgeComparison>(
        *http_, api_profile(),
        http::get(fmt::format("{}/compare/{}...{}", *root, http::encode_component(base_ref), http::encode_component(head))),
        token);
}

// The sha is encoded as a single path segment. The answer may lack the commit or its stats;
// to_commit_detail copes with both.
ForgeResult<ForgeCommitDetail> HalvaneForge::commit_detail(const ForgeRepo& repo, std::string_view token,
                                                           std::string_view sha) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto commit = http::call_json<HvCommitResp>(
        *http_, api_profile(), http::get(fmt::format("{}/commits/{}", *root, http::encode_segment(sha))), token);
    if (!commit) return fail(commit);
    return to_commit_detail(std::move(*commit));
}

// This answer is a bare array, unlike labels and collaborators, which arrive as a list inside an
// object. That is why a vector is decoded directly here.
ForgeResult<std::vector<ForgeBranch>> HalvaneForge::list_branches(const ForgeRepo& repo, std::string_view token) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto branches =
        http::call_json<std::vector<GhBranch>>(*http_, api_profile(), http::get(*root + "/branches?per_page=100"), token);
    if (!branches) return fail(branches);
    std::vector<ForgeBranch> out;
    out.reserve(branches->size());
    for (auto& b : *branches) out.push_back(to_branch(std::move(b)));
    return out;
}

// Requests the same address as get_pull and get_conversation, but decodes only the checks from the
// answer.
ForgeResult<std::vector<ForgeCheck>> HalvaneForge::list_checks(const ForgeRepo& repo, std::string_view token,
                                                               std::uint64_t number) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto detail = http::call_json<Detail>(*http_, api_profile(), http::get(pull_url(*root, number)), token);
    if (!detail) return fail(detail);
    return to_checks(std::move(*detail));
}

// Path and reference travel as query parameters and not as parts of the path, and the answer is
// decoded straight into the shared type.
ForgeResult<ForgeBlame> HalvaneForge::blame(const ForgeRepo& repo, std::string_view token, std::string_view reference,
                                            std::string_view path) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto request = http::get(*root + "/blame");
    http::query(request, "path", path);
    http::query(request, "ref", reference);
    return http::call_json<ForgeBlame>(*http_, api_profile(), std::move(request), token);
}

// Returns the comment as the service answered it, including the id and creation time that the
// caller could not know.
ForgeResult<ForgeCommitComment> HalvaneForge::add_commit_comment(const ForgeRepo& repo, std::string_view token,
                                                                 std::string_view sha, std::string_view body) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto comment = http::send_json<HvCommitComment>(
        *http_, api_profile(), http::post(fmt::format("{}/commits/{}/comments", *root, http::encode_segment(sha))),
        token, Json{{"body", body}});
    if (!comment) return fail(comment);
    return to_commit_comment(std::move(*comment));
}

// Takes two requests: the change, then a fresh read for the return value. If the read fails, its
// error is returned although the draft flag has already been changed, so an error here does not
// prove that nothing happened.
ForgeResult<PullRequest> HalvaneForge::set_pull_draft(const ForgeRepo& repo, std::string_view token,
                                                      std::uint64_t number, bool draft) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto changed = http::send_ok(*http_, api_profile(), http::request("PATCH", pull_url(*root, number)), token,
                                 Json{{"draft", draft}});
    if (!changed) return std::unexpected(std::move(changed.error()));
    return get_pull(repo, token, number);
}

// Reads the reviews, the inline comments and the write permission from one answer, so the three
// belong to the same moment.
ForgeResult<PullConversation> HalvaneForge::get_conversation(const ForgeRepo& repo, std::string_view token,
                                                             std::uint64_t number) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto detail = http::call_json<ConvDetail>(*http_, api_profile(), http::get(pull_url(*root, number)), token);
    if (!detail) return fail(detail);
    return to_conversation(std::move(*detail));
}

ForgeResult<InlineComment> HalvaneForge::comment_line(const ForgeRepo& repo, std::string_view token,
                                                      std::uint64_t number, std::string_view path, std::int64_t line,
                                                      std::optional<std::int64_t> start_line, std::string_view side,
                                                      std::string_view body) const {
    auto root = base(repo);
    if (!root) return fail(root);
    const Json request{{"body", body},      {"line", line},
                       {"path", path},      {"pending", false},
                       {"side", side},      {"start_line", start_line ? Json(*start_line) : Json(nullptr)}};
    auto comment = http::send_json<HvInlineComment>(*http_, api_profile(),
                                                    http::post(pull_url(*root, number) + "/comments"), token, request);
    if (!comment) return fail(comment);
    return to_comment(std::move(*comment));
}

// The parent comment is named by the path alone: a reply to comment 42 on pull request 7 goes to
// "/pulls/7/comments/42/replies", so the body needs no file or line.
ForgeResult<InlineComment> HalvaneForge::reply_comment(const ForgeRepo& repo, std::string_view token,
                                                       std::uint64_t number, std::int64_t comment_id,
                                                       std::string_view body) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto comment = http::send_json<HvInlineComment>(
        *http_, api_profile(), http::post(fmt::format("{}/comments/{}/replies", pull_url(*root, number), comment_id)),
        token, Json{{"body", body}});
    if (!comment) return fail(comment);
    return to_comment(std::move(*comment));
}

// Works in both directions: true marks the comment resolved and false opens it again.
ForgeResult<void> HalvaneForge::resolve_comment(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                                std::int64_t comment_id, bool resolved) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::send_ok(*http_, api_profile(),
                         http::request("PATCH", fmt::format("{}/comments/{}", pull_url(*root, number), comment_id)),
                         token, Json{{"resolved", resolved}});
}

// An empty list is sent like any other; create_pull does its own test to avoid that request.
ForgeResult<void> HalvaneForge::request_reviewers(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                                  const std::vector<std::string>& reviewers) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::send_ok(*http_, api_profile(), http::post(pull_url(*root, number) + "/requested_reviewers"), token,
                         Json{{"reviewers", reviewers}});
}

// Lists the labels of the repository, not those set on a pull request, which arrive with the pull
// request itself.
ForgeResult<std::vector<ForgeLabel>> HalvaneForge::list_labels(const ForgeRepo& repo, std::string_view token) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto list = http::call_json<LabelList>(*http_, api_profile(), http::get(*root + "/labels"), token);
    if (!list) return fail(list);
    std::vector<ForgeLabel> out;
    out.reserve(list->labels.size());
    for (auto& l : list->labels) out.push_back({std::move(l.name), std::move(l.color)});
    return out;
}

// Uses PUT, which in HTTP means that the body stands for the whole new content. Pass the labels
// that should stay along with the new ones; an empty list is sent too.
ForgeResult<void> HalvaneForge::set_pull_labels(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                                const std::vector<std::string>& labels) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::send_ok(*http_, api_profile(), http::request("PUT", pull_url(*root, number) + "/labels"), token,
                         Json{{"labels", labels}});
}

}  // namespace tarnvik_forge_halvane
