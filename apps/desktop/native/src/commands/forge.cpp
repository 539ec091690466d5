// Hosting: host keys, tokens, the service choice, and the hosting commands on the local clone.
#include "tarnvik_desktop/commands/forge.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tarnvik_core/quote.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/secrets.hpp"
#include "tarnvik_forge_github/github.hpp"
#include "tarnvik_forge_halvane/halvane.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_desktop::commands::forge {

namespace fs = std::filesystem;
namespace text = tarnvik_core::text;
using tarnvik_core::Repository;
using secrets::KeychainError;
using secrets::Secret;

namespace {

// The keychain entry of an account under the token service.
std::expected<Secret, IpcError> entry(std::string_view account) {
    // Making the entry can fail by itself, before any read or write; each Keychain method reports
    // that as an error, even get.
    auto s = Secret::make(kTokenService, account);
    if (!s) return std::unexpected(IpcError::from(s.error()));
    return std::move(*s);
}

// Only s is folded, so prefix must be given in lower case. The folding covers A to Z alone and
// does not depend on the locale.
bool starts_with_ascii_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A character no host key may hold: white space, a control character, or one that would make the
// text more than a host ("/", "\", "@", "?", "#").
bool refused_in_host(char32_t c) {
    // The C0 control characters, then DEL together with the C1 range.
    if (c <= 0x1f || (c >= 0x7f && c <= 0x9f)) return true;
    if (c == '/' || c == '\\' || c == '@' || c == '?' || c == '#') return true;
    return text::is_space(c);
}

// The candidates of pr_template, in the order they are tried.
constexpr std::string_view kTemplates[] = {
    "pull_request_template.md",         "PULL_REQUEST_TEMPLATE.md",      ".github/pull_request_template.md",
    ".github/PULL_REQUEST_TEMPLATE.md", "docs/pull_request_template.md", "docs/PULL_REQUEST_TEMPLATE.md",
};

// The text of a candidate that qualifies: a regular file whose real place is inside the folder
// (a link is followed only while it stays inside), valid UTF-8, not blank.
std::optional<std::string> read_template(const fs::path& root, std::string_view relative) {
    std::error_code ec;
    // Follows every link and fails if the file doesn't exist, so an absent candidate ends here.
    const fs::path real = fs::canonical(root / relative, ec);
    if (ec) return std::nullopt;
    // Compares the paths as text, which is why root must already be canonical, as pr_template
    // makes it. Under root /r, /r/docs/a.md gives "docs/a.md" and is inside, while /s/a.md gives
    // "../s/a.md" and is refused.
    const auto inside = real.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    if (!fs::is_regular_file(real, ec)) return std::nullopt;
    std::ifstream in(real, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Such a file is skipped like an absent one, so the next candidate gets its turn. The text is
    // returned untrimmed.
    if (in.bad() || !text::is_valid_utf8(content) || text::trim(content).empty()) return std::nullopt;
    return content;
}

// The hosting-command steps after the command's own checks: host key, token, service, one call.
// op(service, token) answers a ForgeResult.
template <class Op>
auto with_service(Shell& shell, const ForgeRepo& repo, Op&& op)
    -> Answer<typename std::invoke_result_t<Op, const tarnvik_core::forge::Forge&, std::string_view>::value_type> {
    using T = typename std::invoke_result_t<Op, const tarnvik_core::forge::Forge&, std::string_view>::value_type;
    // Declared outside the block because op receives a view of it; the string has to live until
    // the call has returned.
    std::string token;
    {
        // The host is checked before the keychain or git's credentials are asked, so a malformed
        // or plain http address never leads to a token lookup.
        auto host = forge_host(repo.baseUrl);
        if (!host) return std::unexpected(std::move(host.error()));
        // An error here, "not_authenticated" included, ends the command before a service is built
        // or called.
        auto found = token_for_host(*host, Keychain{}, &tarnvik_git_cli::credential_password_for_host);
        if (!found) return std::unexpected(std::move(found.error()));
        token = std::move(*found);
    }
    // Lives to the end of this function, past the call that uses it. The choice of service needs
    // only the repository's address.
    const auto service = service_for(repo, hosting_client(shell));
    auto result = op(*service, std::string_view(token));
    if (!result) return std::unexpected(IpcError::from(result.error()));
    // Commands without a value, such as merge_pull, have nothing to unwrap; the test is made at
    // compile time because a void result can't be moved out.
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*result);
}

}  // namespace

