// Documents run to tens of megabytes of fresh pixels per import, and touching
// a new page for the first time costs far more than filling it. Buffers of
// several megabytes are therefore aligned to 2 MiB and offered to the kernel
// for transparent huge pages where it supports them: one fault per 2 MiB.

#include "assets/psd/psd_pixels.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeFrom = size_t(4) << 20;

uint8_t* Allocate(size_t bytes, bool zeroed) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kHugeFrom) {
        size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* p = aligned_alloc(kHugePage, rounded);
        if (!p) return nullptr;
        madvise(p, rounded, MADV_HUGEPAGE);  // only advice: a refusal changes nothing
        if (zeroed) memset(p, 0, bytes);
        return static_cast<uint8_t*>(p);
    }
#endif
    return static_cast<uint8_t*>(zeroed ? calloc(bytes, 1) : malloc(bytes));
}

}  // namespace

uint8_t* PsdPixels_Alloc(size_t bytes) { return Allocate(bytes, false); }

uint8_t* PsdPixels_AllocZeroed(size_t bytes) { return Allocate(bytes, true); }
