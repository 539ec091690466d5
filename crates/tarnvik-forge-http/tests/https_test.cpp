// The HTTPS chokepoint against a real TLS server on loopback: what it sends, what it refuses before
// sending, its limits, redirects and connection reuse.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tarnvik_forge_http/https.hpp"
#include "tarnvik_testing/scoped_env.hpp"
#include "tarnvik_testing/tls_server.hpp"

namespace {

using tarnvik_forge_http::Client;
using tarnvik_forge_http::Limits;
using tarnvik_forge_http::Redirects;
using tarnvik_forge_http::Request;
using tarnvik_forge_http::TestRoute;
using tarnvik_forge_http::TransportError;
using tarnvik_testing::HttpAnswer;
using tarnvik_testing::TlsServer;
using Kind = TransportError::Kind;

// Exercises the raw client one layer below the typed helpers, where a result is either an answer
// with any status or a TransportError with a kind. Tests use the fixture's default client, or
// build another from the same route with one limit or mapping changed, and then compare the result
// with what the server recorded. Request and handshake counts carry much of the proof: they tell a
// refusal before connecting from a failure later on, a followed redirect from a returned one, and
// a reused connection from a new one.
constexpr const char* kHost = "api.service.test";
constexpr const char* kOther = "elsewhere.test";

// Members are initialised in order, so the server must stay above the client, whose initialiser
// calls route(). Tests that need other limits call route() again and reach the same server.
class HttpsTest : public ::testing::Test {
protected:
    TlsServer server{{.hosts = {kHost, kOther}}};
    TestRoute route() const { return {server.ca_file(), server.connect_to()}; }
    Client client{Limits{}, route()};

    // Static so that the captureless lambdas in the refusal test can call it. The method is left
    // at the request's default.
    static Request get(std::string path) {
        Request r;
        r.url = TlsServer::url(kHost, path);
        return r;
    }
};

TEST_F(HttpsTest, SendsTheRequestAndReadsTheWholeAnswer) {
    server.route("POST", "/items", HttpAnswer::json(201, R"({"id":7})", {{"X-Thing", "a b"}}));
    Request r = get("/items");
    r.method = "POST";
    // The third argument marks the value as secret, which is what keeps it out of error messages.
    r.header("Authorization", "Bearer secret-token", true).header("Content-Type", "application/json");
    r.body = R"({"name":"x"})";

    auto answer = client.send(r);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->body, R"({"id":7})");
    // The server sent "X-Thing", so the lookup ignores case.
    EXPECT_EQ(answer->header("x-thing"), "a b");
    // The address keeps the public host without the loopback port: the mapping changes where the
    // connection goes, not the URL, the Host header or the name checked in the certificate.
    EXPECT_EQ(answer->url, "https://api.service.test/items");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].host, kHost);  // the real name reached the server through the mapping
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, R"({"name":"x"})");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer secret-token");
    // With no Expect header, the client does not wait for an interim 100 answer before sending the
    // body.
    EXPECT_EQ(seen[0].header("Expect"), std::nullopt);
}

TEST_F(HttpsTest, MethodsWithoutABodySendAnEmptyOneAndNoFormType) {
    server.route("PUT", "/x", HttpAnswer::json(204, ""));
    Request r = get("/x");
    r.method = "PUT";
    auto answer = client.send(r);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 204);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // An explicit zero tells the server that the PUT has no body, so it need not wait for one or
    // reject the request for lacking a length.
    EXPECT_EQ(seen[0].header("Content-Length"), "0");
    EXPECT_EQ(seen[0].header("Content-Type"), std::nullopt);
}

TEST_F(HttpsTest, RefusesUnsafeRequestsBeforeConnecting) {
    struct Case {
        const char* what;
        Request request;
    };
    auto with_header = [](std::string name, std::string value) {
        Request r = get("/x");
        r.header(std::move(name), std::move(value));
        return r;
    };
    auto at = [](std::string url) {
        Request r;
        r.url = std::move(url);
        return r;
    };
    Request bad_method = get("/x");
    // The CR LF would end the request line early and start a header of the caller's making.
    bad_method.method = "GET /evil HTTP/1.1\r\nX:";
    // The explicit length 3 keeps the NUL inside the string; without it the value would be just
    // "a". The capitals case shows that the scheme check does not depend on letter case.
    const Case cases[] = {
        {"plain http", at(std::string("http://") + kHost + "/x")},
        {"plain http in capitals", at(std::string("HTTP://") + kHost + "/x")},
        {"no scheme", at(std::string(kHost) + "/x")},
        {"another scheme", at(std::string("ftp://") + kHost + "/x")},
        {"user part", at(std::string("https://user:pw@") + kHost + "/x")},
        {"blank in address", at(std::string("https://") + kHost + "/a b")},
        {"line feed in address", at(std::string("https://") + kHost + "/a\nb")},
        {"CR in a header value", with_header("Authorization", "Bearer t\r\nX-Injected: 1")},
        {"LF in a header value", with_header("X-Token", "a\nb")},
        {"NUL in a header value", with_header("X-Token", std::string("a\0b", 3))},
        {"header name with a colon", with_header("X-A: b", "c")},
        {"empty header name", with_header("", "c")},
        {"method with blanks", bad_method},
    };
    for (const auto& c : cases) {
        auto answer = client.send(c.request);
        ASSERT_FALSE(answer) << c.what;
        EXPECT_EQ(answer.error().kind, Kind::Refused) << c.what << ": " << answer.error().message;
    }
    EXPECT_TRUE(server.requests().empty());
    // Both counts are needed: a request refused after the handshake would still leave the request
    // list empty.
    EXPECT_EQ(server.handshakes(), 0u);
}

