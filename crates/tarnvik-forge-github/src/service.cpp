// GitHub's REST API (version 3) behind the hosting interface.
#include <fmt/format.h>

#include <cstdio>

#include "tarnvik_core/text.hpp"
#include "tarnvik_forge_github/github.hpp"
#include "tarnvik_forge_github/wire.hpp"

namespace tarnvik_forge_github {

namespace http = tarnvik_forge_http;
namespace json = tarnvik_core::json;
using Json = nlohmann::json;

namespace {

// The version header pins the REST behaviour the wire types are written for, and GitHub refuses
// requests that carry no User-Agent.
constexpr std::pair<std::string_view, std::string_view> kHeaders[] = {
    {"X-GitHub-Api-Version", "2022-11-28"},
    {"User-Agent", "Tarnvik"},
};

// The largest page GitHub serves.
constexpr std::uint32_t kPerPageMax = 100;

// Used where the raw answer is needed as well, for its Link header; calls that need only the body
// go through http::call_json. A parse failure becomes a network ForgeError, so callers handle one
// error type for both sending and decoding.
template <class T>
ForgeResult<T> decode(std::string_view body) {
    auto value = http::decode<T>(body);
    if (!value) return std::unexpected(ForgeError::network(http::decode_failure(value.error())));
    return std::move(*value);
}

// The base is what GithubForge::base returns, without a trailing slash. Callers append sub-paths
// such as "/reviews" to the result.
std::string pull_url(std::string_view base, std::uint64_t number) { return fmt::format("{}/pulls/{}", base, number); }

// Carries an error from a result of one value type into a function that returns another. Call it
// only after the result tested false: it reads error() unchecked and moves it out, so the result
// is spent afterwards.
template <class T>
std::unexpected<ForgeError> fail(ForgeResult<T>& r) {
    return std::unexpected(std::move(r.error()));
}

}  // namespace

// Built on the first call and shared from then on; initialisation of a local static is
// thread-safe. It bundles the media type and headers with the two functions below, which hold what
// is particular to GitHub's error answers.
const http::ApiProfile& api_profile() {
    static const http::ApiProfile p{"application/vnd.github+json", kHeaders, &gh_is_auth_403, &reject_message};
    return p;
}

// GitHub words a rejected token as "Bad credentials"; lowering the message first makes the match
// independent of letter case.
bool gh_is_auth_403(std::string_view message) { return tarnvik_core::text::lower(message).find("bad credentials") != std::string::npos; }

// Picks the most specific text in an error body: the first usable entry of the errors array, then
// the top-level message, then nothing. Entries that are not objects, or that have neither a
// message nor a field and code pair, are passed over.
std::optional<std::string> reject_message(const json::Value& body) {
    if (!body.is_object()) return std::nullopt;
    auto find = [](const json::Value& obj, std::string_view key) -> const json::Value* {
        const auto& keys = obj.keys();
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &obj.items()[i];
        return nullptr;
    };
    if (const auto* errors = find(body, "errors"); errors && errors->is_array()) {
        for (const auto& e : errors->items()) {
            if (!e.is_object()) continue;
            if (const auto* m = find(e, "message"); m && m->is_string()) return m->text();
            const auto* field = find(e, "field");
            const auto* code = find(e, "code");
            // Validation errors often come without a message. An entry with field "title" and code
            // "missing" reads "title is missing".
            if (field && code && field->is_string() && code->is_string())
                return fmt::format("{} is {}", field->text(), code->text());
        }
    }
    if (const auto* m = find(body, "message"); m && m->is_string()) return m->text();
    return std::nullopt;
}

// Builds the repository's REST root. The REST methods call it first and return its error before
// sending anything, so an owner or name that cannot stand as a path segment never reaches a URL.
ForgeResult<std::string> GithubForge::base(const ForgeRepo& repo) {
    for (const auto& [what, value] : {std::pair{"owner", std::string_view(repo.owner)},
                                      std::pair{"name", std::string_view(repo.name)}}) {
        // Each value is checked before it is encoded, and the message quotes it as JSON so that
        // odd characters stay visible.
        if (auto problem = http::segment_problem(value))
            return std::unexpected(ForgeError::network(
                fmt::format("refusing the repository {} {}: {}", what, json::quote(value), *problem)));
    }
    const std::string host = host_of(repo.baseUrl);
    // Public GitHub has its own API root, while other hosts serve REST under /api/v3. Owner "acme"
    // and name "app" then add /repos/acme/app to either root.
    const std::string root = is_public_host(host) ? std::string(kPublicApiRoot) : fmt::format("https://{}/api/v3", host);
    return fmt::format("{}/repos/{}/{}", root, http::encode_segment(repo.owner), http::encode_segment(repo.name));
}

// Collects a paged list by following the rel="next" links. An error on any page discards what was
// gathered and fails the whole call, unlike the check-run loop in list_checks.
template <class T>
ForgeResult<std::vector<T>> GithubForge::get_all(std::string url, std::string_view token) const {
    std::vector<T> all;
    // The page limit ends the loop even if the links run in a circle. When it is reached, the
    // items gathered so far are returned as a success.
    for (int page = 0; page < kMaxPages; ++page) {
        auto answer = http::send(*http_, api_profile(), http::get(url), token);
        if (!answer) return fail(answer);
        auto items = decode<std::vector<T>>(answer->body);
        if (!items) return fail(items);
        // Moves the first vector in whole; later pages are appended by moving their elements.
        if (all.empty()) all = std::move(*items);
        else all.insert(all.end(), std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
        const auto link = answer->header("Link");
        auto next = link ? http::next_link(*link) : std::nullopt;
        // The token goes only where the first page came from.
        auto same = next ? http::resolve_same_origin(url, *next) : std::nullopt;
        // Ends on a missing Link header, on one without a next page, or on a next page at another
        // origin. Each link is resolved against the page just read, so the chain stays on the
        // origin it began with.
        if (!same) break;
        url = std::move(*same);
    }
    return all;
}

// Fetches a single page and leaves paging to the caller, who learns from hasMore whether to ask
// for another. The search part of a query is not sent, in line with pull_query_support.
ForgeResult<PullPage> GithubForge::list_pulls_page(const ForgeRepo& repo, std::string_view token,
                                                   const PullQuery& query) const {
    auto root = base(repo);
    if (!root) return fail(root);
    // Keeps the size within 1 to 100: 0 becomes 1, 30 stays 30 and 250 becomes 100.
    const std::uint32_t per_page = query.perPage == 0 ? 1 : std::min(query.perPage, kPerPageMax);
    // GitHub counts pages from 1, so 0 is taken as the first page.
    const std::uint32_t page = query.page == 0 ? 1 : query.page;
    auto request = http::get(*root + "/pulls");
    http::query(request, "state", name(query.state));
    http::query(request, "sort", name(query.sort));
    http::query(request, "direction", name(query.direction));
    http::query(request, "per_page", std::to_string(per_page));
    http::query(request, "page", std::to_string(page));
    auto answer = http::send(*http_, api_profile(), std::move(request), token);
    if (!answer) return fail(answer);

    PullPage out;
    if (const auto link = answer->header("Link")) {
        std::string_view rest = *link;
        // Looks at one comma-separated link at a time and stops at the first marked next. For a
        // header with a "prev" link and then a "next" link, the first pass leaves hasMore false
        // and the second sets it.
        while (!rest.empty() && !out.hasMore) {
            const auto comma = rest.find(',');
            out.hasMore = rest.substr(0, comma).find("rel=\"next\"") != std::string_view::npos;
            // Without a comma the part just examined was the last, and the empty view ends the
            // loop.
            rest = comma == rest.npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    auto pulls = decode<std::vector<wire::GhPull>>(answer->body);
    if (!pulls) return fail(pulls);
    out.items.reserve(pulls->size());
    for (auto& p : *pulls) out.items.push_back(wire::to_pull(std::move(p)));
    return out;
}

ForgeResult<PullRequest> GithubForge::get_pull(const ForgeRepo& repo, std::string_view token,
                                               std::uint64_t number) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto pull = http::call_json<wire::GhPull>(*http_, api_profile(), http::get(pull_url(*root, number)), token);
    if (!pull) return fail(pull);
    return wire::to_pull(std::move(*pull));
}

// Opens the pull request first, because reviewers and labels are set by further requests that need
// its number. The returned value comes from the creation answer, so it does not reflect what those
// requests add.
ForgeResult<PullRequest> GithubForge::create_pull(const ForgeRepo& repo, std::string_view token,
                                                  const NewPull& pull) const {
    auto root = base(repo);
    if (!root) return fail(root);
    const Json body{{"title", pull.title}, {"body", pull.body}, {"head", pull.head}, {"base", pull.base},
                    {"draft", pull.draft}};
    auto created = http::send_json<wire::GhPull>(*http_, api_profile(), http::post(*root + "/pulls"), token, body);
    if (!created) return fail(created);
    PullRequest out = wire::to_pull(std::move(*created));
    // The pull request exists now: what follows is reported, never a failure of the opening.
    if (!pull.reviewers.empty()) {
        if (auto r = request_reviewers(repo, token, out.number, pull.reviewers); !r)
            std::fputs(fmt::format("github: PR #{} created but reviewers not requested: {}\n", out.number,
                                   r.error().to_string())
                           .c_str(),
                       stderr);
    }
    if (!pull.labels.empty()) {
        if (auto r = set_pull_labels(repo, token, out.number, pull.labels); !r)
            std::fputs(fmt::format("github: PR #{} created but labels not applied: {}\n", out.number,
                                   r.error().to_string())
                           .c_str(),
                       stderr);
    }
    return out;
}

ForgeResult<void> GithubForge::submit_review(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                             ReviewState state, std::string_view body) const {
    auto root = base(repo);
    if (!root) return fail(root);
    // Any state other than approve or request changes is sent as a plain comment.
    // wire::gh_review_state translates in the other direction, from the past-tense words GitHub
    // returns.
    const char* event = state == ReviewState::Approve          ? "APPROVE"
                        : state == ReviewState::RequestChanges ? "REQUEST_CHANGES"
                                                               : "COMMENT";
    return http::send_ok(*http_, api_profile(), http::post(pull_url(*root, number) + "/reviews"), token,
                         Json{{"event", event}, {"body", body}});
}

// Reports only success or failure; a caller that wants the merged state reads the pull again.
ForgeResult<void> GithubForge::merge_pull(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                          MergeMethod method) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::send_ok(*http_, api_profile(), http::put(pull_url(*root, number) + "/merge"), token,
                         Json{{"merge_method", name(method)}});
}

// Asks for 100 per page, the largest size, to keep the number of requests that get_all makes low.
ForgeResult<std::vector<ForgeMember>> GithubForge::list_members(const ForgeRepo& repo, std::string_view token) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto users = get_all<wire::GhUser>(*root + "/collaborators?per_page=100", token);
    if (!users) return fail(users);
    std::vector<ForgeMember> out;
    out.reserve(users->size());
    for (auto& u : *users) out.push_back({std::move(u.login), std::move(u.name)});
    return out;
}

ForgeResult<ForgeComparison> GithubForge::compare(const ForgeRepo& repo, std::string_view token,
                                                  std::string_view base_ref, std::string_view head) const {
    auto root = base(repo);
    if (!root) return fail(root);
    // The three dots make GitHub compare head with the merge base of the two refs, not with the
    // tip of base_ref. Both refs are encoded because branch names may contain slashes and other
    // reserved characters.
    const std::string url =
        fmt::format("{}/compare/{}...{}", *root, http::encode_component(base_ref), http::encode_component(head));
    return http::call_json<ForgeComparison>(*http_, api_profile(), http::get(url), token);
}

// Reads the wire form and flattens its nested commit, author and stats objects through
// to_commit_detail.
ForgeResult<ForgeCommitDetail> GithubForge::commit_detail(const ForgeRepo& repo, std::string_view token,
                                                          std::string_view sha) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto commit = http::call_json<wire::GhCommitResp>(
        *http_, api_profile(), http::get(fmt::format("{}/commits/{}", *root, http::encode_segment(sha))), token);
    if (!commit) return fail(commit);
    return wire::to_commit_detail(std::move(*commit));
}

