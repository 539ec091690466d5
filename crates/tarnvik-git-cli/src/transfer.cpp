// Transfers to and from remotes: fetch, fast-forward, pull, push and the guarded force push, with
// the failure mapping they share.
#include "tarnvik_git_cli/transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tarnvik_core/remote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_core/transport.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Error;
using tarnvik_core::Result;

namespace {

constexpr std::array<std::string_view, 8> kAuthPhrases = {
    "permission denied",      "publickey",      "authentication failed",       "could not read username",
    "could not read password", "invalid username or password", "access denied", "terminal prompts disabled",
};

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

}  // namespace

Error map_transport_error(Error error) {
    if (error.kind() != Error::Kind::GitFailed) return error;
    const std::string message = tarnvik_core::transport::strip_controls(error.text());
    const std::string lower = ascii_lower(message);
    const bool auth = std::any_of(kAuthPhrases.begin(), kAuthPhrases.end(),
                                  [&](std::string_view p) { return lower.find(p) != std::string::npos; });
    if (!auth) return Error::git_failed(message);
    return Error::git_failed(fmt::format(
        "Authentication failed. For an SSH remote, set this repo's key in Remotes \u2192 SSH identity; if that key "
        "is passphrase-protected, add it to your ssh-agent first (ssh-add <key>) so it can be used without an "
        "interactive prompt. For HTTPS, sign in through your OS credential helper. [git: {}]",
        tarnvik_core::text::trim(message)));
}

Result<void> check_remote_url(std::string_view address) {
    if (address.find(tarnvik_core::url::kMask) != std::string_view::npos)
        return std::unexpected(Error::git_failed(
            "This URL still contains the hidden credential (\u2022\u2022\u2022). Type the full URL, or drop the "
            "credential and let your credential helper sign in."));
    if (auto refused = tarnvik_core::url::classify_remote_url(address))
        return std::unexpected(Error::git_failed(std::string(tarnvik_core::url::message(*refused))));
    return {};
}

bool is_full_oid(std::string_view value) noexcept {
    if (value.size() != 40 && value.size() != 64) return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace tarnvik_git_cli

namespace tarnvik_git_cli::parse {

std::optional<PushRefStatus> push_porcelain(std::string_view output) {
    const std::string text = tarnvik_core::text::decode_utf8_lossy(output);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return std::nullopt;
        const char flag = line.front();
        if (flag != ' ' && flag != '!' && flag != '*' && flag != '+' && flag != '=') continue;
        const std::size_t t1 = line.find('\t');
        if (t1 == std::string_view::npos) continue;
        const std::size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) continue;
        const std::string_view refs = line.substr(t1 + 1, t2 - t1 - 1);
        const std::size_t colon = refs.find(':');
        if (colon == std::string_view::npos || flag == '!') continue;

        PushRefStatus s;
        std::string_view dest = refs.substr(colon + 1);
        dest = dest.substr(0, dest.find(':'));
        if (dest.starts_with("refs/heads/")) dest.remove_prefix(11);
        s.branch = std::string(dest);

        std::string_view summary = tarnvik_core::text::trim(line.substr(t2 + 1));
        if (summary.ends_with(")")) {
            const std::size_t note = summary.rfind(" (");
            if (note != std::string_view::npos) summary = summary.substr(0, note);
        }
        for (std::string_view sep : {std::string_view("..."), std::string_view("..")}) {
            const std::size_t at = summary.find(sep);
            if (at == std::string_view::npos) continue;
            const std::string_view old_id = summary.substr(0, at), new_id = summary.substr(at + sep.size());
            if (!old_id.empty() && !new_id.empty()) s.range = std::pair{std::string(old_id), std::string(new_id)};
            break;
        }
        s.up_to_date = flag == '=';
        s.new_branch = flag == '*' || summary.find("[new") != std::string_view::npos;
        return s;
    }
    return std::nullopt;
}

}  // namespace tarnvik_git_cli::parse
