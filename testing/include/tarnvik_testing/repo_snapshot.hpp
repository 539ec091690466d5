#pragma once
// Everything a user could lose in a repository, captured so a test can say "nothing changed" or
// "back to where it started" in one comparison: HEAD, every ref, the index, the work tree's files
// and the stash list.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>

#include "tarnvik_testing/temp_repo.hpp"

namespace tarnvik_testing {

struct RepoSnapshot {
    std::string head;      // "ref: refs/heads/x" or the detached commit
    std::string refs;      // every ref with its object
    std::string index;     // staged entries with mode, object and stage
    std::string stashes;   // stash entries, newest first
    std::map<std::string, std::string> files;  // work-tree files (outside .git) and their bytes

    bool operator==(const RepoSnapshot&) const = default;

    friend std::ostream& operator<<(std::ostream& os, const RepoSnapshot& s) {
        os << "HEAD " << s.head << "\nrefs:\n" << s.refs << "index:\n" << s.index << "stashes:\n" << s.stashes << "files:\n";
        for (const auto& [k, v] : s.files) os << "  " << k << " = " << v.size() << " bytes\n";
        return os;
    }
};

inline RepoSnapshot snapshot(const TempRepo& repo) {
    const auto git = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "git");
        auto r = run_process(args, repo.dir(), repo.env());
        return r.status == 0 ? r.out : "(failed " + std::to_string(r.status) + ")";
    };
    RepoSnapshot s;
    auto sym = run_process({"git", "symbolic-ref", "-q", "HEAD"}, repo.dir(), repo.env());
    s.head = sym.status == 0 ? "ref: " + sym.out : git({"rev-parse", "HEAD"});
    s.refs = git({"for-each-ref", "--format=%(refname) %(objectname)"});
    s.index = git({"ls-files", "-s"});
    s.stashes = git({"stash", "list", "--format=%H %gs"});
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(repo.dir()); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".git") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        std::ifstream f(it->path(), std::ios::binary);
        s.files[fs::relative(it->path(), repo.dir()).string()] = std::string(std::istreambuf_iterator<char>(f), {});
    }
    return s;
}

}  // namespace tarnvik_testing
