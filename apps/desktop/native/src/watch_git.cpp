// The watcher's questions to git.
#include "tarnvik_desktop/watch.hpp"

namespace tarnvik_desktop::watch {

RepoWatch::Hooks RepoWatch::default_hooks() {
    Hooks h;
    h.ignored = [](const std::filesystem::path&, const std::vector<std::string>&) { return false; };
    h.locate_git_dirs = [](const std::filesystem::path&) { return std::vector<std::filesystem::path>{}; };
    return h;
}

}  // namespace tarnvik_desktop::watch
