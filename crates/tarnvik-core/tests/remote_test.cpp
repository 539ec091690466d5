#include <gtest/gtest.h>

#include "tarnvik_core/remote.hpp"

using tarnvik_core::remote::Remote;
using tarnvik_core::url::UrlError;
namespace url = tarnvik_core::url;
namespace sshcfg = tarnvik_core::sshcfg;

TEST(RemoteUrl, Classification) {
    constexpr auto ok = std::optional<UrlError>{};
    constexpr auto dash = std::optional<UrlError>{UrlError::LeadingDash};
    constexpr auto unsafe = std::optional<UrlError>{UrlError::UnsafeScheme};
    constexpr auto empty = std::optional<UrlError>{UrlError::Empty};
    struct Case { const char* address; std::optional<UrlError> result; };
    const Case cases[] = {
        {"", empty},
        {"   \t", empty},
        {"\u3000\u00a0", empty},
        {"-upload-pack=touch x", dash},
        {"  -x", dash},
        {"\u2003-x", dash},
        // Schemes that make git run a program.
        {"ext::sh -c touch% /tmp/pwned", unsafe},
        {"EXT::sh", unsafe},
        {"fd::3", unsafe},
        {"Fd::3,4", unsafe},
        {"/tmp/a::EXT:x", unsafe},
        // Any name before "::" picks the transport helper git-remote-<name>.
        {"ftp::host/x", unsafe},
        {"my-helper.v2+x::anything", unsafe},
        {"1abc::x", unsafe},
        {"https::host/x", unsafe},
        {"ftp://host/x", unsafe},
        {"HTTPS://host/x", unsafe},
        {"javascript://x", unsafe},
        // Scheme addresses: host, user part and first path segment must not start with a dash.
        {"https://github.com/o/r.git", ok},
        {"  http://host:8080/r  ", ok},
        {"ssh://git@host/r", ok},
        {"git://host/r", ok},
        {"https://host", ok},
        {"https://-host/r", dash},
        {"ssh://-oProxyCommand=x/r", dash},
        {"ssh://u@-oProxyCommand=x/r", dash},
        {"https://-u@host/r", dash},
        {"git://host/-r", dash},
        {"https://host/o/-r", ok},
        {"file:///tmp/repo", ok},
        {"file://-whatever", ok},
        // The short ssh form.
        {"git@github.com:o/r.git", ok},
        {"host:r.git", ok},
        {"git@-oProxyCommand=x:r", dash},
        {"a@host@-x:r", ok},
        // Local paths.
        {"C:\\repos\\r", ok},
        {"./dir:x", ok},
        {"dir/a:b", ok},
        {"/srv/git/r.git", ok},
        {"../r", ok},
    };
    for (const auto& c : cases) EXPECT_EQ(url::classify_remote_url(c.address), c.result) << c.address;

    EXPECT_EQ(url::message(UrlError::UnsafeScheme), "unsupported or unsafe URL scheme");
    EXPECT_EQ(url::message(UrlError::LeadingDash), "URL component starts with '-' (argument-injection risk)");
    EXPECT_EQ(url::message(UrlError::Empty), "empty URL");
}

TEST(RemoteUrl, ScpLikeForm) {
    struct Case { const char* text; bool scp; };
    const Case cases[] = {
        {"user@host:path", true}, {"host:path", true}, {"ab:x", true},
        {"a:x", false},  // a drive letter
        {":x", false},   {"nocolon", false}, {"ssh://h:22/x", false},
        {"a/b:c", false}, {"a\\b:c", false}, {"host:/abs", true},
    };
    for (const auto& c : cases) EXPECT_EQ(url::is_scp_like(c.text), c.scp) << c.text;
}