// Turns a typed address into the key that tokens are stored under: trim, take off the scheme, drop
// trailing slashes, refuse anything that is not a bare host, then fold. An address without a
// scheme is accepted as a host. Lookup, storing and clearing all go through here, so they agree on
// the key.
std::expected<std::string, IpcError> forge_host(std::string_view base_url) {
    // Text that isn't valid UTF-8 is left untrimmed and is refused further down.
    const std::string_view trimmed = text::is_valid_utf8(base_url) ? text::trim(base_url) : base_url;
    std::string_view rest = trimmed;
    if (starts_with_ascii_nocase(trimmed, "https://")) {
        rest.remove_prefix(8);
    } else if (starts_with_ascii_nocase(trimmed, "http://")) {
        // Plain http is an error of its own and not just a bad host, so the user learns what to
        // change. The message leaves out the 7 characters of the scheme.
        return std::unexpected(IpcError::from(fmt::format(
            "Refusing to send a token over plain http to {}. Use the https address.", trimmed.substr(7))));
    }
    while (rest.ends_with('/')) rest.remove_suffix(1);
    // Tests the whole text before the loop decodes it, so decode_at only sees valid UTF-8. Nothing
    // left after the slashes is refused, and so is a leading "-", which could pass for an option
    // on a command line.
    bool refused = rest.empty() || rest.front() == '-' || !text::is_valid_utf8(rest);
    // Goes by code point, with len moving i past multi-byte characters, and stops at the first
    // refused one. A "/" still present here sits inside the text, so "host/team" is refused while
    // "host/" was already cut to "host". A ":" is not refused, which lets a port through.
    for (std::size_t i = 0; !refused && i < rest.size();) {
        std::size_t len = 1;
        refused = refused_in_host(text::decode_at(rest, i, &len));
        i += len;
    }
    // Quotes the address as it was given, not the trimmed rest, so the user sees the input itself.
    if (refused)
        return std::unexpected(
            IpcError::from(fmt::format("Not a valid host: {}", tarnvik_core::quote::debug_literal(base_url))));
    return tarnvik_core::forge::fold_host(rest);
}

// Three answers are possible: an error when the entry can't be made, an empty value when there is
// no readable token, or the token. Only the empty value lets token_for_host go on to its next
// source.
std::expected<std::optional<std::string>, IpcError> Keychain::get(std::string_view account) const {
    auto e = entry(account);
    if (!e) return std::unexpected(std::move(e.error()));
    auto token = e->read();
    if (!token) return std::optional<std::string>{};  // unreadable counts as no token
    return std::optional<std::string>{std::move(*token)};
}

// Unlike in get, a keychain failure is reported, since the caller must know that the token was not
// kept.
std::expected<void, IpcError> Keychain::set(std::string_view account, std::string_view token) const {
    auto e = entry(account);
    if (!e) return std::unexpected(std::move(e.error()));
    if (auto stored = e->store(token); !stored) return std::unexpected(IpcError::from(stored.error()));
    return {};
}

// An entry that is already absent counts as removed. clear_token_in depends on this, as it removes
// two accounts of which often only one exists.
std::expected<void, IpcError> Keychain::remove(std::string_view account) const {
    auto e = entry(account);
    if (!e) return std::unexpected(std::move(e.error()));
    auto removed = e->remove();
    if (!removed && removed.error().kind() != KeychainError::Kind::NoEntry)
        return std::unexpected(IpcError::from(removed.error()));
    return {};
}

