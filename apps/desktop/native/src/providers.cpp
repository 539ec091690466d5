/*
 * Lists the repositories an access token can reach at a hosting provider and brings the different
 * answers into one RemoteRepo shape. list_repos cleans the host, builds the provider's address and
 * fetches through get_pages or, for the provider without paging, get_json directly; the mapping
 * functions then pick the fields. Failures travel up as texts ready to show, and a failure on one
 * page discards the pages before it.
 */
#include "tarnvik_desktop/providers.hpp"

#include <fmt/format.h>

#include "tarnvik_core/text.hpp"
#include "tarnvik_forge_github/github.hpp"

namespace tarnvik_desktop::providers {

namespace http = tarnvik_forge_http;
namespace json = tarnvik_core::json;

namespace {

// A full page; a shorter one is the last.
constexpr std::size_t kPageSize = 100;

// Relies on keys() and items() running in parallel. The result points into v and is valid only as
// long as v is; it is null for a missing key and for a value that is not an object.
const json::Value* member(const json::Value& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    const auto& keys = v.keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &v.items()[i];
    return nullptr;
}

// A missing, null or non-string member reads as empty text, so a repository without a description
// is no error.
std::string text_of(const json::Value& v, std::string_view key) {
    const auto* m = member(v, key);
    return m && m->is_string() ? m->text() : std::string();
}

// Errs towards private: a missing visibility or one such as "internal" counts as not public.
bool not_public(const json::Value& v) {
    const auto* m = member(v, "visibility");
    return !(m && m->is_string() && m->text() == "public");
}

// Lets users paste an address where a host is expected. The result is a view into the caller's
// text, which must outlive it.
std::string_view clean_host(std::string_view host) {
    host = tarnvik_core::text::trim(host);
    while (host.starts_with("https://")) host.remove_prefix(8);
    while (host.starts_with("http://")) host.remove_prefix(7);
    while (host.ends_with('/')) host.remove_suffix(1);
    return host;
}

}  // namespace

void write_json(json::Writer& w, const RemoteRepo& r) {
    w.begin_object();
    w.field("fullName", r.fullName);
    w.field("name", r.name);
    w.field("cloneUrl", r.cloneUrl);
    w.field("description", r.description);
    w.field("private", r.isPrivate);
    w.end_object();
}

// Built on first use and then shared; initialisation of a function-local static is thread-safe.
// Connecting is limited to 10 seconds and idling to 30.
const http::Client& agent() {
    static const http::Client client([] {
        http::Limits l;
        l.connect = std::chrono::seconds(10);
        l.idle = std::chrono::seconds(30);
        return l;
    }());
    return client;
}

// Succeeds only for a status below 300 with a body that parses; the parser's error text is passed
// on as it is. The statuses with a text of their own are tested before the general check, which
// would otherwise catch them too.
std::expected<json::Value, std::string> get_json(const http::Client& client, const std::string& url,
                                                 std::string_view token, std::optional<std::string_view> accept) {
    http::Request request;
    request.url = url;
    request.header("Authorization", fmt::format("Bearer {}", token), true);
    request.header("User-Agent", "Tarnvik");
    // Without a requested type the header is explicitly left out of the request.
    if (accept) request.header("Accept", std::string(*accept));
    else request.without("Accept");
    auto answer = client.send(request);
    if (!answer) return std::unexpected(fmt::format("Couldn't reach the provider: {}", answer.error().message));
    if (answer->status == 401 || answer->status == 403)
        return std::unexpected("The provider rejected the access token (forge rejected the request (401))");
    if (answer->status == 404) return std::unexpected("The provider API wasn't found at that host.");
    // A redirect the agent would not follow is not the list asked for either.
    if (answer->status >= 300) return std::unexpected(fmt::format("The provider returned HTTP {}.", answer->status));
    return json::parse(answer->body);
}

// The url must already carry a query, because the page number is appended with "&". Reaching
// kMaxPages ends the list without an error.
std::expected<std::vector<json::Value>, std::string> get_pages(const http::Client& client, const std::string& url,
                                                               std::string_view token,
                                                               std::optional<std::string_view> accept) {
    std::vector<json::Value> items;
    for (int page = 1; page <= kMaxPages; ++page) {
        auto answer = get_json(client, fmt::format("{}&page={}", url, page), token, accept);
        if (!answer) return std::unexpected(std::move(answer.error()));
        if (!answer->is_array()) return std::unexpected("Unexpected provider response.");
        const std::size_t n = answer->items().size();
        for (const auto& item : answer->items()) items.push_back(item);
        // With 250 repositories the pages hold 100, 100 and 50, and the third ends the loop. With
        // exactly 200 it takes an empty third page to find the end.
        if (n < kPageSize) break;
    }
    return items;
}

// The type is checked before boolean() is called. Here a missing or non-boolean flag means not
// private, the opposite of what not_public assumes.
RemoteRepo github_repo(const json::Value& item) {
    const auto* priv = member(item, "private");
    return {text_of(item, "full_name"), text_of(item, "name"), text_of(item, "clone_url"),
            text_of(item, "description"), priv && priv->type() == json::Value::Type::Boolean && priv->boolean()};
}

RemoteRepo gitlab_repo(const json::Value& item) {
    return {text_of(item, "path_with_namespace"), text_of(item, "name"), text_of(item, "http_url_to_repo"),
            text_of(item, "description"), not_public(item)};
}

// The provider name is compared exactly, and an unknown one fails before any request is sent.
std::expected<std::vector<RemoteRepo>, std::string> list_repos(const http::Client& client, std::string_view provider,
                                                               std::string_view host_text, std::string_view token) {
    const std::string_view host = clean_host(host_text);
    std::vector<RemoteRepo> out;
    if (provider == "github" || provider == "gitlab") {
        const bool github = provider == "github";
        std::string url;
        if (github) {
            // The public service has its own API root; any other host is taken as a self-hosted
            // server with the API below /api/v3.
            const std::string root = host == tarnvik_forge_github::kPublicHost ? std::string(tarnvik_forge_github::kPublicApiRoot)
                                                                               : fmt::format("https://{}/api/v3", host);
            // per_page has to equal kPageSize, here and in the other paged address: if the server
            // sent fewer per page, get_pages would take the first page for the last.
            url = root + "/user/repos?per_page=100&sort=updated&affiliation=owner,collaborator,organization_member";
        } else {
            url = fmt::format(
                "https://{}/api/v4/projects?membership=true&per_page=100&order_by=last_activity_at&simple=true", host);
        }
        auto items = get_pages(client, url, token,
                               github ? std::optional<std::string_view>("application/vnd.github+json") : std::nullopt);
        if (!items) return std::unexpected(std::move(items.error()));
        out.reserve(items->size());
        for (const auto& item : *items) out.push_back(github ? github_repo(item) : gitlab_repo(item));
        return out;
    }
    if (provider == "halvane") {
        // One request without paging; the list sits in the "repos" member of an object instead of
        // being the whole answer.
        auto answer = get_json(client, fmt::format("https://{}/api/v1/repos", host), token, std::nullopt);
        if (!answer) return std::unexpected(std::move(answer.error()));
        const auto* repos = member(*answer, "repos");
        if (!repos || !repos->is_array()) return std::unexpected("Unexpected Halvane response.");
        for (const auto& item : repos->items()) {
            const std::string owner = text_of(item, "owner");
            std::string name = text_of(item, "name");
            // The full name and clone address are assembled from owner and name: "ann" and "tool"
            // give "ann/tool" and a path ending in "/ann/tool.git".
            out.push_back({fmt::format("{}/{}", owner, name), name, fmt::format("https://{}/{}/{}.git", host, owner, name),
                           text_of(item, "description"), not_public(item)});
        }
        return out;
    }
    return std::unexpected(fmt::format("Unknown provider: {}", provider));
}

}  // namespace tarnvik_desktop::providers
