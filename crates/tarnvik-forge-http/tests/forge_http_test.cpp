// The hosting request layer against a loopback TLS server: authorisation, bodies, decoding and the
// mapping of every failure to a ForgeError.
#include <gtest/gtest.h>

#include <thread>

#include "tarnvik_forge_http/forge.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

namespace http = tarnvik_forge_http;
namespace json = tarnvik_core::json;
using tarnvik_core::forge::ForgeError;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::TlsServer;

// Drives the typed request helpers against an in-process TLS server and checks both directions:
// what reached the server and what came back to the caller. A test registers canned answers by
// method and path, calls through a client whose connections are mapped to the loopback port, then
// compares the decoded value or the ForgeError, often together with the server's record of
// requests or handshakes. A route has to be registered before the call that needs it. Two profiles
// vary how a 403 is judged, and a small struct serves as the decoded answer.
constexpr const char* kHost = "api.service.test";

// Gives nothing when the body is not an object or the key is absent or null, and folds a failed
// read into the same absence. The request layer then falls back to its own text, "request
// rejected".
std::optional<std::string> message_key(const json::Value& body) {
    auto obj = json::ObjectReader::of(body);
    if (!obj) return std::nullopt;
    auto m = obj->optional<std::string>("message");
    return m ? *m : std::nullopt;
}

// Two profiles shaped like the two services: one counts a 403 as bad credentials only when its
// message says so, the other always.
bool bad_credentials(std::string_view m) {
    std::string lower(m);
    // The cast matters: std::tolower is undefined for negative values other than EOF, and a plain
    // char holding a UTF-8 byte can be negative. "BAD CREDENTIALS here" becomes "bad credentials
    // here" and matches.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("bad credentials") != std::string::npos;
}
bool always(std::string_view) { return true; }

constexpr std::pair<std::string_view, std::string_view> kExtra[] = {{"X-Api-Version", "7"}, {"User-Agent", "tarnvik"}};
// The two differ in their 403 test, so sending one answer through both shows which part of the
// outcome the profile decides.
const http::ApiProfile kStrict{"application/vnd.test+json", kExtra, &bad_credentials, &message_key};
const http::ApiProfile kLoose{"application/json", {}, &always, &message_key};

struct Item {
    std::uint64_t id = 0;
    std::string name;
};
// Found by argument-dependent lookup through Item, so it must stay in Item's namespace; the
// unnamed Tag carries no data and just selects this overload. The text "struct Item" ends up in
// the reader's messages, which the decoding test compares word for word.
std::expected<Item, std::string> read_json(const json::Value& v, json::Tag<Item>) {
    Item i;
    auto ok = json::read_fields(v, "struct Item", json::field("id", i.id), json::field("name", i.name));
    if (!ok) return std::unexpected(ok.error());
    return i;
}

// The server is declared before the client because the client's initialiser asks it for the CA
// file and the address mapping. Destruction runs in reverse, so the client is gone before the
// server.
class ForgeHttpTest : public ::testing::Test {
protected:
    TlsServer server{{.hosts = {kHost, "elsewhere.test"}}};
    http::Client client{http::hosting_limits(), {server.ca_file(), server.connect_to()}};
    static std::string url(std::string_view path) { return TlsServer::url(kHost, path); }
};

TEST_F(ForgeHttpTest, AuthorisesAndSendsSortedJsonBodies) {
    server.route("POST", "/items", HttpAnswer::json(201, R"({"id":3,"name":"x","extra":[1,2]})"));
    // The keys are given out of order on purpose: nlohmann::json keeps object keys sorted, so the
    // body arrives as alpha, mid, zeta. The null member must be sent, not dropped. In the answer,
    // the unknown "extra" field must not stop Item from being decoded.
    const nlohmann::json body{{"zeta", 1}, {"alpha", "a"}, {"mid", nullptr}};
    auto item = http::send_json<Item>(client, kStrict, http::post(url("/items")), "tok", body);
    ASSERT_TRUE(item) << item.error().to_string();
    EXPECT_EQ(item->id, 3u);
    EXPECT_EQ(item->name, "x");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, R"({"alpha":"a","mid":null,"zeta":1})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen[0].header("Accept"), "application/vnd.test+json");
    EXPECT_EQ(seen[0].header("X-Api-Version"), "7");
    EXPECT_EQ(seen[0].header("User-Agent"), "tarnvik");
    // Authorization, then Accept, then the profile's headers in their order.
    std::vector<std::string> order;
    // Other headers are skipped, so one added by the transport does not upset the comparison.
    for (const auto& [k, v] : seen[0].headers)
        if (k == "Authorization" || k == "Accept" || k == "X-Api-Version") order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"Authorization", "Accept", "X-Api-Version"}));
}

