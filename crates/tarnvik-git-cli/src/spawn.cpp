/*
 * Builds git command lines and their environment, runs them as child processes and turns their
 * results into values or readable errors. Git::command assembles a run from the base environment,
 * configuration overrides and hardened arguments; the run methods hand that to process::start and
 * process::collect, and differ in how they treat input, exit status and standard error. plain_git
 * skips the overrides, which lets push_targets query a repository while Git::command is still
 * deciding them. ProgressChild instead gives the caller a running git to read from and wait for.
 * The guards at the end check values before they become arguments.
 */
#include "tarnvik_git_cli/spawn.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>

#include "process.hpp"
#include "tarnvik_core/quote.hpp"
#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/untrusted.hpp"

// POSIX leaves this declaration to the program. removed_env walks it for variables whose names are
// numbered and so cannot be listed ahead.
extern char** environ;

namespace tarnvik_git_cli::spawn {

using tarnvik_core::Error;
using tarnvik_core::Result;
namespace fs = std::filesystem;

namespace {

// Variables that would point git at another repository, object store, configuration or program.
// An application started from a hook inherits several of them.
constexpr std::string_view kRemovedEnv[] = {
    "GIT_ASKPASS", "SSH_ASKPASS", "GIT_SSH", "GIT_SSH_COMMAND", "GIT_EXTERNAL_DIFF", "GIT_PAGER", "GIT_EDITOR",
    "GIT_SEQUENCE_EDITOR", "GIT_PROXY_COMMAND", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM",
    "GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR",
    "GIT_OBJECT_DIRECTORY", "GIT_NAMESPACE", "GIT_CONFIG", "GIT_CONFIG_COUNT", "GIT_QUARANTINE_PATH",
    "GIT_SHALLOW_FILE", "GIT_REPLACE_REF_BASE",
};

// Matches GIT_CONFIG_KEY_12, but neither the bare prefix GIT_CONFIG_KEY_ nor GIT_CONFIG_KEY_1x: at
// least one digit, and nothing but digits, must follow.
bool is_config_pair_var(std::string_view name) {
    for (std::string_view prefix : {"GIT_CONFIG_KEY_", "GIT_CONFIG_VALUE_"}) {
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos)
            return true;
    }
    return false;
}

// GIT_CONFIG_COUNT and the numbered pairs are named here and then set afresh by config_env, so a
// Command's removals have to be applied before its settings, or the overrides would be lost.
std::vector<std::string> removed_env() {
    std::vector<std::string> names(std::begin(kRemovedEnv), std::end(kRemovedEnv));
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv = *e;
        std::string_view name = kv.substr(0, kv.find('='));
        if (is_config_pair_var(name)) names.emplace_back(name);
    }
    return names;
}

// git's standard error as the page may see it: decoded, trimmed, credentials masked.
std::string clean_stderr(std::string_view bytes) {
    // trim returns a view into text, so the decoded string has to stay alive until the redaction
    // has made its own copy.
    auto text = tarnvik_core::text::decode_utf8_lossy(bytes);
    return tarnvik_core::url::redact_credentials(tarnvik_core::text::trim(text));
}

// The index lock of a work folder, when some git holds it.
std::optional<fs::path> held_index_lock(const std::optional<fs::path>& workdir) {
    if (!workdir) return std::nullopt;
    std::error_code ec;
    fs::path git_dir = *workdir / ".git";
    // In a linked work tree or a submodule ".git" is a file naming the real git folder, and the
    // index lock lies there. With /w/a/.git holding "gitdir: ../m/.git/worktrees/a", the lock
    // looked for is /w/a/../m/.git/worktrees/a/index.lock.
    if (!fs::is_directory(git_dir, ec)) {
        std::ifstream f(git_dir);
        std::string line;
        std::getline(f, line);
        if (!line.starts_with("gitdir: ")) return std::nullopt;
        fs::path named(line.substr(8));
        git_dir = named.is_relative() ? *workdir / named : named;
    }
    auto lock = git_dir / "index.lock";
    if (!fs::exists(lock, ec)) return std::nullopt;
    return lock;
}

