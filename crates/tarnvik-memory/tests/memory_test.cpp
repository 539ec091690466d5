#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarnvik_memory/memory.hpp"

// The hint never changes what a buffer holds, and a buffer without a whole huge page is left alone.
TEST(Memory, HugePageHintKeepsTheBytes) {
    std::string buffer(24u << 20, '\0');
    for (std::size_t i = 0; i < buffer.size(); i += 4096) buffer[i] = static_cast<char>('a' + i / 4096 % 26);
    tarnvik_memory::ask_huge_pages(buffer.data(), buffer.size());
    tarnvik_memory::ask_huge_pages(buffer.data() + 1, 4096);
    for (std::size_t i = 0; i < buffer.size(); i += 4096) ASSERT_EQ(buffer[i], static_cast<char>('a' + i / 4096 % 26)) << i;
}

// Room is made whatever the size, the text is kept byte for byte across the move to a big
// buffer, and room already there is not reallocated.
TEST(Memory, MakeRoomKeepsTheTextAndLeavesTheRoom) {
    struct Case {
        std::size_t size, more;
    };
    for (const auto [size, more] : {Case{0, 1}, Case{10, 100}, Case{(1u << 20) - 5, 10}, Case{(1u << 20) + 3, 1},
                                    Case{3u << 20, 40u << 20}, Case{100, 0}}) {
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 % 251);
        const std::string before = text;
        tarnvik_memory::make_room(text, more);
        EXPECT_EQ(text, before) << size << "+" << more;
        EXPECT_GE(text.capacity() - text.size(), more) << size << "+" << more;
        const auto* data = text.data();
        tarnvik_memory::make_room(text, more);
        EXPECT_EQ(text.data(), data) << "room already there: " << size << "+" << more;
    }
}

// The whole pages inside the range read as zeros and stay usable; the bytes around them, in pages
// only partly inside, are kept.
TEST(Memory, DiscardZeroesWholePagesOnly) {
    std::vector<char> buffer(16 * 4096 + 4096);
    auto* page = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(buffer.data()) + 4095) & ~std::uintptr_t{4095});
    std::memset(page, 'x', 16 * 4096);
    tarnvik_memory::discard(page + 100, 4 * 4096);  // whole pages: the 2nd to the 4th
    for (std::size_t i = 0; i < 16 * 4096; ++i) {
        const bool gone = i >= 4096 && i < 4 * 4096;
        ASSERT_EQ(page[i], gone ? '\0' : 'x') << i;
    }
    page[2 * 4096] = 'y';
    EXPECT_EQ(page[2 * 4096], 'y');
    tarnvik_memory::discard(page + 1, 100);  // no whole page: nothing
    EXPECT_EQ(page[50], 'x');
}
