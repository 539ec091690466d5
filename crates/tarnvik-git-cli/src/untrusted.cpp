/*
 * Reads the configuration a repository brings with it and works out which settings to override,
 * which options to add to a git command and which commands to turn down. local_entries supplies
 * the entries, either from a cache shared under a mutex or by running git again, and the deciding
 * functions work on those entries, some of them together with the user's own scopes.
 * local_overrides joins these steps for a run. trust_report takes the same decisions with network
 * access assumed and no user values, and adds the hooks it finds.
 */
#include "tarnvik_git_cli/untrusted.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <mutex>

#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/spawn.hpp"

namespace tarnvik_git_cli::untrusted {

namespace fs = std::filesystem;
using spawn::plain_git;

// Cuts at the first and the last dot, because a subsection may hold dots itself:
// "submodule.libs.core.path" gives section "submodule", subsection "libs.core" and name "path". In
// "core.editor" both dots are the same one, so the subsection stays unset. A key without a dot
// becomes the section, with an empty name.
KeyParts split_key(std::string_view key) {
    auto first = key.find('.');
    if (first == std::string_view::npos) return {key, std::nullopt, {}};
    auto last = key.rfind('.');
    KeyParts p{key.substr(0, first), std::nullopt, key.substr(last + 1)};
    if (last != first) p.subsection = key.substr(first + 1, last - first - 1);
    return p;
}

namespace {

// With -z git prints the key, a newline and the value. The cut is at the first newline, so a value
// with line breaks stays whole. A setting written without "=" has no newline and comes out with an
// empty value, just like one set to nothing.
Entry parse_record(std::string_view piece) {
    auto nl = piece.find('\n');
    if (nl == std::string_view::npos) return {std::string(piece), {}};
    return {std::string(piece.substr(0, nl)), std::string(piece.substr(nl + 1))};
}

// Hands over views into the text: "a\0b\0" gives "a" and "b" with no empty piece at the end, and a
// last piece without its NUL is still handed over. Empty pieces in the middle are passed on as
// well, which the scoped parser needs to keep its pairs in step.
template <class F>
void for_each_nul_piece(std::string_view text, F&& f) {
    while (!text.empty()) {
        auto nul = text.find('\0');
        f(text.substr(0, nul));
        if (nul == std::string_view::npos) break;
        text.remove_prefix(nul + 1);
    }
}

}  // namespace

std::vector<Entry> parse_config_list(std::string_view text) {
    std::vector<Entry> out;
    for_each_nul_piece(text, [&](std::string_view piece) {
        if (!piece.empty()) out.push_back(parse_record(piece));
    });
    return out;
}

// Scopes and records alternate in the text, so the first piece of a pair is held in scope until
// its record arrives: "local\0core.bare\nfalse\0" gives the scope "local" with key "core.bare" and
// value "false". A scope at the end with no record after it is dropped.
std::vector<std::pair<std::string, Entry>> parse_scoped_config_list(std::string_view text) {
    std::vector<std::pair<std::string, Entry>> out;
    std::optional<std::string> scope;
    for_each_nul_piece(text, [&](std::string_view piece) {
        if (!scope) {
            scope = std::string(piece);
            return;
        }
        if (!piece.empty()) out.emplace_back(std::move(*scope), parse_record(piece));
        // Moving the string out leaves the optional engaged; without this reset the next scope
        // would be read as a record. It also runs for an empty record, so later pairs stay
        // aligned.
        scope.reset();
    });
    return out;
}

namespace {

// What the files involved looked like when the entries were read; a cached list is used only while
// every one of them is unchanged.
struct Stamp {
    std::string path;
    bool exists = false;
    std::int64_t sec = 0;
    std::int64_t nsec = 0;
    bool operator==(const Stamp&) const = default;
};

// A file that cannot be read by stat keeps exists false and zero times. That is a stamp too, so a
// file created later no longer matches it and the cached list lapses.
Stamp stamp_of(const fs::path& p) {
    struct stat st {};
    Stamp s{p.string()};
    if (stat(p.c_str(), &st) == 0) {
        s.exists = true;
        s.sec = st.st_mtim.tv_sec;
        s.nsec = st.st_mtim.tv_nsec;
    }
    return s;
}

struct CachedEntries {
    std::vector<Stamp> stamps;
    std::vector<Entry> entries;
};

// The map returned by cache() is shared between threads, so hold this mutex for as long as a
// reference or iterator into it is in use.
std::mutex& cache_mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, CachedEntries>& cache() {
    static std::map<std::string, CachedEntries> c;
    return c;
}

const std::string kListArgs[] = {"config", "--show-scope", "--includes", "-z", "--list"};

// Every scope git reads in this folder; the local and worktree scopes are the repository's own
// (`config --local` alone skips config.worktree).
std::vector<std::pair<std::string, Entry>> all_scopes(const fs::path& folder) {
    return parse_scoped_config_list(plain_git(folder, {std::begin(kListArgs), std::end(kListArgs)}));
}

bool is_repository_scope(std::string_view scope) { return scope == "local" || scope == "worktree"; }

// The git folders of the submodules kept under a modules folder, nested ones included.
void submodule_dirs(const fs::path& modules, std::vector<fs::path>& out, std::vector<Stamp>& stamps, int depth = 0) {
    std::error_code ec;
    // The depth limit ends the walk even when links make the folders loop, since is_directory
    // follows links. Folders that are only part of a submodule name count towards it too.
    if (depth > 8 || !fs::is_directory(modules, ec)) return;
    // Adding or removing a direct child changes the folder's own time, so stamping the folder
    // makes a cached list lapse when a submodule appears here.
    stamps.push_back(stamp_of(modules));
    for (fs::directory_iterator it(modules, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& p = it->path();
        if (!it->is_directory(ec)) continue;
        // A config file together with HEAD marks a git folder. From there the walk goes on only in
        // its "modules" folder, so objects and refs are not searched.
        if (fs::is_regular_file(p / "config", ec) && fs::exists(p / "HEAD", ec)) {
            out.push_back(p);
            submodule_dirs(p / "modules", out, stamps, depth + 1);
        } else {
            // Submodule names may hold slashes: their folders nest.
            submodule_dirs(p, out, stamps, depth + 1);
        }
    }
}

struct Read {
    std::vector<Entry> entries;
    std::vector<Stamp> stamps;
    bool cacheable = true;
};

// Returns just the first line, without trailing carriage returns and spaces. A missing file gives
// an empty string, which git_dirs takes as "no such pointer".
std::string read_small_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string s;
    std::getline(f, s);
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The work tree's git folder and the folder its work trees share: ".git" itself, or for a ".git"
// file (linked work trees, submodules) the folder it names and that folder's "commondir".
std::optional<std::pair<fs::path, fs::path>> git_dirs(const fs::path& folder) {
    std::error_code ec;
    fs::path dotgit = folder / ".git";
    if (fs::is_directory(dotgit, ec)) return std::pair{dotgit, dotgit};
    auto line = read_small_file(dotgit);
    if (!line.starts_with("gitdir: ")) return std::nullopt;
    fs::path git_dir(line.substr(8));
    if (git_dir.is_relative()) git_dir = folder / git_dir;
    // A relative gitdir starts from the work tree, a relative commondir from the git folder. For
    // example "gitdir: /src/app/.git/worktrees/fix" with a commondir of "../.." gives
    // /src/app/.git/worktrees/fix/../.. as the shared folder, which is /src/app/.git.
    fs::path common = git_dir;
    if (auto c = read_small_file(git_dir / "commondir"); !c.empty())
        common = fs::path(c).is_relative() ? git_dir / c : fs::path(c);
    return std::pair{git_dir, common};
}

Read read_repository_entries(const fs::path& folder) {
    Read r;
    std::error_code ec;
    auto dirs = git_dirs(folder);
    fs::path git_dir = dirs ? dirs->first : folder / ".git";
    fs::path common = dirs ? dirs->second : git_dir;
    // Stamps for the main files are taken before git reads them: a change in between then leaves
    // an old stamp behind, and the next lookup reads again. The shared config must stay the first
    // stamp, because the cacheable test below looks at front().
    r.stamps.push_back(stamp_of(common / "config"));
    r.stamps.push_back(stamp_of(git_dir / "config.worktree"));
    if (git_dir != folder / ".git") r.stamps.push_back(stamp_of(folder / ".git"));
    // Without a git folder found here, or without its config file, the stamps do not cover what
    // git may read from elsewhere, so the result is not kept.
    if (!dirs || !r.stamps.front().exists) r.cacheable = false;

    for (auto& [scope, e] : all_scopes(folder))
        if (is_repository_scope(scope)) r.entries.push_back(std::move(e));

    // A command that recurses into submodules (status does) runs git there with the submodule's
    // own configuration; its programs must be disarmed as well.
    std::vector<fs::path> subs;
    submodule_dirs(common / "modules", subs, r.stamps);
    // Submodules whose git folder sits inside their own work tree (copied or very old checkouts).
    auto gitmodules = stamp_of(folder / ".gitmodules");
    r.stamps.push_back(gitmodules);
    if (gitmodules.exists) {
        auto listed = parse_config_list(plain_git(
            folder, {"config", "--file", ".gitmodules", "-z", "--get-regexp", "^submodule\\..*\\.path$"}));
        for (const auto& e : listed) {
            if (e.value.empty()) continue;
            auto embedded = folder / e.value / ".git";
            // The stamp is taken whatever is found, so a folder put here later is noticed. Only a
            // real directory is added to subs; a ".git" file merely points to a git folder
            // somewhere else.
            r.stamps.push_back(stamp_of(embedded));
            if (fs::is_directory(embedded, ec)) subs.push_back(embedded);
        }
    }
    for (const auto& sub : subs) {
        for (const char* name : {"config", "config.worktree"}) {
            fs::path file = sub / name;
            auto st = stamp_of(file);
            r.stamps.push_back(st);
            if (!st.exists) continue;
            // Git leaves include directives alone when --file is given, so --includes has to be
            // asked for. The submodule mark set below lets neutralize tell these entries from the
            // repository's own when both set the same key.
            auto list = parse_config_list(plain_git(folder, {"config", "--file", file.string(), "--includes", "-z", "--list"}));
            for (auto& e : list) e.submodule = true;
            r.entries.insert(r.entries.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        }
    }
    // Included files have no stamp, so a change in one of them would go unnoticed. An entry list
    // that uses includes is therefore read anew on the next call.
    for (const auto& e : r.entries)
        if (e.key.starts_with("include.") || e.key.starts_with("includeif.")) r.cacheable = false;
    return r;
}

bool same_stamps(const std::vector<Stamp>& cached) {
    for (const auto& s : cached)
        if (!(stamp_of(s.path) == s)) return false;
    return true;
}

// The whole command has to match: "git-lfs smudge -- %f" is kept, while the same command with one
// more option, or with a path in front of it, is not.
constexpr std::array<std::string_view, 7> kAllowedFilters = {
    "git-crypt clean",     "git-crypt smudge",     "\"git-crypt\" clean", "\"git-crypt\" smudge",
    "git-lfs clean -- %f", "git-lfs smudge -- %f", "git-lfs filter-process",
};

bool is_allowed_filter(std::string_view v) {
    for (auto a : kAllowedFilters)
        if (a == v) return true;
    return false;
}

fs::path canonical_or_same(const fs::path& p) {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    return ec ? p : c;
}

// Compares whole path components, so /work/app2 is not inside /work/app although the text begins
// the same way. A path counts as inside itself. Neither path is resolved here; the caller does
// that first.
bool path_inside(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// A signing program stays when it is an existing file outside the work tree, named absolutely.
bool signing_program_kept(std::string_view value, const fs::path& folder) {
    fs::path p(value);
    if (!p.is_absolute()) return false;
    struct stat st {};
    if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Links are resolved on both sides, so a link outside the work tree that leads to a file
    // within it does not count as outside.
    return !path_inside(canonical_or_same(p), canonical_or_same(folder));
}

// The one repository ssh command kept on network runs: the form written when the user picks a key.
bool ssh_command_kept(std::string_view value) {
    auto key = tarnvik_core::sshcfg::parse_ssh_identity(value);
    if (!key) return false;
    // Git hands the ssh command to a shell, so a key path with quotes, "$" or other characters
    // special to the shell is turned down. The last step rebuilds the command from the path alone
    // and compares, so anything added around it makes the comparison fail.
    if (key->find_first_of("\n\r\"$&';<>\\`|") != std::string::npos) return false;
    return tarnvik_core::sshcfg::build_ssh_command(*key) == value;
}

// The last match wins, as in git: with the same key in system and global scope, the global value
// comes back because git lists it later. Entries from other scopes are passed over, so a
// repository value cannot return as the user's.
std::optional<std::string> user_last(const std::vector<std::pair<std::string, Entry>>& user, std::string_view key) {
    std::optional<std::string> v;
    for (const auto& [scope, e] : user)
        if ((scope == "system" || scope == "global") && e.key == key) v = e.value;
    return v;
}

// The first variable with a non-empty value wins. With HTTPS_PROXY set to nothing and ALL_PROXY
// set to a proxy, the result is the value of ALL_PROXY.
std::optional<std::string> env_proxy() {
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "http_proxy", "ALL_PROXY", "all_proxy"}) {
        const char* v = std::getenv(name);
        if (v && *v) return std::string(v);
    }
    return std::nullopt;
}

// Network settings the repository may not choose: where the user's own configuration has the
// setting, the user's value comes back; otherwise git's default.
constexpr std::string_view kHttpNames[] = {
    "sslverify",   "proxy",          "sslcainfo",      "proxysslcainfo", "sslcapath",       "cookiefile",
    "savecookies", "extraheader",    "curloptresolve", "proxyauthmethod", "sslversion",     "sslcipherlist",
    "delegation",  "followredirects", "emptyauth",     "sslcert",        "sslkey",          "proxysslcert",
    "proxysslkey",
};

// Files that hold a client certificate or its key: an override can only name another file, so
// without one of the user's own they cannot be disarmed.
bool is_identity_file(std::string_view name) {
    return name == "sslcert" || name == "sslkey" || name == "proxysslcert" || name == "proxysslkey";
}

// Git prints section and setting names in lower case, so the table is in lower case too. The
// subsection is not looked at: the plain "http.sslverify" and a form with a URL in the middle both
// match.
bool is_http_key(const KeyParts& p) {
    if (p.section != "http") return false;
    return std::find(std::begin(kHttpNames), std::end(kHttpNames), p.name) != std::end(kHttpNames);
}

// The value git uses when nothing names a setting, for the settings whose default is a value.
std::optional<std::string> http_default(std::string_view name) {
    // Gives nothing for the certificate and key files; neutralize_http then adds no override, and
    // unneutralizable names the key instead.
    if (name == "sslverify") return "true";
    if (name == "proxy") return env_proxy().value_or("");
    if (name == "sslcainfo" || name == "proxysslcainfo") return "/etc/ssl/certs/ca-certificates.crt";
    if (name == "sslcapath") return "/etc/ssl/certs";
    if (name == "cookiefile" || name == "sslversion" || name == "sslcipherlist") return "";
    if (name == "savecookies") return "false";
    if (name == "proxyauthmethod") return "anyauth";
    if (name == "delegation") return "none";
    if (name == "followredirects") return "initial";
    if (name == "emptyauth") return "auto";
    return std::nullopt;
}

// The user's value for a per-URL or per-remote key: the same key, else the plain http one.
std::optional<std::string> user_value(const std::vector<std::pair<std::string, Entry>>& user, std::string_view key,
                                      std::string_view name) {
    // A key such as "remote.origin.proxy" is looked up under that name first and then as
    // "http.proxy", so the user's narrower setting goes before the general one.
    if (auto v = user_last(user, key)) return v;
    return user_last(user, fmt::format("http.{}", name));
}

// The override uses the very key the repository wrote. A per-URL setting beats the plain one in
// git, so an override of "http.proxy" alone would leave the per-URL proxy in force.
void neutralize_http(const Entry& e, std::string_view name, const std::vector<std::pair<std::string, Entry>>& user,
                     std::vector<Override>& out) {
    if (name == "extraheader" || name == "curloptresolve") {
        // Lists: an empty value clears them, then the user's own entries come back.
        out.push_back({e.key, ""});
        for (const auto& [scope, u] : user)
            if ((scope == "system" || scope == "global") && u.key == fmt::format("http.{}", name))
                out.push_back({e.key, u.value});
        return;
    }
    auto v = user_value(user, e.key, name);
    if (!v) v = http_default(name);
    if (v) out.push_back({e.key, *v});
}

// A remote helper name git looks up on the search path; anything else (a "/" makes git run a
// file of the work tree) is cleared, which leaves git unable to start any helper.
bool plain_helper_name(std::string_view v) {
    if (v.empty()) return true;
    for (char c : v)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

// Whether neutralising needs the user's own scopes: local credential helpers and network settings
// on network runs, and an ssh signing key command on any run.
bool needs_user_scopes(const std::vector<Entry>& entries, bool remote_access) {
    // The first entry that needs the user's scopes settles the answer, and when none does, the
    // caller skips one more git run. A new case in neutralize that reads the user list needs its
    // condition here too, or it will be given an empty list.
    for (const auto& e : entries) {
        auto p = split_key(e.key);
        if (p.section == "gpg" && p.name == "defaultkeycommand") return true;
        if (e.submodule && ((p.section == "gpg" && p.name == "program") || (p.section == "core" && p.name == "sshcommand")))
            return true;
        if (!remote_access) continue;
        // The two tests may share a dot, so the plain "credential.helper" matches as well as a
        // form with a URL in the middle.
        if (e.key.size() >= 11 && e.key.starts_with("credential.") && e.key.ends_with(".helper")) return true;
        if (is_http_key(p)) return true;
        if (p.section == "remote" && p.subsection && (p.name == "proxy" || p.name == "proxyauthmethod")) return true;
    }
    return false;
}

// What the repository itself would use for a key a submodule also sets: its own last value when
// that one is kept, else the user's (the repository's own unkept value is replaced anyway).
template <class Kept>
std::optional<std::string> own_value(const std::vector<Entry>& entries, const std::vector<std::pair<std::string, Entry>>& user,
                                     std::string_view key, Kept kept) {
    // An override is tied to a key and not to a folder, so replacing a submodule's value could
    // also displace the repository's. Three outcomes follow: an own value that is kept comes back
    // as it is, an own value that is not kept gives nothing and the caller uses its default, and
    // without an own value the user's last one is used.
    std::optional<std::string> own;
    for (const auto& e : entries)
        if (!e.submodule && e.key == key) own = std::string(tarnvik_core::text::trim(e.value));
    if (own) return kept(*own) ? own : std::nullopt;
    return user_last(user, key);
}

}  // namespace

std::vector<Entry> local_entries(const fs::path& folder) {
    const std::string key = folder.string();
    std::optional<CachedEntries> hit;
    {
        // The cached list is copied under the lock and its stamps are checked after the lock is
        // released, so file lookups do not hold up other threads. Two threads may then read the
        // same folder at once; the later one replaces the stored list.
        std::lock_guard lock(cache_mutex());
        if (auto it = cache().find(key); it != cache().end()) hit = it->second;
    }
    if (hit && same_stamps(hit->stamps)) return std::move(hit->entries);
    auto r = read_repository_entries(folder);
    if (r.cacheable) {
        std::lock_guard lock(cache_mutex());
        cache()[key] = CachedEntries{r.stamps, r.entries};
    }
    return std::move(r.entries);
}

// Overrides come out in the order they are to be applied, and that order matters: for list
// settings an empty value has to precede the values that are put back. Settings which match no
// branch get no override.
std::vector<Override> neutralize(const std::vector<Entry>& entries, const fs::path& folder, bool remote_access,
                                 const std::vector<std::pair<std::string, Entry>>& user) {
    std::vector<Override> out;
    bool helper_seen = false;
    auto set = [&](const Entry& e, std::string_view v) { out.push_back({e.key, std::string(v)}); };
    for (const auto& e : entries) {
        auto p = split_key(e.key);
        auto value = tarnvik_core::text::trim(e.value);
        if (p.section == "credential" && p.name == "helper") {
            if (!remote_access) continue;
            // A helper tied to a URL is cleared under its own key. The general list is reset once,
            // after the loop, however many helpers were seen.
            if (p.subsection) set(e, "");
            helper_seen = true;
        } else if (p.section == "submodule" && p.subsection && p.name == "update") {
            // A value starting with "!" makes git run the rest as a command, so it becomes
            // "checkout". Other values, such as "merge" or "rebase", are left alone.
            if (!value.empty() && value.front() == '!') set(e, "checkout");
        } else if (p.section == "sequence" && p.name == "editor") {
            set(e, ":");
        } else if (p.section == "filter" && p.subsection && (p.name == "clean" || p.name == "smudge" || p.name == "process")) {
            if (!is_allowed_filter(value)) set(e, "");
        } else if (p.section == "remote" && p.subsection && p.name == "uploadpack") {
            if (value != "git-upload-pack") set(e, "git-upload-pack");
        } else if (p.section == "remote" && p.subsection && p.name == "receivepack") {
            if (value != "git-receive-pack") set(e, "git-receive-pack");
        } else if (p.section == "remote" && p.subsection && p.name == "vcs") {
            if (!plain_helper_name(value)) set(e, "");
        } else if (remote_access && p.section == "remote" && p.subsection && p.name == "proxy") {
            // A remote's proxy beats every http.proxy; the user's own proxy (or none) comes back.
            set(e, user_value(user, e.key, "proxy").value_or(env_proxy().value_or("")));
        } else if (remote_access && p.section == "remote" && p.subsection && p.name == "proxyauthmethod") {
            set(e, user_value(user, e.key, "proxyauthmethod").value_or("anyauth"));
        } else if (p.section == "gpg" && p.name == "program") {
            if (signing_program_kept(value, folder)) continue;
            // The fallback is the program git itself uses for the format: "gpg.x509.program" falls
            // back to gpgsm, "gpg.ssh.program" to ssh-keygen, and "gpg.program" to gpg.
            const std::string fallback = p.subsection == "x509" ? "gpgsm" : p.subsection == "ssh" ? "ssh-keygen" : "gpg";
            if (!e.submodule) set(e, fallback);
            else set(e, own_value(entries, user, e.key, [&](std::string_view v) { return signing_program_kept(v, folder); }).value_or(fallback));
        } else if (p.section == "gpg" && p.name == "defaultkeycommand") {
            // Runs when a commit is signed with an ssh key and no key is named. "false" yields no
            // key, so signing fails as it would with nothing configured.
            set(e, user_last(user, e.key).value_or("false"));
        } else if (p.section == "core" && p.name == "gitproxy") {
            out.push_back({"protocol.git.allow", "never"});
        } else if (p.section == "core" && p.name == "askpass") {
            set(e, "");
        } else if (p.section == "core" && p.name == "sshcommand") {
            // Without network access the setting is left as it is. A kept command needs no
            // override, even when it comes from a submodule.
            if (!remote_access || ssh_command_kept(value)) continue;
            if (!e.submodule) set(e, "ssh");
            else set(e, own_value(entries, user, e.key, ssh_command_kept).value_or("ssh"));
        } else if (p.section == "core" && p.name == "alternaterefscommand") {
            set(e, "");
        } else if (p.section == "merge" && p.subsection && p.name == "driver") {
            set(e, "false");
        } else if (remote_access && is_http_key(p)) {
            neutralize_http(e, p.name, user, out);
        }
    }
    if (helper_seen) {
        // An empty value makes git forget the helpers listed so far, including the user's, which
        // therefore follow again in git's reading order. With "cache" in system scope and "store"
        // in global scope the result is "", "cache", "store".
        out.push_back({"credential.helper", ""});
        for (const auto& scope : {"system", "global"})
            for (const auto& [s, u] : user)
                if (s == scope && u.key == "credential.helper" && !u.value.empty())
                    out.push_back({"credential.helper", u.value});
    }
    return out;
}

// Uses the same lookup as neutralize_http, so the two agree: if the repository sets "http.sslcert"
// and the user has a value, that value becomes the override and nothing is listed here; without
// one, the key is listed and refusal stops the run.
std::vector<std::string> unneutralizable(const std::vector<Entry>& entries, bool remote_access,
                                         const std::vector<std::pair<std::string, Entry>>& user) {
    std::vector<std::string> keys;
    if (!remote_access) return keys;
    for (const auto& e : entries) {
        auto p = split_key(e.key);
        if (p.section == "http" && is_identity_file(p.name) && !user_value(user, e.key, p.name)) keys.push_back(e.key);
    }
    return keys;
}

bool is_promisor(const std::vector<Entry>& entries) {
    for (const auto& e : entries) {
        auto p = split_key(e.key);
        if (e.key == "extensions.partialclone") return true;
        if (p.section == "remote" && p.subsection && p.name == "promisor") {
            auto v = tarnvik_core::text::trim(e.value);
            // A setting without a value counts as true in git and arrives here as an empty string,
            // so empty has to be accepted next to the written forms.
            if (v.empty() || v == "true" || v == "yes" || v == "on" || v == "1") return true;
        }
    }
    return false;
}

// On a push to a folder on this machine, receive-pack runs in the target repository and would
// follow that repository's settings, so the overrides are part of the command itself. Refusing the
// current branch keeps a push from changing a branch that is checked out there. DIR goes in
// unquoted and so must not hold spaces.
std::string hardened_local_receive_pack() {
    return fmt::format(
        "git -c core.hooksPath={} -c core.fsmonitor=false -c core.alternateRefsCommand= "
        "-c receive.denyCurrentBranch=refuse receive-pack",
        spawn::empty_hooks_dir::DIR);
}

bool is_local_address(std::string_view url) {
    if (url.starts_with("file://")) return true;
    // "<helper>::<address>" goes to a remote helper.
    auto scheme_char = [&](std::size_t i) {
        const char c = url[i];
        return std::isalnum(static_cast<unsigned char>(c)) || (i > 0 && (c == '+' || c == '-' || c == '.'));
    };
    std::size_t i = 0;
    while (i < url.size() && scheme_char(i)) ++i;
    if (i > 0 && url.substr(i).starts_with("::")) return false;
    if (i > 0 && url.substr(i).starts_with("://")) return false;
    // scp-like "host:path" unless a "/" comes before the ":".
    auto colon = url.find(':');
    auto slash = url.find('/');
    return colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
}

// Returns the message to show, or nothing when the command may go ahead. Settings that no override
// can replace are tested first and stop the run whatever the subcommand is.
std::optional<std::string> refusal(const std::vector<std::string>& args, bool upload_pack_overridden, bool promisor,
                                   const std::vector<std::string>& unneutralizable_keys) {
    auto sub = spawn::subcommand_of(args);
    if (!unneutralizable_keys.empty())
        return fmt::format("refusing to run git {} in an untrusted repository: {} names a file git would read on "
                           "the network and no override can disarm it; trust the repository or remove the setting",
                           sub, unneutralizable_keys.front());
    if (!upload_pack_overridden) return std::nullopt;
    auto why = [&](std::string_view what) {
        return fmt::format("refusing to run git {} in an untrusted repository that names its own upload-pack "
                           "program: {}; trust the repository or remove the setting",
                           sub, what);
    };
    // A partial clone may fetch missing objects in the middle of nearly any command, where
    // harden_args has no place to add --upload-pack, so the subcommand is not considered.
    if (promisor) return why("a partial clone fetches missing objects with it");
    // The word after the subcommand decides for remote and submodule. When the subcommand is
    // missing or last, next is empty and matches none of the names below.
    auto at = std::find(args.begin(), args.end(), sub);
    auto next = at == args.end() || at + 1 == args.end() ? std::string_view{} : std::string_view(*(at + 1));
    if (sub == "remote" && (next == "prune" || next == "update" || next == "show" || next == "set-head"))
        return why(fmt::format("git remote {} would run it", next));
    if (sub == "submodule" && (next == "update" || next == "add"))
        return why(fmt::format("git submodule {} would run it", next));
    if (sub == "fetch" || sub == "pull")
        for (auto it = at; it != args.end() && *it != "--"; ++it)
            if (*it == "--all" || *it == "--multiple") return why(fmt::format("git {} {} would run it", sub, *it));
    return std::nullopt;
}

// Submodule entries count as well. The result steers harden_args, and the first flag also decides
// whether refusal goes on to look at the subcommand.
std::pair<bool, bool> pack_program_overrides(const std::vector<Entry>& entries) {
    bool upload = false, receive = false;
    for (const auto& e : entries) {
        auto p = split_key(e.key);
        if (p.section != "remote" || !p.subsection) continue;
        auto v = tarnvik_core::text::trim(e.value);
        if (p.name == "uploadpack" && v != "git-upload-pack") upload = true;
        if (p.name == "receivepack" && v != "git-receive-pack") receive = true;
    }
    return {upload, receive};
}

std::vector<std::string> harden_args(const std::vector<std::string>& args, bool upload_pack_overridden,
                                     bool receive_pack_overridden, bool local_push) {
    // Finds the subcommand by stepping over leading options; "-c" also takes the word after it.
    // For {"-c", "core.pager=cat", "log", "-1"} it stops at index 2, so at is 3 and the new
    // options land between "log" and "-1".
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i] == "-c") {
            ++i;
            continue;
        }
        if (args[i].empty() || args[i].front() != '-') break;
    }
    if (i >= args.size()) return args;
    const std::string& sub = args[i];
    std::vector<std::string> insert;
    std::size_t at = i + 1;
    if (sub == "log" || sub == "diff" || sub == "show") {
        insert = {"--no-ext-diff", "--no-textconv"};
    } else if (sub == "stash" && i + 1 < args.size() && args[i + 1] == "show") {
        insert = {"--no-ext-diff", "--no-textconv"};
        // "show" is a subcommand of stash, so the options have to come after it rather than
        // straight after "stash".
        at = i + 2;
    } else if (sub == "grep" || sub == "blame") {
        insert = {"--no-textconv"};
    } else if (sub == "ls-remote" && upload_pack_overridden) {
        insert = {"--upload-pack=git-upload-pack"};
    } else if ((sub == "fetch" || sub == "pull") && upload_pack_overridden) {
        // The option on the command line beats the remote's own setting. It covers this fetch
        // alone, so recursion into submodules, which have remotes of their own, is switched off.
        insert = {"--upload-pack=git-upload-pack", "--no-recurse-submodules"};
    } else if (sub == "push" && local_push) {
        // This branch has to come before the plain push branch below, so that a local push carries
        // a single --receive-pack, the one with the overrides in it.
        insert = {fmt::format("--receive-pack={}", hardened_local_receive_pack())};
        if (receive_pack_overridden) insert.emplace_back("--no-recurse-submodules");
    } else if (sub == "push" && receive_pack_overridden) {
        insert = {"--receive-pack=git-receive-pack", "--no-recurse-submodules"};
    }
    if (insert.empty()) return args;
    std::vector<std::string> out;
    out.reserve(args.size() + insert.size());
    out.insert(out.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), insert.begin(), insert.end());
    out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
    return out;
}

