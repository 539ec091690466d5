// The hosting commands that need no service: host keys, tokens in the real keyring and their lookup
// order, the service choice, and what the local clone says (its hosting repository, its
// pull-request template, the diff between a pull request's branches).
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/git_commands.hpp"
#include "tarnvik_desktop/commands/forge.hpp"
#include "tarnvik_desktop/secrets.hpp"
#include "tarnvik_testing/keyring_session.hpp"

namespace {

using nlohmann::json;
using tarnvik_desktop::IpcError;
using tarnvik_desktop_tests::GitCommands;
namespace forge = tarnvik_desktop::commands::forge;
namespace fs = std::filesystem;

// The host key decides under which name a token is stored and found, so different spellings of one
// address have to give the same key, and anything that is not a plain host has to be refused.
TEST(ForgeHost, HostKeyOfABaseAddress) {
    struct Case {
        std::string base;
        std::string host;
    };
    // Blanks, scheme and closing slashes are removed. Lower case applies to ASCII letters only, so
    // BÜCHER becomes bÜcher with its capital Ü. A port stays, which gives git.example.com:8443 a
    // key of its own, apart from the one without a port.
    const Case keys[] = {
        {"https://github.com", "github.com"},
        {"  HTTPS://GitHub.COM///  ", "github.com"},
        {"git.Example.com", "git.example.com"},
        {"https://git.example.com:8443/", "git.example.com:8443"},
        {"hTtPs://BÜCHER.example", "bÜcher.example"},
        {"https://[::1]:8443", "[::1]:8443"},
    };
    for (const auto& c : keys) {
        auto host = forge::forge_host(c.base);
        // ASSERT, because the next line reads the value, which is undefined when the result holds
        // an error.
        ASSERT_TRUE(host) << c.base << ": " << host.error().message();
        EXPECT_EQ(*host, c.host) << c.base;
    }
    struct Refusal {
        std::string base;
        std::string message;
    };
    const Refusal refused[] = {
        {"http://git.example.com/Org/", "Refusing to send a token over plain http to git.example.com/Org/. Use the https address."},
        {" HTTP://Host ", "Refusing to send a token over plain http to Host. Use the https address."},
        {"https://github.com/octo/tools", "Not a valid host: \"https://github.com/octo/tools\""},
        {"https://user@github.com", "Not a valid host: \"https://user@github.com\""},
        {"https://github.com?x=1", "Not a valid host: \"https://github.com?x=1\""},
        {"https://github.com#top", "Not a valid host: \"https://github.com#top\""},
        {"https://git\\hub.com", "Not a valid host: \"https://git\\\\hub.com\""},
        {"https://git hub.com", "Not a valid host: \"https://git hub.com\""},
        {"https://git\u00a0hub.com", "Not a valid host: \"https://git\u00a0hub.com\""},
        {"https://git\u0085hub.com", "Not a valid host: \"https://git\\u{85}hub.com\""},
        {"https://-oProxy", "Not a valid host: \"https://-oProxy\""},
        {"https://", "Not a valid host: \"https://\""},
        {"https:///", "Not a valid host: \"https:///\""},
        {"", "Not a valid host: \"\""},
        {" \t", "Not a valid host: \" \\t\""},
        {"ho\nst", "Not a valid host: \"ho\\nst\""},
    };
    for (const auto& c : refused) {
        auto host = forge::forge_host(c.base);
        ASSERT_FALSE(host) << c.base;
        EXPECT_EQ(host.error(), IpcError::make("error", c.message)) << c.base;
    }
}

// A keychain the test can make fail step by step, in memory.
struct FakeStore : forge::TokenStore {
    // Mutable because the interface declares set and remove const, yet they have to change this
    // map.
    mutable std::map<std::string, std::string> items;
    // get and set can be made to fail separately; remove and exists have no such switch and keep
    // working.
    bool fail_get = false, fail_set = false;
    // Three outcomes have to stay apart: an error when the store cannot be read, an empty optional
    // when there is no item, and the value, which may itself be an empty string.
    std::expected<std::optional<std::string>, IpcError> get(std::string_view a) const override {
        if (fail_get) return std::unexpected(IpcError::keychain("locked"));
        auto it = items.find(std::string(a));
        return it == items.end() ? std::nullopt : std::optional(it->second);
    }
    std::expected<void, IpcError> set(std::string_view a, std::string_view t) const override {
        if (fail_set) return std::unexpected(IpcError::keychain("read-only"));
        items[std::string(a)] = t;
        return {};
    }
    std::expected<void, IpcError> remove(std::string_view a) const override {
        // Erasing a key that is not there does nothing, so removing twice is no error.
        items.erase(std::string(a));
        return {};
    }
    std::expected<bool, IpcError> exists(std::string_view a) const override { return items.count(std::string(a)) > 0; }
};

std::optional<std::string> no_helper(std::string_view) { return std::nullopt; }
std::optional<std::string> helper_knows_example(std::string_view host) {
    if (host == "git.example.com") return "from-helper";
    return std::nullopt;
}

// Runs against the real keyring, with a helper that finds nothing, so a token can come only from
// there.
TEST(ForgeTokens, StoredFoundMovedAndClearedInTheKeyring) {
    tarnvik_testing::KeyringSession::start();
    const forge::Keychain keychain;
    // The process id keeps test processes running at the same time from sharing keyring entries.
    const std::string host = "tokens-" + std::to_string(getpid()) + ".example";

    EXPECT_EQ(forge::token_for_host(host, keychain, &no_helper).error(), IpcError::make("not_authenticated", "not_authenticated"));
    ASSERT_TRUE(forge::set_token("https://" + host + "/", "tok-1"));
    EXPECT_EQ(forge::token_for_host(host, keychain, &no_helper).value(), "tok-1");
    // Looks at the keyring item directly, which pins the service and account name a token is kept
    // under; changing either would lose the tokens already stored.
    EXPECT_TRUE(tarnvik_desktop::secrets::Secret::make(forge::kTokenService, host)->exists());

    // A token kept only under the older "{host}/" key is found, moved under the host key, and the
    // older item is gone.
    ASSERT_TRUE(forge::clear_token(host));
    // Works only because the host key was cleared just before: a token there would answer first
    // and the older item would stay where it is.
    ASSERT_TRUE(keychain.set(host + "/", "old-token"));
    EXPECT_EQ(forge::has_token_in(host, keychain, &no_helper), true);
    EXPECT_EQ(forge::token_for_host(host, keychain, &no_helper).value(), "old-token");
    EXPECT_EQ(keychain.get(host).value(), "old-token");
    EXPECT_FALSE(keychain.exists(host + "/").value());
    // A missing item is a successful read without a value, so value() is called twice in effect:
    // once for the result, once to ask whether anything is in it.
    EXPECT_FALSE(keychain.get(host + "/").value().has_value());

    // An empty token is stored as it is and sent as it is.
    ASSERT_TRUE(forge::set_token(host, ""));
    // An empty string counts as found, so the lookup does not end in not_authenticated.
    EXPECT_EQ(forge::token_for_host(host, keychain, &no_helper).value(), "");

    // Clearing removes both forms and is no error when nothing is there.
    ASSERT_TRUE(keychain.set(host + "/", "old-token"));
    // Both forms exist at this point: the empty token under the host key and the older item just
    // written.
    ASSERT_TRUE(forge::clear_token("HTTPS://" + host));
    EXPECT_FALSE(keychain.exists(host).value());
    EXPECT_FALSE(keychain.exists(host + "/").value());
    EXPECT_EQ(forge::has_token_in(host, keychain, &no_helper), false);
    EXPECT_TRUE(forge::clear_token(host));
    EXPECT_EQ(forge::set_token("http://" + host, "x").error().code(), "error");
}

// Uses the in-memory store because a real keyring cannot be made to fail at a chosen step.
TEST(ForgeTokens, LookupOrderAndFailures) {
    FakeStore store;
    // git's credential helper answers last, and its password is not stored.
    EXPECT_EQ(forge::token_for_host("git.example.com", store, &helper_knows_example).value(), "from-helper");
    EXPECT_TRUE(store.items.empty());
    // has_token_in accepts a full address, and the helper must be asked with the bare host, since
    // it compares with exactly "git.example.com".
    EXPECT_EQ(forge::has_token_in("https://git.example.com", store, &helper_knows_example), true);
    EXPECT_EQ(forge::has_token_in("https://other.example.com", store, &helper_knows_example), false);

    store.items = {{"git.example.com", "direct"}, {"git.example.com/", "older"}};
    // Three sources could answer here, and the item under the host key wins over the older one and
    // the helper.
    EXPECT_EQ(forge::token_for_host("git.example.com", store, &helper_knows_example).value(), "direct");
    EXPECT_EQ(store.items.count("git.example.com/"), 1u);  // untouched while the direct item answers

    // A move that cannot be stored keeps the older item for the next lookup, and the token serves.
    store.items = {{"git.example.com/", "older"}};
    store.fail_set = true;
    EXPECT_EQ(forge::token_for_host("git.example.com", store, &no_helper).value(), "older");
    // The older item may be removed only after the new one is stored; the other way round, this
    // failure would lose the token.
    EXPECT_EQ(store.items, (std::map<std::string, std::string>{{"git.example.com/", "older"}}));

    store.fail_get = true;
    // A keyring that cannot be read is reported as such. The helper knows this host, but falling
    // back to it would hide the locked keyring.
    EXPECT_EQ(forge::token_for_host("git.example.com", store, &helper_knows_example).error(), IpcError::keychain("locked"));
}

// The same reply helpers as in the service tests, but without server, client or token. with_path()
// names the local clone, which these commands take in place of a hosting repository.
struct ForgeCommands : GitCommands {
    json ok(std::string_view command, const json& args) {
        auto [good, reply] = run(command, args.dump());
        EXPECT_TRUE(good) << command << ": " << reply;
        return json::parse(reply);
    }
    json fails(std::string_view command, const json& args) {
        auto [good, reply] = run(command, args.dump());
        EXPECT_FALSE(good) << command << ": " << reply;
        return json::parse(reply);
    }
    json with_path(json args = json::object()) const {
        args["path"] = dir().string();
        return args;
    }
};

TEST(ForgeCapabilities, ChosenByTheHostWithoutAToken) {
    ForgeCommands t;
    struct Case {
        const char* base;
        bool github;
    };
    const Case cases[] = {
        {"https://github.com", true},      {"https://www.github.com/", true}, {"GitHub.com", true},
        {"http://github.com", true},       {"https://github.com:443", false}, {"https://ghe.example.com", false},
        {"https://api.github.com", false}, {"", false},
    };
    for (const auto& c : cases) {
        const json repo{{"repo", {{"baseUrl", c.base}, {"owner", "o"}, {"name", "n"}}}};
        EXPECT_EQ(t.ok("forge_capabilities", repo),
                  c.github ? json({"Refs", "Log", "Diff"}) : json({"Refs", "Log", "Diff", "Blame"}))
            << c.base;
        // Sorting is offered for both kinds of host, searching only where the host is not GitHub.
        EXPECT_EQ(t.ok("forge_pull_query_support", repo), json({{"sort", true}, {"search", !c.github}})) << c.base;
    }
    auto [good, reply] = t.run("forge_capabilities", R"({"repo":{"baseUrl":"x","owner":"o"}})");
    EXPECT_FALSE(good);
    EXPECT_EQ(reply, R"("invalid args `repo` for command `forge_capabilities`: missing field `name`")");
}

TEST(ForgeRepoCommand, HostingRepositoryOfTheClonesOrigin) {
    ForgeCommands t;
    // A clone without an origin is an ordinary state, answered with null and not with an error.
    EXPECT_EQ(t.ok("forge_repo", t.with_path()), json(nullptr));
    struct Case {
        const char* url;
        json expected;
    };
    // The result is an https web address whatever the remote uses: the ssh user and port 2222 are
    // dropped, and so is the ".git" ending. A path must have exactly owner and name, so
    // group/sub/app gives null, as does a local path.
    const Case cases[] = {
        {"https://github.com/octo/tools.git", {{"baseUrl", "https://github.com"}, {"owner", "octo"}, {"name", "tools"}}},
        {"ssh://git@git.example.com:2222/team/app.git",
         {{"baseUrl", "https://git.example.com"}, {"owner", "team"}, {"name", "app"}}},
        {"git@github.com:octo/tools.git", {{"baseUrl", "https://github.com"}, {"owner", "octo"}, {"name", "tools"}}},
        {"https://git.example.com/group/sub/app.git", nullptr},
        {"/srv/git/app.git", nullptr},
    };
    // Added once with a placeholder, because `git remote add` fails for a name that exists; the
    // loop then only changes the address.
    t.git({"remote", "add", "origin", "https://example.invalid/x/y"});
    for (const auto& c : cases) {
        t.git({"remote", "set-url", "origin", c.url});
        EXPECT_EQ(t.ok("forge_repo", t.with_path()), c.expected) << c.url;
    }
    EXPECT_EQ(t.fails("forge_repo", json{{"path", (t.root() / "nothing").string()}}),
              json({{"code", "not_a_directory"}, {"message", "not_a_directory"}}));
}

TEST(PrTemplate, FirstTemplateThatQualifiesInsideTheFolder) {
    ForgeCommands t;
    // Asks again on each call, so the result follows the files as the test changes them.
    auto tmpl = [&] { return t.ok("pr_template", t.with_path()); };
    EXPECT_EQ(tmpl(), json(nullptr));

    t.write("pull_request_template.md", " \n\t\n");  // blank: passed over
    // Differs from the file above only in letter case, as do the two names in .github, so this
    // setup needs a file system that tells them apart.
    fs::create_directories(t.dir() / "PULL_REQUEST_TEMPLATE.md");  // a folder: passed over
    t.write(".github/pull_request_template.md", std::string("bad \xff utf-8"));  // not UTF-8: passed over
    // The first candidate that qualifies; the one in docs, though valid, comes later in the order
    // and must not be chosen.
    t.write(".github/PULL_REQUEST_TEMPLATE.md", "\n## What\n\n- [ ] tests\n");
    t.write("docs/pull_request_template.md", "later\n");
    EXPECT_EQ(tmpl(), json("\n## What\n\n- [ ] tests\n"));  // untrimmed, final line break kept

    // A link that leads outside the folder (to a credentials file, say) is not followed; one that
    // stays inside is.
    t.write_file_abs(t.root() / "outside-secret.txt", "password=hunter2\n");
    // The name has to be free first, since create_symlink fails when it exists.
    fs::remove(t.dir() / "pull_request_template.md");
    fs::create_symlink(t.root() / "outside-secret.txt", t.dir() / "pull_request_template.md");
    EXPECT_EQ(tmpl(), json("\n## What\n\n- [ ] tests\n"));
    fs::create_directories(t.root() / "elsewhere");
    t.write_file_abs(t.root() / "elsewhere" / "pull_request_template.md", "outside\n");
    fs::remove_all(t.dir() / "docs");
    // Here the template itself is an ordinary file and the folder above it is the link, so
    // checking the last path component alone would not notice that it leads outside.
    fs::create_directory_symlink(t.root() / "elsewhere", t.dir() / "docs");
    // Removes the last valid template. What remains are the two links and the file that is not
    // UTF-8, so null proves that neither link was followed.
    fs::remove(t.dir() / ".github" / "PULL_REQUEST_TEMPLATE.md");
    EXPECT_EQ(tmpl(), json(nullptr));
    fs::remove(t.dir() / "pull_request_template.md");
    // A relative target is resolved from the folder of the link, and the link may be made before
    // the file it names exists.
    fs::create_symlink("docs-inside.md", t.dir() / "pull_request_template.md");
    t.write("docs-inside.md", "inside\n");
    EXPECT_EQ(tmpl(), json("inside\n"));

    // A plain file and a missing path get the same answer, before a template is looked for.
    for (const fs::path& p : {t.dir() / "docs-inside.md", t.root() / "missing"})
        EXPECT_EQ(t.fails("pr_template", json{{"path", p.string()}}),
                  json({{"code", "not_a_directory"}, {"message", "not_a_directory"}}));
}

// A clone whose "origin" has branches the clone only knows as remote-tracking branches.
struct PullBranches : ForgeCommands {
    PullBranches() {
        git_in(root(), {"init", "-q", "--bare", "remote.git"});
        git({"remote", "add", "origin", (root() / "remote.git").string()});
        commit_file("a.txt", "a\n", "base");
        git({"push", "-q", "origin", "main"});
        git({"checkout", "-q", "-b", "feature/x"});
        commit_file("b.txt", "b\n", "feature");
        commit_file("a.txt", "a\nmore\n", "feature 2");
        git({"push", "-q", "origin", "feature/x"});
        git({"checkout", "-q", "main"});
        git({"branch", "-q", "-D", "feature/x"});
        git({"fetch", "-q", "origin"});
    }
};

TEST(PullDiff, BranchesResolvedInTheClone) {
    PullBranches t;
    // No local branch of that name is left, so the remote-tracking one is used.
    EXPECT_EQ(forge::resolve_pr_ref(*tarnvik_desktop::commands::open_repo(t.dir().string()).value(), "feature/x").value(),
              "origin/feature/x");
    // main exists both locally and at origin, and the local branch is preferred.
    EXPECT_EQ(forge::resolve_pr_ref(*tarnvik_desktop::commands::open_repo(t.dir().string()).value(), "main").value(),
              "main");

    const json stat = t.ok("forge_pull_diff_stat", t.with_path({{"base", "main"}, {"head", "feature/x"}}));
    // The two feature commits appear as one comparison: a.txt changed and b.txt added.
    ASSERT_EQ(stat.size(), 2u);
    EXPECT_EQ(stat[0]["path"], "a.txt");
    EXPECT_EQ(stat[1]["path"], "b.txt");

    const json files = t.ok("forge_pull_diff_files",
                            t.with_path({{"base", "main"}, {"head", "feature/x"}, {"paths", {"a.txt"}}}));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["path"], "a.txt");
    // An added line has no number on the old side, so oldLineno is null; "more" is the second line
    // of the new file.
    EXPECT_EQ(files[0]["hunks"][0]["lines"].back(),
              json({{"kind", "added"}, {"content", "more"}, {"oldLineno", nullptr}, {"newLineno", 2}}));
    // An empty path list means no files, not an unfiltered diff.
    EXPECT_EQ(t.ok("forge_pull_diff_files", t.with_path({{"base", "main"}, {"head", "feature/x"}, {"paths", json::array()}})),
              json::array());

    const json missing = {{"code", "error"},
                          {"message", "Branch \"gone\" isn't in this clone yet \u2014 fetch from the remote and try again."}};
    // Both names are missing and the base is the one reported, so it is resolved first.
    EXPECT_EQ(t.fails("forge_pull_diff_stat", t.with_path({{"base", "gone"}, {"head", "also-gone"}})), missing);
    // The branch is resolved even when no paths are asked for; otherwise this call would return
    // the empty list from above.
    EXPECT_EQ(t.fails("forge_pull_diff_files", t.with_path({{"base", "main"}, {"head", "gone"}, {"paths", json::array()}})),
              missing);
    // A name with a leading hyphen is answered like a missing branch and is not taken for a git
    // option.
    EXPECT_EQ(t.fails("forge_pull_diff_stat", t.with_path({{"base", "-x"}, {"head", "main"}}))["message"],
              "Branch \"-x\" isn't in this clone yet \u2014 fetch from the remote and try again.");
}

}  // namespace