// Answers whether the entry is there without handing out the token.
std::expected<bool, IpcError> Keychain::exists(std::string_view account) const {
    auto e = entry(account);
    if (!e) return std::unexpected(std::move(e.error()));
    return e->exists();
}

// Finds the token of a host in three places, in this order: the store under the host key, the
// store under the older key, then the credential lookup. Only an empty answer leads on to the next
// place; a store error ends the search.
std::expected<std::string, IpcError> token_for_host(std::string_view host, const TokenStore& store,
                                                    CredentialLookup credential) {
    auto token = store.get(host);
    if (!token) return std::unexpected(std::move(token.error()));
    if (*token) return std::move(**token);

    // Older items carry a trailing slash in their key: for "host" this asks for "host/".
    const std::string older = std::string(host) + "/";
    auto old_token = store.get(older);
    if (!old_token) return std::unexpected(std::move(old_token.error()));
    if (*old_token) {
        // Moved to the host key; the older item goes only once the move is stored, and a failure
        // of either step leaves it for the next lookup.
        if (store.set(host, **old_token)) (void)store.remove(older);
        // The token is returned whether or not the move worked, so a keychain that refuses to
        // write does not block the command.
        return std::move(**old_token);
    }
    // A password found this way is used but not copied into the store, so it is asked for again on
    // the next lookup.
    if (auto password = credential(host)) return std::move(*password);
    return std::unexpected(IpcError::from("not_authenticated"));
}

// Looks in the same places as token_for_host, but only tests for presence and moves nothing to the
// newer key.
std::expected<bool, IpcError> has_token_in(std::string_view base_url, const TokenStore& store,
                                           CredentialLookup credential) {
    auto host = forge_host(base_url);
    if (!host) return std::unexpected(std::move(host.error()));
    // The newer key is tried first, then the older one with the slash; a store error ends the
    // check rather than counting as no token.
    for (const std::string& account : {*host, *host + "/"}) {
        auto found = store.exists(account);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found) return true;
    }
    // Asked last, only when the store has neither item.
    return credential(*host).has_value();
}

// Writes under the host key alone. An older item with the slash may remain, but it is no longer
// reached, as token_for_host tries the host key first.
std::expected<void, IpcError> set_token_in(std::string_view base_url, std::string_view token,
                                           const TokenStore& store) {
    auto host = forge_host(base_url);
    if (!host) return std::unexpected(std::move(host.error()));
    return store.set(*host, token);
}

// Both keys have to go: if the older item stayed, the next token_for_host would find it and store
// it under the host key again. Credentials kept by git are outside the store and are not touched.
std::expected<void, IpcError> clear_token_in(std::string_view base_url, const TokenStore& store) {
    auto host = forge_host(base_url);
    if (!host) return std::unexpected(std::move(host.error()));
    // A failure here returns at once, so the older item is only removed after the newer one is
    // gone.
    if (auto removed = store.remove(*host); !removed) return removed;
    return store.remove(*host + "/");
}

// The store is a parameter of the _in variants; these wrappers bind them to the real keychain.
std::expected<void, IpcError> set_token(std::string_view base_url, std::string_view token) {
    return set_token_in(base_url, token, Keychain{});
}
std::expected<void, IpcError> clear_token(std::string_view base_url) { return clear_token_in(base_url, Keychain{}); }

// Picks the service by host alone: the public GitHub host gets GithubForge, every other host
// HalvaneForge. A new object is made on each call and belongs to the caller.
std::unique_ptr<tarnvik_core::forge::Forge> service_for(const ForgeRepo& repo, const tarnvik_forge_http::Client& http) {
    if (tarnvik_forge_github::is_public_host(tarnvik_forge_github::host_of(repo.baseUrl)))
        return std::make_unique<tarnvik_forge_github::GithubForge>(http);
    return std::make_unique<tarnvik_forge_halvane::HalvaneForge>(http);
}