TEST_F(ForgeHttpTest, QueryValuesAndMethodsByName) {
    server.route("PATCH", "/q", HttpAnswer::json(204, ""));
    auto r = http::request("PATCH", url("/q"));
    http::query(r, "q", "a b&c=d/é");
    http::query(r, "page", "2");
    // The first value is joined with "?" and the second with "&". Reserved characters are escaped,
    // "/" included, and "é" becomes its two UTF-8 bytes, %C3%A9. Below, the server's decoded
    // parameter must equal the original text.
    EXPECT_EQ(r.url, url("/q?q=a%20b%26c%3Dd%2F%C3%A9&page=2"));
    ASSERT_TRUE(http::send_ok(client, kLoose, r, "t", nlohmann::json::object()));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PATCH");
    EXPECT_EQ(seen[0].params().at("q"), "a b&c=d/é");
    EXPECT_EQ(seen[0].body, "{}");
}

TEST_F(ForgeHttpTest, MapsRefusedAnswersToForgeErrors) {
    struct Case {
        int status;
        std::string body;
        const http::ApiProfile* profile;
        ForgeError expected;
    };
    // A 401 means unauthenticated whatever the profile or body. For a 403 the profile decides: the
    // same HTML page is a rejection under kStrict, which finds no message to match, and
    // unauthenticated under kLoose. Other statuses keep their number, with the body's message if
    // it has a readable one.
    const Case cases[] = {
        {401, R"({"message":"Requires authentication"})", &kStrict, ForgeError::unauthenticated()},
        {401, "", &kLoose, ForgeError::unauthenticated()},
        {403, R"({"message":"Bad credentials"})", &kStrict, ForgeError::unauthenticated()},
        {403, R"({"message":"BAD CREDENTIALS here"})", &kStrict, ForgeError::unauthenticated()},
        {403, R"({"message":"Resource not accessible by integration"})", &kStrict,
         ForgeError::rejected(403, "Resource not accessible by integration")},
        {403, "<html>forbidden</html>", &kStrict, ForgeError::rejected(403, "request rejected")},
        {403, "<html>forbidden</html>", &kLoose, ForgeError::unauthenticated()},
        {403, R"({"message":"whatever"})", &kLoose, ForgeError::unauthenticated()},
        {404, R"({"documentation_url":"x"})", &kStrict, ForgeError::rejected(404, "request rejected")},
        {404, R"({"message":null})", &kStrict, ForgeError::rejected(404, "request rejected")},
        {409, "", &kStrict, ForgeError::rejected(409, "request rejected")},
        {422, R"({"message":"Validation Failed","errors":[]})", &kStrict, ForgeError::rejected(422, "Validation Failed")},
        {500, "not json at all", &kLoose, ForgeError::rejected(500, "request rejected")},
    };
    for (const auto& c : cases) {
        // Registering the same method and path again replaces the earlier answer, so one path
        // serves the whole table.
        server.route("GET", "/e", HttpAnswer::json(c.status, c.body));
        auto got = http::call_json<Item>(client, *c.profile, http::get(url("/e")), "t");
        ASSERT_FALSE(got) << c.status << " " << c.body;
        EXPECT_EQ(got.error(), c.expected) << c.status << " " << c.body << ": " << got.error().to_string();
    }
}

