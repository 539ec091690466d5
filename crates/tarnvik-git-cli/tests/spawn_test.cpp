// The runner: command lines, environment, streams and failures, against the real git.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "process.hpp"
#include "support/isolated_env.hpp"
#include "tarnvik_git_cli/spawn.hpp"
#include "tarnvik_git_cli/untrusted.hpp"

namespace {

using tarnvik_core::Error;
using tarnvik_git_cli::spawn::Args;
using tarnvik_git_cli::spawn::Git;
using tarnvik_git_cli_tests::IsolatedRepo;

const std::vector<std::string> kOutputOverrides = {
    "core.editor=:",          "core.pager=cat",        "protocol.ext.allow=never",     "core.quotePath=false",
    "log.showSignature=false", "diff.noprefix=false",  "diff.mnemonicPrefix=false",    "diff.suppressBlankEmpty=false",
    "color.ui=false",         "grep.column=false",     "i18n.logOutputEncoding=UTF-8",
};

// The overrides a command hands git in GIT_CONFIG_COUNT/KEY_n/VALUE_n, as "key=value" texts.
std::vector<std::string> config_of(const tarnvik_git_cli::spawn::Command& cmd) {
    std::map<std::string, std::string> env(cmd.set_env.begin(), cmd.set_env.end());
    std::vector<std::string> out;
    const int n = env.count("GIT_CONFIG_COUNT") ? std::stoi(env["GIT_CONFIG_COUNT"]) : 0;
    for (int i = 0; i < n; ++i)
        out.push_back(env["GIT_CONFIG_KEY_" + std::to_string(i)] + "=" + env["GIT_CONFIG_VALUE_" + std::to_string(i)]);
    return out;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(GitCommand, ArgumentVectorsByTrustAndRemoteAccess) {
    IsolatedRepo repo;
    auto dir = repo.dir().string();
    const std::vector<std::string> local = {"core.sshCommand=ssh", "credential.helper="};
    const std::vector<std::string> hardened = {"core.hooksPath=/dev/null", "core.fsmonitor=false"};
    struct Case {
        bool trusted, remote;
        std::vector<std::string> overrides;
    } cases[] = {
        {true, false, concat(kOutputOverrides, local)},
        {true, true, kOutputOverrides},
        {false, false, concat(concat(hardened, kOutputOverrides), local)},
        {false, true, concat(hardened, kOutputOverrides)},
    };
    for (const auto& c : cases) {
        Git g{repo.dir(), c.trusted, c.remote};
        auto cmd = g.command({"log", "-p", "--end-of-options", "main"});
        EXPECT_EQ(cmd.program, "git");
        EXPECT_EQ(cmd.args, (Args{"-C", dir, "log", "--no-ext-diff", "--no-textconv", "-p", "--end-of-options", "main"}))
            << c.trusted << c.remote;
        EXPECT_EQ(config_of(cmd), c.overrides) << c.trusted << c.remote;
        EXPECT_EQ(cmd.cwd, repo.dir());
    }
    // No work folder: no "-C" and no local overrides even untrusted.
    auto bare = Git{std::nullopt, false, false}.command({"version"});
    EXPECT_EQ(bare.args, Args{"version"});
    EXPECT_EQ(config_of(bare), concat(concat(hardened, kOutputOverrides), local));
    EXPECT_FALSE(bare.cwd);
}

TEST(GitCommand, EnvironmentIsFixedAndForeignRepositoryVariablesRemoved) {
    IsolatedRepo repo;
    repo.vars.set("GIT_CONFIG_COUNT", "1");
    repo.vars.set("GIT_CONFIG_KEY_0", "user.name");
    repo.vars.set("GIT_CONFIG_VALUE_0", "Intruder");
    auto cmd = Git{repo.dir(), true, false}.command({"status"});
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR", "GIT_OBJECT_DIRECTORY",
                             "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0",
                             "GIT_SSH_COMMAND", "SSH_ASKPASS", "GIT_ASKPASS", "GIT_REPLACE_REF_BASE"})
        EXPECT_NE(std::find(cmd.unset_env.begin(), cmd.unset_env.end(), name), cmd.unset_env.end()) << name;
    std::map<std::string, std::string> set(cmd.set_env.begin(), cmd.set_env.end());
    EXPECT_EQ(set["LC_ALL"], "C");
    EXPECT_EQ(set["GIT_TERMINAL_PROMPT"], "0");
    EXPECT_EQ(set["GIT_OPTIONAL_LOCKS"], "0");
    EXPECT_EQ(set["SSH_ASKPASS_REQUIRE"], "never");
    EXPECT_EQ(set["PATH"], tarnvik_git_cli::spawn::augmented_path());

