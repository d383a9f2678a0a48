#pragma once
// The bounds the helper puts on itself before it loads an engine.
#include <cstdint>

namespace ovrane::vector_helper {

// The most address space the helper may take: far above what any real
// picture needs at the largest frame side, far below what a ballooning one
// would take from the machine. It bounds what is reserved, not only what is
// touched.
inline constexpr std::uint64_t kHelperAddressSpaceBytes = std::uint64_t(2) << 30;

// No core files, SIGPIPE ignored, and the address space above. A helper
// built with the address sanitizer reserves terabytes of address space for
// its shadow memory before main, so no address-space bound can hold it: the
// sanitizer's allocator bounds it instead (limits.cpp).
void limit_this_helper();

}  // namespace ovrane::vector_helper
