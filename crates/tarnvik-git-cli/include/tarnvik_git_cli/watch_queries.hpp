#pragma once
// The repository watcher's two questions to git, asked as for an untrusted repository without
// network access (the watcher runs outside any command and never knows the trust answer).
#include <filesystem>
#include <string>
#include <vector>

namespace tarnvik_git_cli {

// Whether git ignores every one of the paths (relative to the work folder). An empty list, a path
// that is empty or holds a NUL byte, or any failure of git answers false.
bool all_ignored(const std::filesystem::path& work_folder, const std::vector<std::string>& paths);

// The absolute git folder and common git folder of the work folder's repository (one entry when
// they are the same); empty when git cannot tell.
std::vector<std::filesystem::path> git_folders(const std::filesystem::path& work_folder);

}  // namespace tarnvik_git_cli
