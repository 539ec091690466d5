#pragma once
// The page's files, built into the program Brotli-compressed and looked up by path.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnvik_desktop::assets {

struct Entry {
    const char* path;  // "/index.html", "/assets/..."
    std::size_t offset;
    std::size_t compressed_size;
    std::size_t size;
};

// The generated table, sorted by path, and the compressed bytes it points into.
std::span<const Entry> entries();
const unsigned char* blob();

// The decompressed bytes of the asset at `path`, or none when there is no such asset.
std::optional<std::string> load(std::string_view path);

}  // namespace tarnvik_desktop::assets