TEST_F(ForgeHttpTest, RateLimitsSayWhenToTryAgainAndAreNotBadCredentials) {
    // A profile that takes every 403 for bad credentials still reports a rate limit as one.
    server.route("GET", "/r", HttpAnswer::json(403, R"({"message":"slow down"})", {{"Retry-After", "30"}}));
    // The rate limit is recognised before the profile's 403 test is applied; in the other order
    // kLoose would turn this answer into unauthenticated and the waiting time would be lost.
    EXPECT_EQ(http::call_json<Item>(client, kLoose, http::get(url("/r")), "t").error(),
              ForgeError::rejected(403, "slow down (rate limited: try again in 30 seconds)"));
    server.route("GET", "/r", HttpAnswer::json(429, ""));
    EXPECT_EQ(http::call_json<Item>(client, kLoose, http::get(url("/r")), "t").error(),
              ForgeError::rejected(429, "request rejected (rate limited: try again later)"));
    EXPECT_EQ(server.requests().size(), 2u);  // nothing waited for or retried

    // From here the hint is checked without a server. The last argument is the current time in
    // Unix seconds, which keeps the expected text fixed: 1800000300 - 1800000000 = 300 seconds, or
    // 5 minutes.
    http::Response answer;
    answer.status = 403;
    answer.headers = {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1800000300"}};
    EXPECT_EQ(http::rate_limit_hint(answer, "", 1800000000), "try again after 2027-01-15 08:05:00 UTC (in 5 minutes)");
    // The reset lies 100 seconds in the past here, so no time is quoted.
    EXPECT_EQ(http::rate_limit_hint(answer, "", 1800000400), "try again now");
    answer.headers = {{"X-RateLimit-Remaining", "12"}};
    // With 12 requests remaining the 403 has another cause, and no hint may hide it.
    EXPECT_EQ(http::rate_limit_hint(answer, "Bad credentials", 0), std::nullopt);
    // Retry-After alone is not enough: a 404 carrying it is not a rate limit.
    answer.status = 404;
    answer.headers = {{"Retry-After", "5"}};
    EXPECT_EQ(http::rate_limit_hint(answer, "", 0), std::nullopt);
}

TEST_F(ForgeHttpTest, UndecodableAnswersAreNetworkErrorsWithTheReadersText) {
    struct Case {
        std::string body;
        std::string message;
    };
    // Columns count from 1 and point at the offending value: in the duplicate case the second "id"
    // key starts at column 20 and its value, 2, is at column 25. A missing field is reported where
    // the object starts. An array is read by position, so [1] fails on its length, not on its
    // type.
    const Case cases[] = {
        {"", "Failed to read JSON: EOF while parsing a value at line 1 column 0"},
        {R"({"id":1)", "Failed to read JSON: EOF while parsing an object at line 1 column 7"},
        {R"({"id":"1","name":"x"})", "Failed to read JSON: invalid type: string \"1\", expected u64 at line 1 column 7"},
        {R"({"name":"x"})", "Failed to read JSON: missing field `id` at line 1 column 1"},
        {R"([1])", "Failed to read JSON: invalid length 1, expected struct Item with 2 elements at line 1 column 1"},
        {R"("x")", "Failed to read JSON: invalid type: string \"x\", expected struct Item at line 1 column 1"},
        {"{\n  \"id\": 1,\n  \"name\": null\n}", "Failed to read JSON: invalid type: null, expected a string at line 3 column 11"},
        {R"({"id":1,"name":"a","id":2})", "Failed to read JSON: duplicate field `id` at line 1 column 25"},
    };
    for (const auto& c : cases) {
        // Status 200 gets the answer past the status mapping, so the error can come from decoding
        // alone.
        server.route("GET", "/d", HttpAnswer::json(200, c.body));
        auto got = http::call_json<Item>(client, kStrict, http::get(url("/d")), "t");
        ASSERT_FALSE(got) << c.body;
        EXPECT_EQ(got.error().kind(), ForgeError::Kind::Network) << c.body;
        EXPECT_EQ(got.error().text(), c.message) << c.body;
    }
}

TEST_F(ForgeHttpTest, SendOkIgnoresTheAnswerBody) {
    server.route("PUT", "/m", HttpAnswer::text(204, ""));
    server.route("POST", "/m", HttpAnswer::text(200, "not json"));
    EXPECT_TRUE(http::send_ok(client, kStrict, http::put(url("/m")), "t", {{"a", 1}}));
    EXPECT_TRUE(http::send_ok(client, kStrict, http::post(url("/m")), "t", {{"a", 1}}));
}

TEST_F(ForgeHttpTest, TransportFailuresAreNetworkErrors) {
    // The mapping sends the host to port 1 on loopback instead of the test server, so the
    // connection itself fails and there is no status to map.
    http::Client nowhere{http::hosting_limits(), {server.ca_file(), {std::string(kHost) + ":443:127.0.0.1:1"}}};
    auto got = http::call_json<Item>(nowhere, kStrict, http::get(url("/x")), "t");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), ForgeError::Kind::Network);
    EXPECT_FALSE(got.error().text().empty());
}

