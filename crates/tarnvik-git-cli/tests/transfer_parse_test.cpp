// The failure mapping of network runs, the address check and the push output reader.
#include <gtest/gtest.h>

#include "tarnvik_git_cli/transfer.hpp"

namespace {

using tarnvik_core::Error;
using tarnvik_git_cli::map_transport_error;
using tarnvik_git_cli::parse::PushRefStatus;

// The opening words of the sign-in help, enough to tell that a refusal did not get this advice by
// mistake.
constexpr std::string_view kHelpStart = "Authentication failed. For an SSH remote, set this repo's key in Remotes";

// Builds the complete message expected for a sign-in failure, with git's own text in the brackets.
// The tests compare whole strings, so any change of wording in the mapping has to be repeated
// here.
std::string help_for(std::string_view git_text) {
    return "Authentication failed. For an SSH remote, set this repo's key in Remotes \u2192 SSH identity; if that "
           "key is passphrase-protected, add it to your ssh-agent first (ssh-add <key>) so it can be used without "
           "an interactive prompt. For HTTPS, sign in through your OS credential helper. [git: " +
           std::string(git_text) + "]";
}

// The phrases are found anywhere in the text and in either letter case: "PERMISSION DENIED
// (PUBLICKEY)" counts like the lower-case form, and the last check shows that "publickey" alone is
// enough.
TEST(TransportError, SignInHelpForAuthenticationPhrases) {
    const std::string_view auth[] = {
        "git fetch: git@host: Permission denied (publickey).",
        "git clone: PERMISSION DENIED (PUBLICKEY)",
        "git push: fatal: Authentication failed for 'https://\u2022\u2022\u2022@host/r.git/'",
        "git fetch: fatal: could not read Username for 'https://host': terminal prompts disabled",
        "git fetch: fatal: could not read Password for 'https://u@host': No such device",
        "git push: remote: Invalid username or password.",
        "git push: remote: Access denied",
        "git clone: Terminal prompts disabled",
    };
    for (auto text : auth) {
        auto mapped = map_transport_error(Error::git_failed(std::string(text)));
        EXPECT_EQ(mapped, Error::git_failed(help_for(text))) << text;
    }
    // git's text goes into the brackets trimmed.
    EXPECT_EQ(map_transport_error(Error::git_failed("  git clone: publickey \n")).text(), help_for("git clone: publickey"));
}

// The whole error is compared, so both kind and text must come through unchanged. The io error
// with "permission denied" shows that a matching phrase is not enough when the kind is another
// one.
TEST(TransportError, OtherFailuresKeepTheirTextAndKind) {
    const Error others[] = {
        Error::git_failed("git fetch: fatal: couldn't find remote ref nope"),
        Error::git_failed("git clone: "),
        Error::git_unavailable("No such file or directory"),
        Error::io("Broken pipe"),
        // Only operation failures are read for phrases.
        Error::io("permission denied"),
    };
    for (const auto& e : others) EXPECT_EQ(map_transport_error(e), e) << e.to_string();
}

// Escape sequences go as a whole, not just their first byte: "\x1b[31mhook" becomes "hook" with no
// "[31m" left over. The direction override U+202E is dropped too, while the line break stays.
TEST(TransportError, RemoteControlCharactersNeverReachThePage) {
    auto plain = map_transport_error(Error::git_failed("git push: remote: \x1b[2J\x1b[31mhook declined\u202E\nline"));
    EXPECT_EQ(plain.text(), "git push: remote: hook declined\nline");
    auto help = map_transport_error(Error::git_failed("git fetch: remote: \x1b[1mAccess denied\x1b[0m"));
    EXPECT_EQ(help.text(), help_for("git fetch: remote: Access denied"));
}

// A URL that was shown with its credential masked must not be saved back, since the bullets would
// replace the real secret. A URL with a real user and password is accepted.
TEST(CheckRemoteUrl, MaskFirstThenAddressRules) {
    const std::string mask_text =
        "This URL still contains the hidden credential (\u2022\u2022\u2022). Type the full URL, or drop the credential "
        "and let your credential helper sign in.";
    // A case without a refusal text expects the address to be accepted.
    struct Case {
        std::string url;
        std::optional<std::string> refusal;
    } cases[] = {
        {"https://\u2022\u2022\u2022@host/r.git", mask_text},
        // The mask is checked before the address rules.
        {"-\u2022\u2022\u2022", mask_text},
        {"https://user:pw@host/r.git", std::nullopt},
        {"/tmp/repo.git", std::nullopt},
        {"file:///tmp/repo.git", std::nullopt},
        {"git@host:o/r.git", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = tarnvik_git_cli::check_remote_url(c.url);
        if (c.refusal) {
            ASSERT_FALSE(r) << c.url;
            EXPECT_EQ(r.error(), Error::git_failed(*c.refusal));
        } else {
            EXPECT_TRUE(r) << c.url << " " << r.error().to_string();
        }
    }
    // An option-shaped address, the ext:: transport, which runs a command, and an empty address
    // are all refused. Only the kind is fixed here, plus the absence of sign-in help, because no
    // sign-in was tried.
    for (const char* refused : {"-oProxyCommand=x", "ext::sh -c x", ""}) {
        auto r = tarnvik_git_cli::check_remote_url(refused);
        ASSERT_FALSE(r) << refused;
        EXPECT_EQ(r.error().kind(), Error::Kind::GitFailed);
        EXPECT_EQ(r.error().text().find(kHelpStart), std::string::npos);
    }
}

// Exactly 40 or 64 hexadecimal digits in either case make a full id. Lengths 39 and 41 fix the
// boundary, and 39 digits followed by "g" show that the right length alone does not pass.
TEST(FullOid, LengthAndDigits) {
    const std::string sha1(40, 'a'), sha256(64, 'F');
    EXPECT_TRUE(tarnvik_git_cli::is_full_oid(sha1));
    EXPECT_TRUE(tarnvik_git_cli::is_full_oid(sha256));
    EXPECT_TRUE(tarnvik_git_cli::is_full_oid("0123456789ABCDEFabcdef0123456789abcdef01"));
    EXPECT_FALSE(tarnvik_git_cli::is_full_oid(std::string(39, 'a')));
    EXPECT_FALSE(tarnvik_git_cli::is_full_oid(std::string(41, 'a')));
    EXPECT_FALSE(tarnvik_git_cli::is_full_oid(std::string(39, 'a') + "g"));
    EXPECT_FALSE(tarnvik_git_cli::is_full_oid(""));
}

// A ref line is a flag, a tab, "from:to", a tab and a summary. The branch comes from the
// destination, so "HEAD:refs/heads/main" gives "main"; refs/heads/ is cut off, but a tag keeps its
// full name.
TEST(PushPorcelain, RefLines) {
    using Range = std::pair<std::string, std::string>;
    // No status means that the output holds no accepted ref line. The last two flags of a status
    // stand for up to date and newly created, as the "=" and "*" cases show.
    struct Case {
        const char* name;
        std::string out;
        std::optional<PushRefStatus> status;
    } cases[] = {
        {"fast-forward",
         "To /tmp/remote.git\n \trefs/heads/main:refs/heads/main\t1111111..2222222\nDone\n",
         PushRefStatus{"main", Range{"1111111", "2222222"}, false, false}},
        {"forced with note",
         "To h\n+\trefs/heads/f:refs/heads/f\t1111111...3333333 (forced update)\nDone\n",
         PushRefStatus{"f", Range{"1111111", "3333333"}, false, false}},
        {"new branch",
         "To h\n*\trefs/heads/topic:refs/heads/topic\t[new branch]\nDone\n",
         PushRefStatus{"topic", std::nullopt, false, true}},
        {"up to date", "To h\n=\tHEAD:refs/heads/main\t[up to date]\nDone\n",
         PushRefStatus{"main", std::nullopt, true, false}},
        {"tag stays whole", "To h\n*\trefs/tags/v1:refs/tags/v1\t[new tag]\nDone\n",
         PushRefStatus{"refs/tags/v1", std::nullopt, false, true}},
        {"crlf and tabs in summary", "To h\r\n \trefs/heads/a:refs/heads/b\tx..y\textra\r\nDone\r\n",
         PushRefStatus{"b", Range{"x", "y\textra"}, false, false}},
        {"rejected only", "To h\n!\trefs/heads/main:refs/heads/main\t[rejected] (fetch first)\nDone\n", std::nullopt},
        {"deletion only", "To h\n-\t:refs/heads/gone\t[deleted]\nDone\n", std::nullopt},
        {"rejected then accepted",
         "To h\n!\trefs/heads/a:refs/heads/a\t[rejected]\n \trefs/heads/b:refs/heads/b\t1..2\nDone\n",
         PushRefStatus{"b", Range{"1", "2"}, false, false}},
        {"empty line ends the scan", "To h\n\n \trefs/heads/a:refs/heads/a\t1..2\n", std::nullopt},
        {"no refs", "", std::nullopt},
        {"half a range", "To h\n \trefs/heads/a:refs/heads/a\t..2\n", PushRefStatus{"a", std::nullopt, false, false}},
    };
    // In the "rejected then accepted" case the "!" line is passed over and the next one yields
    // branch "b" with the range 1 to 2. A range lacking one side, "..2", still reports the branch
    // but leaves the range empty.
    for (const auto& c : cases) EXPECT_EQ(tarnvik_git_cli::parse::push_porcelain(c.out), c.status) << c.name;
}

}  // namespace
