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

// The C library's allocator settings this program runs with: one arena
// (painting threads hand big buffers to each other, and per-thread arenas
// give their memory back and fault it in again frame after frame), blocks up
// to 32 MB from the heap rather than fresh mappings, the heap kept until
// 64 MB of it lies unused at its top, and the heap in huge pages. The library
// reads them only when a program starts.
inline constexpr const char* kAllocatorSettings =
    "glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864:"
    "glibc.malloc.hugetlb=1";

// Called first thing in main, before any thread exists, by the runs that
// gain from the settings: starts this program again (the same process,
// arguments and descriptors) with the settings above in its environment,
// then, in the restarted program (which must make the same call), takes them
// out again, so that programs it starts get the environment it was given.
// Leaves the program as started when the environment already has allocator
// settings of its own, when something is preloaded (another allocator, a
// memory checker), under the sanitizers, or when the restart fails.
void restart_with_allocator_settings(char** argv);

// Resizes such a vector, in room made as above.
template <class T>
void resize_in_bulk(std::vector<T>& v, std::size_t n) {
    reserve_in_bulk(v, n);
    v.resize(n);
}

// Holds a few megabytes of address space back for the moment an allocation
// fails, and from the first call on has every failed allocation give them
// back before it throws std::bad_alloc: what unwinds from the failure (the
// destructors of large values, the message that answers it) then still
// finds memory instead of ending the program. A second reserve serves an
// allocation that fails while an exception unwinds, whose throw would end
// the program: it is given back and the allocation tried again. Both are
// taken again by the next call once there is room; they cost no memory that
// is touched.
void hold_memory_reserve();

// While one lives, the first allocation of this thread that fails is not
// thrown (it may be in a destructor, where a throw ends the program, and a
// JSON value's destructor allocates): the reserve serves it, and the work
// stops at its next stop_if_memory_ran_short, or at the next failure.
struct ServeFirstShortfall {
    ServeFirstShortfall();
    ~ServeFirstShortfall();
    ServeFirstShortfall(const ServeFirstShortfall&) = delete;
    ServeFirstShortfall& operator=(const ServeFirstShortfall&) = delete;
    bool previous = false;
};

// Throws std::bad_alloc when an allocation of this thread failed and was
// served from the reserve since the last check: long work checks it as it
// goes.
void stop_if_memory_ran_short();

}  // namespace ovrane::platform
