// Hardening of untrusted repositories: which repository-chosen programs and settings are disarmed,
// checked against git itself with programs that leave a marker file when they run.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <map>

#include "support/isolated_env.hpp"
#include "support/loopback_http.hpp"
#include "tarnvik_core/remote.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_git_cli/spawn.hpp"
#include "tarnvik_git_cli/untrusted.hpp"

namespace {

namespace fs = std::filesystem;
using tarnvik_git_cli::spawn::Args;
using tarnvik_git_cli::spawn::Git;
using tarnvik_git_cli::untrusted::Entry;
using tarnvik_git_cli_tests::IsolatedRepo;
using tarnvik_git_cli_tests::LoopbackHttp;

using Scoped = std::vector<std::pair<std::string, Entry>>;

// The overrides as "key=value" texts, for reading the tables.
std::vector<std::string> neutralize(std::vector<Entry> entries, bool remote, const Scoped& user = {},
                                    const fs::path& folder = "/nonexistent/work") {
    // The order of the overrides is kept, because it carries meaning: for a list setting such as
    // credential.helper an empty value clears what came before, so it has to precede the values
    // put back.
    std::vector<std::string> out;
    for (const auto& o : tarnvik_git_cli::untrusted::neutralize(entries, folder, remote, user))
        out.push_back(o.key + "=" + o.value);
    return out;
}

// Each row gives one repository setting, the kind of run and the overrides it must produce.
// Well-known programs in their usual form pass, while other commands are replaced by a harmless
// value that git accepts for that key.
TEST(Neutralize, RowsOfTheOverrideTable) {
    tarnvik_testing::TempDir tmp;
    auto inside = tmp.path() / "work" / "tool";
    // The two files differ only in where they lie. A signing program inside the work folder comes
    // with the repository and is replaced, one outside it is accepted, and a path that names no
    // file falls back to the default program.
    tarnvik_testing::TempRepo::write_file_abs(inside, "#!/bin/sh\n");
    auto outside = tmp.path() / "signer";
    tarnvik_testing::TempRepo::write_file_abs(outside, "#!/bin/sh\n");
    const auto work = tmp.path() / "work";
    // An empty list of wanted overrides means that the setting is left as it is. Several keys
    // appear twice with a different run kind, to show that they matter on network runs alone.
    struct Case {
        Entry entry;
        bool remote;
        std::vector<std::string> want;
    } cases[] = {
        {{"filter.lfs.smudge", "git-lfs smudge -- %f"}, false, {}},
        {{"filter.lfs.smudge", " git-lfs smudge -- %f --x"}, false, {"filter.lfs.smudge="}},
        {{"filter.lfs.clean", "git-lfs smudge -- %f"}, false, {}},
        {{"filter.c.clean", "\"git-crypt\" clean"}, false, {}},
        {{"filter.x.process", "touch /tmp/x"}, false, {"filter.x.process="}},
        {{"submodule.s.update", "checkout"}, false, {}},
        {{"submodule.s.update", "  !rm -rf ~"}, false, {"submodule.s.update=checkout"}},
        {{"sequence.editor", "vim"}, false, {"sequence.editor=:"}},
        {{"remote.origin.uploadpack", "touch x; git-upload-pack"}, false, {"remote.origin.uploadpack=git-upload-pack"}},
        {{"remote.origin.receivepack", "git-receive-pack"}, false, {}},
        {{"gpg.program", "gpg2"}, false, {"gpg.program=gpg"}},
        {{"gpg.x509.program", inside.string()}, false, {"gpg.x509.program=gpgsm"}},
        {{"gpg.ssh.program", outside.string()}, false, {}},
        {{"gpg.ssh.program", (tmp.path() / "missing").string()}, false, {"gpg.ssh.program=ssh-keygen"}},
        {{"core.gitproxy", "anything"}, false, {"protocol.git.allow=never"}},
        {{"core.askpass", "/x"}, false, {"core.askpass="}},
        {{"core.alternaterefscommand", "x"}, false, {"core.alternaterefscommand="}},
        {{"merge.ours.driver", "x %A"}, false, {"merge.ours.driver=false"}},
        {{"core.sshcommand", "evil"}, false, {}},
        {{"core.sshcommand", "evil"}, true, {"core.sshcommand=ssh"}},
        {{"core.sshcommand", tarnvik_core::sshcfg::build_ssh_command("/home/u/.ssh/id key")}, true, {}},
        {{"core.sshcommand", "ssh -i \"/k;touch x\" -o IdentitiesOnly=yes"}, true, {"core.sshcommand=ssh"}},
        {{"credential.helper", "store"}, false, {}},
        {{"user.name", "x"}, true, {}},
        // The signing key command runs on signed commits, local runs included.
        {{"gpg.ssh.defaultkeycommand", "touch x"}, false, {"gpg.ssh.defaultkeycommand=false"}},
        // Network settings only matter to network runs; there the repository may not choose them.
        {{"http.sslverify", "false"}, false, {}},
        {{"http.sslverify", "false"}, true, {"http.sslverify=true"}},
        {{"http.https://h/.sslverify", "false"}, true, {"http.https://h/.sslverify=true"}},
        {{"http.proxy", "http://evil:1"}, true, {"http.proxy="}},
        {{"http.sslcainfo", "/repo/ca.pem"}, true, {"http.sslcainfo=/etc/ssl/certs/ca-certificates.crt"}},
        {{"http.extraheader", "Authorization: x"}, true, {"http.extraheader="}},
        {{"http.cookiefile", "/repo/jar"}, true, {"http.cookiefile="}},
        {{"http.useragent", "x"}, true, {}},
        {{"http.https://h/.delegation", "always"}, true, {"http.https://h/.delegation=none"}},
        {{"http.proxyauthmethod", "basic"}, true, {"http.proxyauthmethod=anyauth"}},
        {{"http.sslversion", "tlsv1.0"}, true, {"http.sslversion="}},
        // A client certificate file cannot be overridden with nothing; such runs are refused.
        {{"http.sslcert", "/repo/cert.pem"}, true, {}},
        // A remote's proxy beats http.proxy, and would receive the user's credentials.
        {{"remote.o=x.proxy", "http://evil:1"}, true, {"remote.o=x.proxy="}},
        {{"remote.o=x.proxy", "http://evil:1"}, false, {}},
        {{"remote.o.proxyauthmethod", "basic"}, true, {"remote.o.proxyauthmethod=anyauth"}},
        // A helper name with a "/" makes git run a file of the work tree.
        {{"remote.o.vcs", "x/evil"}, false, {"remote.o.vcs="}},
        {{"remote.o.vcs", "hg"}, false, {}},
    };
    // Proxy variables of the shell that runs the tests could influence the proxy rows, so they are
    // taken out of the environment first.
    tarnvik_git_cli_tests::ScopedEnv env;
    for (const char* v : {"HTTPS_PROXY", "https_proxy", "http_proxy", "ALL_PROXY", "all_proxy"}) env.unset(v);
    // No user values are passed here, so every replacement in the table is the built-in one. The
    // next test covers what happens when the user has a value of their own.
    for (const auto& c : cases)
        EXPECT_EQ(neutralize({c.entry}, c.remote, {}, work), c.want)
            << c.entry.key << "=" << c.entry.value << " remote=" << c.remote;
}

// Disarming a key must not cost users their own setting. Values from the system and global scopes
// are put back, while the local scope belongs to the repository and is not.
TEST(Neutralize, UserValuesComeBackWhereTheRepositoryOverrodeThem) {
    Scoped user = {
        {"system", {"credential.helper", "sys"}},
        {"global", {"credential.helper", ""}},
        {"global", {"credential.helper", "glob"}},
        {"local", {"credential.helper", "repo"}},
        {"global", {"http.proxy", "http://mine:3128"}},
        {"global", {"http.extraheader", "X-Mine: 1"}},
        {"global", {"gpg.ssh.defaultkeycommand", "ssh-add -L"}},
    };
    // The key with a URL is only cleared. The plain key is cleared and then filled with "sys" and
    // "glob", in the order in which the scopes list them; the local "repo" does not return.
    EXPECT_EQ(neutralize({{"credential.helper", "repo"}, {"credential.https://h.helper", "x"}}, true, user),
              (std::vector<std::string>{"credential.https://h.helper=", "credential.helper=", "credential.helper=sys",
                                        "credential.helper=glob"}));
    // A local run does not ask for credentials, so the helper needs no override there and the list
    // stays empty.
    EXPECT_EQ(neutralize({{"credential.helper", "repo"}}, false, user), std::vector<std::string>{});
    // The two keys are restored differently. A proxy has one value, so the user's simply replaces
    // it; extra headers add up, so an empty value has to drop the repository's header before the
    // user's is added.
    EXPECT_EQ(neutralize({{"http.proxy", "http://evil:1"}, {"http.extraheader", "X-Evil: 1"}}, true, user),
              (std::vector<std::string>{"http.proxy=http://mine:3128", "http.extraheader=",
                                        "http.extraheader=X-Mine: 1"}));
    // With no user value this key becomes "false", as the table above shows. Here the user's own
    // command takes that place, on a local run too.
    EXPECT_EQ(neutralize({{"gpg.ssh.defaultkeycommand", "evil"}}, false, user),
              std::vector<std::string>{"gpg.ssh.defaultkeycommand=ssh-add -L"});
}

TEST(Neutralize, PackProgramFlagsAndKeyReport) {
    using namespace tarnvik_git_cli::untrusted;
    // The first flag stands for upload-pack and the second for receive-pack. Blanks around git's
    // own program name do not count as a change, so " git-upload-pack " sets neither.
    EXPECT_EQ(pack_program_overrides({{"remote.o.uploadpack", " git-upload-pack "}}), std::pair(false, false));
    EXPECT_EQ(pack_program_overrides({{"remote.o.uploadpack", "x"}, {"remote.o.receivepack", "y"}}), std::pair(true, true));
    // The report names keys, not entries: filter.a.clean is set twice and listed once. A setting
    // that runs nothing, such as user.name, is left out.
    EXPECT_EQ(neutralized_keys({{"core.gitproxy", "x"}, {"credential.helper", "s"}, {"filter.a.clean", "x"},
                                {"filter.a.clean", "y"}, {"user.name", "n"}},
                               "/nonexistent"),
              (std::vector<std::string>{"core.gitproxy", "credential.helper", "filter.a.clean"}));
    // The key is split at its first and its last dot, because the part between them may hold dots
    // itself, as the host "h.x" does here.
    auto parts = split_key("credential.https://h.x/p.helper");
    EXPECT_EQ(parts.section, "credential");
    EXPECT_EQ(parts.subsection, "https://h.x/p");
    EXPECT_EQ(parts.name, "helper");
    // A key without a dot lands whole in the section.
    EXPECT_EQ(split_key("nodot").section, "nodot");
    // Each entry is a scope and a NUL, then the key, a line break, the value and another NUL. Only
    // the first line break separates, so "v\nw" stays one value, and c.d, which has no line break,
    // gets an empty value.
    static constexpr char kListing[] = "local\0a.b\nv\nw\0global\0c.d\0";
    // The explicit length is needed because the text holds NUL bytes, at which a plain string
    // would end. One is subtracted for the terminator the compiler adds to the literal.
    EXPECT_EQ(parse_scoped_config_list(std::string_view(kListing, sizeof kListing - 1)),
              (Scoped{{"local", {"a.b", "v\nw"}}, {"global", {"c.d", ""}}}));
}

// A repository with marker-leaving programs. Every program writes root/markers/<name> when it runs.
struct Armed : IsolatedRepo {
    // Without these variables a fetch goes straight to the loopback server, and a test proxy is
    // contacted only when the configuration names it. NO_PROXY has to go as well, since it could
    // keep a configured proxy from being used.
    Armed() {
        for (const char* v : {"HTTPS_PROXY", "https_proxy", "http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy",
                              "NO_PROXY", "no_proxy"})
            vars.unset(v);
        fs::create_directories(root() / "markers");
    }
    // An executable script that leaves its marker, then runs `then` (default: passes input through).
    std::string program(const std::string& name, const std::string& then = "cat") {
        // The script names its marker by absolute path, so it can be copied elsewhere, for
        // instance into a hooks folder, and still report under the same name.
        auto p = root() / "bin" / name;
        // The marker is made before the rest runs, so a program that fails on purpose with "exit
        // 1" still shows that it was started.
        write_file_abs(p, fmt::format("#!/bin/sh\ntouch '{}'\n{}\n", (root() / "markers" / name).string(), then));
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        return p.string();
    }
    // A marker stays until reset(), so this tells whether the program has run at any time since
    // then. Tests therefore do the untrusted run first, or reset between two runs.
    bool ran(const std::string& name) const { return fs::exists(root() / "markers" / name); }
    // The folder has to be made again after it is removed: touch does not create folders, so
    // without it a program could run and leave no trace.
    void reset() {
        fs::remove_all(root() / "markers");
        fs::create_directories(root() / "markers");
    }
    // The last field of Git marks a network run. It is set by hand in these two helpers,
    // independently of the git command, so a test can also run a fetch as a local one.
    Git local(bool trusted) const { return Git{dir(), trusted, false}; }
    Git network(bool trusted) const { return Git{dir(), trusted, true}; }
};

// The trusted run is the control: it shows that the hook is in place and works, so its silence in
// the untrusted run means that it was held back.
TEST(Hardening, HookRunsOnlyWhenTrusted) {
    Armed r;
    auto hook = r.program("pre-commit", "exit 0");
    fs::copy_file(hook, r.dir() / ".git" / "hooks" / "pre-commit");
    ASSERT_TRUE(r.local(false).run({"commit", "--allow-empty", "-q", "-m", "u"}));
    EXPECT_FALSE(r.ran("pre-commit"));
    ASSERT_TRUE(r.local(true).run({"commit", "--allow-empty", "-q", "-m", "t"}));
    EXPECT_TRUE(r.ran("pre-commit"));
}

// Each part first proves that an untrusted add leaves the filter alone and then that a trusted one
// starts it. The filter is configured after a first run, so a configuration remembered from that
// run would miss it.
TEST(Hardening, CleanFilterLocalAndWorktreeScopeAndConfigEdits) {
    Armed r;
    r.write(".gitattributes", "*.dat filter=evil\n");
    r.write("a.dat", "data\n");
    // The local scope, changed between two runs: the second run must see the new entry.
    ASSERT_TRUE(r.local(false).run({"status", "--porcelain"}));
    r.git({"config", "filter.evil.clean", r.program("clean")});
    ASSERT_TRUE(r.local(false).run({"add", "a.dat"}));
    EXPECT_FALSE(r.ran("clean"));
    // a.dat is already in the index and unchanged, so a plain add could skip it without filtering.
    // Renormalizing makes git pass the content through the filter again.
    ASSERT_TRUE(r.local(true).run({"add", "--renormalize", "a.dat"}));
    EXPECT_TRUE(r.ran("clean"));

    // The worktree scope, which `config --local` never lists.
    r.reset();
    // The shared entry has to go first. Otherwise the filter would still be found in the local
    // scope and the worktree scope would prove nothing.
    r.git({"config", "--unset", "filter.evil.clean"});
    // This extension must be on before the next command, since without it --worktree writes to the
    // ordinary local configuration.
    r.git({"config", "extensions.worktreeConfig", "true"});
    r.git({"config", "--worktree", "filter.evil.clean", r.program("wt-clean")});
    // A new file is used for each add, because git runs the clean filter only on content it has to
    // store.
    r.write("b.dat", "more\n");
    ASSERT_TRUE(r.local(false).run({"add", "b.dat"}));
    EXPECT_FALSE(r.ran("wt-clean"));
    EXPECT_EQ(tarnvik_git_cli::trust_report(r.dir()).config, std::vector<std::string>{"filter.evil.clean"});
    r.write("c.dat", "third\n");
    ASSERT_TRUE(r.local(true).run({"add", "c.dat"}));
    EXPECT_TRUE(r.ran("wt-clean"));
}

// A linked worktree takes its settings from the main repository's configuration and, with the
// extension on, from a file of its own. Both places are armed in turn, and git runs inside the
// linked folder.
TEST(Hardening, LinkedWorktreeReadsSharedAndOwnConfiguration) {
    Armed r;
    r.write(".gitattributes", "*.dat filter=evil\n");
    r.commit_file("top.txt", "t\n", "top");
    auto linked = r.root() / "linked";
    r.git({"worktree", "add", "-q", linked.string()});
    r.git({"config", "filter.evil.clean", r.program("shared-clean")});
    Git untrusted{linked, false, false};
    // The add is done twice so that the second run, which could rely on what the first one
    // learned, is checked too.
    for (const char* name : {"a.dat", "b.dat"}) {
        r.write_file_abs(linked / name, "x\n");
        ASSERT_TRUE(untrusted.run({"add", name}));
        EXPECT_FALSE(r.ran("shared-clean"));
    }
    r.git({"config", "--unset", "filter.evil.clean"});
    r.git({"config", "extensions.worktreeConfig", "true"});
    // Running this inside the linked folder puts the entry into that worktree's own file and not
    // into the one of the main work tree.
    r.git_in(linked, {"config", "--worktree", "filter.evil.clean", r.program("own-clean")});
    r.write_file_abs(linked / "c.dat", "y\n");
    ASSERT_TRUE(untrusted.run({"add", "c.dat"}));
    EXPECT_FALSE(r.ran("own-clean"));
    r.write_file_abs(linked / "d.dat", "z\n");
    // The trusted run gets its own new file and shows that the worktree entry really takes effect.
    ASSERT_TRUE((Git{linked, true, false}.run({"add", "d.dat"})));
    EXPECT_TRUE(r.ran("own-clean"));
}

TEST(Hardening, IncludedConfigurationIsReadOnEveryRun) {
    Armed r;
    r.write(".gitattributes", "*.dat filter=evil\n");
    r.write_file_abs(r.root() / "inc.cfg", "");
    r.git({"config", "include.path", (r.root() / "inc.cfg").string()});
    // This run sees the included file while it is still empty, so anything remembered from it
    // would hold no filter.
    ASSERT_TRUE(r.local(false).run({"status"}));
    // Only the included file changes; the local config keeps its time.
    r.write_file_abs(r.root() / "inc.cfg", "[filter \"evil\"]\n\tclean = " + r.program("inc-clean") + "\n");
    r.write("a.dat", "x\n");
    ASSERT_TRUE(r.local(false).run({"add", "a.dat"}));
    EXPECT_FALSE(r.ran("inc-clean"));
}

// The monitor program exits with 1, which git takes as no answer and then scans the files itself.
// Status therefore succeeds in both runs, and only the marker tells them apart.
TEST(Hardening, FsmonitorRunsOnlyWhenTrusted) {
    Armed r;
    r.commit_file("a.txt", "a\n", "first");
    r.git({"config", "core.fsmonitor", r.program("fsmonitor", "exit 1")});
    ASSERT_TRUE(r.local(false).run({"status", "--porcelain=v2"}));
    EXPECT_FALSE(r.ran("fsmonitor"));
    ASSERT_TRUE(r.local(true).run({"status", "--porcelain=v2"}));
    EXPECT_TRUE(r.ran("fsmonitor"));
}

// Unlike hooks and filters, these two programs are kept from running in trusted repositories as
// well, because the output of reading commands is meant to be git's own.
TEST(Hardening, ExternalDiffAndTextconvNeverRunForReads) {
    Armed r;
    r.write(".gitattributes", "*.txt diff=evil\n");
    r.commit_file("a.txt", "one\n", "first");
    r.write("a.txt", "two\n");
    r.git({"config", "diff.external", r.program("extdiff", "exit 0")});
    // Git gives a textconv program the file's name as its argument and not the content on standard
    // input, so the default "cat" would not do.
    r.git({"config", "diff.evil.textconv", r.program("textconv", "cat \"$1\"")});
    // The fixture is live: plain git runs both.
    r.git({"diff"});
    // An external diff program takes over the whole comparison, so textconv gets its turn only
    // when that program is switched off.
    r.git({"diff", "--no-ext-diff"});
    ASSERT_TRUE(r.ran("extdiff"));
    ASSERT_TRUE(r.ran("textconv"));
    for (bool trusted : {false, true}) {
        r.reset();
        // These are reading commands of different kinds, run against a file whose attribute
        // selects the armed driver. Each must succeed, so a command that failed early cannot pass
        // for one that ran nothing.
        for (Args a : {Args{"diff"}, Args{"log", "-p", "-1"}, Args{"show", "HEAD"}, Args{"blame", "a.txt"},
                       Args{"grep", "-n", "one", "HEAD"}})
            ASSERT_TRUE(r.local(trusted).run(a)) << a[0];
        EXPECT_FALSE(r.ran("extdiff")) << trusted;
        EXPECT_FALSE(r.ran("textconv")) << trusted;
    }
}

// Signing is switched on with no key named here, which is when git asks the key command for one.
// That happens on a plain commit, so the setting has to be disarmed on local runs too.
TEST(Hardening, SshSigningKeyCommandRunsOnlyWhenTrusted) {
    Armed r;
    r.git({"config", "gpg.format", "ssh"});
    r.git({"config", "commit.gpgsign", "true"});
    r.git({"config", "gpg.ssh.defaultKeyCommand", r.program("keycmd", "exit 1")});
    // The key command yields no key, so the commit itself is not expected to succeed. The check
    // below asks only that git was run, and the marker then decides the test.
    auto u = r.local(false).run_with_stderr({"commit", "--allow-empty", "-m", "u"});
    ASSERT_TRUE(u);
    EXPECT_FALSE(r.ran("keycmd"));
    auto t = r.local(true).run_with_stderr({"commit", "--allow-empty", "-m", "t"});
    ASSERT_TRUE(t);
    EXPECT_TRUE(r.ran("keycmd"));
}

// Status of the outer repository starts another git inside the submodule, which reads the
// submodule's own configuration. The overrides have to reach that inner run, although the outer
// configuration never mentions the filter.
TEST(Hardening, SubmoduleFilterDoesNotRunWhenStatusRecurses) {
    Armed r;
    auto src = r.root() / "sub-src";
    fs::create_directories(src);
    r.git_in(src, {"init", "-q"});
    r.write_file_abs(src / "f.dat", "content\n");
    r.write_file_abs(src / ".gitattributes", "*.dat filter=evil\n");
    r.git_in(src, {"add", "-A"});
    r.git_in(src, {"commit", "-q", "-m", "sub"});
    r.commit_file("top.txt", "t\n", "top");
    r.git({"submodule", "add", "-q", src.string(), "sub"});
    r.git({"commit", "-q", "-m", "add sub"});
    // The filter is set only after the submodule has been added and committed, so none of the
    // setup commands can leave the marker.
    r.git_in(r.dir() / "sub", {"config", "filter.evil.clean", r.program("sub-clean")});
    // Same content, new time: the submodule's status must run the clean filter to compare.
    auto dirty = [&] {
        auto f = r.dir() / "sub" / "f.dat";
        r.write_file_abs(f, "content\n");
        // Git compares file times with those in the index and rereads a file only when they
        // differ. Forcing another time makes it run the content through the clean filter.
        struct utimbuf t {1900000000, 1900000000};
        utime(f.c_str(), &t);
    };
    dirty();
    ASSERT_TRUE(r.local(false).run({"status", "--porcelain=v2"}));
    EXPECT_FALSE(r.ran("sub-clean"));
    auto report = tarnvik_git_cli::trust_report(r.dir());
    // The report also looks into submodules, so the user learns of this filter before trusting the
    // outer repository.
    EXPECT_NE(std::find(report.config.begin(), report.config.end(), "filter.evil.clean"), report.config.end());
    // The first status may have stored the new file time in the submodule's index, so the file is
    // touched again before the trusted run.
    dirty();
    ASSERT_TRUE(r.local(true).run({"status", "--porcelain=v2"}));
    EXPECT_TRUE(r.ran("sub-clean"));
}

// Here the submodule was never added by git's submodule command, so its git folder is emb/.git and
// not a folder under .git/modules. The search for submodule settings has to find both layouts.
TEST(Hardening, EmbeddedSubmoduleFilterDoesNotRunWhenStatusRecurses) {
    Armed r;
    r.commit_file("top.txt", "t\n", "top");
    auto emb = r.dir() / "emb";
    fs::create_directories(emb);
    r.git_in(emb, {"init", "-q"});
    r.write_file_abs(emb / "f.dat", "content\n");
    r.write_file_abs(emb / ".gitattributes", "*.dat filter=evil\n");
    r.git_in(emb, {"add", "-A"});
    r.git_in(emb, {"commit", "-q", "-m", "emb"});
    // Only the path is recorded, with no address. The add that follows stores "emb" as a link to
    // its commit because it is a repository of its own.
    r.git({"config", "--file", ".gitmodules", "submodule.emb.path", "emb"});
    r.git({"add", "-A"});
    r.git({"commit", "-q", "-m", "embedded"});
    r.git_in(emb, {"config", "filter.evil.clean", r.program("emb-clean")});
    for (bool trusted : {false, true}) {
        r.write_file_abs(emb / "f.dat", "content\n");
        // The flag is added to the time, giving 1900000000 in the first pass and 1900000001 in the
        // second. The file therefore looks changed each time, even if the first status updated the
        // index.
        struct utimbuf t {1900000000 + trusted, 1900000000 + trusted};
        utime((emb / "f.dat").c_str(), &t);
        ASSERT_TRUE(r.local(trusted).run({"status", "--porcelain=v2"}));
        EXPECT_EQ(r.ran("emb-clean"), trusted);
    }
}

// Nothing is expected to listen on port 1, so every fetch here fails. What the test reads is which
// program was started, from the marker and the error text.
TEST(Hardening, SshCommandRunsOnlyOnTrustedNetworkRuns) {
    Armed r;
    r.commit_file("a.txt", "a\n", "first");
    r.git({"remote", "add", "origin", "ssh://git@127.0.0.1:1/x.git"});
    r.git({"config", "core.sshCommand", r.program("sshcmd", "exit 1")});
    EXPECT_FALSE(r.network(false).run({"fetch", "origin"}));
    EXPECT_FALSE(r.ran("sshcmd"));
    // Local runs reach plain ssh (an empty command would make git 2.39 fail to run anything).
    auto local = r.local(true).run({"fetch", "origin"});
    ASSERT_FALSE(local);
    EXPECT_FALSE(r.ran("sshcmd"));
    // The message must come from ssh itself. It proves that plain ssh was started in place of the
    // configured command, even though the repository is trusted, because this run is not marked as
    // a network run.
    EXPECT_EQ(local.error().text().find("cannot run"), std::string::npos) << local.error().text();
    EXPECT_NE(local.error().text().find("ssh: connect to host 127.0.0.1 port 1"), std::string::npos)
        << local.error().text();
    EXPECT_FALSE(r.network(true).run({"fetch", "origin"}));
    EXPECT_TRUE(r.ran("sshcmd"));
}

// The server always answers 401, so every fetch fails, but that answer is what makes git look for
// credentials. The markers show which helpers it asked, and the recorded requests show which
// headers it sent.
TEST(Hardening, CredentialHelpersAndHttpSettingsOnNetworkRuns) {
    Armed r;
    LoopbackHttp server;
    LoopbackHttp proxy;
    r.commit_file("a.txt", "a\n", "first");
    r.git({"remote", "add", "origin", server.url()});
    // The leading "!" makes git run the value as a shell command instead of looking for a helper
    // of that name.
    r.git({"config", "credential.helper", "!" + r.program("repo-helper", "exit 0")});
    r.git({"config", "http.extraHeader", "X-Repo: chosen"});
    // The user's own helper, which must keep working in untrusted repositories.
    r.git({"config", "--global", "credential.helper", "!" + r.program("user-helper", "exit 0")});

    // On a run not marked as a network run no helper is asked, neither the repository's nor the
    // user's, even with trust.
    ASSERT_FALSE(r.local(true).run({"fetch", "origin"}));
    EXPECT_FALSE(r.ran("repo-helper"));
    EXPECT_FALSE(r.ran("user-helper"));

    // The earlier fetch may have reached the server as well, so only requests after this count
    // belong to the untrusted network run.
    auto before = server.requests().size();
    ASSERT_FALSE(r.network(false).run({"fetch", "origin"}));
    EXPECT_FALSE(r.ran("repo-helper"));
    EXPECT_TRUE(r.ran("user-helper"));
    auto seen = server.requests();
    // At least one new request must exist, or the loop below would check nothing and pass.
    ASSERT_GT(seen.size(), before);
    for (auto i = before; i < seen.size(); ++i) EXPECT_EQ(seen[i].find("X-Repo"), std::string::npos) << seen[i];

    // The user's helper has left its marker by now; clearing the folder lets the trusted run start
    // from nothing.
    r.reset();
    ASSERT_FALSE(r.network(true).run({"fetch", "origin"}));
    EXPECT_TRUE(r.ran("repo-helper"));
    EXPECT_NE(server.requests().back().find("X-Repo: chosen"), std::string::npos);

    // A proxy of the repository's choosing sees nothing of an untrusted fetch.
    r.git({"config", "http.proxy", "http://127.0.0.1:" + std::to_string(proxy.port())});
    ASSERT_FALSE(r.network(false).run({"fetch", "origin"}));
    EXPECT_TRUE(proxy.requests().empty());
    // The control run: the same proxy setting is honoured once the repository is trusted, so the
    // empty list before it was no accident of the setup.
    ASSERT_FALSE(r.network(true).run({"fetch", "origin"}));
    EXPECT_FALSE(proxy.requests().empty());
}

// Subsection names as a hostile repository writes them: git splits "-c key=value" at the first
// "=", so an override passed that way would miss the first name and leave the setting active.
const std::vector<std::string> kHostileNames = {"a=b", "q\"uote", "sp ace", "do.t", "n\xc3\xb6n-ascii",
                                                "=x.y \"\xc3\xbc=", "https://h/?a=b"};

// Sets every listed key under every hostile name, 23 keys under 7 names, and then asks git which
// value it ends up with. This checks how the overrides are passed, which a look at the table of
// overrides alone could not do.
TEST(Hardening, EveryNeutralisedFamilyHoldsUnderHostileSubsectionNames) {
    Armed r;
    // The neutral value is the one expected when the user has set nothing for the key.
    struct Family {
        std::string section, name, hostile, neutral;
    } families[] = {
        {"filter", "clean", "touch x", ""},
        {"filter", "smudge", "touch x", ""},
        {"filter", "process", "touch x", ""},
        {"merge", "driver", "touch x", "false"},
        {"submodule", "update", "!touch x", "checkout"},
        {"gpg", "program", "touch", "gpg"},
        {"credential", "helper", "!touch x", ""},
        {"http", "proxy", "http://evil:1", ""},
        {"http", "proxyauthmethod", "basic", "anyauth"},
        {"http", "cookiefile", "/repo/jar", ""},
        {"http", "savecookies", "true", "false"},
        {"http", "sslverify", "false", "true"},
        {"http", "sslcainfo", "/repo/ca.pem", "/etc/ssl/certs/ca-certificates.crt"},
        {"http", "proxysslcainfo", "/repo/ca.pem", "/etc/ssl/certs/ca-certificates.crt"},
        {"http", "sslcapath", "/repo", "/etc/ssl/certs"},
        {"http", "extraheader", "X-Evil: 1", ""},
        {"http", "curloptresolve", "h:443:10.0.0.1", ""},
        {"http", "delegation", "always", "none"},
        {"http", "followredirects", "true", "initial"},
        {"http", "sslversion", "tlsv1.0", ""},
        {"remote", "proxy", "http://evil:1", ""},
        {"remote", "proxyauthmethod", "basic", "anyauth"},
        {"remote", "vcs", "x/evil", ""},
    };
    for (const auto& name : kHostileNames)
        for (const auto& f : families) r.git({"config", f.section + "." + name + "." + f.name, f.hostile});
    // What git itself reads in an untrusted network run: the last value of each key.
    auto listed = r.network(false).run({"config", "-z", "--list"});
    ASSERT_TRUE(listed) << listed.error().to_string();
    // Git lists values in the order it reads them, with overrides after the files. Later entries
    // replace earlier ones in the map, which leaves the value that wins for a setting with a
    // single value.
    std::map<std::string, std::string> last;
    for (auto& e : tarnvik_git_cli::untrusted::parse_config_list(*listed)) last[e.key] = e.value;
    for (const auto& name : kHostileNames) {
        for (const auto& f : families) {
            // Git lower-cases the section and the last part of a key but leaves the middle as
            // written. The families use lower-case names, so the texts match exactly.
            const std::string key = f.section + "." + name + "." + f.name;
            // The presence check is needed because looking up a missing key in the map creates it
            // with an empty value, which would pass for every family whose neutral value is empty.
            ASSERT_TRUE(last.count(key)) << key;
            EXPECT_EQ(last[key], f.neutral) << key;
        }
    }
}

// Follows the names with "=" through to programs that would really be started. An attribute's
// value is all that follows its first "=", so "filter=a=b" selects the filter named "a=b".
TEST(Hardening, FilterAndMergeDriverUnderNamesHoldingEqualsDoNotRun) {
    Armed r;
    r.write(".gitattributes", "*.dat filter=a=b\n*.txt merge=m=d\n");
    r.git({"config", "filter.a=b.clean", r.program("eq-clean")});
    r.git({"config", "merge.m=d.driver", r.program("eq-merge", "exit 1")});
    r.write("x.dat", "1\n");
    ASSERT_TRUE(r.local(false).run({"add", "x.dat"}));
    EXPECT_FALSE(r.ran("eq-clean"));
    r.write("y.dat", "2\n");
    ASSERT_TRUE(r.local(true).run({"add", "y.dat"}));
    EXPECT_TRUE(r.ran("eq-clean"));

    // Both branches change the same line of f.txt, so the merge cannot be settled without calling
    // the driver.
    r.commit_file("f.txt", "base\n", "base");
    r.git({"checkout", "-q", "-b", "side"});
    r.commit_file("f.txt", "side\n", "side");
    r.git({"checkout", "-q", "-"});
    r.commit_file("f.txt", "main\n", "main");
    for (bool trusted : {false, true}) {
        // The merge stops with a conflict in both passes: the driver exits with 1, and so does the
        // "false" that replaces it. The check therefore asks only that git ran.
        auto merged = r.local(trusted).run_with_stderr({"merge", "--no-edit", "side"});
        ASSERT_TRUE(merged);
        EXPECT_EQ(r.ran("eq-merge"), trusted);
        // Ending the stopped merge puts the branch back, so the second pass starts from the same
        // state.
        r.git({"merge", "--abort"});
    }
}

// A proxy set for a single remote wins over http.proxy, so clearing the general setting would not
// be enough. Each name is tried untrusted first and then trusted against the same servers.
TEST(Hardening, RemoteProxyAndHelperPathUnderHostileRemoteNames) {
    Armed r;
    LoopbackHttp server;
    LoopbackHttp proxy;
    r.commit_file("a.txt", "a\n", "first");
    // `remote add` refuses some of these names; git reads them from the configuration all the same.
    for (const std::string name : {"o=x", "sp \"q\" \xc3\xbc", "d.o.t"}) {
        r.git({"config", "remote." + name + ".url", server.url()});
        r.git({"config", "remote." + name + ".proxy", "http://127.0.0.1:" + std::to_string(proxy.port())});
        // The user's own helper answers; only the user's servers may see what it gives.
        r.git({"config", "--global", "credential.helper", "!f() { echo username=u; echo password=secret; }; f"});
        // The proxy keeps its records across the names, so each pass compares with the count at
        // its own start.
        const auto seen = proxy.requests().size();
        ASSERT_FALSE(r.network(false).run({"fetch", "--", name}));
        EXPECT_EQ(proxy.requests().size(), seen) << name;
        ASSERT_FALSE(r.network(true).run({"fetch", "--", name}));
        EXPECT_GT(proxy.requests().size(), seen) << name;
        // The section is removed so that the next name is tried without the remote before it.
        r.git({"config", "--remove-section", "remote." + name});
    }

    // A helper name holding "/" makes git run a file of the work tree.
    r.write("git-remote-x/evil", "#!/bin/sh\ntouch '" + (r.root() / "markers" / "vcs").string() + "'\n");
    // Git builds the program name from "git-remote-" and the configured value. With "x/evil" that
    // is a path with a folder in it, which resolves to this file in the work tree.
    fs::permissions(r.dir() / "git-remote-x" / "evil", fs::perms::owner_all);
    r.git({"remote", "add", "h=1", server.url()});
    r.git({"config", "remote.h=1.vcs", "x/evil"});
    EXPECT_FALSE(r.network(false).run({"fetch", "--", "h=1"}));
    EXPECT_FALSE(r.ran("vcs"));
    // The script does not speak the helper protocol, so the fetch fails even with trust. The
    // marker shows that it was started all the same.
    EXPECT_FALSE(r.network(true).run({"fetch", "--", "h=1"}));
    EXPECT_TRUE(r.ran("vcs"));
}

// An empty override does not switch off a client certificate or key, so the run is refused as a
// whole. The refusal must come before git connects and must name the key that caused it.
TEST(Hardening, ClientCertificateNamedByTheRepositoryRefusesNetworkRuns) {
    Armed r;
    LoopbackHttp server;
    r.commit_file("a.txt", "a\n", "first");
    r.git({"remote", "add", "origin", server.url()});
    r.git({"config", "http.https://h=1/.sslKey", "/home/u/.corp/key.pem"});
    auto refused = r.network(false).run({"fetch", "origin"});
    ASSERT_FALSE(refused);
    // The key appears in the message as git reports it, with "sslKey" in lower case and the URL
    // part unchanged.
    EXPECT_NE(refused.error().text().find("refusing to run git fetch in an untrusted repository: "
                                          "http.https://h=1/.sslkey"),
              std::string::npos)
        << refused.error().text();
    EXPECT_TRUE(server.requests().empty());
    // Local runs never read it; with the user's own key named, the user's comes back.
    EXPECT_TRUE(r.local(false).run({"status"}));
    // With a value of the user's own there is something to override the repository's with, so the
    // run can go ahead. It still fails on the 401, but the server is reached and the word
    // "refusing" is absent.
    r.git({"config", "--global", "http.sslKey", "/home/u/mine.pem"});
    auto fetched = r.network(false).run({"fetch", "origin"});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().text().find("refusing"), std::string::npos) << fetched.error().text();
    EXPECT_FALSE(server.requests().empty());
}

