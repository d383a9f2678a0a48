#include "offscreen/frame_finish.hpp"
#include "platform/processor.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(OVRANE_AVX2_LOOPS)
#include <immintrin.h>
#endif

namespace ovrane::offscreen {

namespace {

inline std::uint32_t load_word(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void store_word(std::uint8_t* p, std::uint32_t w) { std::memcpy(p, &w, 4); }

// One pixel: two channels at a time in 16-bit lanes of a 32-bit word (R with
// B, G with A); each lane holds c × m + 128 <= 65153, so the rounding add
// stays inside its lane. Alpha becomes 255.
inline std::uint32_t scale_pixel(std::uint32_t w, std::uint32_t m) {
    std::uint32_t rb = (w & 0x00FF00FFu) * m + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t ga = ((w >> 8) & 0x00FF00FFu) * m + 0x00800080u;
    ga = (ga + ((ga >> 8) & 0x00FF00FFu)) & 0x0000FF00u;
    return rb | ga | 0xFF000000u;
}

#if defined(OVRANE_AVX2_LOOPS)
// Eight pixels at a time where the processor has AVX2: the very steps of the
// four-pixel loop below, in wider registers. Answers how many were done.
__attribute__((target("avx2"))) std::size_t finish_eight_at_a_time(std::uint8_t* p, const std::uint8_t* mask,
                                                                   std::size_t masked) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i spread = _mm256_set1_epi32(0x01010101);
    std::size_t i = 0;
    for (; i + 8 <= masked; i += 8) {
        __m256i* q = reinterpret_cast<__m256i*>(p + i * 4);
        const __m256i px = _mm256_loadu_si256(q);
        std::uint64_t mw;
        std::memcpy(&mw, mask + i, 8);
        if (mw == ~std::uint64_t(0)) {
            _mm256_storeu_si256(q, _mm256_or_si256(px, opaque));
            continue;
        }
        // Each mask byte four times, pixel by pixel.
        const __m256i m = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i))), spread);
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), _mm256_unpacklo_epi8(m, zero)), half);
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), _mm256_unpackhi_epi8(m, zero)), half);
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
        _mm256_storeu_si256(q, _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
    }
    return i;
}

#endif

}  // namespace

void finish_pixels(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> mask) {
    const std::size_t count = pixels.size() / 4;
    const std::size_t masked = std::min(count, mask.size());
    std::uint8_t* p = pixels.data();
    std::size_t i = 0;
#if defined(OVRANE_AVX2_LOOPS)
    if (platform::processor_has_avx2()) i = finish_eight_at_a_time(p, mask.data(), masked);
#endif
#if defined(__SSE2__)
    // Four pixels at a time, each channel widened to 16 bits: the same
    // c × m + 128, plus its high byte, shifted down by 8.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= masked; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * 4));
        const std::uint32_t mw = load_word(mask.data() + i);
        // The vignette leaves most of the frame alone (c × 255 rounds back
        // to c): only the alpha changes there.
        if (mw == 0xFFFFFFFFu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i * 4), _mm_or_si128(px, opaque));
            continue;
        }
        __m128i m = _mm_cvtsi32_si128(int(mw));
        m = _mm_unpacklo_epi8(m, m);
        m = _mm_unpacklo_epi16(m, m);  // each mask byte four times, pixel by pixel
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi8(m, zero)), half);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi8(m, zero)), half);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i * 4), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    for (; i < masked; ++i) store_word(p + i * 4, scale_pixel(load_word(p + i * 4), mask[i]));
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i* q = reinterpret_cast<__m128i*>(p + i * 4);
        _mm_storeu_si128(q, _mm_or_si128(_mm_loadu_si128(q), opaque));
    }
#endif
    for (; i < count; ++i) p[i * 4 + 3] = 255;
}

}  // namespace ovrane::offscreen