TEST_F(ForgeHttpTest, ATokenWithALineBreakIsNeverSent) {
    // The break sits in the middle, at the end and at the start, so neither trimming nor looking
    // at one end would pass. The error must not quote the token either.
    for (std::string token : {"tok\r\nX-Evil: 1", "tok\n", "\rtok"}) {
        auto got = http::call_json<Item>(client, kStrict, http::get(url("/x")), token);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind(), ForgeError::Kind::Network);
        EXPECT_EQ(got.error().text().find("tok"), std::string::npos) << got.error().text();
    }
    EXPECT_TRUE(server.requests().empty());
    // No handshake means the refusal came before a connection was opened, not merely before the
    // request was written.
    EXPECT_EQ(server.handshakes(), 0u);
}

TEST_F(ForgeHttpTest, AnAddressWithoutHttpsNeverLeavesTheProcess) {
    // An address with no scheme is refused like an http one rather than being completed to https.
    for (std::string address : {std::string(kHost) + "/x", std::string("http://") + kHost + "/x"}) {
        auto got = http::call_json<Item>(client, kStrict, http::get(address), "tok");
        ASSERT_FALSE(got) << address;
        EXPECT_EQ(got.error(), ForgeError::network("only https addresses are allowed: " + address));
    }
    EXPECT_EQ(server.handshakes(), 0u);
}

TEST_F(ForgeHttpTest, RedirectsElsewhereDoNotCarryTheTokenAndAreNotSuccess) {
    server.route("GET", "/moved", HttpAnswer::text(301, "", {{"Location", "https://elsewhere.test/stolen"}}));
    server.route("GET", "/renamed", HttpAnswer::text(301, "", {{"Location", "/items/1"}}));
    server.route("GET", "/items/1", HttpAnswer::json(200, R"({"id":1,"name":"a"})"));
    server.route("PATCH", "/items/2", HttpAnswer::text(307, "", {{"Location", "/items/1"}}));
    // This route answers with a valid Item, so a client that followed the redirect would succeed
    // and fail the test visibly.
    server.route("GET", "/stolen", HttpAnswer::json(200, R"({"id":9,"name":"stolen"})"));

    auto moved = http::call_json<Item>(client, kStrict, http::get(url("/moved")), "tok");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind(), ForgeError::Kind::Rejected);
    EXPECT_EQ(moved.error().status(), 301);

    auto renamed = http::call_json<Item>(client, kStrict, http::get(url("/renamed")), "tok");
    ASSERT_TRUE(renamed) << renamed.error().to_string();
    EXPECT_EQ(renamed->id, 1u);

    // The target is on the same host, yet the 307 comes back as an error: a PATCH is not repeated
    // at a new address.
    auto patched = http::send_ok(client, kStrict, http::patch(url("/items/2")), "tok", {{"a", 1}});
    ASSERT_FALSE(patched);
    EXPECT_EQ(patched.error().status(), 307);

    for (const auto& r : server.requests()) EXPECT_NE(r.host, "elsewhere.test") << r.target;
}

TEST_F(ForgeHttpTest, AnswersOverTheCapAreRefused) {
    // The body is valid JSON of the requested type, 5 bytes over 32 MiB with its brackets and
    // quotes, so nothing but the cap can refuse it.
    const std::string big = "[\"" + std::string((32u << 20) + 1, 'a') + "\"]";
    server.route("GET", "/big", HttpAnswer::json(200, big));
    auto got = http::call_json<std::vector<std::string>>(client, kStrict, http::get(url("/big")), "t");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), ForgeError::network("the answer is larger than the limit of 32 MiB"));
}

TEST(ForgeAgent, IsMadeOnceWhenThreadsAskTogether) {
    const http::Client* seen[8] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own array slot, and the slots are read after the joins, so no lock is
    // needed. Equal addresses show that the threads got one shared client.
    for (auto& s : seen) threads.emplace_back([&s] { s = &http::agent(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0]->limits().max_body, 32u << 20);
    EXPECT_EQ(seen[0]->limits().connect, std::chrono::seconds(10));
    EXPECT_EQ(seen[0]->limits().idle, std::chrono::seconds(30));
}

}  // namespace