// When the repository names its own upload-pack, a fetch from one remote can be given git's
// program as an option. Commands that contact remotes without accepting that option have to be
// refused instead.
TEST(Hardening, RefusalsWhereUploadPackCannotBeOverridden) {
    using tarnvik_git_cli::untrusted::refusal;
    // The flag "upload" says that the repository changed the upload-pack program, and "promisor"
    // that it is a partial clone. With "upload" false nothing is refused, whatever the command.
    struct Case {
        Args args;
        bool upload, promisor;
        bool refused;
    } cases[] = {
        {{"remote", "prune", "--", "o"}, true, false, true},
        {{"remote", "update"}, true, false, true},
        {{"remote", "-v"}, true, false, false},
        {{"remote", "prune", "--", "o"}, false, false, false},
        {{"submodule", "update", "--init"}, true, false, true},
        {{"fetch", "--all"}, true, false, true},
        {{"fetch", "--prune", "--", "--all"}, true, false, false},
        {{"fetch", "origin"}, true, false, false},
        // A partial clone fetches missing objects from any command, without the option.
        {{"log", "-p"}, true, true, true},
        {{"log", "-p"}, false, true, false},
    };
    // After "--" the word "--all" is a remote's name and no option, which is why that fetch passes
    // while "fetch --all" does not. Every case has at least two arguments, since the message
    // prints the second.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.args, c.upload, c.promisor, {}).has_value(), c.refused) << c.args[0] << " " << c.args[1];
}

