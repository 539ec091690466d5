#pragma once
// Environment variables set for a test's lifetime and put back after it; this process's git
// children inherit them.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnvik_testing {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto& [k, v] : saved_) {
            if (v) setenv(k.c_str(), v->c_str(), 1);
            else unsetenv(k.c_str());
        }
    }
    void set(const std::string& k, const std::string& v) {
        remember(k);
        setenv(k.c_str(), v.c_str(), 1);
    }
    // Every "NAME=value" of a list, as TempRepo::env() gives them.
    void set_all(const std::vector<std::string>& pairs) {
        for (const auto& kv : pairs) {
            const auto eq = kv.find('=');
            set(kv.substr(0, eq), eq == std::string::npos ? std::string() : kv.substr(eq + 1));
        }
    }
    void unset(const std::string& k) {
        remember(k);
        unsetenv(k.c_str());
    }

private:
    void remember(const std::string& k) {
        if (saved_.count(k)) return;
        const char* old = std::getenv(k.c_str());
        saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tarnvik_testing