// git's reason for failing: standard error, else what it printed (a commit with nothing staged
// says so on standard output), and a held index lock named plainly (a stash under contention
// fails without a word).
std::string reason_of(const std::optional<fs::path>& workdir, std::string_view err, std::string_view out, int code) {
    // The result is never empty. Standard error wins; failing that a held lock, with any printed
    // text in brackets; then the printed text alone; last the exit code, where a negative one
    // stands for a signal. A silent exit with 1 and no lock gives "exited with status 1".
    std::string reason = clean_stderr(err);
    if (reason.empty()) {
        std::string printed = clean_stderr(out);
        if (auto lock = held_index_lock(workdir)) {
            reason = fmt::format("another git process is working in this repository (it holds {}); try again when "
                                 "it has finished",
                                 lock->string());
            if (!printed.empty()) reason += fmt::format(" ({})", printed);
        } else if (!printed.empty()) {
            reason = std::move(printed);
        } else {
            reason = code < 0 ? std::string("ended by a signal") : fmt::format("exited with status {}", code);
        }
    }
    return reason;
}

Error failed(const std::optional<fs::path>& workdir, const Args& args, std::string_view err, std::string_view out,
             int code) {
    return Error::git_failed(fmt::format("git {}: {}", subcommand_of(args), reason_of(workdir, err, out, code)));
}

// This is an option of git itself, so it must stand before the subcommand. With it a file called
// "a[1].txt" is matched by that exact name and not as a pattern. subcommand_of steps over it, so
// error texts still name the real subcommand.
Args with_literal_pathspecs(const Args& args) {
    Args a;
    a.reserve(args.size() + 1);
    a.emplace_back("--literal-pathspecs");
    a.insert(a.end(), args.begin(), args.end());
    return a;
}

// A non-zero exit is not an error here: it comes back in Collected::code for each caller to judge.
// Without with_stdin the child gets a null input, so it cannot wait on the application's own
// standard input.
Result<process::Collected> run_collect(const Git& git, const Args& args, std::string_view input, bool with_stdin,
                                       const EnvPairs& extra_env = {}) {
    Command cmd = git.command(args);
    cmd.set_env.insert(cmd.set_env.end(), extra_env.begin(), extra_env.end());
    auto started = process::start(cmd, with_stdin ? process::Input::Pipe : process::Input::Null, process::Output::Capture);
    if (!started) return std::unexpected(started.error());
    return process::collect(*started, input);
}

