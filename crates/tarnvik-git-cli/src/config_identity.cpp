// The user's git setup rather than one repository's history: the global identity, the SSH key
// pairs in ~/.ssh, the password a credential helper holds for a host, and the few signing and
// identity keys of a repository's configuration the page may read and change.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tarnvik_core/quote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAllowedKeys[] = {"user.name",      "user.email",    "user.signingkey",
                                             "gpg.format",     "commit.gpgsign", "tag.gpgsign"};

std::optional<Error> refuse_key(std::string_view key) {
    if (std::find(std::begin(kAllowedKeys), std::end(kAllowedKeys), key) != std::end(kAllowedKeys)) return std::nullopt;
    return Error::git_failed(fmt::format("config key not permitted: {}", tarnvik_core::quote::debug_literal(key)));
}

std::optional<std::string> global_value(const char* key) {
    auto got = spawn::Git::outside_any_repository(false).run_with_stderr({"config", "--global", "--get", key});
    if (!got || got->code != 0) return std::nullopt;
    return tarnvik_core::text::decoded_trimmed(got->out);
}

std::optional<Error> refuse_identity_value(std::string_view what, std::string_view value) {
    if (value.empty() || value.front() != '-') return std::nullopt;
    return Error::git_failed(
        fmt::format("git identity {} can't start with '-': {}", what, tarnvik_core::quote::debug_literal(value)));
}

// The home folder as the key listing sees it: HOME, else USERPROFILE; none when unset, not UTF-8
// or empty.
std::optional<fs::path> home_folder() {
    for (const char* name : {"HOME", "USERPROFILE"}) {
        const char* v = std::getenv(name);
        if (!v || !tarnvik_core::text::is_valid_utf8(v)) continue;
        if (!*v) return std::nullopt;
        return fs::path(v);
    }
    return std::nullopt;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// A host that could not change what the credential request says: one "host=" line, no path or
// user part, no option.
bool acceptable_host(std::string_view host) {
    if (host.empty() || host.front() == '-' || !tarnvik_core::text::is_valid_utf8(host)) return false;
    for (std::size_t i = 0; i < host.size();) {
        std::size_t len = 1;
        char32_t c = tarnvik_core::text::decode_at(host, i, &len);
        if (tarnvik_core::text::is_space(c) || is_control(c) || c == '/' || c == '=' || c == '@') return false;
        i += len;
    }
    return true;
}

}  // namespace

Identity CliBackend::identity_get() const { return {global_value("user.name"), global_value("user.email")}; }

Result<void> CliBackend::identity_set(std::string_view name, std::string_view email) const {
    if (auto bad = refuse_identity_value("name", name)) return std::unexpected(*bad);
    if (auto bad = refuse_identity_value("email", email)) return std::unexpected(*bad);
    const auto git = spawn::Git::outside_any_repository(false);
    if (!name.empty()) {
        auto r = git.run({"config", "--global", "user.name", std::string(name)});
        if (!r) return std::unexpected(r.error());
    }
    if (!email.empty()) {
        auto r = git.run({"config", "--global", "user.email", std::string(email)});
        if (!r) return std::unexpected(r.error());
    }
    return {};
}

std::vector<tarnvik_core::sshcfg::SshKey> CliBackend::list_ssh_keys() const {
    std::vector<tarnvik_core::sshcfg::SshKey> keys;
    auto home = home_folder();
    if (!home) return keys;
    const fs::path folder = *home / ".ssh";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return keys;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        std::error_code e1, e2;
        if (!tarnvik_core::text::is_valid_utf8(name) || name.ends_with(".pub")) continue;
        if (!fs::is_regular_file(path, e1) || !fs::is_regular_file(folder / (name + ".pub"), e2)) continue;
        keys.push_back({std::move(name), tarnvik_core::text::decode_utf8_lossy(path.string())});
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return keys;
}

std::optional<std::string> credential_password_for_host(std::string_view host) {
    if (!acceptable_host(host)) return std::nullopt;
    const std::string input = fmt::format("protocol=https\nhost={}\n\n", host);
    // Network access keeps the user's credential helpers; with no helper that knows the host git
    // would prompt, and a configured askpass program would open a window for a background lookup.
    auto got = spawn::Git::outside_any_repository(true).run_stdin_with_stderr(
        {"-c", "core.askPass=", "credential", "fill"}, input);
    if (!got || got->code != 0) return std::nullopt;
    const std::string text = tarnvik_core::text::decode_utf8_lossy(got->out);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with("password=")) continue;
        auto value = tarnvik_core::text::trim(line.substr(9));
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

Result<std::optional<std::string>> CliRepository::config_get(std::string_view key) {
    if (auto bad = refuse_key(key)) return std::unexpected(*bad);
    auto got = git_.run_with_stderr({"config", "--get", std::string(key)});
    if (!got) return std::unexpected(got.error());
    if (got->code == 0) return tarnvik_core::text::decoded_trimmed(got->out);
    if (got->code == 1) return std::nullopt;
    return std::unexpected(Error::git_failed(fmt::format("git config --get {}: {}", key, got->err)));
}

Result<void> CliRepository::config_set(std::string_view key, std::string_view value) {
    if (auto bad = refuse_key(key)) return std::unexpected(*bad);
    if (!value.empty() && value.front() == '-')
        return std::unexpected(Error::git_failed("refusing an option-shaped config value"));
    auto r = git_.run({"config", std::string(key), std::string(value)});
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<void> CliRepository::config_unset(std::string_view key) {
    if (auto bad = refuse_key(key)) return std::unexpected(*bad);
    auto got = git_.run_with_stderr({"config", "--unset", std::string(key)});
    if (!got) return std::unexpected(got.error());
    if (got->code == 0) return {};
    // git answers 5 both for a key that was not set and for one it left alone because it has
    // several values; only the first is done.
    if (got->code == 5) {
        auto left = git_.run_with_stderr({"config", "--local", "--get-all", std::string(key)});
        if (!left) return std::unexpected(left.error());
        if (left->code != 0) return {};
    }
    return std::unexpected(Error::git_failed(fmt::format("git config --unset {}: {}", key, got->err)));
}

}  // namespace tarnvik_git_cli
