#include <gtest/gtest.h>

#include <string>

#include "tarnvik_memory/memory.hpp"

// The hint never changes what a buffer holds, and a buffer without a whole huge page is left alone.
TEST(Memory, HugePageHintKeepsTheBytes) {
    std::string buffer(24u << 20, '\0');
    for (std::size_t i = 0; i < buffer.size(); i += 4096) buffer[i] = static_cast<char>('a' + i / 4096 % 26);
    tarnvik_memory::ask_huge_pages(buffer.data(), buffer.size());
    tarnvik_memory::ask_huge_pages(buffer.data() + 1, 4096);
    for (std::size_t i = 0; i < buffer.size(); i += 4096) ASSERT_EQ(buffer[i], static_cast<char>('a' + i / 4096 % 26)) << i;
}