TEST(RemoteUrl, RedactsEveryCredential) {
    struct Case { const char* text; const char* redacted; };
    const Case cases[] = {
        {"https://user:token@github.com/o/r.git", "https://\u2022\u2022\u2022@github.com/o/r.git"},
        {"ssh://git@host/r", "ssh://\u2022\u2022\u2022@host/r"},
        {"https://u:p@host:8443", "https://\u2022\u2022\u2022@host:8443"},
        {"https://a@b@host/x", "https://\u2022\u2022\u2022@host/x"},
        {"https://@host/x", "https://@host/x"},
        {"https://host/x@y", "https://host/x@y"},
        {"git@host:o/r", "git@host:o/r"},
        {"no address here", "no address here"},
        {"http://", "http://"},
        {"fatal: unable to access 'https://tok@h/r/': 403; also ssh://me@other.org and x",
         "fatal: unable to access 'https://\u2022\u2022\u2022@h/r/': 403; also ssh://\u2022\u2022\u2022@other.org and x"},
        {"origin\thttps://u:p@h/r (fetch)\norigin\thttps://u:p@h/r (push)\n",
         "origin\thttps://\u2022\u2022\u2022@h/r (fetch)\norigin\thttps://\u2022\u2022\u2022@h/r (push)\n"},
        // The authority ends at white space (Unicode too), quotes and URL delimiters.
        {"https://u@h x@y", "https://\u2022\u2022\u2022@h x@y"},
        {"https://u@h\u3000x@y", "https://\u2022\u2022\u2022@h\u3000x@y"},
        {"\"https://h\"@x", "\"https://h\"@x"},
        {"https://h?u@x", "https://h?u@x"},
        {"https://h#u@x", "https://h#u@x"},
        {"<https://h>u@x", "<https://h>u@x"},
        {"https://\u00fcser@h\u00f6st/x", "https://\u2022\u2022\u2022@h\u00f6st/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(url::redact_credentials(c.text), c.redacted) << c.text;
    EXPECT_EQ(url::kMask.size(), 9u);
}

TEST(RemoteList, ParsesVerboseListing) {
    struct Case { const char* output; std::vector<Remote> remotes; };
    const Case cases[] = {
        {"origin\thttps://h/r.git (fetch)\norigin\thttps://h/r.git (push)\n",
         {{"origin", "https://h/r.git", "https://h/r.git"}}},
        {"origin\thttps://h/r (fetch)\norigin\tssh://h/r (push)\nup\t/srv/up (fetch)\nup\t/srv/up (push)\n",
         {{"origin", "https://h/r", "ssh://h/r"}, {"up", "/srv/up", "/srv/up"}}},
        // Push line first: the later fetch line does not replace it.
        {"o\tssh://h/r (push)\no\thttps://h/r (fetch)\n", {{"o", "https://h/r", "ssh://h/r"}}},
        {"mirror\tssh://h/r (push)\n", {{"mirror", "", "ssh://h/r"}}},
        {"o\t/path with spaces/r (fetch)\r\n\r\n", {{"o", "/path with spaces/r", "/path with spaces/r"}}},
        {"o\t/no/direction\n", {{"o", "/no/direction", "/no/direction"}}},
        {"o\t/x (other)\n", {{"o", "/x", "/x"}}},
        {"garbage line without tab\n\n   \n", {}},
        {"", {}},
        {"b\t/b (fetch)\na\t/a (fetch)\nb\t/b2 (push)", {{"b", "/b", "/b2"}, {"a", "/a", "/a"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(tarnvik_core::remote::parse_remotes(c.output), c.remotes) << c.output;
    EXPECT_EQ(tarnvik_core::json::to_json(Remote{"o", "f", "p"}), R"({"name":"o","fetchUrl":"f","pushUrl":"p"})");
}

TEST(SshCommand, BuildsAndReadsBack) {
    EXPECT_EQ(sshcfg::build_ssh_command("/home/u/.ssh/id_ed25519"),
              "ssh -i \"/home/u/.ssh/id_ed25519\" -o IdentitiesOnly=yes");
    EXPECT_EQ(sshcfg::build_ssh_command("/k \"q\" $x"), "ssh -i \"/k \\\"q\\\" $x\" -o IdentitiesOnly=yes");
    for (const char* path : {"/home/u/.ssh/id_rsa", "/Users/A B/.ssh/k", "/x\"y/\"", "", "/\u00fc/k'ey", "/a\tb\nc",
                             "-i", "/t\u3000k"})
        EXPECT_EQ(sshcfg::parse_ssh_identity(sshcfg::build_ssh_command(path)), path) << path;

    struct Case { const char* command; std::optional<std::string> key; };
    const Case cases[] = {
        {"ssh", std::nullopt},
        {"ssh -o IdentitiesOnly=yes", std::nullopt},
        {"ssh -i", std::nullopt},
        {"ssh -i 'a b' -i c", "a b"},
        {"ssh -oX=y -i key", "key"},
        {"ssh -ikey", std::nullopt},
        {"ssh \"-i\" k", "k"},
    };
    for (const auto& c : cases) EXPECT_EQ(sshcfg::parse_ssh_identity(c.command), c.key) << c.command;
}

TEST(SshCommand, ShellSplit) {
    using V = std::vector<std::string>;
    struct Case { const char* command; V words; };
    const Case cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"a  b\tc", {"a", "b", "c"}},
        {"a\u00a0b\u3000c", {"a", "b", "c"}},
        {"\"\" ''", {"", ""}},
        {"a\"b c\"d", {"ab cd"}},
        {"'a\"b' \"a'b\"", {"a\"b", "a'b"}},
        {"\"a\\\"b\\\\c\\d\"", {"a\"b\\cd"}},
        {"a\\b 'c\\d'", {"a\\b", "c\\d"}},
        {"\"x\\\u00fc\"", {"x\u00fc"}},
        {"\"abc\\", {"abc"}},
        {"\"open quote", {"open quote"}},
        {"'open", {"open"}},
        {"x \"", {"x", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(sshcfg::shell_split(c.command), c.words) << c.command;
}
