#include "platform/memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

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

namespace {

// Set beside the settings for the restarted program: it says the settings
// are ours, to be taken out of the environment again.
constexpr const char* kRestartedMark = "OVRANE_ALLOCATOR_RESTARTED";
constexpr const char* kTunables = "GLIBC_TUNABLES";

}  // namespace

void restart_with_allocator_settings(char** argv) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)argv;
    return;
#else
    if (const char* mark = std::getenv(kRestartedMark)) {
        if (std::strcmp(mark, "1") == 0) ::unsetenv(kTunables);
        ::unsetenv(kRestartedMark);
        return;
    }
    if (argv == nullptr || argv[0] == nullptr) return;
    const char* preloaded = std::getenv("LD_PRELOAD");
    if (std::getenv(kTunables) != nullptr || (preloaded != nullptr && *preloaded != '\0')) return;
    if (::setenv(kTunables, kAllocatorSettings, 1) != 0) return;
    // The program's own path rather than /proc/self/exe, which would become
    // its name in process lists.
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        if (::setenv(kRestartedMark, "1", 1) == 0) ::execv(path, argv);
    }
    // Not restarted: carry on as started, with the environment as given.
    ::unsetenv(kTunables);
    ::unsetenv(kRestartedMark);
#endif
}

namespace {

constexpr std::size_t kReserveBytes = std::size_t(16) << 20;
std::atomic<void*> reserve{nullptr};

// A mapping of its own, so that giving it back returns the address space
// whichever allocator arena failed.
void on_allocation_failure() {
    if (void* held = reserve.exchange(nullptr)) ::munmap(held, kReserveBytes);
    throw std::bad_alloc();
}

}  // namespace

void hold_memory_reserve() {
    static std::once_flag installed;
    std::call_once(installed, [] { std::set_new_handler(on_allocation_failure); });
    if (reserve.load() != nullptr) return;
    void* block = ::mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
    if (block == MAP_FAILED) return;
    void* none = nullptr;
    if (!reserve.compare_exchange_strong(none, block)) ::munmap(block, kReserveBytes);
}

}  // namespace ovrane::platform