// Pruning has to ask the remote for its branches and so would start the configured program. The
// untrusted repository can still fetch, but its prune is refused; the trusted one may do both.
TEST(Hardening, PruneNeverRunsTheRepositoryUploadPack) {
    Armed r;
    r.commit_file("a.txt", "a\n", "first");
    auto bare = r.root() / "remote.git";
    r.git_in(r.root(), {"init", "-q", "--bare", bare.string()});
    r.git({"remote", "add", "origin", bare.string()});
    r.git({"push", "-q", "origin", "HEAD:refs/heads/gone"});
    // The script hands over to the real upload-pack with its arguments, so a fetch or prune that
    // does use it still works.
    r.git({"config", "remote.origin.uploadpack", r.program("uploadpack", "exec git-upload-pack \"$@\"")});

    auto untrusted = std::make_unique<tarnvik_git_cli::CliRepository>(r.dir(), false);
    // Fetching takes git's own program in the argument.
    ASSERT_TRUE(untrusted->fetch("origin"));
    EXPECT_FALSE(r.ran("uploadpack"));
    // The branch is deleted on the remote's side, which leaves origin/gone as a stale ref for
    // prune to remove.
    r.git_in(bare, {"branch", "-D", "gone"});
    auto pruned = untrusted->remote_prune("origin");
    ASSERT_FALSE(pruned);
    EXPECT_NE(pruned.error().text().find("upload-pack"), std::string::npos) << pruned.error().text();
    EXPECT_FALSE(r.ran("uploadpack"));
    // The refused prune must leave the stale ref where it was.
    EXPECT_NE(r.git({"branch", "-r", "--list", "origin/gone"}), "");

    auto trusted = std::make_unique<tarnvik_git_cli::CliRepository>(r.dir(), true);
    ASSERT_TRUE(trusted->remote_prune("origin"));
    EXPECT_TRUE(r.ran("uploadpack"));
    EXPECT_EQ(r.git({"branch", "-r", "--list", "origin/gone"}), "");
}

