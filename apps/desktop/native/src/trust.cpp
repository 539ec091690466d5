/*
 * Keeps the set of folders marked as trusted, in memory and in a JSON file. Paths are turned into
 * canonical keys before they are stored or looked up, so different spellings of one folder meet in
 * one entry. A change is written to disk first and then taken over in memory, under a lock shared
 * by readers. The free functions reach one process-wide store, which init must create first.
 */
#include "tarnvik_desktop/trust.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/atomic_file.hpp"

namespace tarnvik_desktop::trust {

std::optional<std::string> key(std::string_view path) {
    // A NUL inside the path would end the C string early and resolve a different, shorter path.
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string p(path);
    // realpath resolves symlinks and "..", and fails for a path that does not exist. Its buffer
    // comes from malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return tarnvik_core::text::decode_utf8_lossy(real.get());
}

std::string serialise(const std::set<std::string>& keys) {
    if (keys.empty()) return "[]";
    std::string out = "[\n";
    bool first = true;
    for (const auto& k : keys) {
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        tarnvik_core::json::append_escaped(out, k);
    }
    out += "\n]";
    return out;
}

std::optional<std::set<std::string>> parse(std::string_view text) {
    if (!tarnvik_core::text::is_valid_utf8(text)) return std::nullopt;
    auto list = tarnvik_core::json::from_json<std::vector<std::string>>(text);
    if (!list) return std::nullopt;
    return std::set<std::string>(list->begin(), list->end());
}

TrustStore::TrustStore(const std::filesystem::path& folder) : file_(folder / kFileName) {
    std::ifstream f(file_, std::ios::binary);
    if (!f) return;
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return;
    // Text that does not parse leaves the set empty, so no folder counts as trusted.
    if (auto keys = parse(text)) keys_ = std::move(*keys);
}

bool TrustStore::level(std::string_view path) const {
    std::shared_lock lock(mu_);
    if (damaged_ || keys_.empty()) return false;
    auto k = key(path);
    // An exact match: an entry for a folder does not cover its subfolders.
    return k && keys_.contains(*k);
}

std::vector<std::string> TrustStore::list() const {
    std::shared_lock lock(mu_);
    if (damaged_) return {};
    return {keys_.begin(), keys_.end()};
}

std::expected<void, std::string> TrustStore::set(std::string_view path, bool trusted) {
    auto k = key(path);
    if (!k) return std::unexpected("That folder no longer exists.");
    std::unique_lock lock(mu_);
    if (damaged_) return std::unexpected("trust list unavailable");
    try {
        // Nothing changes, so the file is not rewritten.
        if (keys_.contains(*k) == trusted) return {};
        auto next = keys_;
        if (trusted) next.insert(*k);
        else next.erase(*k);
        auto written = atomic_file::replace(file_, serialise(next));
        if (!written) return written;
        // Reached only after the file was replaced; a failed write keeps the old set in memory
        // too.
        keys_ = std::move(next);
        return {};
    } catch (...) {
        damaged_ = true;
        return std::unexpected("trust list unavailable");
    }
}

namespace {
std::once_flag g_once;
std::atomic<TrustStore*> g_store{nullptr};
}  // namespace

void init(const std::filesystem::path& folder) {
    std::call_once(g_once, [&] { g_store.store(new TrustStore(folder)); });  // lives until exit
}

TrustStore* store() noexcept { return g_store.load(); }

// Before init there is no store, and the answer is false.
bool level(std::string_view path) {
    auto* s = store();
    return s && s->level(path);
}

}  // namespace tarnvik_desktop::trust