std::vector<std::string> neutralized_keys(const std::vector<Entry>& entries, const fs::path& folder) {
    std::vector<std::string> keys;
    // With an empty user list the result depends on the repository and not on who opens it.
    // Certificate and key files get no override that way, so the next loop adds them.
    for (const auto& o : neutralize(entries, folder, true, {}))
        keys.push_back(o.key == "protocol.git.allow" ? std::string("core.gitproxy") : o.key);
    for (auto& k : unneutralizable(entries, true, {})) keys.push_back(std::move(k));
    // Settings every untrusted run overrides whatever they say, or keeps from running with
    // options (external diff and text conversion).
    for (const auto& e : entries) {
        auto p = split_key(e.key);
        // "false" for core.fsmonitor runs nothing and is not reported, while the other keys in
        // this test are listed whatever their value.
        if ((e.key == "core.fsmonitor" && tarnvik_core::text::trim(e.value) != "false") || e.key == "core.hookspath" || e.key == "core.editor" ||
            e.key == "core.pager" || e.key == "diff.external" || e.key == "protocol.ext.allow" ||
            (p.section == "diff" && p.subsection && (p.name == "textconv" || p.name == "command")))
            keys.push_back(e.key);
    }
    // unique removes only neighbours that are equal, so the sort has to come first. Repeats are
    // common here, since a key can be set several times and list settings give several overrides.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<std::string> hooks_in(const fs::path& folder) {
    static constexpr std::string_view kHooks[] = {
        "applypatch-msg", "pre-applypatch", "post-applypatch", "pre-commit", "pre-merge-commit",
        "prepare-commit-msg", "commit-msg", "post-commit", "pre-rebase", "post-checkout", "post-merge",
        "pre-push", "post-rewrite", "reference-transaction", "pre-auto-gc", "fsmonitor-watchman",
        "post-index-change",
    };
    fs::path dir = folder;
    // Husky points the hooks path at ".husky/_", where small wrappers start the scripts kept one
    // folder up. Those scripts are the ones worth listing, so ".husky/pre-commit" is looked for
    // instead of the wrapper.
    bool husky = folder.filename() == "_" && folder.parent_path().filename() == ".husky";
    if (husky) dir = folder.parent_path();
    std::vector<std::string> found;
    for (auto name : kHooks) {
        struct stat st {};
        auto p = dir / name;
        if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Git skips a hook without an execute bit, so such a file is not reported. Husky's
        // wrappers run the scripts through a shell, which needs no such bit.
        if (!husky && !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) continue;
        found.emplace_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace tarnvik_git_cli::untrusted

namespace tarnvik_git_cli::spawn {

LocalOverrides local_overrides(const std::filesystem::path& folder, bool remote_access) {
    auto entries = untrusted::local_entries(folder);
    if (entries.empty()) return {};
    LocalOverrides lo;
    std::tie(lo.upload_pack, lo.receive_pack) = untrusted::pack_program_overrides(entries);
    lo.promisor = untrusted::is_promisor(entries);
    std::vector<std::pair<std::string, untrusted::Entry>> user;
    // When this step is skipped the list stays empty, and neutralize uses its defaults for the few
    // cases that would ask for a user value.
    if (untrusted::needs_user_scopes(entries, remote_access)) user = untrusted::all_scopes(folder);
    for (auto& o : untrusted::neutralize(entries, folder, remote_access, user))
        lo.overrides.emplace_back(std::move(o.key), std::move(o.value));
    lo.unneutralizable = untrusted::unneutralizable(entries, remote_access, user);
    return lo;
}

}  // namespace tarnvik_git_cli::spawn

namespace tarnvik_git_cli {

// Reads the entries directly and not through the cache, so the report shows the settings as they
// are at the time of the call.
TrustReport trust_report(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    auto read = untrusted::read_repository_entries(folder);
    fs::path hooks_dir;
    std::optional<std::string> configured;
    // The repository's own hooks: a submodule's hooks path only counts inside that submodule.
    for (const auto& e : read.entries)
        if (!e.submodule && e.key == "core.hookspath") configured = e.value;
    // The user's global hooks path is asked for only when the repository sets none, because a
    // repository setting wins over it in git.
    if (!configured) {
        auto out = tarnvik_core::text::decode_utf8_lossy(spawn::plain_git(folder, {"config", "--global", "--get", "core.hooksPath"}));
        auto t = tarnvik_core::text::trim(out);
        if (!t.empty()) configured = std::string(t);
    }
    if (configured) {
        std::string v = *configured;
        const char* home = std::getenv("HOME");
        // Cutting off both characters of "~/" matters: joining a path that starts with "/" would
        // discard the home folder. With HOME as /home/u, "~/hooks" becomes /home/u/hooks.
        if (v.size() >= 2 && v.starts_with("~/") && home) v = (fs::path(home) / v.substr(2)).string();
        fs::path p(v);
        hooks_dir = p.is_absolute() ? p : folder / p;
    } else {
        auto out = tarnvik_core::text::decode_utf8_lossy(spawn::plain_git(folder, {"rev-parse", "--git-common-dir"}));
        fs::path common(std::string(tarnvik_core::text::trim(out)));
        // Git may answer with a relative path such as ".git", which is then taken from the folder.
        // Linked work trees use the hooks of the shared git folder, hence the common folder and
        // not the work tree's own.
        if (!common.is_absolute()) common = folder / common;
        hooks_dir = common / "hooks";
    }
    return TrustReport{untrusted::hooks_in(hooks_dir), untrusted::neutralized_keys(read.entries, folder)};
}

}  // namespace tarnvik_git_cli