// Goes around with_service, so it needs no token and works before the user has signed in. It uses
// the shared agent, as there is no Shell to take a client from.
std::expected<tarnvik_core::capability::CapabilitySet, IpcError> capabilities(const ForgeRepo& repo) {
    return service_for(repo, tarnvik_forge_http::agent())->capabilities();
}

std::expected<tarnvik_core::forge::PullQuerySupport, IpcError> pull_query_support(const ForgeRepo& repo) {
    return service_for(repo, tarnvik_forge_http::agent())->pull_query_support();
}

// A clone with no "origin", or one whose address can't be read, is a normal answer without a value
// and not an error. Otherwise the remote's address decides whether there is a hosted repository.
std::expected<std::optional<ForgeRepo>, IpcError> repo_of_clone(Repository& repo) {
    auto url = repo.remote_url("origin");
    if (!url || !*url) return std::optional<ForgeRepo>{};  // no readable "origin": not hosted
    return tarnvik_core::forge::forge_repo_from_remote(**url);
}

// Finds the pull request template of a local folder. Having none is an empty answer; only a bad
// folder is an error.
std::expected<std::optional<std::string>, IpcError> pr_template(std::string_view path) {
    std::error_code ec;
    const fs::path folder(path);
    // The empty path is tested by itself so that it gets the same plain error as a path that is no
    // folder.
    if (path.empty() || !fs::is_directory(folder, ec)) return std::unexpected(IpcError::from("not_a_directory"));
    // Links in the folder's own path are resolved here. Otherwise read_template would compare a
    // resolved file with an unresolved root and could reject files that are inside.
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return std::unexpected(IpcError::from("not_a_directory"));
    // The first candidate that qualifies wins, so the root comes before .github and .github before
    // docs. Both spellings are listed because they are different files on a case-sensitive file
    // system.
    for (std::string_view candidate : kTemplates)
        if (auto content = read_template(root, candidate)) return content;
    return std::optional<std::string>{};
}

// Resolves a name within the local clone. A failed lookup and an unknown name give the same
// message, since fetching is the advice for both.
std::expected<std::string, IpcError> resolve_pr_ref(Repository& repo, std::string_view name) {
    if (auto resolved = repo.resolve_rev(name); resolved && *resolved) return std::move(**resolved);
    return std::unexpected(IpcError::from(fmt::format(
        "Branch \"{}\" isn't in this clone yet \u2014 fetch from the remote and try again.", name)));
}

// Works on the local clone alone, with no token and no call to the service. Both ends must resolve
// first; base is tried before head, so if both are absent the message names base.
std::expected<std::vector<tarnvik_core::diff::FileStat>, IpcError> pull_diff_stat(Repository& repo,
                                                                                 std::string_view base,
                                                                                 std::string_view head) {
    auto from = resolve_pr_ref(repo, base);
    if (!from) return std::unexpected(std::move(from.error()));
    auto to = resolve_pr_ref(repo, head);
    if (!to) return std::unexpected(std::move(to.error()));
    auto stat = repo.diff_stat(*from, *to);
    if (!stat) return std::unexpected(IpcError::from(stat.error()));
    return std::move(*stat);
}

// Resolves the ends as pull_diff_stat does, then asks for the full diffs of the given paths.
std::expected<std::vector<tarnvik_core::diff::FileDiff>, IpcError> pull_diff_files(
    Repository& repo, std::string_view base, std::string_view head, const std::vector<std::string>& paths) {
    auto from = resolve_pr_ref(repo, base);
    if (!from) return std::unexpected(std::move(from.error()));
    auto to = resolve_pr_ref(repo, head);
    if (!to) return std::unexpected(std::move(to.error()));
    auto diffs = repo.diff_refs_paths(*from, *to, paths);
    if (!diffs) return std::unexpected(IpcError::from(diffs.error()));
    return std::move(*diffs);
}

// The page's question, bound to the real keychain and to git's credentials, the same sources
// with_service takes its token from.
Answer<bool> has_token(std::string_view base_url) {
    return has_token_in(base_url, Keychain{}, &tarnvik_git_cli::credential_password_for_host);
}

