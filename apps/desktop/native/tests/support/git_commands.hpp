#pragma once
// Runs commands in process against the real git backend, with the process's HOME pointed at a
// test folder so git children never read the developer's configuration.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/scoped_env.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace tarnvik_desktop_tests {

using tarnvik_testing::ScopedEnv;

// A TempRepo whose environment this process's git children share, and a shell to run commands.
struct GitCommands : tarnvik_testing::TempRepo {
    explicit GitCommands(bool init = true) : TempRepo(init) {
        vars.set_all(env());
        tarnvik_desktop::commands::set_backend_factory(
            [] { return std::make_unique<tarnvik_git_cli::CliBackend>(); });
    }
    ~GitCommands() { tarnvik_desktop::commands::set_backend_factory(nullptr); }

    // {ok, reply JSON} of one command.
    std::pair<bool, std::string> run(std::string_view name, const std::string& args_json) {
        return tarnvik_desktop::run_command(*tarnvik_desktop::find_command(name), args_json, shell);
    }
    std::string path_arg() const { return R"({"path":")" + dir().string() + R"("})"; }

    ScopedEnv vars;
    tarnvik_desktop::RecordingSink sink;
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};
};

}  // namespace tarnvik_desktop_tests
