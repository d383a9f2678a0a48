#pragma once
// Large buffers that are written through from end to end, frame after frame.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovrane::platform {

inline constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

// The whole huge pages inside [begin, begin + bytes): where the first starts
// and how many bytes they cover (none: {0, 0}).
struct HugeSpan {
    std::uintptr_t start = 0;
    std::size_t bytes = 0;
    bool operator==(const HugeSpan&) const = default;
};
HugeSpan whole_huge_pages(std::uintptr_t begin, std::size_t bytes);

// Asks the kernel to back the whole 2 MB stretches of [data, data + bytes)
// with huge pages from their first touch on. Only advice: nothing changes
// where the system takes none.
void advise_huge_pages(const void* data, std::size_t bytes);

// Makes room for n elements of a vector about to be filled in bulk (a frame,
// a picture). When it must grow into new storage, that storage gets the
// advice above before its first touch, so filling 8 MB takes a handful of
// page faults instead of two thousand. Elements appended one by one into
// this room are each written once, without a first pass that clears them.
template <class T>
void reserve_in_bulk(std::vector<T>& v, std::size_t n) {
    if (n > v.capacity()) {
        std::vector<T> grown;
        grown.reserve(n);
        advise_huge_pages(grown.data(), n * sizeof(T));
        grown.assign(v.begin(), v.end());
        v = std::move(grown);
    }
}

// Resizes such a vector, in room made as above.
template <class T>
void resize_in_bulk(std::vector<T>& v, std::size_t n) {
    reserve_in_bulk(v, n);
    v.resize(n);
}

}  // namespace ovrane::platform
