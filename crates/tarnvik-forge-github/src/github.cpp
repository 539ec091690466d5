/*
 * Reduces a configured base URL to its bare host, tells whether that host is public GitHub, and
 * states the forge's fixed query support and capabilities.
 */
#include "tarnvik_forge_github/github.hpp"

#include "tarnvik_core/text.hpp"

namespace tarnvik_forge_github {

using tarnvik_core::capability::Capability;

std::string host_of(std::string_view base_url) {
    std::string_view rest = tarnvik_core::text::trim(base_url);
    while (rest.starts_with("https://")) rest.remove_prefix(8);
    while (rest.starts_with("http://")) rest.remove_prefix(7);
    while (rest.ends_with('/')) rest.remove_suffix(1);
    // Cuts at the first slash, which drops any path; without a slash, find gives npos and substr
    // keeps the whole text.
    rest = rest.substr(0, rest.find('/'));
    return fold_host(rest);
}

bool is_public_host(std::string_view host) {
    return host == kPublicHost || (host.starts_with("www.") && host.substr(4) == kPublicHost);
}

PullQuerySupport GithubForge::pull_query_support() const { return {.sort = true, .search = false}; }

tarnvik_core::capability::CapabilitySet GithubForge::capabilities() const {
    return {Capability::Refs, Capability::Log, Capability::Diff};
}

}  // namespace tarnvik_forge_github
