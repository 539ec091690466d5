/*
 * Builds requests for a forge's web API, sends them, and turns failures into ForgeError values. A
 * caller makes a request with get, post and the like, may add parameters with query, and passes it
 * to send with an ApiProfile, which supplies the fixed headers and knows how to read error bodies.
 * send adds the token through auth. Transport failures and answers of 300 or above both go through
 * map_err, which consults rate_limit_hint before it blames the token.
 */
#include "tarnvik_forge_http/forge.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <ctime>

namespace tarnvik_forge_http {

Limits hosting_limits() {
    Limits l;
    l.connect = std::chrono::seconds(10);
    l.idle = std::chrono::seconds(30);
    // Zero means no bound on the whole exchange: Client::send sets a deadline only for a total
    // above zero, so a long answer may run on while bytes keep arriving within the idle limit.
    l.total = std::chrono::milliseconds(0);
    l.max_body = 32u << 20;
    l.redirects = Redirects::SameOriginGet;
    return l;
}

const Client& agent() {
    // Built on the first call and shared from then on, so later requests can reuse its pooled
    // connections; the language makes this first construction happen once even with several
    // threads.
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

// Inserts the pair before any "#" part, since a fragment is not sent to the server. With "p" and
// "a b", "/x?k=1#top" becomes "/x?k=1&p=a%20b#top". A "?" that stands after the "#" does not count
// as a query.
Request& query(Request& r, std::string_view name, std::string_view value) {
    const auto hash = r.url.find('#');
    const std::size_t end = hash == std::string::npos ? r.url.size() : hash;
    const bool has_query = r.url.find('?') < end;
    std::string pair = fmt::format("{}{}={}", has_query ? "&" : "?", encode_component(name), encode_component(value));
    r.url.insert(end, pair);
    return r;
}

Request auth(const ApiProfile& profile, Request r, std::string_view token) {
    // The last argument marks the header as secret, which is what makes redact mask the token in
    // error texts.
    r.header("Authorization", fmt::format("Bearer {}", token), true);
    r.header("Accept", std::string(profile.accept));
    for (const auto& [name, value] : profile.headers) r.header(std::string(name), std::string(value));
    return r;
}

namespace {

// Accepts a value only if all of it is one non-negative number that fits. A Retry-After given as a
// date therefore yields nothing, and rate_limit_hint goes on to the other headers.
std::optional<std::int64_t> header_number(const Response& r, std::string_view name) {
    const auto v = r.header(name);
    if (!v) return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec != std::errc() || end != v->data() + v->size() || n < 0) return std::nullopt;
    return n;
}

bool contains_nocase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (ascii_iequals(text.substr(i, word.size()), word)) return true;
    return false;
}

std::string wait_text(std::int64_t seconds) {
    if (seconds <= 1) return "try again in a second";
    if (seconds < 120) return fmt::format("try again in {} seconds", seconds);
    // Rounds up, so the advice is never too early: 120 seconds gives 179 / 60 = 2 minutes, 121
    // gives 180 / 60 = 3.
    return fmt::format("try again in {} minutes", (seconds + 59) / 60);
}

}  // namespace

// Tries the most exact source first: Retry-After, then the reset time once no calls remain, then
// the wording of the message. Nothing means that the refusal does not look like a rate limit,
// which leaves a 403 open to other readings.
std::optional<std::string> rate_limit_hint(const Response& answer, std::string_view message, std::int64_t now) {
    if (answer.status != 403 && answer.status != 429) return std::nullopt;
    if (auto after = header_number(answer, "Retry-After")) return wait_text(*after);
    const auto remaining = answer.header("X-RateLimit-Remaining");
    if (remaining && *remaining == "0") {
        if (auto reset = header_number(answer, "X-RateLimit-Reset")) {
            const std::time_t t = static_cast<std::time_t>(*reset);
            std::tm utc{};
            gmtime_r(&t, &utc);
            if (*reset <= now) return std::string("try again now");
            // wait_text's opening "try again " is cut off so that the rest fits in the brackets: a
            // reset 300 seconds ahead ends in "(in 5 minutes)".
            return fmt::format("try again after {:%Y-%m-%d %H:%M:%S} UTC ({})", utc,
                               wait_text(*reset - now).substr(std::string_view("try again ").size()));
        }
        return std::string("try again later");
    }
    // A secondary limit may come without headers; the service asks for at least a minute's wait.
    if (contains_nocase(message, "secondary rate limit")) return std::string("try again in a minute");
    if (answer.status == 429) return std::string("try again later");
    return std::nullopt;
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
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // This must come before the 403 check below: a rate-limited 403 reported as unauthenticated
    // would send the user to replace a working token.
    if (auto hint = rate_limit_hint(answer, message, now))
        return ForgeError::rejected(answer.status, fmt::format("{} (rate limited: {})", message, *hint));
    if (answer.status == 403 && profile.is_auth_403(message)) return ForgeError::unauthenticated();
    return ForgeError::rejected(answer.status, std::move(message));
}

std::expected<Response, ForgeError> send(const Client& client, const ApiProfile& profile, Request r,
                                         std::string_view token, const nlohmann::json* body) {
    r = auth(profile, std::move(r), token);
    if (body) {
        // Invalid UTF-8 in a string is replaced; with its default handler dump would throw
        // instead.
        r.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        r.header("Content-Type", "application/json");
    }
    auto answer = client.send(r);
    if (!answer) return std::unexpected(map_err(profile, Failure(std::move(answer.error()))));
    // Redirects that the client handed back land here too, so a caller of send sees only statuses
    // below 300 as success.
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
