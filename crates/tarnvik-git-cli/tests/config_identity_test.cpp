// The user's git setup: global identity, SSH key pairs, credential helpers, and the allowed keys of
// a repository's configuration; all under a scratch HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/isolated_env.hpp"
#include "tarnvik_core/quote.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace {

using tarnvik_core::Error;
using tarnvik_git_cli::CliBackend;
using tarnvik_git_cli::CliRepository;
using tarnvik_testing::ScopedEnv;
using tarnvik_testing::TempDir;
namespace fs = std::filesystem;

using OptText = std::optional<std::string>;
using OptResult = tarnvik_core::Result<OptText>;
// Expected values for config reads. A result has three outcomes: a value, a successful read that
// found no key, and an error. none() is the second, not a failure.
OptResult some(std::string s) { return OptText(std::move(s)); }
OptResult none() { return OptText(); }

// The literal is split because "b" is a hex digit: written together, the escape \x96 would go on
// to swallow it.
const std::string kAsa = "\xc3\x85sa \xc3\x96" "berg";

// A file that cannot be opened gives an empty string, so this can be used in failure messages even
// when no log was written.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Creates missing parent folders and replaces old content. The stream is a temporary that closes
// at the end of its statement, so the text is on disk before the mode is set or a script is run.
void put(const fs::path& p, const std::string& text, bool executable = false) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    if (executable) fs::permissions(p, fs::perms::owner_all);
}

// A HOME with no git configuration at all, for this process and the gits it starts.
struct ScratchHome {
    ScratchHome() {
        fs::create_directories(home());
        env.set("HOME", home().string());
        // Git also reads a global file below this folder, so moving HOME alone would not be
        // enough.
        env.set("XDG_CONFIG_HOME", (home() / ".config").string());
        env.set("GIT_CONFIG_NOSYSTEM", "1");
        // The key listing falls back to USERPROFILE when HOME is unset, so a value inherited from
        // outside would disturb those tests.
        env.unset("USERPROFILE");
    }
    fs::path home() const { return tmp.path() / "home"; }
    fs::path gitconfig() const { return home() / ".gitconfig"; }
    // Declared before env, so env is destroyed first, while the folder still exists.
    TempDir tmp;
    ScopedEnv env;
};

// Runs the test body from another working folder, as the application may have been started there.
struct ScopedCwd {
    // The old folder is saved before the change, and the destructor goes back to it even when a
    // fatal assertion leaves the test early.
    explicit ScopedCwd(const fs::path& dir) : old(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old); }
    fs::path old;
};

// An absent half reads as nullopt, while one that is set but empty reads as "". The writes build
// on each other, so the name set first must survive the later write of the email.
TEST(Identity, ReadsEachHalfAndWritesOnlyNonEmptyValues) {
    ScratchHome h;
    CliBackend backend;
    EXPECT_EQ(backend.identity_get(), (tarnvik_git_cli::Identity{std::nullopt, std::nullopt}));

    // Nothing to write: git is not run and no configuration file appears.
    ASSERT_TRUE(backend.identity_set("", ""));
    EXPECT_FALSE(fs::exists(h.gitconfig()));

    ASSERT_TRUE(backend.identity_set(kAsa, ""));
    EXPECT_EQ(backend.identity_get(), (tarnvik_git_cli::Identity{kAsa, std::nullopt}));

    ASSERT_TRUE(backend.identity_set("", "asa@example.com"));
    // The empty name means "leave alone", not "clear", so the earlier name is still there.
    EXPECT_EQ(backend.identity_get(), (tarnvik_git_cli::Identity{kAsa, "asa@example.com"}));

    // Surrounding white space is trimmed on reading; an empty value set by hand reads as empty text.
    put(h.gitconfig(), "[user]\n\tname = \"  Padded  \"\n\temail =\n");
    // The quotes make git keep the padding, so the trimming seen here happens in identity_get.
    EXPECT_EQ(backend.identity_get(), (tarnvik_git_cli::Identity{"Padded", ""}));
}

