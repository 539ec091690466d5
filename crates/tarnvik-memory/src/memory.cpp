/*
 * Huge-page requests and page discards both come down to one madvise call over the whole pages
 * inside a range; its result is ignored, so a refusal goes unnoticed. Growing a string uses the
 * same path before the old text is copied.
 */
#include "tarnvik_memory/memory.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace tarnvik_memory {

namespace {

// Advice for the whole pages of the given size inside the range; a part page at either end is left alone.
void advise_whole(const void* data, std::size_t size, std::uintptr_t page, int advice) noexcept {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The masks need page to be a power of two. With page 4096, begin 5000 and size 10000, first
    // is 8192 and last 12288: one page.
    const auto first = (begin + page - 1) & ~(page - 1), last = (begin + size) & ~(page - 1);
    // Without a whole page last can fall below first, and the unsigned length would wrap.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void ask_huge_pages(const void* data, std::size_t size) noexcept {
    advise_whole(data, size, std::uintptr_t{2} << 20, MADV_HUGEPAGE);
}

void make_room(std::string& text, std::size_t more) {
    constexpr std::size_t kSmall = std::size_t{1} << 20, kLarge = std::size_t{32} << 20;
    if (text.capacity() - text.size() >= more) return;
    const std::size_t want = std::max(text.size() + more, 2 * text.capacity());
    if (want <= kSmall) return text.reserve(want);
    std::string fresh;
    fresh.reserve(std::max(want, kLarge));
    ask_huge_pages(fresh.data(), fresh.capacity());
    fresh += text;
    text.swap(fresh);
}

void discard(void* data, std::size_t size) noexcept { advise_whole(data, size, 4096, MADV_DONTNEED); }

}  // namespace tarnvik_memory