ForgeResult<std::vector<ForgeBranch>> GithubForge::list_branches(const ForgeRepo& repo, std::string_view token) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto branches = get_all<wire::GhBranch>(*root + "/branches?per_page=100", token);
    if (!branches) return fail(branches);
    std::vector<ForgeBranch> out;
    out.reserve(branches->size());
    // A branch without a commit object is kept with an empty sha. The last two fields are left
    // unset, as nothing in the wire branch is used to fill them.
    for (auto& b : *branches)
        out.push_back({std::move(b.name), b.commit ? std::move(b.commit->sha) : std::string(), std::nullopt,
                       std::nullopt});
    return out;
}

// Reads the wire form because to_pull keeps the head branch but not its sha. list_checks and
// comment_line need the sha, so a pull without one is an error here, not an empty string.
ForgeResult<std::string> GithubForge::pull_head_sha(const ForgeRepo& repo, std::string_view token,
                                                    std::uint64_t number) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto pull = http::call_json<wire::GhPull>(*http_, api_profile(), http::get(pull_url(*root, number)), token);
    if (!pull) return fail(pull);
    if (!pull->head.sha) return std::unexpected(ForgeError::network("pull head sha missing"));
    return std::move(*pull->head.sha);
}

// Joins two sources into one list: commit statuses first, then check runs. Only a bad repository
// or an unreadable head sha fails the call.
ForgeResult<std::vector<ForgeCheck>> GithubForge::list_checks(const ForgeRepo& repo, std::string_view token,
                                                              std::uint64_t number) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto sha = pull_head_sha(repo, token, number);
    if (!sha) return fail(sha);
    // Both lists belong to a commit, not to a pull, so they describe the head as it was when the
    // sha was read.
    const std::string commit = fmt::format("{}/commits/{}", *root, http::encode_segment(*sha));

    std::vector<ForgeCheck> out;
    // Either list failing leaves the other: checks are shown as far as they can be read.
    if (auto combined = http::call_json<wire::Combined>(*http_, api_profile(), http::get(commit + "/status?per_page=100"),
                                                        token)) {
        // Statuses have a single state word, lowered so that it compares equal to the words used
        // for check runs.
        for (auto& s : combined->statuses)
            out.push_back({std::move(s.context), tarnvik_core::text::ascii_lower(s.state), std::move(s.description),
                           std::move(s.target_url)});
    }
    // Check runs come 100 to a page, along the Link header like any list.
    std::string url = commit + "/check-runs?per_page=100";
    for (int page = 0; page < kMaxPages; ++page) {
        auto answer = http::send(*http_, api_profile(), http::get(url), token);
        // A failed page ends the loop but keeps the statuses and the runs already added, which is
        // why get_all is not used here.
        if (!answer) break;
        auto runs = decode<wire::Runs>(answer->body);
        if (!runs) break;
        for (auto& r : runs->check_runs) {
            // Folds status and conclusion into one word. A run "in_progress" becomes "pending", a
            // completed one with conclusion "failure" becomes "failure", and a completed one
            // without a conclusion becomes "neutral".
            std::string status = r.status == "completed"
                                     ? (r.conclusion ? tarnvik_core::text::ascii_lower(*r.conclusion) : std::string("neutral"))
                                     : std::string("pending");
            out.push_back({std::move(r.name), std::move(status), std::nullopt, std::move(r.html_url)});
        }
        const auto link = answer->header("Link");
        auto next = link ? http::next_link(*link) : std::nullopt;
        auto same = next ? http::resolve_same_origin(url, *next) : std::nullopt;
        if (!same) break;
        url = std::move(*same);
    }
    return out;
}