TEST(Identity, OptionShapedValuesAreRefusedBeforeAnythingIsWritten) {
    ScratchHome h;
    CliBackend backend;
    // The row "Valid Name" with "-x" shows that both values are checked before either is written.
    // The row with two bad values must report the name, and the last row expects the quotes and
    // the newline escaped in the message.
    struct Case {
        std::string name, email, message;
    } cases[] = {
        {"-n", "a@b", "git identity name can't start with '-': \"-n\""},
        {"Valid Name", "-x", "git identity email can't start with '-': \"-x\""},
        {"--global", "--x", "git identity name can't start with '-': \"--global\""},
        {"Ok", "-\"q\"\n", "git identity email can't start with '-': \"-\\\"q\\\"\\n\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backend.identity_set(c.name, c.email), std::unexpected(Error::git_failed(c.message))) << c.message;
        EXPECT_FALSE(fs::exists(h.gitconfig())) << "nothing written for " << c.message;
    }
}

TEST(Identity, AGitFailureIsTheErrorAndStopsBeforeTheEmail) {
    ScratchHome h;
    fs::create_directories(h.gitconfig());  // a folder where the file should be: git cannot write it
    auto r = CliBackend().identity_set("Name", "e@x");
    ASSERT_FALSE(r);
    // Just the kind and the prefix are fixed, since the wording after "git config: " is git's own.
    EXPECT_EQ(r.error().kind(), Error::Kind::GitFailed);
    EXPECT_TRUE(r.error().text().starts_with("git config: ")) << r.error().text();
}

// A key is listed when its name is valid UTF-8 and a file and its ".pub" partner both exist. The
// files below break these conditions one at a time: a missing half, a folder, a dangling link, a
// bad name.
TEST(SshKeys, ListsOnlyPairsSortedByName) {
    ScratchHome h;
    const auto ssh = h.home() / ".ssh";
    // A real pair made the way users make them.
    fs::create_directories(ssh);
    // The empty -N value means no passphrase, so ssh-keygen runs without asking.
    auto made = tarnvik_testing::run_process(
        {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", (ssh / "id_ed25519").string()}, h.home());
    ASSERT_EQ(made.status, 0) << made.err;
    put(ssh / "id_rsa", "k");
    put(ssh / "id_rsa.pub", "p");
    put(ssh / "id_ecdsa", "k");
    put(ssh / "id_ecdsa.pub", "p");
    put(ssh / "work key", "k");  // names with spaces are fine
    put(ssh / "work key.pub", "p");
    put(ssh / "lonely_private", "k");
    put(ssh / "lonely_public.pub", "p");
    put(ssh / "known_hosts", "h");
    put(ssh / "config", "Host *\n");
    fs::create_directories(ssh / "folder_key");  // a folder with a ".pub" file beside it
    put(ssh / "folder_key.pub", "p");
    put(ssh / "\xff-bad-name", "k");
    put(ssh / "\xff-bad-name.pub", "p");
    put(h.tmp.path() / "elsewhere" / "linked", "k");
    fs::create_symlink(h.tmp.path() / "elsewhere" / "linked", ssh / "linked");  // followed
    put(ssh / "linked.pub", "p");
    fs::create_symlink(ssh / "missing-target", ssh / "dangling");
    put(ssh / "dangling.pub", "p");

    std::vector<tarnvik_core::sshcfg::SshKey> want;
    // Names sort by their characters, so "id_ecdsa" comes before "id_ed25519" because "c" precedes
    // "d". The linked key is listed under its path in .ssh, not that of the link's target.
    for (const char* n : {"id_ecdsa", "id_ed25519", "id_rsa", "linked", "work key"})
        want.push_back({n, (ssh / n).string()});
    EXPECT_EQ(CliBackend().list_ssh_keys(), want);
    EXPECT_EQ(tarnvik_core::json::to_json(CliBackend().list_ssh_keys().front()),
              "{\"name\":\"id_ecdsa\",\"path\":\"" + (ssh / "id_ecdsa").string() + "\"}");
}

TEST(SshKeys, NoHomeOrNoFolderIsAnEmptyList) {
    ScratchHome h;
    CliBackend backend;
    EXPECT_TRUE(backend.list_ssh_keys().empty()) << "no .ssh folder";
    // The contents are not real keys; the listing goes by names and files alone.
    put(h.home() / ".ssh" / "id_rsa", "k");
    put(h.home() / ".ssh" / "id_rsa.pub", "p");
    ASSERT_EQ(backend.list_ssh_keys().size(), 1u);

    // An empty HOME must not fall through to USERPROFILE, which points at a folder with a valid
    // pair here. Only when HOME is unset does the fallback apply.
    h.env.set("HOME", "");
    h.env.set("USERPROFILE", h.home().string());
    EXPECT_TRUE(backend.list_ssh_keys().empty()) << "an empty HOME is no home";
    h.env.unset("HOME");
    EXPECT_EQ(backend.list_ssh_keys().size(), 1u) << "USERPROFILE stands in for an unset HOME";
    h.env.unset("USERPROFILE");
    EXPECT_TRUE(backend.list_ssh_keys().empty());
}

// A credential helper that records every request and answers per host.
struct Helpers : ScratchHome {
    Helpers() {
        // Answers "get" requests and ignores git's other actions. Each request is appended to the
        // log and closed by a "--" line. The replies vary by host: padding and carriage returns, a
        // password of spaces only, bytes beyond ASCII, and nothing at all for other hosts.
        put(helper(),
            "#!/bin/sh\n"
            "[ \"$1\" = get ] || exit 0\n"
            "input=$(cat)\n"
            "printf '%s\\n--\\n' \"$input\" >> '" + log().string() + "'\n"
            "case \"$input\" in\n"
            "  *host=example.com*) printf 'username=u\\r\\npassword=  s3cret  \\r\\n' ;;\n"
            "  *host=blank.example*) printf 'username=u\\npassword=   \\n' ;;\n"
            "  *host=h\xc3\xa5st.example*) printf 'username=u\\npassword=p\xc3\xa5ss\\n' ;;\n"
            "esac\n",
            true);
        // Leaves a marker file when run, so a prompt that should not have happened can be detected
        // afterwards.
        put(askpass(), "#!/bin/sh\ntouch '" + (tmp.path() / "askpass-ran").string() + "'\necho prompted\n", true);
        put(gitconfig(), "[credential]\n\thelper = " + helper().string() + "\n[core]\n\taskPass = " +
                             askpass().string() + "\n");
    }
    fs::path helper() const { return tmp.path() / "helper.sh"; }
    fs::path askpass() const { return tmp.path() / "askpass.sh"; }
    fs::path log() const { return tmp.path() / "helper.log"; }
};

// The helper's padding and carriage return must not reach the caller, and a password that is blank
// after trimming counts as no password.
TEST(Credentials, PasswordOfTheUsersHelperTrimmedOrAbsent) {
    Helpers h;
    using tarnvik_git_cli::credential_password_for_host;
    EXPECT_EQ(credential_password_for_host("example.com"), OptText("s3cret"));
    EXPECT_EQ(credential_password_for_host("h\xc3\xa5st.example"), OptText("p\xc3\xa5ss"));
    EXPECT_EQ(credential_password_for_host("blank.example"), std::nullopt);
    // No helper knows it: git would ask, but neither a terminal nor the configured askpass may.
    EXPECT_EQ(credential_password_for_host("unknown.example"), std::nullopt);
    EXPECT_FALSE(fs::exists(h.tmp.path() / "askpass-ran"));
    // The logged request shows what the helper was asked: the https protocol and the bare host.
    EXPECT_NE(slurp(h.log()).find("protocol=https\nhost=example.com\n--"), std::string::npos) << slurp(h.log());
}

// The log is created by the helper's first request, so its absence at the end covers every host in
// the list.
TEST(Credentials, MalformedHostsNeverReachGit) {
    Helpers h;
    // A newline would add a second host line to git's request, which is made of key=value lines.
    // The entry with a NUL gives its length, 8, because a plain literal would stop at "ex".
    for (const std::string& host : std::vector<std::string>{"", "-example.com", "a b", "a\tb", "exa/mple", "user@example.com", "a=b",
                             "example.com\nhost=evil", std::string("ex\0ample", 8), "ex\x01mple",
                             "ex\xc2\xa0mple" /* no-break space */, "ex\xc2\x85mple" /* next line */, "\xff"}) {
        EXPECT_EQ(tarnvik_git_cli::credential_password_for_host(host), std::nullopt) << host;
    }
    EXPECT_FALSE(fs::exists(h.log())) << slurp(h.log());
}

TEST(Credentials, ARepositoryAroundTheWorkingFolderHasNoSay) {
    Helpers h;
    // A repository whose own configuration names a helper: started from inside it (or below it),
    // the application must still ask only the user's helpers.
    tarnvik_testing::TempRepo repo;
    const auto marker = h.tmp.path() / "repo-helper-ran";
    put(h.tmp.path() / "evil.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\necho password=stolen\n", true);
    repo.git({"config", "credential.helper", (h.tmp.path() / "evil.sh").string()});
    repo.git({"config", "credential.useHttpPath", "true"});
    fs::create_directories(repo.dir() / "sub");
    for (const auto& dir : {repo.dir(), repo.dir() / "sub"}) {
        // The lookup takes no folder argument, so the surrounding repository can only be simulated
        // by changing the working folder of the process.
        ScopedCwd cwd(dir);
        EXPECT_EQ(tarnvik_git_cli::credential_password_for_host("example.com"), OptText("s3cret"));
        // The telling case: for example.com the user's helper already gives a full answer, but
        // here it gives none, and git would go on to the repository's helper if it read that
        // configuration.
        EXPECT_EQ(tarnvik_git_cli::credential_password_for_host("unknown.example"), std::nullopt);
    }
    EXPECT_FALSE(fs::exists(marker));
}

// GoogleTest builds a fresh one for each test, so configuration does not carry over. fixture must
// stay declared before repo, whose initializer uses its folder.
struct RepoConfig : ::testing::Test {
    tarnvik_git_cli_tests::IsolatedRepo fixture;
    std::unique_ptr<CliRepository> repo = std::make_unique<CliRepository>(fixture.dir(), false);
    // Asks git directly instead of the class under test. --local leaves out the global identity,
    // and --get-all prints one line per value, or nothing for a missing key.
    std::string local(const std::string& key) {
        return tarnvik_testing::run_process({"git", "config", "--local", "--get-all", key}, fixture.dir(), fixture.env())
            .out;
    }
};

TEST_F(RepoConfig, KeysOutsideTheAllowedSetAreRefusedBeforeGit) {
    // "User.Name" shows that the match is exact, although git itself ignores case there, and
    // "user.name.x" that a permitted key is not taken as a prefix.
    for (std::string key : {"core.editor", "User.Name", "user.name.x", "core.sshCommand", "", "-c"}) {
        const auto refusal = std::unexpected(
            Error::git_failed("config key not permitted: " + tarnvik_core::quote::debug_literal(key)));
        EXPECT_EQ(repo->config_get(key), refusal) << key;
        EXPECT_EQ(repo->config_set(key, "v"), refusal) << key;
        EXPECT_EQ(repo->config_unset(key), refusal) << key;
    }
    // The refused config_set must have left nothing behind.
    EXPECT_EQ(local("core.editor"), "");
}

TEST_F(RepoConfig, SetGetUnsetOfTheAllowedKeys) {
    // Unset anywhere: absent. Set globally only: the effective value.
    EXPECT_EQ(repo->config_get("user.signingkey"), none());
    // The value comes from the global level, so config_get is not limited to the repository's own
    // file.
    EXPECT_EQ(repo->config_get("user.name"), some("Test Author"));

    ASSERT_TRUE(repo->config_set("user.signingkey", "ABC 123"));
    ASSERT_TRUE(repo->config_set("gpg.format", "ssh"));
    ASSERT_TRUE(repo->config_set("commit.gpgsign", ""));  // only a leading "-" is refused
    EXPECT_EQ(local("user.signingkey"), "ABC 123\n");
    EXPECT_EQ(repo->config_get("user.signingkey"), some("ABC 123"));
    // A key set to empty text reads as "" and not as absent, so callers can tell the two apart.
    EXPECT_EQ(repo->config_get("commit.gpgsign"), some(""));
    EXPECT_EQ(repo->config_set("user.email", "-x"), std::unexpected(Error::git_failed("refusing an option-shaped config value")));
    // Read with --local, since a global email would hide whether the refused value had been
    // written.
    EXPECT_EQ(local("user.email"), "");

    ASSERT_TRUE(repo->config_unset("user.signingkey"));
    EXPECT_EQ(repo->config_get("user.signingkey"), none());
    ASSERT_TRUE(repo->config_unset("user.signingkey")) << "unsetting a missing key succeeds";
    ASSERT_TRUE(repo->config_unset("tag.gpgsign"));
}

// Git uses exit status 5 both for unsetting a missing key and for a key with several values. The
// first counts as success in the test above, so the status alone cannot decide and the two must be
// told apart.
TEST_F(RepoConfig, UnsetThatLeavesSeveralValuesInPlaceIsAFailure) {
    fixture.git({"config", "--add", "commit.gpgsign", "true"});
    fixture.git({"config", "--add", "commit.gpgsign", "true"});
    auto r = repo->config_unset("commit.gpgsign");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("git config --unset commit.gpgsign: ")) << r.error().text();
    // Both values must still be there: a failed unset removes neither.
    EXPECT_EQ(local("commit.gpgsign"), "true\ntrue\n");
}

TEST_F(RepoConfig, ABrokenConfigurationFileIsReportedWithGitsReason) {
    // Replaces the whole file with a section header that is never closed, which git cannot parse.
    put(fixture.dir() / ".git" / "config", "[core\nbroken");
    auto r = repo->config_get("user.signingkey");
    // The same key simply reads as absent in a sound repository, so a parse failure must not be
    // reported as none().
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("git config --get user.signingkey: ")) << r.error().text();
    EXPECT_NE(r.error().text().find("bad config"), std::string::npos) << r.error().text();
}

}  // namespace
