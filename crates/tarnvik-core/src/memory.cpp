#include "tarnvik_core/memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace tarnvik_core::memory {

namespace {

// The whole pages of `align` bytes inside [data, data + size), as [first, last).
std::pair<std::uintptr_t, std::uintptr_t> inner_pages(const void* data, std::size_t size, std::uintptr_t align) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    return {(begin + align - 1) & ~(align - 1), (begin + size) & ~(align - 1)};
}

}  // namespace

void ask_huge_pages(const void* data, std::size_t size) noexcept {
    const auto [first, last] = inner_pages(data, size, std::uintptr_t{2} << 20);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

Prefault::Prefault(const void* data, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
    const auto [first, last] = inner_pages(data, size, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
    if (last <= first) return;
    try {
        // Kernels before 5.14 answer EINVAL; the pages then fault in as they are written.
        thread_ = std::thread([first, last] { madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE); });
    } catch (const std::system_error&) {
        // No thread to spare: the pages fault in as they are written.
    }
#else
    (void)data;
    (void)size;
#endif
}

Prefault::~Prefault() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace tarnvik_core::memory
