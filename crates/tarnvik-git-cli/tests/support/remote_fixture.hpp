#pragma once
// A repository with a bare remote "origin" in the same temporary folder, reached by path, and
// helpers to act as another user of that remote.
#include <memory>

#include "support/isolated_env.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli_tests {

struct RemoteRepo : IsolatedRepo {
    RemoteRepo() {
        git_in(root(), {"init", "-q", "--bare", "remote.git"});
        git({"remote", "add", "origin", bare().string()});
    }
    std::filesystem::path bare() const { return root() / "remote.git"; }

    // Runs git in another folder under the same HOME and identity.
    std::string git_at(const std::filesystem::path& cwd, std::vector<std::string> args) { return git_in(cwd, args); }
    std::string rev(const std::filesystem::path& cwd, const std::string& what) {
        auto out = git_in(cwd, {"rev-parse", what});
        return out.substr(0, out.find('\n'));
    }
    // A second working clone of the remote at root()/name, as another user would have.
    std::filesystem::path clone_other(const std::string& name = "other") {
        git_in(root(), {"clone", "-q", bare().string(), name});
        return root() / name;
    }
    // Commits a file in another clone and pushes its current branch.
    std::string push_from(const std::filesystem::path& clone, const std::string& file, const std::string& content) {
        write_file_abs(clone / file, content);
        git_in(clone, {"add", "-A"});
        git_in(clone, {"commit", "-q", "-m", "from " + clone.filename().string()});
        git_in(clone, {"push", "-q", "origin", "HEAD"});
        return rev(clone, "HEAD");
    }

    std::unique_ptr<tarnvik_git_cli::CliRepository> open(bool trusted = false) const {
        return std::make_unique<tarnvik_git_cli::CliRepository>(dir(), trusted);
    }
};

}  // namespace tarnvik_git_cli_tests
