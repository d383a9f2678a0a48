#include "platform/memory.hpp"

#include <sys/mman.h>

namespace ovrane::platform {

HugeSpan whole_huge_pages(std::uintptr_t begin, std::size_t bytes) {
    if (bytes < kHugePage || begin > UINTPTR_MAX - bytes) return {};
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last <= first) return {};
    return {first, last - first};
}

void advise_huge_pages(const void* data, std::size_t bytes) {
    const HugeSpan span = whole_huge_pages(reinterpret_cast<std::uintptr_t>(data), bytes);
    if (span.bytes > 0) (void)::madvise(reinterpret_cast<void*>(span.start), span.bytes, MADV_HUGEPAGE);
}

}  // namespace ovrane::platform