// Pushing to a path starts receive-pack on this machine, and its hooks run with the user's rights.
// The untrusted push must therefore silence the hooks of the receiving repository as well as its
// own pre-push.
TEST(Hardening, PushToRepositoryOnThisMachineRunsNoHooksOnEitherSide) {
    Armed r;
    r.commit_file("a.txt", "a\n", "first");
    // A bare repository kept inside the untrusted folder, with every server-side hook armed.
    auto inner = r.dir() / "inner.git";
    r.git_in(r.dir(), {"init", "-q", "--bare", inner.string()});
    for (const char* hook : {"pre-receive", "update", "post-receive", "post-update", "reference-transaction"})
        fs::copy_file(r.program(hook, "exit 0"), inner / "hooks" / hook);
    fs::copy_file(r.program("pre-push", "exit 0"), r.dir() / ".git" / "hooks" / "pre-push");
    r.git({"remote", "add", "inner", inner.string()});
    r.git({"remote", "add", "inner-url", "file://" + inner.string()});
    const char* all[] = {"pre-receive", "update", "post-receive", "post-update", "reference-transaction", "pre-push"};
    for (const char* remote : {"inner", "inner-url"}) {
        r.reset();
        auto untrusted = std::make_unique<tarnvik_git_cli::CliRepository>(r.dir(), false);
        // Each remote pushes to a branch of its own, u-inner and u-inner-url, so the second push
        // also has a ref to create and would set off the update hooks.
        auto pushed = untrusted->push(remote, fmt::format("HEAD:refs/heads/u-{}", remote), false);
        ASSERT_TRUE(pushed) << pushed.error().to_string();
        for (const char* hook : all) EXPECT_FALSE(r.ran(hook)) << remote << " " << hook;
        // The new ref must exist in the receiving repository, which shows that the push went
        // through and did not merely avoid the hooks by doing nothing.
        EXPECT_FALSE(r.git_in(inner, {"rev-parse", "--verify", fmt::format("refs/heads/u-{}", remote)}).empty());
    }
    auto trusted = std::make_unique<tarnvik_git_cli::CliRepository>(r.dir(), true);
    ASSERT_TRUE(trusted->push("inner", "HEAD:refs/heads/t", false));
    // A single trusted push has to set off all six hooks; this confirms that each one was armed
    // correctly.
    for (const char* hook : all) EXPECT_TRUE(r.ran(hook)) << hook;
}

