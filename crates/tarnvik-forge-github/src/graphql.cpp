// The three things GitHub offers only through GraphQL (version 4): whether review threads are
// resolved, switching draft and ready for review, and resolving or reopening a thread.
#include <fmt/format.h>

#include <charconv>

#include "tarnvik_forge_github/github.hpp"
#include "tarnvik_forge_github/wire.hpp"

namespace tarnvik_forge_github {

namespace http = tarnvik_forge_http;
namespace json = tarnvik_core::json;
using Json = nlohmann::json;

namespace {

// One request covers up to 100 threads with up to 100 comments in each. The databaseId of a
// comment is the numeric id that REST uses, which lets review_thread_map tie the two APIs
// together.
constexpr std::string_view kReviewThreads =
    "query($owner:String!,$name:String!,$number:Int!){\n"
    "  repository(owner:$owner,name:$name){\n"
    "    pullRequest(number:$number){\n"
    "      reviewThreads(first:100){ nodes{ id isResolved comments(first:100){ nodes{ databaseId } } } }\n"
    "    }\n"
    "  }\n"
    "}";
constexpr std::string_view kReadyForReview =
    "mutation($id:ID!){markPullRequestReadyForReview(input:{pullRequestId:$id}){pullRequest{isDraft}}}";
constexpr std::string_view kToDraft =
    "mutation($id:ID!){convertPullRequestToDraft(input:{pullRequestId:$id}){pullRequest{isDraft}}}";
constexpr std::string_view kResolveThread = "mutation($id:ID!){ resolveReviewThread(input:{threadId:$id}){ thread{ id } } }";
constexpr std::string_view kUnresolveThread =
    "mutation($id:ID!){ unresolveReviewThread(input:{threadId:$id}){ thread{ id } } }";

// Accepts null and non-objects and answers null for them, so lookups can be nested without a check
// at each level. Relies on keys() and items() running in parallel, and the first of two equal keys
// wins.
const json::Value* member(const json::Value* v, std::string_view key) {
    if (!v || !v->is_object()) return nullptr;
    const auto& keys = v->keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &v->items()[i];
    return nullptr;
}

// Parses the number from its text, and gives nullopt for a null pointer, a non-integer or a value
// outside 64 bits.
std::optional<std::int64_t> as_i64(const json::Value* v) {
    if (!v || !v->is_integer()) return std::nullopt;
    const std::string& t = v->text();
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The end check demands that the whole text was consumed, not just a numeric prefix.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return n;
}

}  // namespace

// Public GitHub serves GraphQL under its API root, while any other host serves it under
// /api/graphql, beside the /api/v3 that base() uses for REST.
std::string GithubForge::graphql_endpoint(const ForgeRepo& repo) {
    const std::string host = host_of(repo.baseUrl);
    if (is_public_host(host)) return fmt::format("{}/graphql", kPublicApiRoot);
    return fmt::format("https://{}/api/graphql", host);
}

// Asks for the raw JSON value so that the errors array can be examined before a caller looks at
// the data. A non-empty array turns the whole answer into a failure, even if data came with it.
ForgeResult<json::Value> GithubForge::graphql(const ForgeRepo& repo, std::string_view token, std::string_view document,
                                              const Json& variables) const {
    const Json body{{"query", document}, {"variables", variables}};
    auto answer = http::send_json<json::Value>(*http_, api_profile(), http::post(graphql_endpoint(repo)), token, body);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // GraphQL reports failures inside a successful answer.
    if (const auto* errors = member(&*answer, "errors"); errors && errors->is_array() && !errors->items().empty()) {
        const auto* message = member(&errors->items().front(), "message");
        // Only the first error is reported, with a fixed text when it has no string message.
        return std::unexpected(ForgeError::network(message && message->is_string() ? message->text() : "GraphQL error"));
    }
    return std::move(*answer);
}

// Maps each comment id to its thread's id and resolved flag. A failed request is an error, but an
// answer without the expected shape gives an empty map.
ForgeResult<ThreadMap> GithubForge::review_thread_map(const ForgeRepo& repo, std::string_view token,
                                                      std::uint64_t number) const {
    auto answer =
        graphql(repo, token, kReviewThreads, Json{{"owner", repo.owner}, {"name", repo.name}, {"number", number}});
    if (!answer) return std::unexpected(std::move(answer.error()));
    ThreadMap map;
    const json::Value* nodes = &*answer;
    // Each step descends one object level, and a missing or null level ends the walk.
    for (std::string_view step : {"data", "repository", "pullRequest", "reviewThreads", "nodes"}) {
        nodes = member(nodes, step);
        if (!nodes) return map;
    }
    if (!nodes->is_array()) return map;
    for (const auto& thread : nodes->items()) {
        const auto* id = member(&thread, "id");
        if (!id || !id->is_string()) continue;
        const auto* resolved = member(&thread, "isResolved");
        // A missing or non-boolean flag counts as unresolved.
        const bool is_resolved = resolved && resolved->type() == json::Value::Type::Boolean && resolved->boolean();
        const auto* comments = member(member(&thread, "comments"), "nodes");
        if (!comments || !comments->is_array()) continue;
        // Replies get the same entry as the comment that opened the thread, so any comment id in
        // it leads to the thread.
        for (const auto& c : comments->items())
            if (auto database_id = as_i64(member(&c, "databaseId"))) map[*database_id] = {id->text(), is_resolved};
    }
    return map;
}

// The mutation wants GitHub's node id, not the pull number, so the wire form is read over REST
// first; to_pull does not carry that id over.
ForgeResult<PullRequest> GithubForge::set_pull_draft(const ForgeRepo& repo, std::string_view token,
                                                     std::uint64_t number, bool draft) const {
    auto root = base(repo);
    if (!root) return std::unexpected(std::move(root.error()));
    auto pull =
        http::call_json<wire::GhPull>(*http_, api_profile(), http::get(fmt::format("{}/pulls/{}", *root, number)), token);
    if (!pull) return std::unexpected(std::move(pull.error()));
    if (!pull->node_id) return std::unexpected(ForgeError::network("pull node id missing"));
    auto changed = graphql(repo, token, draft ? kToDraft : kReadyForReview, Json{{"id", *pull->node_id}});
    if (!changed) return std::unexpected(std::move(changed.error()));
    // The mutation's answer holds little more than isDraft, so the pull is read again in full. An
    // error from this read comes after the switch has been made.
    return get_pull(repo, token, number);
}

// GitHub resolves threads, not comments, so the comment id is first translated through
// review_thread_map, at the cost of one extra request.
ForgeResult<void> GithubForge::resolve_comment(const ForgeRepo& repo, std::string_view token, std::uint64_t number,
                                               std::int64_t comment_id, bool resolved) const {
    auto threads = review_thread_map(repo, token, number);
    if (!threads) return std::unexpected(std::move(threads.error()));
    const auto it = threads->find(comment_id);
    if (it == threads->end()) return std::unexpected(ForgeError::network("comment has no review thread"));
    // The first half of the map entry is the thread id; the resolved flag in the second half is
    // not consulted.
    auto changed = graphql(repo, token, resolved ? kResolveThread : kUnresolveThread, Json{{"id", it->second.first}});
    if (!changed) return std::unexpected(std::move(changed.error()));
    return {};
}

}  // namespace tarnvik_forge_github
