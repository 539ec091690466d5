#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tarnvik_core/memory.hpp"

namespace memory = tarnvik_core::memory;

// Faulting pages in must never change what a buffer holds, even while its owner writes to it.
TEST(Memory, PrefaultAndHugePageHintsKeepTheBytes) {
    std::string buffer(24u << 20, '\0');
    for (std::size_t i = 0; i < buffer.size(); i += 4096) buffer[i] = static_cast<char>('a' + i / 4096 % 26);
    {
        memory::ask_huge_pages(buffer.data(), buffer.size());
        memory::Prefault prefault(buffer.data(), buffer.size());
        std::thread writer([&] {
            for (std::size_t i = 1; i < buffer.size(); i += 8192) buffer[i] = 'z';
        });
        writer.join();
    }
    for (std::size_t i = 0; i < buffer.size(); i += 4096) {
        ASSERT_EQ(buffer[i], static_cast<char>('a' + i / 4096 % 26)) << i;
        if (i % 8192 == 0) {
            ASSERT_EQ(buffer[i + 1], 'z') << i;
        }
    }
    memory::Prefault nothing(buffer.data(), 0);  // no whole page: nothing to do
}