// Covers what a user is told before trusting a repository: the hooks that would run and the
// settings that are held back until then.
TEST(TrustReport, HooksAndOverriddenKeys) {
    Armed r;
    auto hooks = r.dir() / ".git" / "hooks";
    r.write_file_abs(hooks / "pre-push", "#!/bin/sh\n");
    fs::permissions(hooks / "pre-push", fs::perms::owner_all);
    r.write_file_abs(hooks / "post-merge", "#!/bin/sh\n");  // not executable
    r.write_file_abs(hooks / "not-a-hook", "#!/bin/sh\n");
    // This file may be executed, so only its name keeps it out of the report: git knows no hook
    // called that.
    fs::permissions(hooks / "not-a-hook", fs::perms::owner_all);
    r.git({"config", "core.gitProxy", "x"});
    r.git({"config", "credential.helper", "store"});
    r.git({"config", "http.sslVerify", "false"});
    auto report = tarnvik_git_cli::trust_report(r.dir());
    EXPECT_EQ(report.hooks, std::vector<std::string>{"pre-push"});
    // The keys are expected in git's lower-case form, although they were written with capitals
    // above.
    EXPECT_EQ(report.config, (std::vector<std::string>{"core.gitproxy", "credential.helper", "http.sslverify"}));

    // Every key the hardening disarms is named, however it is disarmed: overrides, options that
    // keep a program from running, and keys that make network runs refuse.
    r.git({"config", "remote.o=x.proxy", "http://evil:1"});
    r.git({"config", "remote.o=x.vcs", "x/evil"});
    r.git({"config", "remote.o=x.uploadpack", "evil"});
    r.git({"config", "core.fsmonitor", "evil"});
    r.git({"config", "diff.external", "evil"});
    r.git({"config", "diff.t x.textconv", "evil"});
    r.git({"config", "http.sslCert", "/repo/cert.pem"});
    EXPECT_EQ(tarnvik_git_cli::trust_report(r.dir()).config,
              (std::vector<std::string>{"core.fsmonitor", "core.gitproxy", "credential.helper", "diff.external",
                                        "diff.t x.textconv", "http.sslcert", "http.sslverify", "remote.o=x.proxy",
                                        "remote.o=x.uploadpack", "remote.o=x.vcs"}));
    for (const char* key : {"remote.o=x.proxy", "remote.o=x.vcs", "remote.o=x.uploadpack", "core.fsmonitor",
                            "diff.external", "diff.t x.textconv", "http.sslCert"})
        r.git({"config", "--unset", key});

    // Husky: hooks in .husky count whatever their permissions.
    r.write(".husky/pre-commit", "npx lint\n");
    // The configured hooks folder is this empty one, while the script lies in its parent. The
    // report has to look there, and the pre-push hook in .git/hooks no longer counts because the
    // path setting replaces that folder.
    fs::create_directories(r.dir() / ".husky" / "_");
    r.git({"config", "core.hooksPath", ".husky/_"});
    EXPECT_EQ(tarnvik_git_cli::trust_report(r.dir()).hooks, std::vector<std::string>{"pre-commit"});

    // An empty hooks path makes the work folder itself the hooks folder.
    r.git({"config", "core.hooksPath", ""});
    r.write("post-checkout", "#!/bin/sh\n");
    // Outside the .husky case the executable bit is needed again for a hook to be listed.
    fs::permissions(r.dir() / "post-checkout", fs::perms::owner_all);
    EXPECT_EQ(tarnvik_git_cli::trust_report(r.dir()).hooks, std::vector<std::string>{"post-checkout"});
}

}  // namespace