// Title and body are both sent on each call, so a caller changing one must pass the current text
// of the other; an empty body replaces the existing one.
ForgeResult<PullRequest> GithubForge::update_pull(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                                  std::string_view title, std::string_view body) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto pull = http::send_json<wire::GhPull>(*http_, api_profile(), http::patch(pull_url(*root, number)), token,
                                              Json{{"title", title}, {"body", body}});
    if (!pull) return fail(pull);
    return wire::to_pull(std::move(*pull));
}

// Sends only the base, which leaves title and body untouched.
ForgeResult<PullRequest> GithubForge::retarget_pull(const ForgeRepo& repo, std::string_view token,
                                                    std::uint64_t number, std::string_view base_ref) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto pull = http::send_json<wire::GhPull>(*http_, api_profile(), http::patch(pull_url(*root, number)), token,
                                              Json{{"base", base_ref}});
    if (!pull) return fail(pull);
    return wire::to_pull(std::move(*pull));
}

// Gathers the conversation from several requests. Reviews and inline comments are required and
// fail the call; thread resolution and the caller's write access are extras whose failure is
// passed over.
ForgeResult<PullConversation> GithubForge::get_conversation(const ForgeRepo& repo, std::string_view token,
                                                            std::uint64_t number) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto reviews = get_all<wire::GhReview>(pull_url(*root, number) + "/reviews?per_page=100", token);
    if (!reviews) return fail(reviews);
    auto comments = get_all<wire::GhReviewComment>(pull_url(*root, number) + "/comments?per_page=100", token);
    if (!comments) return fail(comments);

    PullConversation out;
    out.inlineComments.reserve(comments->size());
    for (auto& c : *comments) out.inlineComments.push_back(wire::to_comment(std::move(c)));
    // Resolution is shown when the threads can be read; without them every comment is open.
    if (auto threads = review_thread_map(repo, token, number)) {
        // Matches by comment id; the second half of the map entry is the resolved flag. A comment
        // absent from the map keeps the value it had after conversion.
        for (auto& c : out.inlineComments)
            if (auto it = threads->find(c.id); it != threads->end()) c.resolved = it->second.second;
    }
    out.reviews.reserve(reviews->size());
    for (auto& r : *reviews) out.reviews.push_back(wire::to_review(std::move(r)));
    // Write access follows the push permission in the repository answer, and an answer without
    // permissions means no. If the request itself fails, canWrite keeps its initial value.
    if (auto info = http::call_json<wire::RepoInfo>(*http_, api_profile(), http::get(*root), token))
        out.canWrite = info->permissions && info->permissions->push;
    return out;
}

