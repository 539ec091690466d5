// The programs that run commands allocate through mimalloc: it replaces malloc and operator new
// for the whole process once linked. A history page means hundreds of thousands of small records
// and replies of tens of MiB, which glibc's per-thread arenas serve slowly, and on virtual machines
// every fresh 4 KiB page costs a trap. Large OS pages let fresh memory arrive 2 MiB at a time
// where transparent huge pages are set to "madvise" (the usual default). The environment
// (MIMALLOC_LARGE_OS_PAGES=0) can still turn them off.
#include <mimalloc.h>

namespace {

const bool large_pages = [] {
    mi_option_set_enabled_default(mi_option_large_os_pages, true);
    return true;
}();

}  // namespace
