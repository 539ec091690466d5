#pragma once
// The user's repositories on a hosting account (GitHub, GitLab or Halvane), for the clone dialog.
// Separate from the hosting-service interface: its own HTTPS agent, requests and error texts; it
// never opens a repository. Requests go through the same HTTPS chokepoint and rules (https only,
// same-origin redirects, body cap).
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_forge_http/https.hpp"

namespace tarnvik_desktop::providers {

struct RemoteRepo {
    std::string fullName;
    std::string name;
    std::string cloneUrl;
    std::string description;
    bool isPrivate = false;  // JSON "private"
    bool operator==(const RemoteRepo&) const = default;
};

void write_json(tarnvik_core::json::Writer& w, const RemoteRepo& r);

// The most pages a GitHub or GitLab listing reads (100 repositories each).
inline constexpr int kMaxPages = 10;

// The listing's own agent: 10 s to connect, 30 s between bytes, created once.
const tarnvik_forge_http::Client& agent();

// The answer of a GET as JSON, or the listing's error text.
std::expected<tarnvik_core::json::Value, std::string> get_json(const tarnvik_forge_http::Client& http,
                                                               const std::string& url, std::string_view token,
                                                               std::optional<std::string_view> accept);
// Up to kMaxPages pages of "{url}&page={n}" joined; a page of fewer than 100 items is the last.
std::expected<std::vector<tarnvik_core::json::Value>, std::string> get_pages(const tarnvik_forge_http::Client& http,
                                                                             const std::string& url,
                                                                             std::string_view token,
                                                                             std::optional<std::string_view> accept);
RemoteRepo github_repo(const tarnvik_core::json::Value& item);
RemoteRepo gitlab_repo(const tarnvik_core::json::Value& item);

// provider: "github", "gitlab" or "halvane" (exactly).
std::expected<std::vector<RemoteRepo>, std::string> list_repos(const tarnvik_forge_http::Client& http,
                                                               std::string_view provider, std::string_view host,
                                                               std::string_view token);

}  // namespace tarnvik_desktop::providers
