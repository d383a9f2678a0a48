#include "platform/memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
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
// Kept for an allocation that fails while an exception unwinds, once the
// first reserve's room is spent: a destructor that allocates (a large JSON
// value's does) must not throw.
constexpr std::size_t kUnwindingBytes = std::size_t(16) << 20;
std::atomic<void*> unwinding_reserve{nullptr};

bool give_back(std::atomic<void*>& slot, std::size_t bytes) {
    void* held = slot.exchange(nullptr);
    if (held == nullptr) return false;
    ::munmap(held, bytes);
    return true;
}

// Per thread: whether its first failure is served from the reserve, and
// whether that has happened since its work last checked.
thread_local bool serve_first = false;
thread_local bool ran_short = false;

// Mappings of their own, so that giving them back returns the address space
// whichever allocator arena failed. A failure is thrown, the reserve given
// back first for what unwinds; while an exception unwinds it is served from
// the second reserve instead (a throw there ends the program). Where the
// thread's work says so, its first failure is not thrown at all: it may be
// inside a destructor (a JSON value's allocates), where a throw ends the
// program too. The reserve's room serves it, and the work stops at its next
// check.
void on_allocation_failure() {
    if (serve_first && give_back(reserve, kReserveBytes)) {
        ran_short = true;
        return;
    }
    if (std::uncaught_exceptions() > 0 && give_back(unwinding_reserve, kUnwindingBytes)) return;
    give_back(reserve, kReserveBytes);
    throw std::bad_alloc();
}

void hold(std::atomic<void*>& slot, std::size_t bytes) {
    if (slot.load() != nullptr) return;
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return;
    void* none = nullptr;
    if (!slot.compare_exchange_strong(none, block)) ::munmap(block, bytes);
}

}  // namespace

void hold_memory_reserve() {
    static std::once_flag installed;
    std::call_once(installed, [] { std::set_new_handler(on_allocation_failure); });
    hold(unwinding_reserve, kUnwindingBytes);
    hold(reserve, kReserveBytes);
}

ServeFirstShortfall::ServeFirstShortfall() : previous(serve_first) {
    serve_first = true;
    ran_short = false;
}

ServeFirstShortfall::~ServeFirstShortfall() {
    serve_first = previous;
    ran_short = false;
}

void stop_if_memory_ran_short() {
    if (!ran_short) return;
    ran_short = false;
    throw std::bad_alloc();
}

}  // namespace ovrane::platform