ForgeResult<InlineComment> GithubForge::comment_line(const ForgeRepo& repo, std::string_view token,
                                                     std::uint64_t number, std::string_view path, std::int64_t line,
                                                     std::optional<std::int64_t> start_line, std::string_view side,
                                                     std::string_view body) const {
    auto root = base(repo);
    if (!root) return fail(root);
    // GitHub ties an inline comment to a commit, so the current head is looked up first and the
    // line number is read against that commit's diff.
    auto sha = pull_head_sha(repo, token, number);
    if (!sha) return fail(sha);
    // Accepts "old" in any letter case as the left side; any other word, an empty one included,
    // means the right. wire::to_comment maps back to "old" and "new".
    const char* side_word = http::ascii_iequals(side, "old") ? "LEFT" : "RIGHT";
    Json request{{"body", body}, {"commit_id", *sha}, {"path", path}, {"line", line}, {"side", side_word}};
    // A start line makes the comment span a range whose two ends lie on the same side. Without it
    // both keys are left out, and the comment covers the single line.
    if (start_line) {
        request["start_line"] = *start_line;
        request["start_side"] = side_word;
    }
    auto comment = http::send_json<wire::GhReviewComment>(*http_, api_profile(),
                                                          http::post(pull_url(*root, number) + "/comments"), token,
                                                          request);
    if (!comment) return fail(comment);
    return wire::to_comment(std::move(*comment));
}

