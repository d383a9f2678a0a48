#include "vector_helper/limits.hpp"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#ifdef OVRANE_SANITIZED_HELPER
// Read by the sanitizer before main; ASAN_OPTIONS in the environment still
// goes over it. No one allocation above the address-space bound of the
// plain build, and failing ones come back as failures (the engine then fails
// on the picture) instead of ending the helper; the helper ends once its
// resident memory, the shadow it touches included, is above 3 GB.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=2048:hard_rss_limit_mb=3072";
}
#endif

namespace ovrane::vector_helper {

void limit_this_helper() {
    ::signal(SIGPIPE, SIG_IGN);
    // A crash leaves no core file behind (a crafted picture would leave one
    // per frame).
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit no_core{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &no_core);
#ifndef OVRANE_SANITIZED_HELPER
    // Each allocator arena reserves address space of its own: few arenas
    // leave the limit to what is drawn.
    (void)::mallopt(M_ARENA_MAX, 2);
    const rlimit memory{kHelperAddressSpaceBytes, kHelperAddressSpaceBytes};
    (void)::setrlimit(RLIMIT_AS, &memory);
#endif
}

}  // namespace ovrane::vector_helper