    // The same against git: variables that would send it to another repository or configuration
    // are gone, so the repository's own values answer.
    repo.git({"config", "user.name", "Repo Person"});
    tarnvik_testing::TempDir other;
    repo.vars.set("GIT_DIR", (other.path() / "nothing").string());
    repo.vars.set("GIT_INDEX_FILE", (other.path() / "index").string());
    auto out = Git{repo.dir(), true, false}.run({"config", "user.name"});
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ(*out, "Repo Person\n");
}

TEST(GitCommand, SubcommandAndHardeningInsertions) {
    using tarnvik_git_cli::untrusted::harden_args;
    struct Case {
        Args in;
        bool upload, receive;
        Args out;
        std::string sub;
    } cases[] = {
        {{"-c", "a=b", "log", "-p"}, false, false, {"-c", "a=b", "log", "--no-ext-diff", "--no-textconv", "-p"}, "log"},
        {{"--literal-pathspecs", "diff", "--", "x"}, false, false,
         {"--literal-pathspecs", "diff", "--no-ext-diff", "--no-textconv", "--", "x"}, "diff"},
        {{"stash", "list"}, false, false, {"stash", "list"}, "stash"},
        {{"stash", "show", "-p"}, false, false, {"stash", "show", "--no-ext-diff", "--no-textconv", "-p"}, "stash"},
        {{"blame", "--porcelain"}, false, false, {"blame", "--no-textconv", "--porcelain"}, "blame"},
        {{"grep", "-n"}, false, false, {"grep", "--no-textconv", "-n"}, "grep"},
        {{"fetch", "origin"}, false, false, {"fetch", "origin"}, "fetch"},
        // Submodule fetches and pushes do not take the program option: no recursion then.
        {{"fetch", "origin"}, true, false,
         {"fetch", "--upload-pack=git-upload-pack", "--no-recurse-submodules", "origin"}, "fetch"},
        {{"ls-remote", "origin"}, true, true, {"ls-remote", "--upload-pack=git-upload-pack", "origin"}, "ls-remote"},
        {{"push", "origin"}, true, true,
         {"push", "--receive-pack=git-receive-pack", "--no-recurse-submodules", "origin"}, "push"},
        {{}, false, false, {}, ""},
        {{"--version", "-c", "x=y"}, false, false, {"--version", "-c", "x=y"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(harden_args(c.in, c.upload, c.receive), c.out);
        EXPECT_EQ(tarnvik_git_cli::spawn::subcommand_of(c.in), c.sub);
    }
}

TEST(GitCommand, AddressesReachedOnThisMachine) {
    using tarnvik_git_cli::untrusted::is_local_address;
    struct Case {
        std::string url;
        bool local;
    } cases[] = {
        {"/srv/repo.git", true},          {"file:///srv/repo.git", true}, {"../sibling", true},
        {"./a:b", true},                  {"repo", true},                 {"git@host:owner/repo.git", false},
        {"host:repo", false},             {"ssh://host/repo", false},     {"https://host/repo", false},
        {"hg::https://host/repo", false}, {"x+y://host/r", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_local_address(c.url), c.local) << c.url;
}

TEST(GitCommand, AugmentedPath) {
    using tarnvik_git_cli::spawn::augmented_path_from;
    const std::vector<std::string> fixed = {"/usr/local/bin", "/usr/bin", "/bin"};
    struct Case {
        std::optional<std::string> home, path;
        std::string want;
    } cases[] = {
        {std::nullopt, std::nullopt, "/usr/local/bin:/usr/bin:/bin"},
        {"/h", std::nullopt, "/usr/local/bin:/usr/bin:/bin:/h/.local/bin:/h/bin"},
        {std::nullopt, "/usr/bin:/opt/x:/usr/bin/", "/usr/local/bin:/usr/bin:/bin:/opt/x"},
        {"/h", "/usr//bin:/opt/x:/h/bin/", "/usr/local/bin:/usr/bin:/bin:/h/.local/bin:/h/bin:/opt/x"},
        // A ":" inside HOME cannot be joined: the inherited PATH passes unchanged.
        {"/we:ird", "/a:/b", "/a:/b"},
        {"/we:ird", std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(augmented_path_from(fixed, c.home, c.path), c.want);
}

TEST(Guards, RefuseEmptyAndOptionShapedValuesWithQuotedLiteral) {
    using namespace tarnvik_git_cli;
    struct Case {
        std::string value;
        std::optional<std::string> ref_msg;
    } cases[] = {
        {"main", std::nullopt},
        {"a-b", std::nullopt},
        {"", "refusing option-shaped or empty ref/remote: \"\""},
        {"--upload-pack=touch x", "refusing option-shaped or empty ref/remote: \"--upload-pack=touch x\""},
        {"-\t\"\\\n\r", "refusing option-shaped or empty ref/remote: \"-\\t\\\"\\\\\\n\\r\""},
        {std::string("-a\0b\x01", 5), "refusing option-shaped or empty ref/remote: \"-a\\0b\\u{1}\""},
        {"-é", "refusing option-shaped or empty ref/remote: \"-é\""},
    };
    for (const auto& c : cases) {
        auto e = guard_ref(c.value);
        ASSERT_EQ(e.has_value(), c.ref_msg.has_value()) << c.value;
        if (!e) continue;
        EXPECT_EQ(e->kind(), Error::Kind::GitFailed);
        EXPECT_EQ(e->text(), *c.ref_msg);
    }
    EXPECT_EQ(guard_path("")->text(), "refusing option-shaped or empty path: \"\"");
    EXPECT_EQ(guard_path("-x")->text(), "refusing option-shaped or empty path: \"-x\"");
    EXPECT_FALSE(guard_path("a b.txt"));
    EXPECT_FALSE(guard_tree_dir(""));
    EXPECT_EQ(guard_tree_dir("-d")->text(), "refusing option-shaped path: \"-d\"");
    EXPECT_EQ(guard_refs({"main", "-x", ""})->text(), "refusing option-shaped or empty ref/remote: \"-x\"");
}

TEST(Runners, FailuresCarrySubcommandAndCleanedStderr) {
    IsolatedRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    Git g{repo.dir(), true, false};

    // git echoes the argument; the credential part must not reach the message.
    auto r = g.run({"checkout", "https://user:secret@example.com/x"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Error::Kind::GitFailed);
    EXPECT_TRUE(r.error().text().starts_with("git checkout: error: pathspec ")) << r.error().text();
    EXPECT_EQ(r.error().text().find("secret"), std::string::npos) << r.error().text();
    EXPECT_NE(r.error().text().find("https://\u2022\u2022\u2022@example.com/x"), std::string::npos) << r.error().text();

    auto w = g.run_with_stderr({"rev-parse", "--verify", "nope"});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->code, 128);
    EXPECT_EQ(w->err, "fatal: Needed a single revision");

    // Outside any repository git complains; a missing folder cannot even be entered.
    tarnvik_testing::TempDir outside;
    auto o = Git{outside.path(), true, false}.run({"rev-parse", "--git-dir"});
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().kind(), Error::Kind::GitFailed);
    EXPECT_TRUE(o.error().text().starts_with("git rev-parse: fatal: not a git repository")) << o.error().text();
    auto m = Git{outside.path() / "missing", true, false}.run({"status"});
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().kind(), Error::Kind::GitUnavailable);
    EXPECT_EQ(tarnvik_git_cli::spawn::plain_git(outside.path() / "missing", {"status"}), "");
}

TEST(Runners, SignalEndsGitWithMinusOne) {
    IsolatedRepo repo;
    Git g{repo.dir(), true, false};
    Args args = {"-c", "alias.die=!kill -9 $PPID", "die"};
    auto w = g.run_with_stderr(args);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->code, -1);
    auto r = g.run(args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Error::Kind::GitFailed);
}

TEST(Runners, NamesWithSpacesAndNonAsciiComeBackExactly) {
    IsolatedRepo repo;
    repo.write("a b.txt", "x\n");
    repo.write("\xc3\xa9.txt", "y\n");
    repo.write("-lead.txt", "z\n");
    Git g{repo.dir(), false, false};
    auto added = g.run_paths({"add", "--", "a b.txt", "\xc3\xa9.txt", "-lead.txt"});
    ASSERT_TRUE(added) << added.error().to_string();
    auto out = g.run({"diff", "--cached", "--name-only"});
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "-lead.txt\na b.txt\n\xc3\xa9.txt\n");
    // Literal pathspecs: a "*" names only the file called "*".
    repo.write("*", "star\n");
    ASSERT_TRUE(g.run_paths({"add", "--", "*"}));
    auto st = g.run_paths_with_status({"diff", "--cached", "--quiet", "--", "*"});
    ASSERT_TRUE(st);
    EXPECT_EQ(st->code, 1);
}

TEST(Runners, StdinFeedsLongInputWhileGitWritesMoreThanAPipeHolds) {
    IsolatedRepo repo;
    Git g{repo.dir(), true, false};
    std::string big(8 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
    // `cat` writes as it reads: with input and output both far beyond a pipe's size, a runner that
    // wrote all input before reading would stall forever.
    auto out = g.run_stdin({"-c", "alias.echo=!cat", "echo"}, big);
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ(out->size(), big.size());
    EXPECT_TRUE(*out == big);

    // The same through pipes (used where in-memory files cannot be made).
    namespace process = tarnvik_git_cli::spawn::process;
    auto started = process::start(g.command({"-c", "alias.echo=!cat; echo done >&2", "echo"}), process::Input::Pipe,
                                  process::Output::CapturePipes);
    ASSERT_TRUE(started);
    EXPECT_FALSE(started->files);
    auto piped = process::collect(*started, big);
    ASSERT_TRUE(piped);
    EXPECT_EQ(piped->code, 0);
    EXPECT_TRUE(piped->out == big);
    EXPECT_EQ(piped->err, "done\n");

    // A long message given on standard input is committed whole.
    std::string message(300 * 1024, 'm');
    repo.commit_file("f", "1\n", "base");
    ASSERT_TRUE(g.run_stdin({"commit", "--allow-empty", "-q", "-F", "-"}, message));
    auto body = g.run({"log", "-1", "--format=%B"});
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, message + "\n\n");

    // git that stops early without reading: its own complaint, not a broken pipe.
    auto bad = g.run_stdin({"hash-object", "--stdin", "--no-such-option"}, big);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), Error::Kind::GitFailed);
    EXPECT_TRUE(bad.error().text().starts_with("git hash-object: ")) << bad.error().text();
}