// A client set on the shell takes precedence over the shared agent. The result is a reference, so
// no client is made or owned here.
const tarnvik_forge_http::Client& hosting_client(const Shell& shell) {
    return shell.hosting ? *shell.hosting : tarnvik_forge_http::agent();
}

using tarnvik_core::forge::Forge;

// The pattern of the commands below: the lambda names the one service call, and with_service
// supplies the service and token. Capturing by reference is fine because the lambda runs before
// with_service returns.
Answer<std::vector<rec::PullRequest>> list_pulls(Shell& shell, const ForgeRepo& repo) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) { return f.list_pulls(repo, t); });
}

Answer<rec::PullPage> list_pulls_page(Shell& shell, const ForgeRepo& repo, const rec::PullQuery& query) {
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.list_pulls_page(repo, t, query); });
}

Answer<rec::PullRequest> get_pull(Shell& shell, const ForgeRepo& repo, std::uint64_t number) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) { return f.get_pull(repo, t, number); });
}

Answer<rec::PullRequest> create_pull(Shell& shell, const ForgeRepo& repo, const rec::NewPull& pull) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) { return f.create_pull(repo, t, pull); });
}

Answer<rec::PullRequest> update_pull(Shell& shell, const ForgeRepo& repo, std::uint64_t number, std::string_view title,
                                     std::string_view body) {
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.update_pull(repo, t, number, title, body); });
}

// The trimmed name is a view into base, which outlives the call. A blank name is refused before
// any token is looked up.
Answer<rec::PullRequest> retarget_pull(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                       std::string_view base) {
    const std::string_view trimmed = text::trim(base);
    if (trimmed.empty()) return std::unexpected(IpcError::from("choose a target branch"));
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.retarget_pull(repo, t, number, trimmed); });
}

Answer<rec::PullRequest> set_pull_draft(Shell& shell, const ForgeRepo& repo, std::uint64_t number, bool draft) {
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.set_pull_draft(repo, t, number, draft); });
}

// Answers only success or an error; the merged pull request is not fetched again.
Answer<void> merge_pull(Shell& shell, const ForgeRepo& repo, std::uint64_t number, rec::MergeMethod method) {
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.merge_pull(repo, t, number, method); });
}

// An empty body is passed on, unlike in comment_line, so a review state can be sent without text.
Answer<void> submit_review(Shell& shell, const ForgeRepo& repo, std::uint64_t number, rec::ReviewState state,
                           std::string_view body) {
    return with_service(
        shell, repo, [&](const Forge& f, std::string_view t) { return f.submit_review(repo, t, number, state, body); });
}

// Names are trimmed and blank ones dropped: {"dev ", " "} becomes {"dev"}. Duplicates are kept. If
// nothing remains, the command ends without looking up a token.
Answer<rec::PullRequest> request_reviewers(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                           const std::vector<std::string>& reviewers) {
    std::vector<std::string> names;
    for (const auto& r : reviewers)
        if (auto name = text::trim(r); !name.empty()) names.emplace_back(name);
    if (names.empty()) return std::unexpected(IpcError::from("choose at least one reviewer"));
    // Two calls under one token: the request, then a fresh read so that the page gets the changed
    // pull request. The return type is spelled out because the two returns differ in type. If the
    // second call fails, the command reports an error although the request has already gone
    // through.
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) -> rec::ForgeResult<rec::PullRequest> {
        if (auto asked = f.request_reviewers(repo, t, number, names); !asked) return std::unexpected(asked.error());
        return f.get_pull(repo, t, number);
    });
}

// The list goes out as given, neither trimmed nor refused when empty, unlike the reviewers. The
// pull request is read again afterwards for the answer.
Answer<rec::PullRequest> set_pull_labels(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                         const std::vector<std::string>& labels) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) -> rec::ForgeResult<rec::PullRequest> {
        if (auto set = f.set_pull_labels(repo, t, number, labels); !set) return std::unexpected(set.error());
        return f.get_pull(repo, t, number);
    });
}

