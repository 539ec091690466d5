#pragma once
// The large-file-storage state of a repository.
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_core/json.hpp"

namespace tarnvik_core::lfs {

struct LfsFile {
    std::string path;
    std::string oid;
    bool downloaded = false;  // false for a pointer only

    bool operator==(const LfsFile&) const = default;
};

struct LfsStatus {
    bool installed = false;
    std::vector<std::string> patterns;  // routed through the lfs filter, in file order
    std::vector<LfsFile> files;

    bool operator==(const LfsStatus&) const = default;
};

void write_json(json::Writer& w, const LfsFile& f);
void write_json(json::Writer& w, const LfsStatus& s);

// The patterns an attributes file routes through the large-file filter ("filter=lfs"), in file order.
std::vector<std::string> parse_gitattributes(std::string_view text);
// The files of "lfs ls-files --long": oid, "*" (content present) or "-" (pointer only), path.
std::vector<LfsFile> parse_ls_files(std::string_view output);

}  // namespace tarnvik_core::lfs