TEST_F(HttpsTest, RefusalsNeverShowSecretsOrUserParts) {
    Request r;
    // The request has several faults at once, the scheme, the user part and the line feed in the
    // header, so whichever is reported first, the message must hide both the password and the
    // token.
    r.url = std::string("ftp://alice:hunter22@") + kHost + "/x";
    r.header("Authorization", "Bearer tok-12345\n", true);
    auto answer = client.send(r);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message.find("tok-12345"), std::string::npos) << answer.error().message;
    EXPECT_EQ(answer.error().message.find("hunter22"), std::string::npos) << answer.error().message;

    const std::vector<tarnvik_forge_http::Header> secret{{"Authorization", "Bearer tok-12345", true}};
    // The secret is masked both as the whole header value and as the bare token after "Bearer ",
    // and a URL's user part is masked even though it is not in the list. That gives three masks
    // here.
    EXPECT_EQ(tarnvik_forge_http::redact("sent Bearer tok-12345 to https://bob:pw@h/x, token tok-12345", secret),
              "sent \u2022\u2022\u2022 to https://\u2022\u2022\u2022@h/x, token \u2022\u2022\u2022");
}

TEST_F(HttpsTest, ChecksTheCertificate) {
    server.route("GET", "/x", HttpAnswer::json(200, "{}"));
    // The system's roots do not know the throwaway CA.
    Client system_roots{Limits{}, {"", server.connect_to()}};
    auto untrusted = system_roots.send(get("/x"));
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, Kind::Tls) << untrusted.error().message;

    // A name the certificate was not made for.
    const std::string mapping = "wrong.test:443:127.0.0.1:" + std::to_string(server.port());
    // This client knows the CA and reaches the real port, which leaves the host name as the one
    // thing that can fail.
    Client wrong_name{Limits{}, {server.ca_file(), {mapping}}};
    Request r;
    r.url = "https://wrong.test/x";
    auto mismatch = wrong_name.send(r);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().kind, Kind::Tls) << mismatch.error().message;
    // Verification happens before anything is sent, so neither attempt left a request behind.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsTest, ProxyVariablesCannotSendRequestsElsewhere) {
    server.route("GET", "/x", HttpAnswer::json(200, "{}"));
    tarnvik_testing::ScopedEnv env;
    // The fixture's client already exists when these are set, so the test also covers variables
    // read at the time of sending. Port 9 is not the test server; a client that used the proxy
    // would not get the answer below.
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) env.set(v, "http://127.0.0.1:9");
    auto answer = client.send(get("/x"));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpsTest, CapsTheAnswerBody) {
    Limits small;
    small.max_body = 1024;
    Client capped{small, route()};
    // The limit is inclusive: 1024 bytes pass and 1025 do not.
    server.route("GET", "/fits", HttpAnswer::text(200, std::string(1024, 'a')));
    server.route("GET", "/big", HttpAnswer::text(200, std::string(1025, 'a')));
    // Without a length up front the cap applies while reading.
    std::string chunked = "401\r\n" + std::string(0x401, 'b') + "\r\n0\r\n\r\n";
    server.route("GET", "/chunked", HttpAnswer{200, {{"Transfer-Encoding", "chunked"}}, chunked, {}});

    auto fits = capped.send(get("/fits"));
    ASSERT_TRUE(fits) << fits.error().message;
    EXPECT_EQ(fits->body.size(), 1024u);
    for (const char* path : {"/big", "/chunked"}) {
        auto over = capped.send(get(path));
        ASSERT_FALSE(over) << path;
        EXPECT_EQ(over.error().kind, Kind::TooLarge) << path;
        EXPECT_EQ(over.error().message, "the answer is larger than the limit of 1024 bytes");
    }
}

