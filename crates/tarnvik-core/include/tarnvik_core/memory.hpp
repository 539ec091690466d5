#pragma once
// Hints for big fresh buffers (long commit lists, history replies of tens of MiB). Fresh memory is
// costly where every first touch of a page traps, as on virtual machines; these only ask the
// kernel, and do nothing where it declines.
#include <cstddef>
#include <thread>

namespace tarnvik_core::memory {

// Asks for 2 MiB pages over the whole 2 MiB pages inside [data, data + size), where transparent
// huge pages are set to "madvise": a few faults instead of one every 4 KiB.
void ask_huge_pages(const void* data, std::size_t size) noexcept;

// Faults the pages of [data, data + size) in on a thread of its own, without touching their
// bytes, so a writer that fills the buffer later finds them ready. Waits for that thread when
// destroyed. Harmless if the buffer moves or is freed meanwhile: its contents never change.
class Prefault {
public:
    Prefault(const void* data, std::size_t size) noexcept;
    ~Prefault();
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;

private:
    std::thread thread_;
};

}  // namespace tarnvik_core::memory
