/*
 * Answers two questions about a work folder by running git in it: whether a batch of paths is
 * entirely ignored, and which git folders belong to it. Both functions split git's output by hand,
 * and a failed run becomes false or an empty list.
 */
#include "tarnvik_git_cli/watch_queries.hpp"

#include "tarnvik_git_cli/spawn.hpp"

namespace tarnvik_git_cli {

bool all_ignored(const std::filesystem::path& work_folder, const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    std::string input;
    for (const auto& p : paths) {
        // NUL ends each path on git's stdin, so a path holding one would be read as two.
        if (p.empty() || p.find('\0') != std::string::npos) return false;
        input += p;
        input += '\0';
    }
    spawn::Git git{work_folder, false, false};
    // Exit status 1 (nothing ignored) is a failure here, which answers false as it should.
    auto out = git.run_stdin({"check-ignore", "--stdin", "-z"}, input);
    if (!out) return false;
    std::size_t count = 0, start = 0;
    while (start < out->size()) {
        auto end = out->find('\0', start);
        if (end == std::string::npos) end = out->size();
        if (end > start) ++count;
        start = end + 1;
    }
    // check-ignore prints back just the ignored paths: three sent and two returned gives 2 >= 3,
    // so false.
    return count >= paths.size();
}

std::vector<std::filesystem::path> git_folders(const std::filesystem::path& work_folder) {
    spawn::Git git{work_folder, false, false};
    auto out = git.run({"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir"});
    std::vector<std::filesystem::path> dirs;
    if (!out) return dirs;
    std::size_t start = 0;
    while (start < out->size()) {
        auto end = out->find('\n', start);
        if (end == std::string::npos) end = out->size();
        if (end > start) {
            std::filesystem::path p(out->substr(start, end - start));
            // In a main work tree both answers are one folder, listed once; a linked work tree
            // gives two.
            if (dirs.empty() || dirs.front() != p) dirs.push_back(p);
        }
        start = end + 1;
    }
    return dirs;
}

}  // namespace tarnvik_git_cli
