#pragma once
// The trust store: which repositories the user trusts (git runs normally for them, hardened for all
// others). Kept in "trusted-repos.json" in the application data folder as a sorted JSON array.
#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik_desktop::trust {

inline constexpr std::string_view kFileName = "trusted-repos.json";

// The key of a folder: its canonical absolute path (links, "." and ".." resolved) as UTF-8 text with
// invalid sequences replaced. None when the path cannot be canonicalised.
std::optional<std::string> key(std::string_view path);

// The file's exact text for a set: "[", each key on its own line indented by two spaces, "]".
std::string serialise(const std::set<std::string>& keys);
// The set a file's text holds; none when the text is not a JSON array of strings.
std::optional<std::set<std::string>> parse(std::string_view text);

class TrustStore {
public:
    // Loads `folder`/trusted-repos.json; a missing, unreadable or damaged file gives an empty set.
    // Nothing is created or written.
    explicit TrustStore(const std::filesystem::path& folder);

    bool level(std::string_view path) const;
    // Trusts or untrusts the folder, writing the file when the set changes. The change reaches
    // memory only once the file is written, so a failed write leaves the old answer in force.
    std::expected<void, std::string> set(std::string_view path, bool trusted);
    std::vector<std::string> list() const;
    const std::filesystem::path& file() const noexcept { return file_; }

private:
    std::filesystem::path file_;
    mutable std::shared_mutex mu_;
    std::set<std::string> keys_;
    bool damaged_ = false;  // set if a write ended by an exception; never cleared
};

// The process-wide store, set once by init (the start hook). Absent when the application data
// folder is unknown: then every repository is untrusted and listing fails.
void init(const std::filesystem::path& folder);
TrustStore* store() noexcept;
// Whether the folder is trusted; false while the store is absent.
bool level(std::string_view path);

}  // namespace tarnvik_desktop::trust
