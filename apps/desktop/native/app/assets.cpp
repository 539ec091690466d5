/*
 * Finds a built-in file by binary search over the sorted path table and unpacks it with Brotli,
 * answering none for an unknown path or undecodable data.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

namespace tarnvik_desktop::assets {

std::optional<std::string> load(std::string_view path) {
    auto table = entries();
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const Entry& e, std::string_view p) { return std::string_view(e.path) < p; });
    if (it == table.end() || std::string_view(it->path) != path) return std::nullopt;
    std::string out(it->size, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written, compared with the
    // recorded size below.
    std::size_t n = out.size();
    if (BrotliDecoderDecompress(it->compressed_size, blob() + it->offset, &n, reinterpret_cast<std::uint8_t*>(out.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        n != it->size)
        return std::nullopt;
    return out;
}

}  // namespace tarnvik_desktop::assets
