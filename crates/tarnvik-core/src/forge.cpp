/*
 * Gives the shared behaviour of a forge and the helpers around it. Listing pulls is built on the
 * paged listing, asked for one fixed first page, while the other operations here answer that they
 * are unsupported. The free functions fold a host's case and turn a git remote URL into a base
 * URL, owner and name.
 */
#include "tarnvik_core/forge/forge.hpp"

#include "tarnvik_core/text.hpp"

namespace tarnvik_core::forge {

ForgeResult<std::vector<PullRequest>> Forge::list_pulls(const ForgeRepo& repo, std::string_view token) const {
    // Only this one page is asked for, so a repository with more than 50 open pulls gives the 50
    // created last.
    auto page = list_pulls_page(repo, token, first_open_page());
    if (!page) return std::unexpected(std::move(page.error()));
    return std::move(page->items);
}

// Fails at once, without looking at its arguments. The three operations below do the same.
ForgeResult<ForgeBlame> Forge::blame(const ForgeRepo&, std::string_view, std::string_view, std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<ForgeCommitComment> Forge::add_commit_comment(const ForgeRepo&, std::string_view, std::string_view,
                                                          std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<PullRequest> Forge::update_pull(const ForgeRepo&, std::string_view, std::uint64_t, std::string_view,
                                            std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

ForgeResult<PullRequest> Forge::retarget_pull(const ForgeRepo&, std::string_view, std::uint64_t,
                                              std::string_view) const {
    return std::unexpected(ForgeError::unsupported());
}

PullQuery first_open_page() {
    PullQuery q;
    q.state = PullState::Open;
    q.search.reset();
    q.sort = PullSort::Created;
    q.direction = SortDir::Desc;
    q.page = 1;
    q.perPage = 50;
    return q;
}

std::string fold_host(std::string_view host) {
    std::string out(host);
    // Only ASCII letters change, whatever the locale: 'G' (71) becomes 71 - 65 + 97 = 103, 'g'.
    // Other bytes stay as they are.
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<ForgeRepo> forge_repo_from_remote(std::string_view url) {
    url = text::trim(url);
    std::string_view host, path;
    // Cuts the scheme off url when it matches and leaves url alone when it doesn't, so the schemes
    // can be tried one after another.
    auto after_scheme = [&](std::string_view scheme) {
        if (!url.starts_with(scheme)) return false;
        url.remove_prefix(scheme.size());
        return true;
    };
    if (after_scheme("https://") || after_scheme("http://")) {
        // The authority ends where git's does: a "?" or "#" before the first "/" ends it too, so
        // "https://evil?@github.com/o/n" is not read as github.com.
        const auto end = url.find_first_of("/?#");
        if (end == url.npos || url[end] != '/') return std::nullopt;
        const std::string_view authority = url.substr(0, end);
        const auto at = authority.rfind('@');
        // A port stays part of the host here, unlike in the ssh form.
        host = at == authority.npos ? authority : authority.substr(at + 1);
        path = url.substr(end + 1);
    } else if (after_scheme("ssh://")) {
        const auto at = url.rfind('@');
        const std::string_view rest = at == url.npos ? url : url.substr(at + 1);
        const auto end = rest.find_first_of("/?#");
        if (end == rest.npos || rest[end] != '/') return std::nullopt;
        // An ssh port is cut off, since it says nothing about the web address: "host:22/o/n" gives
        // "host". With no colon, find answers npos and min picks end.
        host = rest.substr(0, std::min(end, rest.find(':')));
        path = rest.substr(end + 1);
    } else {
        const auto colon = url.find(':');
        if (colon == url.npos) return std::nullopt;
        const std::string_view host_part = url.substr(0, colon);
        const auto at = host_part.rfind('@');
        host = at == host_part.npos ? host_part : host_part.substr(at + 1);
        if (host.find('/') != host.npos) return std::nullopt;  // a local path
        path = url.substr(colon + 1);
    }
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    // Trailing slashes are already gone, so "o/n.git/" loses its suffix too. "o/.git" becomes "o/"
    // and is refused below for its empty name.
    if (path.size() >= 4 && path.ends_with(".git")) path.remove_suffix(4);
    const auto slash = path.find('/');
    if (slash == path.npos) return std::nullopt;
    const std::string_view owner = path.substr(0, slash), name = path.substr(slash + 1);
    // Exactly two parts are accepted: "group/sub/n" leaves a slash in the name and gives nothing.
    if (owner.empty() || name.empty() || name.find('/') != name.npos) return std::nullopt;
    // The base is https whatever scheme the remote used. The host keeps its case; fold_host is not
    // applied here.
    return ForgeRepo{"https://" + std::string(host), std::string(owner), std::string(name)};
}

}  // namespace tarnvik_core::forge