// Path entries compare as paths: repeated and trailing slashes do not make two entries different.
std::string path_key(std::string_view entry) {
    // "/usr//bin/" becomes "/usr/bin", while "/" stays as it is because the last character is
    // never removed. The key serves only for comparing; the entry itself keeps its spelling.
    std::string key;
    for (char c : entry)
        if (!(c == '/' && !key.empty() && key.back() == '/')) key.push_back(c);
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

std::optional<std::string> getenv_opt(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// None means no address was found. Mixed is kept apart because harden_args takes a single
// local_push answer for the whole command, so Git::command refuses such a push.
enum class PushTargets { None, Local, Elsewhere, Mixed };

// Where a push goes: the remote named after "--" (or the first other argument), by its push
// addresses, or that argument as an address itself.
PushTargets push_targets(const fs::path& folder, const Args& args) {
    std::size_t i = 0;
    while (i < args.size() && args[i] != "push") ++i;
    std::optional<std::string> remote;
    // For {"push", "--force", "--", "origin", "main"} this picks "origin". If "push" is missing, i
    // is already past the end, the loop does not run and no remote is set.
    for (++i; i < args.size(); ++i) {
        if (args[i] == "--") {
            if (i + 1 < args.size()) remote = args[i + 1];
            break;
        }
        if (!args[i].empty() && args[i].front() != '-') {
            remote = args[i];
            break;
        }
    }
    std::vector<std::string> urls;
    if (remote) {
        auto out = tarnvik_core::text::decode_utf8_lossy(
            plain_git(folder, {"remote", "get-url", "--push", "--all", "--", *remote}));
        std::string_view rest = out;
        while (!rest.empty()) {
            auto nl = rest.find('\n');
            auto line = tarnvik_core::text::trim(rest.substr(0, nl));
            if (!line.empty()) urls.emplace_back(line);
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
        // plain_git returns nothing when the name is not a configured remote. The argument is then
        // judged as an address, as in a push straight to a path.
        if (urls.empty()) urls.push_back(*remote);
    } else {
        // No remote named: git pushes to the branch's remote; judge by every push address.
        auto out = tarnvik_core::text::decode_utf8_lossy(
            plain_git(folder, {"config", "-z", "--get-regexp", "^remote\\..*\\.(push)?url$"}));
        for (const auto& e : untrusted::parse_config_list(out)) urls.push_back(e.value);
    }
    bool local = false, elsewhere = false;
    for (const auto& u : urls) (untrusted::is_local_address(u) ? local : elsewhere) = true;
    if (local && elsewhere) return PushTargets::Mixed;
    return local ? PushTargets::Local : elsewhere ? PushTargets::Elsewhere : PushTargets::None;
}

}  // namespace

const std::vector<std::string>& fixed_path_dirs() {
    static const std::vector<std::string> dirs = {"/usr/local/bin", "/usr/bin", "/bin"};
    return dirs;
}

// The order is fixed folders, then those under home, then the inherited path, and the first of
// equal entries stays. With fixed {/usr/bin, /bin}, home /h and path "/bin/:/opt/x" the result is
// "/usr/bin:/bin:/h/.local/bin:/h/bin:/opt/x".
std::string augmented_path_from(const std::vector<std::string>& fixed, const std::optional<std::string>& home,
                                const std::optional<std::string>& path) {
    std::vector<std::string> entries = fixed;
    if (home) {
        entries.push_back((fs::path(*home) / ".local/bin").string());
        entries.push_back((fs::path(*home) / "bin").string());
    }
    if (path) {
        std::string_view rest = *path;
        // Ends on a missing colon rather than on empty text, so that what follows the last colon
        // counts even when empty: "/a:" yields "/a" and "".
        while (true) {
            auto colon = rest.find(':');
            entries.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::vector<std::string> kept, keys;
    for (auto& e : entries) {
        auto key = path_key(e);
        bool seen = false;
        for (auto& k : keys)
            if (k == key) { seen = true; break; }
        if (seen) continue;
        keys.push_back(std::move(key));
        kept.push_back(std::move(e));
    }
    std::string joined;
    for (auto& e : kept) {
        // A folder name with a colon, which HOME can bring in, cannot be written in PATH: it would
        // be read as two entries. The extension is then dropped and the inherited path returned
        // unchanged.
        if (e.find(':') != std::string::npos) return path.value_or("");
        // joined can still be empty after the first entry when that entry is empty, so position is
        // tested as well: {"", "/a"} gives ":/a".
        if (!joined.empty() || &e != &kept.front()) joined += ':';
        joined += e;
    }
    return joined;
}

std::string augmented_path() { return augmented_path_from(fixed_path_dirs(), getenv_opt("HOME"), getenv_opt("PATH")); }

std::vector<ConfigPair> always_config_overrides(bool remote_access) {
    // ":" is the shell's do-nothing command, so a git that opens an editor carries on at once with
    // the text it has, and "cat" passes output through without waiting for a key. The ext
    // transport runs a command named in the address, hence "never".
    std::vector<ConfigPair> o = {
        {"core.editor", ":"},
        {"core.pager", "cat"},
        {"protocol.ext.allow", "never"},
        // Output in the shape the parsers read, whatever the user configured.
        {"core.quotePath", "false"},
        {"log.showSignature", "false"},
        {"diff.noprefix", "false"},
        {"diff.mnemonicPrefix", "false"},
        {"diff.suppressBlankEmpty", "false"},
        {"color.ui", "false"},
        {"grep.column", "false"},
        {"i18n.logOutputEncoding", "UTF-8"},
    };
    if (!remote_access) {
        // An empty core.sshCommand makes git 2.39 fail with "cannot run"; plain ssh is what git
        // runs when nothing is configured.
        o.emplace_back("core.sshCommand", "ssh");
        o.emplace_back("credential.helper", "");
    }
    return o;
}

// A single pair core.pager and cat becomes GIT_CONFIG_COUNT=1, GIT_CONFIG_KEY_0=core.pager and
// GIT_CONFIG_VALUE_0=cat. Numbering starts at 0 and must run without gaps up to the count, because
// git rejects the configuration when a counted pair is missing.
EnvPairs config_env(const std::vector<ConfigPair>& overrides) {
    EnvPairs env;
    env.reserve(overrides.size() * 2 + 1);
    env.emplace_back("GIT_CONFIG_COUNT", std::to_string(overrides.size()));
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        env.emplace_back(fmt::format("GIT_CONFIG_KEY_{}", i), overrides[i].first);
        env.emplace_back(fmt::format("GIT_CONFIG_VALUE_{}", i), overrides[i].second);
    }
    return env;
}

// The value after "-c" is skipped with it, or it would be taken for the subcommand: {"-c", "a=b",
// "push"} gives "push". The view points into args, so args must outlive it. Empty when there are
// only options.
std::string_view subcommand_of(const Args& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (a == "-c") {
            ++i;
            continue;
        }
        if (a.empty() || a.front() != '-') return a;
    }
    return {};
}

namespace {

// git with the environment every run gets (C locale, no prompts, the extended PATH, the
// variables that could redirect git removed), run in `folder` when one is given.
Command base_command(const std::optional<fs::path>& folder) {
    Command cmd;
    cmd.program = "git";
    cmd.unset_env = removed_env();
    cmd.set_env = {{"LC_ALL", "C"}, {"GIT_TERMINAL_PROMPT", "0"}, {"PATH", augmented_path()},
                   {"SSH_ASKPASS_REQUIRE", "never"}};
    if (folder) {
        // "-C" is applied after the child has entered its working folder: a relative folder
        // would be entered twice.
        std::error_code ec;
        auto dir = folder->is_absolute() ? *folder : fs::absolute(*folder, ec);
        cmd.args.emplace_back("-C");
        cmd.args.push_back(dir.string());
        cmd.cwd = dir;
    }
    return cmd;
}

}  // namespace

// Never fails by itself: a reason not to run is put in the Command's refusal field and travels
// with it to process::start. For an untrusted push this may itself run git, to read the push
// addresses.
Command Git::command(const Args& args) const {
    Command cmd = base_command(workdir);
    // Keeps reading commands such as status from taking the index lock just to refresh the index,
    // which could make a git the user runs at the same moment fail.
    cmd.set_env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
    // git flushes after every record when writing to a pipe unless told not to.
    cmd.set_env.emplace_back("GIT_FLUSH", "0");
    // Without a folder the child would start in the application's own working folder, which may
    // lie inside a repository whose configuration git would then read.
    if (!workdir && outside_repositories) {
        cmd.cwd = fs::path("/");
        cmd.set_env.emplace_back("GIT_CEILING_DIRECTORIES", "/");
    }
    // Overrides travel in the environment, key and value apart: "-c key=value" is split at the
    // first "=", which a repository's subsection may hold.
    std::vector<ConfigPair> overrides;
    auto add_overrides = [&](std::vector<ConfigPair> list) {
        overrides.insert(overrides.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    };
    // These stay false for a trusted repository, yet harden_args is called in both cases.
    bool upload = false, receive = false, local_push = false;
    if (trusted) {
        add_overrides(always_config_overrides(remote_access));
    } else {
        // Pointing hooksPath at an empty folder keeps the repository's hooks from running, and
        // fsmonitor can name a program that git starts. For keys with a single value git takes the
        // last one given, so the repository's own overrides, added after these, have the final
        // say.
        add_overrides({{"core.hooksPath", std::string(empty_hooks_dir::DIR)}, {"core.fsmonitor", "false"}});
        add_overrides(always_config_overrides(remote_access));
        if (workdir) {
            auto local = local_overrides(*workdir, remote_access);
            add_overrides(std::move(local.overrides));
            upload = local.upload_pack;
            receive = local.receive_pack;
            cmd.refusal = untrusted::refusal(args, upload, local.promisor, local.unneutralizable);
            // Looking up addresses costs another git process, so it is done only for a push that
            // has not been refused already.
            if (!cmd.refusal && subcommand_of(args) == "push") {
                auto target = push_targets(*workdir, args);
                if (target == PushTargets::Mixed)
                    cmd.refusal = "refusing to push from an untrusted repository to a remote that is both on this "
                                  "machine and elsewhere; push to each address on its own";
                local_push = target == PushTargets::Local;
            }
        }
    }
    auto env = config_env(overrides);
    cmd.set_env.insert(cmd.set_env.end(), std::make_move_iterator(env.begin()), std::make_move_iterator(env.end()));
    // Appended after the "-C" pair from base_command, which has to precede the subcommand.
    auto hardened = untrusted::harden_args(args, upload, receive, local_push);
    cmd.args.insert(cmd.args.end(), std::make_move_iterator(hardened.begin()), std::make_move_iterator(hardened.end()));
    return cmd;
}

// Any non-zero exit becomes an error. Callers for whom a status is an answer, such as ref_exists
// and is_ancestor, use run_with_stderr instead.
Result<std::string> Git::run(const Args& args) const {
    auto c = run_collect(*this, args, {}, false);
    if (!c) return std::unexpected(c.error());
    if (c->code != 0) return std::unexpected(failed(workdir, args, c->err, c->out, c->code));
    return std::move(c->out);
}

// Output already passed to on_output is not taken back when git fails later, so the caller must be
// ready to discard it. None is kept here, which is why the error is built without printed text.
Result<void> Git::run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output) const {
    auto started = process::start(command(args), process::Input::Null, process::Output::Stream);
    if (!started) return std::unexpected(started.error());
    auto c = process::collect(*started, {}, &on_output);
    if (!c) return std::unexpected(c.error());
    if (c->code != 0) return std::unexpected(failed(workdir, args, c->err, {}, c->code));
    return {};
}

Result<std::string> Git::run_paths(const Args& args) const { return run(with_literal_pathspecs(args)); }

Result<void> Git::run_paths_streaming(const Args& args, const std::function<void(std::string_view)>& on_output) const {
    return run_streaming(with_literal_pathspecs(args), on_output);
}

// An error here means git could not be started or collected. A failed git comes back as Finished
// with its code and a non-empty reason; after a success the text holds warnings, if there were
// any.
Result<Finished> Git::run_with_stderr(const Args& args) const {
    auto c = run_collect(*this, args, {}, false);
    if (!c) return std::unexpected(c.error());
    std::string err = c->code == 0 ? clean_stderr(c->err) : reason_of(workdir, c->err, c->out, c->code);
    return Finished{std::move(c->out), c->code, std::move(err)};
}

Result<Finished> Git::run_paths_with_status(const Args& args) const {
    auto c = run_collect(*this, with_literal_pathspecs(args), {}, false);
    if (!c) return std::unexpected(c.error());
    return Finished{std::move(c->out), c->code, {}};
}

Result<Finished> Git::run_stdin_with_stderr(const Args& args, std::string_view input) const {
    auto c = run_collect(*this, args, input, true);
    if (!c) return std::unexpected(c.error());
    // A git that failed says why on standard error; that beats the broken pipe it caused.
    if (c->code == 0 && c->write_errno != 0) return std::unexpected(Error::io_errno(c->write_errno));
    std::string err = c->code == 0 ? clean_stderr(c->err) : reason_of(workdir, c->err, c->out, c->code);
    return Finished{std::move(c->out), c->code, std::move(err)};
}

Result<std::string> Git::run_stdin(const Args& args, std::string_view input) const {
    auto c = run_collect(*this, args, input, true);
    if (!c) return std::unexpected(c.error());
    // The exit status comes before the write error, as in run_stdin_with_stderr. A write error
    // with status 0 means git stopped before taking the whole input, so its output does not answer
    // all of it.
    if (c->code != 0) return std::unexpected(failed(workdir, args, c->err, c->out, c->code));
    if (c->write_errno != 0) return std::unexpected(Error::io_errno(c->write_errno));
    return std::move(c->out);
}

// Standard output comes first and standard error after it, not interleaved as they were written. A
// non-zero code is part of the result, not an error.
Result<std::pair<int, std::string>> Git::run_sequenced(const Args& args, const EnvPairs& env) const {
    auto c = run_collect(*this, args, {}, false, env);
    if (!c) return std::unexpected(c.error());
    auto text = tarnvik_core::text::decode_utf8_lossy(c->out);
    text += tarnvik_core::text::decode_utf8_lossy(c->err);
    return std::pair{c->code, tarnvik_core::url::redact_credentials(text)};
}

// The child's pid and the reading end of its standard error pass to the ProgressChild, which from
// then on has to close the one and reap the other.
Result<ProgressChild> Git::spawn_progress(const Args& args) const {
    auto started = process::start(command(args), process::Input::Null, process::Output::Progress);
    if (!started) return std::unexpected(started.error());
    return ProgressChild(started->pid, started->err);
}

// An empty result can mean a failed start, a non-zero exit or simply no output; callers cannot
// tell these apart.
std::string plain_git(const fs::path& folder, const Args& args) {
    Command cmd = base_command(folder);
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    auto started = process::start(cmd, process::Input::Null, process::Output::Capture);
    if (!started) return {};
    auto c = process::collect(*started, {});
    if (!c || c->code != 0) return {};
    return std::move(c->out);
}

// The source is emptied, or both destructors would close the same descriptor and kill the same
// child.
ProgressChild::ProgressChild(ProgressChild&& o) noexcept : pid_(o.pid_), err_(o.err_) {
    o.pid_ = -1;
    o.err_ = -1;
}

ProgressChild& ProgressChild::operator=(ProgressChild&& o) noexcept {
    // Without this test a self-move would kill the object's own child.
    if (this != &o) {
        release();
        pid_ = std::exchange(o.pid_, -1);
        err_ = std::exchange(o.err_, -1);
    }
    return *this;
}

ProgressChild::~ProgressChild() { release(); }

// The negative pid signals the whole process group, so helpers git started, such as ssh, end too;
// the child must lead its own group. Killing comes before waiting, or waitpid could block until
// git finished by itself. The test for pid_ > 0 matters: 0 would signal the application's own
// group, and -1 would turn into pid 1.
void ProgressChild::release() noexcept {
    if (err_ >= 0) close(err_);
    err_ = -1;
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        int st = 0;
        while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

// Returns 0 at the end of the stream and -1 on failure with errno set. The bytes are raw, neither
// decoded nor masked as clean_stderr does, and one read may stop in the middle of a line.
long ProgressChild::read_stderr(char* buf, std::size_t size) {
    while (true) {
        ssize_t n = ::read(err_, buf, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

// After a success pid_ is cleared so that release cannot signal a number the system has since
// given to another process; a second call then reports ECHILD. If waiting fails, pid_ stays and
// the destructor still kills and reaps.
Result<int> ProgressChild::wait() {
    if (pid_ <= 0) return std::unexpected(Error::io_errno(ECHILD));
    auto code = process::wait_for(pid_);
    if (code) pid_ = -1;
    return code;
}

}  // namespace tarnvik_git_cli::spawn

namespace tarnvik_git_cli {

using tarnvik_core::Error;

namespace {
std::optional<Error> refuse(std::string_view what, std::string_view value) {
    return Error::git_failed(fmt::format("refusing option-shaped or empty {}: {}", what,
                                         tarnvik_core::quote::debug_literal(value)));
}
}  // namespace

// All guards return nothing when the value may be used and the error otherwise. "main" passes,
// while "--all" is refused because git would read it as an option.
std::optional<Error> guard_ref(std::string_view value) {
    if (value.empty() || value.front() == '-') return refuse("ref/remote", value);
    return std::nullopt;
}

std::optional<Error> guard_refs(std::initializer_list<std::string_view> values) {
    for (auto v : values)
        if (auto e = guard_ref(v)) return e;
    return std::nullopt;
}

std::optional<Error> guard_path(std::string_view value) {
    if (value.empty() || value.front() == '-') return refuse("path", value);
    return std::nullopt;
}

// An empty value passes here, unlike in guard_path; only a leading dash is refused.
std::optional<Error> guard_tree_dir(std::string_view value) {
    if (!value.empty() && value.front() == '-')
        return Error::git_failed(
            fmt::format("refusing option-shaped path: {}", tarnvik_core::quote::debug_literal(value)));
    return std::nullopt;
}

}  // namespace tarnvik_git_cli
