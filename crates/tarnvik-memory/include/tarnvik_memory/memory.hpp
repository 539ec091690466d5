#pragma once
// Hints for big fresh buffers (the blocks and the reply of a history page, tens of MiB). Fresh
// memory is costly where every first touch of a page traps, as on virtual machines; this only asks
// the kernel, and does nothing where it declines.
#include <cstddef>

namespace tarnvik_memory {

// Asks for 2 MiB pages over the whole 2 MiB pages inside [data, data + size), where transparent
// huge pages are set to "madvise": a few faults instead of one every 4 KiB. Pages are still only
// taken as they are written.
void ask_huge_pages(const void* data, std::size_t size) noexcept;

}  // namespace tarnvik_memory