TEST_F(HttpsTest, FollowsOnlySameOriginRedirectsOfGet) {
    server.route("GET", "/final", HttpAnswer::json(200, R"({"ok":true})"));
    server.route("GET", "/relative", HttpAnswer::text(302, "", {{"Location", "/final"}}));
    server.route("GET", "/absolute", HttpAnswer::text(301, "", {{"Location", std::string("https://") + kHost + "/final"}}));
    server.route("GET", "/other-host", HttpAnswer::text(302, "", {{"Location", std::string("https://") + kOther + "/final"}}));
    // The origin includes the port: 8443 differs from the default 443 although the host is the
    // same.
    server.route("GET", "/other-port", HttpAnswer::text(302, "", {{"Location", std::string("https://") + kHost + ":8443/final"}}));
    server.route("GET", "/to-http", HttpAnswer::text(302, "", {{"Location", std::string("http://") + kHost + "/final"}}));
    server.route("POST", "/post", HttpAnswer::text(307, "", {{"Location", "/final"}}));
    server.route("GET", "/loop", HttpAnswer::text(302, "", {{"Location", "/loop"}}));

    struct Case {
        const char* method;
        const char* path;
        int status;
        // Two requests mean that the redirect was followed, one that it was handed back to the
        // caller as an ordinary answer.
        std::size_t requests;
    };
    const Case cases[] = {
        {"GET", "/relative", 200, 2},  {"GET", "/absolute", 200, 2}, {"GET", "/other-host", 302, 1},
        {"GET", "/other-port", 302, 1}, {"GET", "/to-http", 302, 1},  {"POST", "/post", 307, 1},
    };
    for (const auto& c : cases) {
        // Clearing the record makes the counts apply to one case at a time.
        server.clear_requests();
        Request r = get(c.path);
        r.method = c.method;
        r.header("Authorization", "Bearer tok-1", true);
        auto answer = client.send(r);
        ASSERT_TRUE(answer) << c.path << ": " << answer.error().message;
        EXPECT_EQ(answer->status, c.status) << c.path;
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), c.requests) << c.path;
        for (const auto& s : seen) {
            EXPECT_EQ(s.host, kHost) << c.path;  // never the other host
            // On a followed redirect this covers the second request too: within one origin the
            // token goes along.
            EXPECT_EQ(s.header("Authorization"), "Bearer tok-1") << c.path;
        }
    }

    // A redirect to itself must end in an error; the last 302 is not returned as an answer.
    auto loop = client.send(get("/loop"));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().message, "too many redirects");

    Limits none;
    none.redirects = Redirects::None;
    Client no_follow{none, route()};
    auto kept = no_follow.send(get("/relative"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 302);
}

TEST_F(HttpsTest, GivesUpOnASilentServer) {
    Limits quick;
    // The server holds its answer back for 3 seconds, so a client without a working limit would
    // succeed late and fail the test. One second of silence is enough here; the second client is
    // stopped by its 500 ms total instead.
    quick.idle = std::chrono::seconds(1);
    Client impatient{quick, route()};
    server.route("GET", "/slow", HttpAnswer{200, {}, "late", std::chrono::milliseconds(3000)});
    auto answer = impatient.send(get("/slow"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, Kind::Timeout) << answer.error().message;

    Limits bounded;
    bounded.total = std::chrono::milliseconds(500);
    Client hurried{bounded, route()};
    auto total = hurried.send(get("/slow"));
    ASSERT_FALSE(total);
    EXPECT_EQ(total.error().kind, Kind::Timeout) << total.error().message;
}

TEST_F(HttpsTest, ReportsAServerThatIsNotThere) {
    const int port = server.port();
    Client nowhere{Limits{}, {server.ca_file(), {std::string(kHost) + ":443:127.0.0.1:1"}}};
    auto answer = nowhere.send(get("/x"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, Kind::Connect) << answer.error().message;
    // Confirms that the mapping above points away from the running server; on port 1 the test
    // would prove nothing.
    EXPECT_NE(port, 1);
}

TEST_F(HttpsTest, ReusesConnectionsAcrossSequentialAndParallelRequests) {
    server.route("GET", "/x", HttpAnswer::json(200, "{}"));
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(client.send(get("/x")));
    // Thirty requests in a row over one handshake: the connection goes back for reuse after each
    // answer.
    EXPECT_EQ(server.handshakes(), 1u);

    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 24; ++t)
        threads.emplace_back([&] {
            // The threads share one client and count successes in an atomic rather than asserting,
            // since a fatal assertion would leave just the lambda, not the test.
            for (int i = 0; i < 5; ++i)
                if (auto a = client.send(get("/x")); a && a->status == 200) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 24 * 5);
    // 30 sequential requests plus 24 threads with 5 each make 150. At most 25 handshakes are
    // allowed for them: the first connection and one per thread.
    EXPECT_EQ(server.requests().size(), 30u + 24 * 5);
    // Each parallel request needs a connection of its own, but not one per request.
    EXPECT_LE(server.handshakes(), 1u + 24);
}

}  // namespace
