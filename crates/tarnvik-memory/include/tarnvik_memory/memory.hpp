#pragma once
// Hints for big fresh buffers (the blocks and the reply of a history page, tens of MiB). Fresh
// memory is costly where every first touch of a page traps, as on virtual machines; this only asks
// the kernel, and does nothing where it declines.
#include <cstddef>
#include <string>

namespace tarnvik_memory {

// Asks for 2 MiB pages over the whole 2 MiB pages inside [data, data + size), where transparent
// huge pages are set to "madvise": a few faults instead of one every 4 KiB. Pages are still only
// taken as they are written.
void ask_huge_pages(const void* data, std::size_t size) noexcept;

// Makes room in `text` for `more` bytes past its end. A text that stays small grows as a string
// does; one that passes 1 MiB moves once into a buffer of at least 32 MiB asked for 2 MiB pages
// before the old text is copied in (an allocation that size gets a mapping of its own), then
// doubles the same way. A big reply is so written into memory faulted in a few 2 MiB steps,
// instead of fresh 4 KiB pages at every doubling. Untouched room costs address space only.
void make_room(std::string& text, std::size_t more);

// Gives the whole 4 KiB pages inside [data, data + size) back to the system at once; they read
// as zeros afterwards. For a buffer already copied elsewhere and about to be freed: an allocator
// may keep freed memory resident for reuse, and a big copy would otherwise hold both.
void discard(void* data, std::size_t size) noexcept;

}  // namespace tarnvik_memory
