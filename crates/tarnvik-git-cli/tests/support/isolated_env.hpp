#pragma once
// Points the test process's HOME and git identity at a TempRepo's, so children the runner starts
// (which inherit this process's environment) never read the developer's own configuration.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tarnvik_testing/scoped_env.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace tarnvik_git_cli_tests {

using tarnvik_testing::ScopedEnv;

// A TempRepo whose HOME, global configuration and identity this process's git children share.
struct IsolatedRepo : tarnvik_testing::TempRepo {
    explicit IsolatedRepo(bool init = true) : TempRepo(init) {
        vars.set_all(env());
    }
    ScopedEnv vars;
};

}  // namespace tarnvik_git_cli_tests