Answer<std::vector<rec::ForgeCheck>> list_checks(Shell& shell, const ForgeRepo& repo, std::uint64_t number) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) { return f.list_checks(repo, t, number); });
}

Answer<std::vector<rec::ForgeLabel>> list_labels(Shell& shell, const ForgeRepo& repo) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) { return f.list_labels(repo, t); });
}

Answer<std::vector<rec::ForgeMember>> list_members(Shell& shell, const ForgeRepo& repo) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) { return f.list_members(repo, t); });
}

Answer<std::vector<rec::ForgeBranch>> list_branches(Shell& shell, const ForgeRepo& repo) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) { return f.list_branches(repo, t); });
}

Answer<rec::PullConversation> get_conversation(Shell& shell, const ForgeRepo& repo, std::uint64_t number) {
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.get_conversation(repo, t, number); });
}

Answer<rec::InlineComment> comment_line(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                        std::string_view path, std::int64_t line, std::optional<std::int64_t> start_line,
                                        std::string_view side, std::string_view body) {
    // Trimming only serves the blank test; the body is sent with its own spacing, which can matter
    // in indented text.
    if (text::trim(body).empty()) return std::unexpected(IpcError::from("write a comment"));
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) {
        return f.comment_line(repo, t, number, path, line, start_line, side, body);
    });
}

Answer<rec::InlineComment> reply_comment(Shell& shell, const ForgeRepo& repo, std::uint64_t number,
                                         std::int64_t comment_id, std::string_view body) {
    // Tested before with_service, so a blank reply costs no keychain access and no request.
    if (text::trim(body).empty()) return std::unexpected(IpcError::from("write a reply"));
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) {
        return f.reply_comment(repo, t, number, comment_id, body);
    });
}

// One command for both directions: resolved says which state the comment is to have.
Answer<void> resolve_comment(Shell& shell, const ForgeRepo& repo, std::uint64_t number, std::int64_t comment_id,
                             bool resolved) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) {
        return f.resolve_comment(repo, t, number, comment_id, resolved);
    });
}

Answer<rec::ForgeCommitComment> add_commit_comment(Shell& shell, const ForgeRepo& repo, std::string_view sha,
                                                   std::string_view body) {
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.add_commit_comment(repo, t, sha, body); });
}

Answer<rec::ForgeCommitDetail> commit_detail(Shell& shell, const ForgeRepo& repo, std::string_view sha) {
    return with_service(shell, repo, [&](const Forge& f, std::string_view t) { return f.commit_detail(repo, t, sha); });
}

Answer<rec::ForgeComparison> compare(Shell& shell, const ForgeRepo& repo, std::string_view base, std::string_view head) {
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.compare(repo, t, base, head); });
}

Answer<rec::ForgeBlame> blame(Shell& shell, const ForgeRepo& repo, std::string_view reference, std::string_view path) {
    return with_service(shell, repo,
                        [&](const Forge& f, std::string_view t) { return f.blame(repo, t, reference, path); });
}

// Lists the repositories of an account before any is chosen. There is no ForgeRepo yet, so the
// steps of with_service are done here by hand: host key, token, one call.
Answer<std::vector<providers::RemoteRepo>> provider_list_repos(Shell& shell, std::string_view provider,
                                                               std::string_view host) {
    auto key = forge_host(host);
    if (!key) return std::unexpected(std::move(key.error()));
    auto token = token_for_host(*key, Keychain{}, &tarnvik_git_cli::credential_password_for_host);
    if (!token) return std::unexpected(std::move(token.error()));
    // The provider is named by the caller and not derived from the host as in service_for. Without
    // a client on the shell, the fallback is the providers' own agent.
    auto repos = providers::list_repos(shell.hosting ? *shell.hosting : providers::agent(), provider, *key, *token);
    if (!repos) return std::unexpected(IpcError::from(repos.error()));
    return std::move(*repos);
}

}  // namespace tarnvik_desktop::commands::forge
