/*
 * Answers from a static set on the first call, or false where OVRANE_AVX2_LOOPS is undefined.
 */
#include "platform/processor.hpp"

namespace ovrane::platform {

bool processor_has_avx2() {
#if defined(OVRANE_AVX2_LOOPS)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace ovrane::platform
