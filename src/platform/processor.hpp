#pragma once
// What the processor can do beyond the baseline the program is built for.
// Loops written for AVX2 are compiled for it alone (a target attribute) where
// the compiler can, and chosen while the program runs.

#if defined(__x86_64__) && defined(__GNUC__)
#define OVRANE_AVX2_LOOPS 1
#endif

namespace ovrane::platform {

// True where the processor has AVX2; asked once.
bool processor_has_avx2();

}  // namespace ovrane::platform
