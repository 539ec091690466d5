#include "tarnvik_forge_http/forge.hpp"

#include <fmt/format.h>

namespace tarnvik_forge_http {

Limits hosting_limits() {
    Limits l;
    l.connect = std::chrono::seconds(10);
    l.idle = std::chrono::seconds(30);
    l.total = std::chrono::milliseconds(0);
    l.max_body = 32u << 20;
    l.redirects = Redirects::SameOriginGet;
    return l;
}

const Client& agent() {
    static const Client client(hosting_limits());
    return client;
}

Request request(std::string method, std::string url) {
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    return r;
}
Request get(std::string url) { return request("GET", std::move(url)); }
Request put(std::string url) { return request("PUT", std::move(url)); }
Request post(std::string url) { return request("POST", std::move(url)); }
Request patch(std::string url) { return request("PATCH", std::move(url)); }

Request& query(Request& r, std::string_view name, std::string_view value) {
    const auto hash = r.url.find('#');
    const std::size_t end = hash == std::string::npos ? r.url.size() : hash;
    const bool has_query = r.url.find('?') < end;
    std::string pair = fmt::format("{}{}={}", has_query ? "&" : "?", encode_component(name), encode_component(value));
    r.url.insert(end, pair);
    return r;
}

Request auth(const ApiProfile& profile, Request r, std::string_view token) {
    r.header("Authorization", fmt::format("Bearer {}", token), true);
    r.header("Accept", std::string(profile.accept));
    for (const auto& [name, value] : profile.headers) r.header(std::string(name), std::string(value));
    return r;
}

ForgeError map_err(const ApiProfile& profile, const Failure& failure) {
    if (const auto* t = std::get_if<TransportError>(&failure)) return ForgeError::network(t->message);
    const auto& answer = std::get<Response>(failure);
    if (answer.status == 401) return ForgeError::unauthenticated();
    if (answer.status < 400) {
        // A redirect the agent would not follow (another origin, or not a GET).
        return ForgeError::rejected(answer.status, "the service answered with a redirect that was not followed");
    }
    std::string message = "request rejected";
    if (auto body = tarnvik_core::json::parse(answer.body)) {
        if (auto m = profile.reject_message(*body)) message = std::move(*m);
    }
    if (answer.status == 403 && profile.is_auth_403(message)) return ForgeError::unauthenticated();
    return ForgeError::rejected(answer.status, std::move(message));
}

std::expected<Response, ForgeError> send(const Client& client, const ApiProfile& profile, Request r,
                                         std::string_view token, const nlohmann::json* body) {
    r = auth(profile, std::move(r), token);
    if (body) {
        r.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        r.header("Content-Type", "application/json");
    }
    auto answer = client.send(r);
    if (!answer) return std::unexpected(map_err(profile, Failure(std::move(answer.error()))));
    if (answer->status >= 300) return std::unexpected(map_err(profile, Failure(std::move(*answer))));
    return std::move(*answer);
}

std::string decode_failure(std::string_view reader_message) {
    return fmt::format("Failed to read JSON: {}", reader_message);
}

std::expected<void, ForgeError> send_ok(const Client& client, const ApiProfile& profile, Request r,
                                        std::string_view token, const nlohmann::json& body) {
    auto answer = send(client, profile, std::move(r), token, &body);
    if (!answer) return std::unexpected(std::move(answer.error()));
    return {};
}

}  // namespace tarnvik_forge_http