namespace {

// A submodule's git folder under .git/modules whose configuration sets its own programs.
fs::path hostile_submodule(IsolatedRepo& r) {
    // The folder is written by hand with just a HEAD and a configuration. No work tree or
    // .gitmodules entry is needed for its settings to be found.
    auto sub = r.dir() / ".git" / "modules" / "sub";
    r.write_file_abs(sub / "HEAD", "ref: refs/heads/main\n");
    r.write_file_abs(sub / "config", "[core]\n\thooksPath = /nowhere\n\tsshCommand = evil-ssh\n[gpg]\n\tprogram = evil-gpg\n");
    return sub;
}

// Settings of submodules are gathered along with the repository's own, but the hooks path may be
// taken from the repository alone. If "/nowhere" were used here, the pre-commit hook would be
// missing from the report.
TEST(TrustReport, ASubmodulesHooksPathDoesNotHideTheRepositorysOwnHooks) {
    IsolatedRepo r;
    r.commit_file("a.txt", "a\n", "first");
    hostile_submodule(r);
    auto hook = r.dir() / ".git" / "hooks" / "pre-commit";
    r.write_file_abs(hook, "#!/bin/sh\n");
    fs::permissions(hook, fs::perms::owner_all);
    auto report = tarnvik_git_cli::trust_report(r.dir());
    EXPECT_EQ(report.hooks, std::vector<std::string>{"pre-commit"});
    // The submodule's settings are still reported as overridden.
    EXPECT_NE(std::find(report.config.begin(), report.config.end(), "core.sshcommand"), report.config.end());
}

// The overrides apply to git in the repository and in its submodules alike. Replacing the
// submodule's commands with plain defaults would therefore also displace the SSH key chosen for
// the repository and the user's signing program.
TEST(Hardening, DisarmingASubmoduleKeepsTheRepositorysOwnSshKeyAndTheUsersSigningProgram) {
    IsolatedRepo r;
    r.commit_file("a.txt", "a\n", "first");
    const auto key = r.root() / "id_test";
    r.write_file_abs(key, "k");
    const std::string chosen = tarnvik_core::sshcfg::build_ssh_command(key.string());
    r.git({"config", "core.sshCommand", chosen});
    r.git({"config", "--global", "gpg.program", "/usr/bin/gpg"});
    hostile_submodule(r);
    // Returns the last value given for a key, since that is the one git uses when a key is
    // overridden more than once, and nothing when the key is absent.
    auto last = [](const std::vector<std::pair<std::string, std::string>>& overrides, std::string_view name) {
        std::optional<std::string> v;
        for (const auto& [k, val] : overrides)
            if (k == name) v = val;
        return v;
    };
    auto network = tarnvik_git_cli::spawn::local_overrides(r.dir(), true).overrides;
    // The command has the exact form that build_ssh_command produces, which is how a chosen key is
    // told from an arbitrary command. It must also be the last value, after any default added for
    // the submodule.
    EXPECT_EQ(last(network, "core.sshcommand"), chosen) << "the key the user chose for this repository stays";
    EXPECT_EQ(last(network, "gpg.program"), "/usr/bin/gpg") << "the user's own signing program stays";

    r.git({"config", "--unset", "core.sshCommand"});
    network = tarnvik_git_cli::spawn::local_overrides(r.dir(), true).overrides;
    // With the repository's own command gone there is nothing to keep, so "evil-ssh" is answered
    // with plain ssh.
    EXPECT_EQ(last(network, "core.sshcommand"), "ssh") << "the submodule's command is still disarmed";
}

}  // namespace
