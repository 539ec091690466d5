#pragma once
// Points the test process's HOME and git identity at a TempRepo's, so children the runner starts
// (which inherit this process's environment) never read the developer's own configuration.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tarnvik_testing/temp_repo.hpp"

namespace tarnvik_git_cli_tests {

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

// A TempRepo whose HOME, global configuration and identity this process's git children share.
struct IsolatedRepo : tarnvik_testing::TempRepo {
    explicit IsolatedRepo(bool init = true) : TempRepo(init) {
        for (const auto& kv : env()) {
            auto eq = kv.find('=');
            vars.set(kv.substr(0, eq), kv.substr(eq + 1));
        }
    }
    ScopedEnv vars;
};

}  // namespace tarnvik_git_cli_tests