std::size_t open_descriptors();

TEST(Runners, StreamedOutputArrivesWholeAndWhileGitWrites) {
    IsolatedRepo repo;
    Git g{repo.dir(), true, false};
    std::string want;
    for (int i = 1; i <= 1'000'000; ++i) want += std::to_string(i) + "\n";
    const auto before = open_descriptors();
    // About 7 MB in two bursts with a pause between: the first burst is handed over before git
    // ends, and the whole arrives in order across the parts of the file given back as read.
    std::string got;
    std::size_t pieces = 0, seen_before_pause = 0;
    bool pausing = false;
    auto done = g.run_streaming({"-c", "alias.gen=!seq 1 300000; touch paused; sleep 0.5; seq 300001 1000000", "gen"},
                                [&](std::string_view piece) {
                                    ++pieces;
                                    got += piece;
                                    if (!pausing && std::filesystem::exists(repo.dir() / "paused")) {
                                        pausing = true;
                                        seen_before_pause = got.size();
                                    }
                                });
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_TRUE(got == want) << got.size() << " of " << want.size();
    EXPECT_GT(pieces, 1u);
    EXPECT_GT(seen_before_pause, 0u);
    EXPECT_LT(seen_before_pause, want.size());
    EXPECT_EQ(open_descriptors(), before);

    // A failing git: its exit and standard error, after what it wrote was handed over.
    std::string partial;
    auto failed = g.run_streaming({"-c", "alias.fail=!echo some; echo why >&2; exit 3", "fail"},
                                  [&](std::string_view piece) { partial += piece; });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), Error::Kind::GitFailed);
    EXPECT_NE(failed.error().text().find("why"), std::string::npos) << failed.error().text();
    EXPECT_EQ(partial, "some\n");
    EXPECT_EQ(open_descriptors(), before);
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST(Runners, ManyChildrenAtOnceLeakNoDescriptors) {
    IsolatedRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto head = repo.head() + "\n";
    Git g{repo.dir(), false, false};
    auto before = open_descriptors();

    // One run keeps its standard input open (git sleeps before reading it) while dozens of others
    // start and end. Each child lists its own descriptors: a leaked pipe end from another run
    // would show there, and would also keep the long run's reader from ever seeing its end.
    std::string input(4 << 20, 'i');
    std::thread long_run([&] {
        auto out = g.run_stdin({"-c", "alias.slow=!sleep 1; wc -c", "slow"}, input);
        ASSERT_TRUE(out) << out.error().to_string();
        EXPECT_EQ(std::stoul(*out), input.size());
    });
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 4; ++i) {
                auto fds = g.run({"-c", "alias.fds=!ls /proc/$$/fd", "fds"});
                auto rev = g.run({"rev-parse", "HEAD"});
                if (!fds || *fds != "0\n1\n2\n" || !rev || *rev != head) ++failures;
                if (fds && *fds != "0\n1\n2\n") ADD_FAILURE() << *fds;
            }
        });
    }
    for (auto& t : threads) t.join();
    long_run.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(open_descriptors(), before);
}

TEST(Runners, SequencedEnvironmentOverridesAndCombinesStreams) {
    IsolatedRepo repo;
    Git g{repo.dir(), true, false};
    auto r = g.run_sequenced({"-c", "alias.both=!printf out; printf \" err $MARK https://u:p@h/\" >&2; exit 3", "both"},
                             {{"MARK", "set"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 3);
    EXPECT_EQ(r->second, "out err set https://\u2022\u2022\u2022@h/");
}

TEST(Runners, ProgressChildLeadsItsOwnProcessGroup) {
    IsolatedRepo repo;
    Git g{repo.dir(), true, false};
    auto child = g.spawn_progress({"-c", "alias.p=!echo progress >&2; sleep 30", "p"});
    ASSERT_TRUE(child);
    EXPECT_EQ(getpgid(child->pid()), child->pid());
    char buf[64];
    auto n = child->read_stderr(buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "progress\n");
    // Ending the group ends git and the shell it started.
    ASSERT_EQ(kill(-child->pid(), SIGTERM), 0);
    auto code = child->wait();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, -1);
}

}  // namespace
