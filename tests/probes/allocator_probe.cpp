// Starts as the program starts (allocator settings first), then reports what
// came of it, one "key=value" line each: its arguments, its name in process
// lists, the environment it and a program it starts see, and where the
// allocator put an 8 MB block and a block asked for on another thread.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/memory.hpp"
#include "platform/process.hpp"

namespace {

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// The brk heap's range and whether it is advised for huge pages.
Range heap_range(bool& huge) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Range heap;
    bool in_heap = false;
    while (std::getline(smaps, line)) {
        if (line.find("[heap]") != std::string::npos) {
            std::istringstream in(line);
            char dash = 0;
            in >> std::hex >> heap.begin >> dash >> heap.end;
            in_heap = true;
        } else if (in_heap && line.rfind("VmFlags:", 0) == 0) {
            huge = line.find(" hg") != std::string::npos;
            in_heap = false;
        }
    }
    return heap;
}

const char* env_or_none(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(none)";
}

}  // namespace

int main(int argc, char** argv) {
    ovrane::platform::restart_with_allocator_settings(argv);
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? "|" : "") + argv[i];
    std::printf("args=%s\n", args.c_str());
    std::printf("tunables=%s\n", env_or_none("GLIBC_TUNABLES"));
    std::printf("mark=%s\n", env_or_none("OVRANE_ALLOCATOR_RESTARTED"));
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    std::printf("name=%s\n", name.c_str());

    auto child = ovrane::platform::run(ovrane::platform::Command{
        .program = "/bin/sh", .args = {"-c", "echo \"${GLIBC_TUNABLES-(none)}\""}});
    std::string seen = child ? child->out : "(failed)\n";
    std::printf("child_tunables=%s", seen.c_str());

    void* volatile big = std::malloc(std::size_t(8) << 20);
    void* volatile on_thread = nullptr;
    std::thread([&] { on_thread = std::malloc(std::size_t(64) << 10); }).join();
    bool huge = false;
    const Range heap = heap_range(huge);
    auto in_heap = [&](void* p) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        return heap.begin <= at && at < heap.end;
    };
    std::printf("big_block_in_heap=%d\n", int(in_heap(big)));
    std::printf("thread_block_in_heap=%d\n", int(in_heap(on_thread)));
    std::printf("heap_huge_pages=%d\n", int(huge));
    std::free(big);
    std::free(on_thread);
    return 0;
}