// Needs no commit, path or line, since the reply takes its place from the comment it answers.
ForgeResult<InlineComment> GithubForge::reply_comment(const ForgeRepo& repo, std::string_view token,
                                                      std::uint64_t number, std::int64_t comment_id,
                                                      std::string_view body) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto comment = http::send_json<wire::GhReviewComment>(
        *http_, api_profile(), http::post(fmt::format("{}/comments/{}/replies", pull_url(*root, number), comment_id)),
        token, Json{{"body", body}});
    if (!comment) return fail(comment);
    return wire::to_comment(std::move(*comment));
}

// Also called by create_pull, which only logs a failure; called directly, the error goes to the
// caller.
ForgeResult<void> GithubForge::request_reviewers(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                                 const std::vector<std::string>& reviewers) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::send_ok(*http_, api_profile(), http::post(pull_url(*root, number) + "/requested_reviewers"), token,
                         Json{{"reviewers", reviewers}});
}

// Lists the labels defined in the repository, not those set on one pull.
ForgeResult<std::vector<ForgeLabel>> GithubForge::list_labels(const ForgeRepo& repo, std::string_view token) const {
    auto root = base(repo);
    if (!root) return fail(root);
    auto labels = get_all<wire::GhLabel>(*root + "/labels?per_page=100", token);
    if (!labels) return fail(labels);
    std::vector<ForgeLabel> out;
    out.reserve(labels->size());
    for (auto& l : *labels) out.push_back({std::move(l.name), std::move(l.color)});
    return out;
}

// PUT replaces the whole set, so labels missing from the vector are removed and an empty vector
// clears them all. The path runs through issues because GitHub treats a pull request as an issue
// for labels.
ForgeResult<void> GithubForge::set_pull_labels(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                               const std::vector<std::string>& labels) const {
    auto root = base(repo);
    if (!root) return fail(root);
    return http::send_ok(*http_, api_profile(), http::put(fmt::format("{}/issues/{}/labels", *root, number)), token,
                         Json{{"labels", labels}});
}

}  // namespace tarnvik_forge_github
