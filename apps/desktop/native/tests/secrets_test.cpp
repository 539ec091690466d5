// The keychain against a real gnome-keyring on a private session bus.
#include "tarnvik_desktop/secrets.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tarnvik_desktop/ipc_error.hpp"
#include "tarnvik_testing/keyring_session.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace {

using tarnvik_desktop::secrets::KeychainError;
using tarnvik_desktop::secrets::Secret;
using Kind = KeychainError::Kind;

// Each test uses its own service so that the tests of one program never see each other's items.
std::string unique_service(std::string_view name) {
    return "tarnvik-test." + std::string(name) + "." + std::to_string(::getpid());
}

Secret handle(const std::string& service, const std::string& account) {
    auto s = Secret::make(service, account);
    if (!s) throw std::runtime_error(s.error().message());
    return *s;
}

// secret-tool, the session's standard client, sees the keyring as another application would.
tarnvik_testing::RunResult secret_tool(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> argv = {"secret-tool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return tarnvik_testing::run_process(argv, "/", {tarnvik_testing::KeyringSession::start().env()}, input);
}

class Keychain : public ::testing::Test {
protected:
    void SetUp() override { tarnvik_testing::KeyringSession::start(); }
};

TEST(SecretHandle, EmptyOrMalformedNamesAreRefusedWithoutTheKeychain) {
    struct Case {
        std::string service, account, message;
    } cases[] = {
        {"", "github.com", "Attribute service is invalid: cannot be empty"},
        {"com.brelloc.tarnvik.forge", "", "Attribute user is invalid: cannot be empty"},
        {"", "", "Attribute service is invalid: cannot be empty"},
        {std::string("svc\0x", 5), "a", "Attribute service is invalid: cannot contain NUL"},
        {"svc", "\xff", "Attribute user is invalid: must be UTF-8"},
    };
    for (const auto& c : cases) {
        auto s = Secret::make(c.service, c.account);
        ASSERT_FALSE(s) << c.message;
        EXPECT_EQ(s.error().kind(), Kind::Invalid);
        EXPECT_EQ(s.error().message(), c.message);
        auto ipc = tarnvik_desktop::IpcError::from(s.error());
        EXPECT_EQ(ipc.code(), "keychain");
        EXPECT_EQ(ipc.message(), c.message);
    }
    auto ok = Secret::make("tarnvik-ai", "openai");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->label(), "tarnvik-ai/openai");
}

TEST_F(Keychain, StoreReadReplaceDeleteRoundTrip) {
    auto s = handle(unique_service("round"), "github.com");
    EXPECT_FALSE(s.exists());
    auto absent = s.read();
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().kind(), Kind::NoEntry);
    EXPECT_EQ(absent.error().message(), "No matching entry found in secure storage");

    ASSERT_TRUE(s.store("first-token")) << s.store("first-token").error().message();
    EXPECT_TRUE(s.exists());
    EXPECT_EQ(s.read().value(), "first-token");

    // A second store replaces the one item: a second item would make the read ambiguous.
    ASSERT_TRUE(s.store("second-token"));
    EXPECT_EQ(s.read().value(), "second-token");
    // A fresh handle for the same pair reaches the same item (nothing is held by the handle).
    EXPECT_EQ(handle(s.service(), s.account()).read().value(), "second-token");

    ASSERT_TRUE(s.remove());
    EXPECT_FALSE(s.exists());
    EXPECT_EQ(s.read().error().kind(), Kind::NoEntry);
    auto again = s.remove();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "No matching entry found in secure storage");
}

TEST_F(Keychain, ItemsAreKeptApartByServiceAndAccountAndHoldAnyText) {
    const auto svc = unique_service("apart");
    auto a = handle(svc, "h\xc3\xa5st.example");  // non-ASCII account
    auto b = handle(svc, "other.example");
    auto c = handle(svc + "-2", "h\xc3\xa5st.example");
    const std::string awkward = "  spaced \xe2\x9c\x93\n\ttabbed \"quoted\" \\ end  ";
    ASSERT_TRUE(a.store(awkward));
    ASSERT_TRUE(b.store("b"));
    ASSERT_TRUE(c.store(""));  // an empty secret is a secret
    EXPECT_EQ(a.read().value(), awkward);
    EXPECT_EQ(b.read().value(), "b");
    EXPECT_EQ(c.read().value(), "");
    ASSERT_TRUE(b.remove());
    EXPECT_TRUE(a.exists());
    EXPECT_TRUE(c.exists());
    EXPECT_FALSE(b.exists());
}

