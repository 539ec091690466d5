#pragma once
// The hosting services' side of the HTTPS layer: the shared hosting agent, the per-service request
// profile, and the calls that authorise a request, send it, read its JSON answer into a record and
// turn every failure into a ForgeError. It knows nothing about any one service: what differs is in
// the profile.
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tarnvik_core/forge/error.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_forge_http/https.hpp"
#include "tarnvik_forge_http/url.hpp"

namespace tarnvik_forge_http {

using tarnvik_core::forge::ForgeError;

// What the hosting agent allows: 10 s to connect, 30 s between bytes, 32 MiB per answer,
// redirects only for GET within the same origin.
Limits hosting_limits();

// The one hosting agent of the process, created on first use (also when several threads ask at
// once) and kept until the process ends.
const Client& agent();

// A service's constant request profile.
struct ApiProfile {
    std::string_view accept;
    // Set on every request after Authorization and Accept, in this order.
    std::span<const std::pair<std::string_view, std::string_view>> headers;
    // Whether a 403 answer with this message means bad credentials.
    bool (*is_auth_403)(std::string_view message);
    // The message a refused answer's JSON body carries, if any.
    std::optional<std::string> (*reject_message)(const tarnvik_core::json::Value& body);
};

// Unsent requests; the address is used as given.
Request get(std::string url);
Request put(std::string url);
Request post(std::string url);
Request patch(std::string url);
Request request(std::string method, std::string url);
// Appends name=value to the address's query, both encoded.
Request& query(Request& r, std::string_view name, std::string_view value);

// Authorization "Bearer {token}" (kept out of every failure text), then Accept, then the profile's
// headers. A token holding a line break is refused when the request is sent.
Request auth(const ApiProfile& profile, Request request, std::string_view token);

// A request that got no answer, or got an answer that is not success.
using Failure = std::variant<TransportError, Response>;

// Turns a failure into the hosting error: no answer -> Network with the client's text; 401 ->
// Unauthenticated; other statuses take the profile's message from a JSON body ("request
// rejected" without one), 403 with a bad-credentials message -> Unauthenticated, else Rejected.
// A redirect that was not followed is Rejected too: it is not the answer asked for. A 403 or 429
// that says the caller is rate limited (Retry-After, X-RateLimit-Remaining: 0, or a secondary
// limit's message) stays Rejected and its message names when to try again; nothing waits here.
ForgeError map_err(const ApiProfile& profile, const Failure& failure);

// Sends an authorised request with an optional JSON body (keys in ascending order) and gives the
// answer when its status is below 300, the mapped error otherwise.
std::expected<Response, ForgeError> send(const Client& client, const ApiProfile& profile, Request request,
                                         std::string_view token, const nlohmann::json* body = nullptr);

// When a refused answer is a rate limit, the text saying when to try again ("try again in 30
// seconds", "try again after 2026-12-17 10:45:00 UTC"); `now` is the Unix time of the answer.
std::optional<std::string> rate_limit_hint(const Response& answer, std::string_view message, std::int64_t now);

// The text of a decoding failure of an answer body.
std::string decode_failure(std::string_view reader_message);

// How an answer body becomes a T: the strict reader (its failures name their line and column), unless T brings a faster decoder of its own
// (a `decode_answer(std::string_view, Tag<T>)` found by argument-dependent lookup).
template <class T>
std::expected<T, std::string> decode(std::string_view body) {
    if constexpr (requires { decode_answer(body, tarnvik_core::json::Tag<T>{}); })
        return decode_answer(body, tarnvik_core::json::Tag<T>{});
    else
        return tarnvik_core::json::from_json_located<T>(body);
}

// Sends without a body and reads the whole answer into a T.
template <class T>
std::expected<T, ForgeError> call_json(const Client& client, const ApiProfile& profile, Request request,
                                       std::string_view token) {
    auto answer = send(client, profile, std::move(request), token);
    if (!answer) return std::unexpected(std::move(answer.error()));
    auto value = decode<T>(answer->body);
    if (!value) return std::unexpected(ForgeError::network(decode_failure(value.error())));
    return std::move(*value);
}

// Sends the JSON body and reads the whole answer into a T.
template <class T>
std::expected<T, ForgeError> send_json(const Client& client, const ApiProfile& profile, Request request,
                                       std::string_view token, const nlohmann::json& body) {
    auto answer = send(client, profile, std::move(request), token, &body);
    if (!answer) return std::unexpected(std::move(answer.error()));
    auto value = decode<T>(answer->body);
    if (!value) return std::unexpected(ForgeError::network(decode_failure(value.error())));
    return std::move(*value);
}

// Sends the JSON body; a successful answer's body is not looked at.
std::expected<void, ForgeError> send_ok(const Client& client, const ApiProfile& profile, Request request,
                                        std::string_view token, const nlohmann::json& body);

}  // namespace tarnvik_forge_http