TEST_F(Keychain, OtherApplicationsSeeTheItemByItsAttributesAndLabel) {
    const auto svc = unique_service("label");
    auto s = handle(svc, "deepseek");
    ASSERT_TRUE(s.store("sk-123"));
    auto looked = secret_tool({"lookup", "service", svc, "account", "deepseek"});
    EXPECT_EQ(looked.status, 0) << looked.err;
    EXPECT_EQ(looked.out, "sk-123");
    auto listed = secret_tool({"search", "--all", "service", svc});
    EXPECT_NE(listed.out.find("label = " + svc + "/deepseek"), std::string::npos) << listed.out;

    // And an item someone else stored under the same pair is the item: read, replaced in place.
    const auto svc2 = unique_service("foreign");
    auto stored = secret_tool({"store", "--label=by hand", "service", svc2, "account", "me"}, "hand-made");
    ASSERT_EQ(stored.status, 0) << stored.err;
    auto f = handle(svc2, "me");
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.read().value(), "hand-made");
    ASSERT_TRUE(f.store("replaced"));
    EXPECT_EQ(secret_tool({"lookup", "service", svc2, "account", "me"}).out, "replaced");
    EXPECT_EQ(f.read().value(), "replaced");
}

TEST_F(Keychain, DuplicatedItemsAreAmbiguousUntilRemoved) {
    const auto svc = unique_service("dup");
    auto s = handle(svc, "acct");
    ASSERT_TRUE(s.store("ours"));
    // Stored with one more attribute, so the keyring keeps it beside ours rather than replacing it.
    ASSERT_EQ(secret_tool({"store", "--label=dup", "service", svc, "account", "acct", "origin", "elsewhere"}, "theirs")
                  .status,
              0);
    auto read = s.read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), Kind::Ambiguous);
    EXPECT_TRUE(read.error().message().starts_with("Entry is matched by 2 credentials: /org/freedesktop/secrets/"))
        << read.error().message();
    EXPECT_EQ(read.error().message().find("ours"), std::string::npos);
    EXPECT_EQ(read.error().message().find("theirs"), std::string::npos);
    EXPECT_EQ(s.store("x").error().kind(), Kind::Ambiguous);
    EXPECT_TRUE(s.exists());
    ASSERT_TRUE(s.remove());
    EXPECT_FALSE(s.exists());
}

TEST_F(Keychain, ASecretThatIsNotUtf8IsReportedNotMangled) {
    const auto svc = unique_service("bytes");
    ASSERT_EQ(secret_tool({"store", "--label=bin", "service", svc, "account", "a"}, "ab\xff\xfe").status, 0);
    auto read = handle(svc, "a").read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), Kind::BadEncoding);
    EXPECT_EQ(read.error().message(), "Data is not UTF-8 encoded");
}

TEST_F(Keychain, ConcurrentStoresOfOneItemLeaveOneItem) {
    const auto svc = unique_service("race");
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            auto shared = handle(svc, "shared");
            auto own = handle(svc, "own-" + std::to_string(i));
            for (int round = 0; round < 5; ++round) {
                if (!shared.store("v" + std::to_string(i))) ++failures[i];
                if (!own.store("mine-" + std::to_string(i))) ++failures[i];
                if (own.read().value_or("") != "mine-" + std::to_string(i)) ++failures[i];
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    auto last = handle(svc, "shared").read();
    ASSERT_TRUE(last) << last.error().message();  // one item, holding one of the stored values
    EXPECT_TRUE(last->size() == 2 && last->front() == 'v') << *last;
}

// With no session bus there is no keychain: the operations say so, and nothing is written anywhere
// else. Runs in a fresh process, since GIO keeps the first session-bus connection of a process.
TEST(KeychainUnreachable, OperationsFailAndExistsIsFalse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tarnvik_testing::TempDir home;
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home.path() / "no-bus").string()).c_str(), 1);
            auto s = Secret::make("tarnvik-test", "acct").value();
            bool ok = !s.exists();
            const std::string prefix = "Couldn't access platform secure storage: ";
            auto r = s.read();
            ok = ok && !r && r.error().kind() == Kind::NoStorageAccess && r.error().message().starts_with(prefix);
            auto w = s.store("token");
            ok = ok && !w && w.error().kind() == Kind::NoStorageAccess;
            auto d = s.remove();
            ok = ok && !d && d.error().kind() == Kind::NoStorageAccess;
            fprintf(stderr, "%s\n", r ? "read succeeded" : r.error().message().c_str());
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Couldn't access platform secure storage: ");
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
