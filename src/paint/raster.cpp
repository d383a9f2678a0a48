#include "paint/raster.hpp"
#include "platform/processor.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "paint/band_pool.hpp"
#include "platform/memory.hpp"
#include "platform/panic.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(OVRANE_AVX2_LOOPS)
#include <immintrin.h>
#endif

namespace ovrane::paint {

namespace {

constexpr float INV_255 = 0.003921569f;

std::atomic<std::uint32_t> run_width{8};
std::atomic<bool> narrow_rows{true};

// --- texture sampling --------------------------------------------------------

struct LevelView {
    const std::uint32_t* texels;
    int w;
    int h;
    bool w_pow2;
    bool h_pow2;
    // Null when not counted; else the level's busy_rows_above and
    // busy_columns.
    const std::uint32_t* busy_rows_above;
    const std::int32_t* busy_columns;
    // The texel that texture coordinates (0, 0) stand for: not the corner
    // of the level when a triangle's coordinates were made relative to its
    // own corner (see from_own_corner).
    int ox = 0;
    int oy = 0;
};

LevelView view_of(const TextureLevel& l) {
    int w = int(l.width), h = int(l.height);
    const bool counted = l.busy_rows_above.size() == std::size_t(h) + 1 && l.busy_columns.size() == 2 * std::size_t(h);
    return {l.texels.data(), w, h, (w & (w - 1)) == 0, (h & (h - 1)) == 0,
            counted ? l.busy_rows_above.data() : nullptr, counted ? l.busy_columns.data() : nullptr};
}

void count_busy_rows(TextureLevel& l) {
    l.busy_rows_above.assign(std::size_t(l.height) + 1, 0);
    l.busy_columns.assign(2 * std::size_t(l.height), 0);
    const std::uint32_t* row = l.texels.data();
    for (std::uint32_t y = 0; y < l.height; ++y, row += l.width) {
        std::int32_t first = std::int32_t(l.width), last = -1;
        // Most rows of the pictures that have clear ones are clear: one pass
        // tells, and only the others are searched from both ends.
        std::uint32_t any = 0;
        for (std::uint32_t x = 0; x < l.width; ++x) any |= row[x];
        for (std::uint32_t x = 0; x < l.width && any != 0; ++x)
            if (row[x] != 0) {
                first = std::int32_t(x);
                break;
            }
        for (std::uint32_t x = l.width; x > 0 && any != 0; --x)
            if (row[x - 1] != 0) {
                last = std::int32_t(x - 1);
                break;
            }
        l.busy_rows_above[y + 1] = l.busy_rows_above[y] + (last >= 0 ? 1 : 0);
        l.busy_columns[2 * y] = first;
        l.busy_columns[2 * y + 1] = last;
    }
}

// Column or row and weight of one axis: the sample position moved by 65536 so
// that the fraction of a 32-bit float gives the sub-texel weight. The clamp is
// written with comparisons so that a NaN lands on the low end.
inline void axis(float t, int n, int& i0, int& f) {
    float x = t * float(n) - 0.5f;
    x = x > -65535.0f ? x : -65535.0f;
    x = x < 65536.0f ? x : 65536.0f;
    float xp = x + 65536.0f;
    int whole = int(xp);  // xp >= 1, so truncation is the floor
    i0 = whole - 65536;
    f = int((xp - float(whole)) * 256.0f);
}

template <std::uint8_t Wrap>
inline int wrap_fixed(int i, int n, bool pow2) {
    if constexpr (Wrap == 1) {
        if (pow2) return i & (n - 1);
        return ((i % n) + n) % n;
    } else if constexpr (Wrap == 2) {
        int m = 2 * n;
        int r = ((i % m) + m) % m;
        return r < n ? r : m - 1 - r;
    } else {
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    }
}

template <std::uint8_t Wrap>
inline void sample_fixed(const LevelView& lv, float u, float v, float out[4]) {
    int x0, fx, y0, fy;
    axis(u, lv.w, x0, fx);
    axis(v, lv.h, y0, fy);
    x0 += lv.ox;
    y0 += lv.oy;
    int xa = wrap_fixed<Wrap>(x0, lv.w, lv.w_pow2);
    int xb = wrap_fixed<Wrap>(x0 + 1, lv.w, lv.w_pow2);
    int ya = wrap_fixed<Wrap>(y0, lv.h, lv.h_pow2);
    int yb = wrap_fixed<Wrap>(y0 + 1, lv.h, lv.h_pow2);
    const std::uint32_t* ra = lv.texels + std::size_t(ya) * std::size_t(lv.w);
    const std::uint32_t* rb = lv.texels + std::size_t(yb) * std::size_t(lv.w);
    const std::uint32_t t00 = ra[xa], t10 = ra[xb], t01 = rb[xa], t11 = rb[xb];
    const std::uint32_t w00 = std::uint32_t((256 - fx) * (256 - fy));
    const std::uint32_t w10 = std::uint32_t(fx * (256 - fy));
    const std::uint32_t w01 = std::uint32_t((256 - fx) * fy);
    const std::uint32_t w11 = std::uint32_t(fx * fy);
    for (int c = 0; c < 4; ++c) {
        const int s = 8 * c;
        const std::uint32_t sum = ((t00 >> s) & 255u) * w00 + ((t10 >> s) & 255u) * w10 +
                                  ((t01 >> s) & 255u) * w01 + ((t11 >> s) & 255u) * w11;
        out[c] = float(sum) * (1.0f / 65536.0f);
    }
}

inline void sample_view(const LevelView& lv, std::uint8_t wrap, float u, float v, float out[4]) {
    switch (wrap) {
        case 1: sample_fixed<1>(lv, u, v, out); break;
        case 2: sample_fixed<2>(lv, u, v, out); break;
        default: sample_fixed<0>(lv, u, v, out); break;
    }
}

// --- pixels ------------------------------------------------------------------

inline std::uint32_t load_px(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void store_px(std::uint8_t* p, std::uint32_t w) { std::memcpy(p, &w, 4); }

// Premultiplied source over destination on the stored bytes.
inline std::uint32_t blend(std::uint32_t src, std::uint32_t dst) {
    std::uint32_t a = src >> 24;
    if (a == 255) return src;
    std::uint32_t inv = 255 - a;
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        int s = 8 * c;
        std::uint32_t t = ((dst >> s) & 255u) * inv;
        std::uint32_t r = ((src >> s) & 255u) + ((t + 128 + ((t + 128) >> 8)) >> 8);
        out |= std::min(r, 255u) << s;
    }
    return out;
}

inline std::uint32_t pack_color(const float col[4], const float tex[4]) {
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        float v = col[c] * tex[c] * INV_255 + 0.5f;
        v = v > 0.0f ? v : 0.0f;  // also for NaN
        v = v < 255.0f ? v : 255.0f;
        out |= std::uint32_t(v) << (8 * c);
    }
    return out;
}

// floorf and ceilf without a library call (the baseline x86-64 target has no
// rounding instruction, and these run for every row of every triangle): the
// same value for every float, except that a result of zero may come out as
// +0 where the library gives -0, which no caller can tell apart (each result
// is compared or made an int).
inline float floor_fast(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return x;  // whole already, or NaN
    const float t = float(int(x));
    return t > x ? t - 1.0f : t;
}

inline float ceil_fast(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return x;
    const float t = float(int(x));
    return t < x ? t + 1.0f : t;
}

struct Band {
    std::uint8_t* bytes;
    int width;
    int y0;
    int y1;
    std::uint8_t* row(int y) const { return bytes + std::size_t(y - y0) * std::size_t(width) * 4; }
};

struct Window {
    int x0, x1, y0, y1;
};

struct Edge {
    float px, py, dx, dy;
    bool owner;
    // Coverage is told from the edge as measured from whichever end comes
    // first (by y, then x), the same end for both triangles that share it:
    // the two then get exactly opposite values at every pixel centre, so
    // each pixel along a shared edge is covered by exactly one of them
    // (measured from their own first corners, rounding left pixels of a
    // quad's diagonal to neither, showing the board through the picture).
    float ox, oy, odx, ody;

    static Edge make(const Vertex& p, const Vertex& q) {
        float dx = q.pos.x - p.pos.x, dy = q.pos.y - p.pos.y;
        bool owner = q.pos.y < p.pos.y || (q.pos.y == p.pos.y && p.pos.x < q.pos.x);
        const bool from_p = p.pos.y < q.pos.y || (p.pos.y == q.pos.y && p.pos.x <= q.pos.x);
        const Vertex& first = from_p ? p : q;
        const Vertex& last = from_p ? q : p;
        const float sign = from_p ? 1.0f : -1.0f;
        return {p.pos.x,  p.pos.y,  dx, dy, owner, first.pos.x, first.pos.y, sign * (last.pos.x - first.pos.x),
                sign * (last.pos.y - first.pos.y)};
    }
    float value(float xc, float yc) const { return ody * (xc - ox) - odx * (yc - oy); }
    bool covers(float xc, float yc) const {
        float v = value(xc, yc);
        return v > 0.0f || (v == 0.0f && owner);
    }
};

struct Triangle {
    Vertex a, b, c;
    Edge e[3];  // A->B, B->C, C->A
    float inv_area;

    bool covers(float xc, float yc) const {
        return e[0].covers(xc, yc) && e[1].covers(xc, yc) && e[2].covers(xc, yc);
    }
};

// The exact run of covered pixels of row y within [lo, hi).
inline bool row_run(const Triangle& t, int y, int& lo, int& hi) {
    float yc = float(y) + 0.5f;
    for (const Edge& e : t.e) {
        float c = e.odx * (yc - e.oy);
        if (e.ody == 0.0f) {
            float v = -c;
            if (!(v > 0.0f || (v == 0.0f && e.owner))) return false;
            continue;
        }
        float x = e.ox + c / e.ody;  // pixel centre where the edge value is zero
        if (e.ody > 0.0f) {
            float first = floor_fast(x - 0.5f) - 1.0f;
            if (first > float(lo)) lo = first >= float(hi) ? hi : int(first);
        } else {
            float end = ceil_fast(x - 0.5f) + 2.0f;
            if (end < float(hi)) hi = end <= float(lo) ? lo : int(end);
        }
    }
    // Along a row an edge's value only grows (dy > 0) or only shrinks, even
    // as rounded, so each edge covers a run that is open to the right or to
    // the left, and the triangle the overlap of the three: each end is found
    // testing only the edges that bound it, which is the same run as testing
    // whole-triangle coverage from both ends (an edge along the row was
    // settled above).
    for (const Edge& e : t.e)
        if (e.ody > 0.0f)
            while (lo < hi && !e.covers(float(lo) + 0.5f, yc)) ++lo;
    for (const Edge& e : t.e)
        if (!(e.ody > 0.0f) && e.ody != 0.0f)
            while (hi > lo && !e.covers(float(hi - 1) + 0.5f, yc)) --hi;
    return lo < hi;
}

#if defined(__SSE2__)
// Boxes up to this wide have their rows' runs found by testing every pixel
// centre of the row against the three edges, four at a time: cheaper than
// finding where each edge crosses the row when the run is a pixel or two (the
// strokes of a drawing are thousands of slivers a few pixels wide).
constexpr int kNarrowBox = 12;

// The run of row y of a box at most kNarrowBox wide, the same run row_run
// finds: each lane computes an edge's value exactly as Edge::covers does, and
// the covered pixels of a row are one run, from its first to its last.
inline bool narrow_row_run(const Triangle& t, const Window& box, int y, int& lo, int& hi) {
    const float yc = float(y) + 0.5f;
    const __m128 zero = _mm_setzero_ps();
    __m128 across[3];
    __m128 dy[3];
    __m128 px[3];
    __m128 owner[3];
    for (int k = 0; k < 3; ++k) {
        const Edge& e = t.e[k];
        across[k] = _mm_set1_ps(e.odx * (yc - e.oy));
        dy[k] = _mm_set1_ps(e.ody);
        px[k] = _mm_set1_ps(e.ox);
        owner[k] = _mm_castsi128_ps(_mm_set1_epi32(e.owner ? -1 : 0));
    }
    std::uint32_t covered = 0;
    for (int x = box.x0, bit = 0; x < box.x1; x += 4, bit += 4) {
        const __m128 xc = _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))),
                                     _mm_set1_ps(0.5f));
        __m128 in = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (int k = 0; k < 3; ++k) {
            const __m128 v = _mm_sub_ps(_mm_mul_ps(dy[k], _mm_sub_ps(xc, px[k])), across[k]);
            const __m128 ok = _mm_or_ps(_mm_cmpgt_ps(v, zero), _mm_and_ps(_mm_cmpeq_ps(v, zero), owner[k]));
            in = _mm_and_ps(in, ok);
        }
        covered |= std::uint32_t(_mm_movemask_ps(in)) << bit;
    }
    covered &= (std::uint32_t(1) << (box.x1 - box.x0)) - 1;
    if (covered == 0) return false;
    lo = box.x0 + __builtin_ctz(covered);
    hi = box.x0 + 32 - __builtin_clz(covered);
    return true;
}
#endif

// The run of covered pixels of row y of the triangle's box, as row_run finds
// it; lo and hi come in as the box's columns.
inline bool box_row_run(const Triangle& t, const Window& box, int y, int& lo, int& hi) {
#if defined(__SSE2__)
    if (box.x1 - box.x0 <= kNarrowBox && narrow_rows.load(std::memory_order_relaxed))
        return narrow_row_run(t, box, y, lo, hi);
#endif
    return row_run(t, y, lo, hi);
}

// The per-pixel steps in four lanes (R, G, B, A). The sums are exact: the
// horizontal pass gives integers up to 65280 and the vertical pass products
// below 2^24, which 32-bit floats hold exactly, so the results equal the
// integer weighted sums of the scalar sampler.
#if defined(__SSE2__)
using Lanes = __m128;

inline Lanes lanes(const float v[4]) { return _mm_loadu_ps(v); }

inline Lanes bilinear(const std::uint32_t* ra, const std::uint32_t* rb, int xa, int xb, int fx, int fy) {
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(ra[xa])), _mm_cvtsi32_si128(int(ra[xb])));
    __m128i bottom = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(rb[xa])), _mm_cvtsi32_si128(int(rb[xb])));
    top = _mm_unpacklo_epi8(top, zero);  // r0 r1 g0 g1 b0 b1 a0 a1
    bottom = _mm_unpacklo_epi8(bottom, zero);
    const __m128i wx = _mm_set1_epi32((fx << 16) | (256 - fx));
    const __m128 h0 = _mm_cvtepi32_ps(_mm_madd_epi16(top, wx));
    const __m128 h1 = _mm_cvtepi32_ps(_mm_madd_epi16(bottom, wx));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(h0, _mm_set1_ps(float(256 - fy))), _mm_mul_ps(h1, _mm_set1_ps(float(fy))));
    return _mm_mul_ps(sum, _mm_set1_ps(1.0f / 65536.0f));
}

inline std::uint32_t finish(Lanes col, Lanes tex) {
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(col, tex), _mm_set1_ps(INV_255)), _mm_set1_ps(0.5f));
    v = _mm_max_ps(_mm_min_ps(v, _mm_set1_ps(255.0f)), _mm_setzero_ps());
    __m128i i = _mm_cvttps_epi32(v);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return std::uint32_t(_mm_cvtsi128_si32(i));
}

inline std::uint32_t blend_fast(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t a = src >> 24;
    if (a == 255) return src;
    const __m128i zero = _mm_setzero_si128();
    __m128i t = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(dst)), zero);
    t = _mm_mullo_epi16(t, _mm_set1_epi16(short(255 - a)));
    t = _mm_add_epi16(t, _mm_set1_epi16(128));
    t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    __m128i r = _mm_adds_epu8(_mm_packus_epi16(t, zero), _mm_cvtsi32_si128(int(src)));
    return std::uint32_t(_mm_cvtsi128_si32(r));
}
#else
struct Lanes {
    float v[4];
};

inline Lanes lanes(const float v[4]) { return {{v[0], v[1], v[2], v[3]}}; }

inline Lanes bilinear(const std::uint32_t* ra, const std::uint32_t* rb, int xa, int xb, int fx, int fy) {
    const std::uint32_t t00 = ra[xa], t10 = ra[xb], t01 = rb[xa], t11 = rb[xb];
    Lanes out;
    for (int c = 0; c < 4; ++c) {
        const int s = 8 * c;
        const std::uint32_t h0 = ((t00 >> s) & 255u) * std::uint32_t(256 - fx) + ((t10 >> s) & 255u) * std::uint32_t(fx);
        const std::uint32_t h1 = ((t01 >> s) & 255u) * std::uint32_t(256 - fx) + ((t11 >> s) & 255u) * std::uint32_t(fx);
        out.v[c] = float(h0 * std::uint32_t(256 - fy) + h1 * std::uint32_t(fy)) * (1.0f / 65536.0f);
    }
    return out;
}

inline std::uint32_t finish(Lanes col, Lanes tex) { return pack_color(col.v, tex.v); }

inline std::uint32_t blend_fast(std::uint32_t src, std::uint32_t dst) { return blend(src, dst); }
#endif

void fill_solid(const Band& band, const Triangle& t, const Window& box, std::uint32_t color) {
    const bool opaque = (color >> 24) == 255;
    for (int y = box.y0; y < box.y1; ++y) {
        int lo = box.x0, hi = box.x1;
        if (!box_row_run(t, box, y, lo, hi)) continue;
        std::uint8_t* p = band.row(y) + std::size_t(lo) * 4;
        if (opaque) {
            for (int x = lo; x < hi; ++x, p += 4) store_px(p, color);
        } else {
            for (int x = lo; x < hi; ++x, p += 4) store_px(p, blend_fast(color, load_px(p)));
        }
    }
}

#if defined(__SSE2__)
// Four pixels at a time for the common case of a constant colour over rows
// whose texture row pair is fixed (upright pictures, backgrounds, glyphs).
// Every lane repeats the scalar steps in the same order, and the blend needs
// no special cases: with alpha 255 it yields the source, with a zero source
// the destination, exactly.
template <std::uint8_t Wrap>
inline __m128i wrap4(__m128i i, int n) {
    if constexpr (Wrap == 1) {
        return _mm_and_si128(i, _mm_set1_epi32(n - 1));  // power-of-two sizes only
    } else {
        i = _mm_and_si128(i, _mm_cmpgt_epi32(i, _mm_setzero_si128()));
        const __m128i top = _mm_set1_epi32(n - 1);
        const __m128i over = _mm_cmpgt_epi32(i, top);
        return _mm_or_si128(_mm_andnot_si128(over, i), _mm_and_si128(over, top));
    }
}

inline __m128i blend4(__m128i src, __m128i dst) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = _mm_srli_epi32(src, 24);
    a = _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_or_si128(_mm_slli_epi32(a, 16), _mm_slli_epi32(a, 24)));
    const __m128i inv = _mm_sub_epi8(_mm_set1_epi8(-1), a);
    const __m128i k128 = _mm_set1_epi16(128);
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(inv, zero));
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(inv, zero));
    lo = _mm_add_epi16(lo, k128);
    hi = _mm_add_epi16(hi, k128);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    return _mm_adds_epu8(_mm_packus_epi16(lo, hi), src);
}

// The column (or row) pair and weight of four sample positions, lane by lane
// the same steps as axis() and wrap_fixed().
template <std::uint8_t Wrap>
inline void axis4(__m128 t, int n, int origin, __m128i& a, __m128i& b, __m128i& f) {
    const __m128 half = _mm_set1_ps(0.5f), low = _mm_set1_ps(-65535.0f), high = _mm_set1_ps(65536.0f);
    __m128 x = _mm_sub_ps(_mm_mul_ps(t, _mm_set1_ps(float(n))), half);
    x = _mm_min_ps(_mm_max_ps(x, low), high);
    const __m128 xp = _mm_add_ps(x, high);
    const __m128i whole = _mm_cvttps_epi32(xp);
    f = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(xp, _mm_cvtepi32_ps(whole)), _mm_set1_ps(256.0f)));
    const __m128i i0 = _mm_sub_epi32(whole, _mm_set1_epi32(65536 - origin));
    a = wrap4<Wrap>(i0, n);
    b = wrap4<Wrap>(_mm_add_epi32(i0, _mm_set1_epi32(1)), n);
}

// Draws pixels [i, n) of a run starting at p with one colour, four at a
// time; answers where it stopped (fewer than four left), leaving the rest to
// the pixel-by-pixel loop. With FlatV the texture row pair (ra, rb, fy) is
// fixed for the run; otherwise each pixel finds its own rows from v0 + dv × i.
template <std::uint8_t Wrap, bool FlatV>
int shaded_run4(std::uint8_t* p, int i, int n, float u0, float du, float v0, float dv, const LevelView& lv,
                const std::uint32_t* ra, const std::uint32_t* rb, int fy, const float col[4]) {
    if (Wrap == 1 && (!lv.w_pow2 || (!FlatV && !lv.h_pow2))) return i;
    const __m128 lanes_step = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    const __m128 vu0 = _mm_set1_ps(u0), vdu = _mm_set1_ps(du), vv0 = _mm_set1_ps(v0), vdv = _mm_set1_ps(dv);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 inv65536 = _mm_set1_ps(1.0f / 65536.0f), inv255 = _mm_set1_ps(INV_255);
    const __m128 max255 = _mm_set1_ps(255.0f), zero_ps = _mm_setzero_ps();
    const __m128i byte = _mm_set1_epi32(255), k256i = _mm_set1_epi32(256);
    __m128 wy0 = _mm_set1_ps(float(256 - fy)), wy1 = _mm_set1_ps(float(fy));
    __m128 vcol[4];
    for (int c = 0; c < 4; ++c) vcol[c] = _mm_set1_ps(col[c]);
    const std::size_t w = std::size_t(lv.w);
    for (p += std::size_t(i) * 4; i + 4 <= n; i += 4, p += 16) {
        const __m128 fi = _mm_add_ps(_mm_set1_ps(float(i)), lanes_step);
        __m128i xa, xb, fx;
        axis4<Wrap>(_mm_add_ps(vu0, _mm_mul_ps(vdu, fi)), lv.w, lv.ox, xa, xb, fx);
        alignas(16) std::int32_t ia[4], ib[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ia), xa);
        _mm_store_si128(reinterpret_cast<__m128i*>(ib), xb);
        const std::uint32_t* r0[4] = {ra, ra, ra, ra};
        const std::uint32_t* r1[4] = {rb, rb, rb, rb};
        if constexpr (!FlatV) {
            __m128i ya, yb, fyy;
            axis4<Wrap>(_mm_add_ps(vv0, _mm_mul_ps(vdv, fi)), lv.h, lv.oy, ya, yb, fyy);
            alignas(16) std::int32_t ja[4], jb[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(ja), ya);
            _mm_store_si128(reinterpret_cast<__m128i*>(jb), yb);
            for (int k = 0; k < 4; ++k) {
                r0[k] = lv.texels + std::size_t(ja[k]) * w;
                r1[k] = lv.texels + std::size_t(jb[k]) * w;
            }
            wy0 = _mm_cvtepi32_ps(_mm_sub_epi32(k256i, fyy));
            wy1 = _mm_cvtepi32_ps(fyy);
        }
        const __m128i t00 = _mm_set_epi32(int(r0[3][ia[3]]), int(r0[2][ia[2]]), int(r0[1][ia[1]]), int(r0[0][ia[0]]));
        const __m128i t10 = _mm_set_epi32(int(r0[3][ib[3]]), int(r0[2][ib[2]]), int(r0[1][ib[1]]), int(r0[0][ib[0]]));
        const __m128i t01 = _mm_set_epi32(int(r1[3][ia[3]]), int(r1[2][ia[2]]), int(r1[1][ia[1]]), int(r1[0][ia[0]]));
        const __m128i t11 = _mm_set_epi32(int(r1[3][ib[3]]), int(r1[2][ib[2]]), int(r1[1][ib[1]]), int(r1[0][ib[0]]));
        // Four pixels over clear texels (around a cut-out picture, between
        // glyphs) sample zero, come out as a zero source and leave the
        // destination as it is: nothing to do.
        const __m128i any = _mm_or_si128(_mm_or_si128(t00, t10), _mm_or_si128(t01, t11));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF) continue;
        const __m128i wfx = _mm_or_si128(_mm_sub_epi32(k256i, fx), _mm_slli_epi32(fx, 16));
        __m128i src = _mm_setzero_si128();
        for (int c = 0; c < 4; ++c) {
            const int sh = 8 * c;
            const __m128i c00 = _mm_and_si128(_mm_srli_epi32(t00, sh), byte);
            const __m128i c10 = _mm_and_si128(_mm_srli_epi32(t10, sh), byte);
            const __m128i c01 = _mm_and_si128(_mm_srli_epi32(t01, sh), byte);
            const __m128i c11 = _mm_and_si128(_mm_srli_epi32(t11, sh), byte);
            const __m128 h0 = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_or_si128(c00, _mm_slli_epi32(c10, 16)), wfx));
            const __m128 h1 = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_or_si128(c01, _mm_slli_epi32(c11, 16)), wfx));
            const __m128 tex = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(h0, wy0), _mm_mul_ps(h1, wy1)), inv65536);
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(vcol[c], tex), inv255), half);
            v = _mm_max_ps(_mm_min_ps(v, max255), zero_ps);
            src = _mm_or_si128(src, _mm_slli_epi32(_mm_cvttps_epi32(v), sh));
        }
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), blend4(src, dst));
    }
    return i;
}
#endif

#if defined(OVRANE_AVX2_LOOPS)

// Eight pixels at a time where the processor has AVX2: lane for lane the
// very steps of the four-pixel form (no fused multiply-add, which would round
// differently), so the bytes are the same.
template <std::uint8_t Wrap>
__attribute__((target("avx2"))) inline void axis8(__m256 t, int n, int origin, __m256i& a, __m256i& b, __m256i& f) {
    const __m256 half = _mm256_set1_ps(0.5f), low = _mm256_set1_ps(-65535.0f), high = _mm256_set1_ps(65536.0f);
    __m256 x = _mm256_sub_ps(_mm256_mul_ps(t, _mm256_set1_ps(float(n))), half);
    x = _mm256_min_ps(_mm256_max_ps(x, low), high);
    const __m256 xp = _mm256_add_ps(x, high);
    const __m256i whole = _mm256_cvttps_epi32(xp);
    f = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(xp, _mm256_cvtepi32_ps(whole)), _mm256_set1_ps(256.0f)));
    const __m256i i0 = _mm256_sub_epi32(whole, _mm256_set1_epi32(65536 - origin));
    const __m256i i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(1));
    if constexpr (Wrap == 1) {
        a = _mm256_and_si256(i0, _mm256_set1_epi32(n - 1));
        b = _mm256_and_si256(i1, _mm256_set1_epi32(n - 1));
    } else {
        const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(n - 1);
        a = _mm256_min_epi32(_mm256_max_epi32(i0, zero), top);
        b = _mm256_min_epi32(_mm256_max_epi32(i1, zero), top);
    }
}

__attribute__((target("avx2"))) inline __m256i blend8(__m256i src, __m256i dst) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = _mm256_srli_epi32(src, 24);
    a = _mm256_or_si256(_mm256_or_si256(a, _mm256_slli_epi32(a, 8)),
                        _mm256_or_si256(_mm256_slli_epi32(a, 16), _mm256_slli_epi32(a, 24)));
    const __m256i inv = _mm256_sub_epi8(_mm256_set1_epi8(-1), a);
    const __m256i k128 = _mm256_set1_epi16(128);
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi8(inv, zero));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi8(inv, zero));
    lo = _mm256_add_epi16(lo, k128);
    hi = _mm256_add_epi16(hi, k128);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
    return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), src);
}

template <std::uint8_t Wrap, bool FlatV>
__attribute__((target("avx2"))) int shaded_run8(std::uint8_t* p, int i, int n, float u0, float du, float v0, float dv,
                                                 const LevelView& lv, const std::uint32_t* ra, const std::uint32_t* rb,
                                                 int fy, const float col[4]) {
    if (Wrap == 1 && (!lv.w_pow2 || (!FlatV && !lv.h_pow2))) return i;
    const __m256 lanes_step = _mm256_set_ps(7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f);
    const __m256 vu0 = _mm256_set1_ps(u0), vdu = _mm256_set1_ps(du), vv0 = _mm256_set1_ps(v0), vdv = _mm256_set1_ps(dv);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 inv65536 = _mm256_set1_ps(1.0f / 65536.0f), inv255 = _mm256_set1_ps(INV_255);
    const __m256 max255 = _mm256_set1_ps(255.0f), zero_ps = _mm256_setzero_ps();
    const __m256i byte = _mm256_set1_epi32(255), k256i = _mm256_set1_epi32(256);
    const __m256i width = _mm256_set1_epi32(lv.w);
    __m256 wy0 = _mm256_set1_ps(float(256 - fy)), wy1 = _mm256_set1_ps(float(fy));
    __m256 vcol[4];
    for (int c = 0; c < 4; ++c) vcol[c] = _mm256_set1_ps(col[c]);
    const int* base = reinterpret_cast<const int*>(lv.texels);
    const int* row_a = reinterpret_cast<const int*>(ra);
    const int* row_b = reinterpret_cast<const int*>(rb);
    for (p += std::size_t(i) * 4; i + 8 <= n; i += 8, p += 32) {
        const __m256 fi = _mm256_add_ps(_mm256_set1_ps(float(i)), lanes_step);
        __m256i xa, xb, fx;
        axis8<Wrap>(_mm256_add_ps(vu0, _mm256_mul_ps(vdu, fi)), lv.w, lv.ox, xa, xb, fx);
        __m256i t00, t10, t01, t11;
        if constexpr (FlatV) {
            t00 = _mm256_i32gather_epi32(row_a, xa, 4);
            t10 = _mm256_i32gather_epi32(row_a, xb, 4);
            t01 = _mm256_i32gather_epi32(row_b, xa, 4);
            t11 = _mm256_i32gather_epi32(row_b, xb, 4);
        } else {
            __m256i ya, yb, fyy;
            axis8<Wrap>(_mm256_add_ps(vv0, _mm256_mul_ps(vdv, fi)), lv.h, lv.oy, ya, yb, fyy);
            // Texels of a texture no larger than 8192 x 8192: the index fits.
            const __m256i oa = _mm256_mullo_epi32(ya, width), ob = _mm256_mullo_epi32(yb, width);
            t00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(oa, xa), 4);
            t10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(oa, xb), 4);
            t01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(ob, xa), 4);
            t11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(ob, xb), 4);
            wy0 = _mm256_cvtepi32_ps(_mm256_sub_epi32(k256i, fyy));
            wy1 = _mm256_cvtepi32_ps(fyy);
        }
        const __m256i any = _mm256_or_si256(_mm256_or_si256(t00, t10), _mm256_or_si256(t01, t11));
        if (_mm256_testz_si256(any, any)) continue;
        const __m256i wfx = _mm256_or_si256(_mm256_sub_epi32(k256i, fx), _mm256_slli_epi32(fx, 16));
        __m256i src = _mm256_setzero_si256();
        for (int c = 0; c < 4; ++c) {
            const int sh = 8 * c;
            const __m256i c00 = _mm256_and_si256(_mm256_srli_epi32(t00, sh), byte);
            const __m256i c10 = _mm256_and_si256(_mm256_srli_epi32(t10, sh), byte);
            const __m256i c01 = _mm256_and_si256(_mm256_srli_epi32(t01, sh), byte);
            const __m256i c11 = _mm256_and_si256(_mm256_srli_epi32(t11, sh), byte);
            const __m256 h0 = _mm256_cvtepi32_ps(_mm256_madd_epi16(_mm256_or_si256(c00, _mm256_slli_epi32(c10, 16)), wfx));
            const __m256 h1 = _mm256_cvtepi32_ps(_mm256_madd_epi16(_mm256_or_si256(c01, _mm256_slli_epi32(c11, 16)), wfx));
            const __m256 tex = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(h0, wy0), _mm256_mul_ps(h1, wy1)), inv65536);
            __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(vcol[c], tex), inv255), half);
            v = _mm256_max_ps(_mm256_min_ps(v, max255), zero_ps);
            src = _mm256_or_si256(src, _mm256_slli_epi32(_mm256_cvttps_epi32(v), sh));
        }
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), blend8(src, dst));
    }
    return i;
}

#endif

// The texture rows a run of n pixels samples, from v0 by dv per pixel and
// clamped to the edge rows. Along a run v only grows or only shrinks, so the
// rows lie between those of its two ends (and the row below each); one more
// row either side leaves room for any rounding. Nothing when v isn't finite
// (a step that isn't makes every v NaN, which samples the top).
struct SampledRows {
    int top = 0;
    int bottom = 0;
};

inline std::optional<SampledRows> sampled_rows(const LevelView& lv, float v0, float dv, int n) {
    if (!std::isfinite(v0) || !std::isfinite(dv)) return std::nullopt;
    int first = 0, last = 0, weight = 0;
    axis(v0, lv.h, first, weight);
    axis(v0 + dv * float(n - 1), lv.h, last, weight);
    first += lv.oy;
    last += lv.oy;
    return SampledRows{std::clamp(std::min(first, last) - 1, 0, lv.h - 1),
                       std::clamp(std::max(first, last) + 2, 0, lv.h - 1)};
}

// Whether all those rows are clear: then each pixel of the run comes out
// zero and leaves the frame as it is.
inline bool rows_clear(const LevelView& lv, SampledRows rows) {
    return lv.busy_rows_above[rows.bottom + 1] == lv.busy_rows_above[rows.top];
}

// Pixels at either end of a run whose texels are all clear (the empty sides
// of a picture, as around a drawn arm): [first, end) is narrowed to leave
// them out. Along a run u only grows or only shrinks, so the pixels left of
// every sampled row's first busy column are at one end and those right of
// every row's last at the other; each end is found by halving, testing a
// pixel exactly as it is sampled.
inline void trim_clear_columns(const LevelView& lv, SampledRows rows, float u0, float du, int& first, int& end) {
    if (end - first < 16 || !(du != 0.0f) || !std::isfinite(du) || !std::isfinite(u0)) return;
    if (rows.bottom - rows.top > 64) return;
    int lowest = lv.w, highest = -1;  // busy columns of the rows sampled
    for (int y = rows.top; y <= rows.bottom; ++y) {
        lowest = std::min(lowest, int(lv.busy_columns[2 * y]));
        highest = std::max(highest, int(lv.busy_columns[2 * y + 1]));
    }
    if (highest < lowest) return;  // all clear: left to the row test
    // Pixel i samples the columns x0 and x0 + 1 of its u, clamped.
    auto column = [&](int i) {
        int x0 = 0, fx = 0;
        axis(u0 + du * float(i), lv.w, x0, fx);
        return x0 + lv.ox;
    };
    auto left_of = [&](int i) { return wrap_fixed<0>(column(i) + 1, lv.w, false) < lowest; };
    auto right_of = [&](int i) { return wrap_fixed<0>(column(i), lv.w, false) > highest; };
    // The first pixel of [lo, hi) for which `clear` stops (or starts) holding.
    auto boundary = [](int lo, int hi, auto&& clear, bool holds_first) {
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (clear(mid) == holds_first) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    if (du > 0.0f) {
        first = boundary(first, end, left_of, true);
        end = boundary(first, end, right_of, false);
    } else {
        first = boundary(first, end, right_of, true);
        end = boundary(first, end, left_of, false);
    }
}

// Texture, colour and blend for one run of a row. Attributes are linear in
// screen space: their values at the run's first pixel centre come from the
// barycentric weights, and each next pixel adds the per-column step.
template <bool VaryColor, bool VaryUv, std::uint8_t Wrap>
void fill_shaded(const Band& band, const Triangle& t, const Window& box, const LevelView& level,
                 const float const_texel[4]) {
    const Vertex& A = t.a;
    const Vertex& B = t.b;
    const Vertex& C = t.c;
    const Edge& eab = t.e[0];
    const Edge& ebc = t.e[1];
    const float ca[4] = {float(A.color.r), float(A.color.g), float(A.color.b), float(A.color.a)};
    const float cb[4] = {float(B.color.r), float(B.color.g), float(B.color.b), float(B.color.a)};
    const float cc[4] = {float(C.color.r), float(C.color.g), float(C.color.b), float(C.color.a)};
    // Per-column steps of the weights and of the attributes.
    const float dwa = ebc.dy * t.inv_area;
    const float dwc = eab.dy * t.inv_area;
    const float dwb = -(dwa + dwc);
    const float du = dwa * A.uv.x + dwb * B.uv.x + dwc * C.uv.x;
    const float dv = dwa * A.uv.y + dwb * B.uv.y + dwc * C.uv.y;
    float dcol[4];
    for (int k = 0; k < 4; ++k) dcol[k] = dwa * ca[k] + dwb * cb[k] + dwc * cc[k];
    const Lanes tex_const = lanes(const_texel);
    const Lanes col_const = lanes(ca);

    for (int y = box.y0; y < box.y1; ++y) {
        int lo = box.x0, hi = box.x1;
        if (!box_row_run(t, box, y, lo, hi)) continue;
        const float yc = float(y) + 0.5f;
        const float xs = float(lo) + 0.5f;
        const float wa = (ebc.dy * (xs - ebc.px) - ebc.dx * (yc - ebc.py)) * t.inv_area;
        const float wc = (eab.dy * (xs - eab.px) - eab.dx * (yc - eab.py)) * t.inv_area;
        const float wb = 1.0f - wa - wc;
        const float u0 = wa * A.uv.x + wb * B.uv.x + wc * C.uv.x;
        const float v0 = wa * A.uv.y + wb * B.uv.y + wc * C.uv.y;
        std::optional<SampledRows> rows;
        if constexpr (VaryUv && Wrap == 0) {
            if (level.busy_rows_above) rows = sampled_rows(level, v0, dv, hi - lo);
            if (rows && rows_clear(level, *rows)) continue;
        }
        float col0[4];
        for (int k = 0; k < 4; ++k) col0[k] = wa * ca[k] + wb * cb[k] + wc * cc[k];

        // Rows whose v does not change along x keep their two texture rows.
        const bool flat_v = VaryUv && dv == 0.0f;
        int fy = 0;
        const std::uint32_t* ra = nullptr;
        const std::uint32_t* rb = nullptr;
        if (flat_v) {
            int y0;
            axis(v0, level.h, y0, fy);
            y0 += level.oy;
            ra = level.texels + std::size_t(wrap_fixed<Wrap>(y0, level.h, level.h_pow2)) * std::size_t(level.w);
            rb = level.texels + std::size_t(wrap_fixed<Wrap>(y0 + 1, level.h, level.h_pow2)) * std::size_t(level.w);
        }

        std::uint8_t* const run = band.row(y) + std::size_t(lo) * 4;
        int n = hi - lo;
        int i = 0;
        // With one colour (finite, from the vertices) clear texels give a
        // zero source, which changes nothing: clear ends of the run are left.
        if constexpr (!VaryColor && VaryUv && Wrap == 0)
            if (rows) trim_clear_columns(level, *rows, u0, du, i, n);
#if defined(__SSE2__)
        if constexpr (!VaryColor && VaryUv && Wrap != 2) {
            const std::uint32_t width = run_width.load(std::memory_order_relaxed);
#if defined(OVRANE_AVX2_LOOPS)
            if (width >= 8 && platform::processor_has_avx2())
                i = flat_v ? shaded_run8<Wrap, true>(run, i, n, u0, du, v0, dv, level, ra, rb, fy, ca)
                           : shaded_run8<Wrap, false>(run, i, n, u0, du, v0, dv, level, ra, rb, fy, ca);
#endif
            if (width >= 4)
                i = flat_v ? shaded_run4<Wrap, true>(run, i, n, u0, du, v0, dv, level, ra, rb, fy, ca)
                           : shaded_run4<Wrap, false>(run, i, n, u0, du, v0, dv, level, ra, rb, fy, ca);
        }
#endif
        for (std::uint8_t* p = run + std::size_t(i) * 4; i < n; ++i, p += 4) {
            const float fi = float(i);
            Lanes col = col_const;
            if constexpr (VaryColor) {
                float c[4];
                for (int k = 0; k < 4; ++k) c[k] = col0[k] + dcol[k] * fi;
                col = lanes(c);
            }
            Lanes tex = tex_const;
            if constexpr (VaryUv) {
                const float u = u0 + du * fi;
                int x0, fx;
                axis(u, level.w, x0, fx);
                x0 += level.ox;
                const int xa = wrap_fixed<Wrap>(x0, level.w, level.w_pow2);
                const int xb = wrap_fixed<Wrap>(x0 + 1, level.w, level.w_pow2);
                // With one colour (finite, from the vertices) clear texels
                // give a zero source, which changes nothing: skipped.
                if (flat_v) {
                    if (!VaryColor && (ra[xa] | ra[xb] | rb[xa] | rb[xb]) == 0) continue;
                    tex = bilinear(ra, rb, xa, xb, fx, fy);
                } else {
                    int y0, fyy;
                    axis(v0 + dv * fi, level.h, y0, fyy);
                    y0 += level.oy;
                    const std::uint32_t* r0 =
                        level.texels + std::size_t(wrap_fixed<Wrap>(y0, level.h, level.h_pow2)) * std::size_t(level.w);
                    const std::uint32_t* r1 =
                        level.texels + std::size_t(wrap_fixed<Wrap>(y0 + 1, level.h, level.h_pow2)) * std::size_t(level.w);
                    if (!VaryColor && (r0[xa] | r0[xb] | r1[xa] | r1[xb]) == 0) continue;
                    tex = bilinear(r0, r1, xa, xb, fx, fyy);
                }
            }
            const std::uint32_t src = finish(col, tex);
            if (src == 0) continue;
            store_px(p, (src >> 24) == 255 ? src : blend_fast(src, load_px(p)));
        }
    }
}

// The last texel a triangle of one texture coordinate sampled: strokes and
// fills are thousands of such triangles, nearly all at the same place of the
// same texture.
struct LastTexel {
    const std::uint32_t* texels = nullptr;
    std::uint8_t wrap = 0;
    std::uint32_t u_bits = 0, v_bits = 0;
    float texel[4] = {0, 0, 0, 0};

    void sample(const LevelView& lv, std::uint8_t wrap_mode, float u, float v, float out[4]) {
        std::uint32_t ub, vb;
        std::memcpy(&ub, &u, 4);
        std::memcpy(&vb, &v, 4);
        if (texels != lv.texels || wrap != wrap_mode || u_bits != ub || v_bits != vb) {
            sample_view(lv, wrap_mode, u, v, texel);
            texels = lv.texels;
            wrap = wrap_mode;
            u_bits = ub;
            v_bits = vb;
        }
        std::memcpy(out, texel, sizeof texel);
    }
};

// A packed texture's images lie wherever there was room when each came (the
// glyph atlas of a context, filled in the order its painting met the
// glyphs), so the same glyph lies at different places in the atlases of two
// contexts, such as those of an export's painters. Interpolated in the
// texture's own coordinates, its samples would round differently at each
// place and its pixels would differ by a level or two. So the triangle's
// coordinates are taken relative to the texel at their smallest corner: the
// same image gives the same coordinates, the same rounding and the same
// pixels wherever it lies.
void from_own_corner(Triangle& t, LevelView& lv) {
    const float w = float(lv.w), h = float(lv.h);
    const float x = floor_fast(std::min({t.a.uv.x, t.b.uv.x, t.c.uv.x}) * w);
    const float y = floor_fast(std::min({t.a.uv.y, t.b.uv.y, t.c.uv.y}) * h);
    // Absurd or broken coordinates keep the level's own corner.
    if (!(std::fabs(x) <= 65536.0f && std::fabs(y) <= 65536.0f)) return;
    for (Vertex* v : {&t.a, &t.b, &t.c}) {
        v->uv.x = (v->uv.x * w - x) / w;
        v->uv.y = (v->uv.y * h - y) / h;
    }
    lv.ox = int(x);
    lv.oy = int(y);
}

void draw_triangle(const Band& band, const Window& win, const OffscreenTexture& tex, const Vertex& va,
                   const Vertex& vb, const Vertex& vc, LastTexel& last_texel) {
    // Most triangles of a frame lie outside any one band: those are left
    // before any set-up. (Wholly above the window, its box has no rows;
    // likewise below. A NaN goes on to the checks below.)
    if (std::max({va.pos.y, vb.pos.y, vc.pos.y}) <= float(win.y0) || std::min({va.pos.y, vb.pos.y, vc.pos.y}) >= float(win.y1))
        return;
    Triangle t{va, vb, vc, {}, 0.0f};
    float area = (vb.pos.x - va.pos.x) * (vc.pos.y - va.pos.y) - (vb.pos.y - va.pos.y) * (vc.pos.x - va.pos.x);
    if (!std::isfinite(area) || std::fabs(area) < 1e-6f) return;
    if (area > 0.0f) std::swap(t.b, t.c);
    const float abs_area = std::fabs(area);
    t.e[0] = Edge::make(t.a, t.b);
    t.e[1] = Edge::make(t.b, t.c);
    t.e[2] = Edge::make(t.c, t.a);
    t.inv_area = 1.0f / abs_area;

    float minx = std::min({t.a.pos.x, t.b.pos.x, t.c.pos.x});
    float maxx = std::max({t.a.pos.x, t.b.pos.x, t.c.pos.x});
    float miny = std::min({t.a.pos.y, t.b.pos.y, t.c.pos.y});
    float maxy = std::max({t.a.pos.y, t.b.pos.y, t.c.pos.y});
    float bx0 = std::max(floor_fast(minx), float(win.x0));
    float bx1 = std::min(ceil_fast(maxx), float(win.x1));
    float by0 = std::max(floor_fast(miny), float(win.y0));
    float by1 = std::min(ceil_fast(maxy), float(win.y1));
    if (!(bx0 < bx1 && by0 < by1)) return;
    Window box{int(bx0), int(bx1), int(by0), int(by1)};

    const bool same_color = t.a.color == t.b.color && t.b.color == t.c.color;
    const bool same_uv = t.a.uv == t.b.uv && t.b.uv == t.c.uv;
    const LevelView level0 = view_of(tex.levels[0]);

    if (same_color && same_uv) {
        float texel[4];
        last_texel.sample(level0, tex.wrap_mode, t.a.uv.x, t.a.uv.y, texel);
        const Color32 c = t.a.color;
        const float col[4] = {float(c.r), float(c.g), float(c.b), float(c.a)};
        std::uint32_t solid = 0;
        for (int k = 0; k < 4; ++k) solid |= std::uint32_t(texel[k] * col[k] / 255.0f + 0.5f) << (8 * k);
        if (solid == 0) return;
        fill_solid(band, t, box, solid);
        return;
    }

    std::size_t level = 0;
    if (tex.levels.size() >= 2 && !same_uv) {
        const TextureLevel& l0 = tex.levels[0];
        float du = (t.c.uv.y - t.a.uv.y) * (t.b.uv.x - t.a.uv.x) - (t.c.uv.x - t.a.uv.x) * (t.b.uv.y - t.a.uv.y);
        float ratio = std::fabs(du) * float(l0.width) * float(l0.height) / abs_area;
        if (ratio > 1.0f) {
            const float want = 0.5f * std::log2(ratio);  // may be infinite for absurd coordinates
            const float last = float(tex.levels.size() - 1);
            level = want >= last ? tex.levels.size() - 1 : std::size_t(want);
        }
    }
    LevelView lv = view_of(tex.levels[level]);
    if (tex.packed && !same_uv) from_own_corner(t, lv);

    float const_texel[4] = {0, 0, 0, 0};
    if (same_uv) {
        last_texel.sample(level0, tex.wrap_mode, t.a.uv.x, t.a.uv.y, const_texel);
        fill_shaded<true, false, 0>(band, t, box, lv, const_texel);
        return;
    }
    switch (tex.wrap_mode) {
        case 1:
            if (same_color) fill_shaded<false, true, 1>(band, t, box, lv, const_texel);
            else fill_shaded<true, true, 1>(band, t, box, lv, const_texel);
            break;
        case 2:
            if (same_color) fill_shaded<false, true, 2>(band, t, box, lv, const_texel);
            else fill_shaded<true, true, 2>(band, t, box, lv, const_texel);
            break;
        default:
            if (same_color) fill_shaded<false, true, 0>(band, t, box, lv, const_texel);
            else fill_shaded<true, true, 0>(band, t, box, lv, const_texel);
            break;
    }
}

}  // namespace

// --- textures ----------------------------------------------------------------

OffscreenTexture new_offscreen_texture(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> texels,
                                       std::uint8_t wrap_mode, bool mipmapped) {
    TextureLevel l0;
    l0.width = std::max<std::uint32_t>(width, 1);
    l0.height = std::max<std::uint32_t>(height, 1);
    l0.texels = std::move(texels);
    l0.texels.resize(std::size_t(l0.width) * l0.height, 0);
    OffscreenTexture tex;
    tex.levels.push_back(std::move(l0));
    tex.mipmapped = mipmapped;
    tex.wrap_mode = wrap_mode;
    build_texture_mips(tex);
    return tex;
}

void build_texture_mips(OffscreenTexture& tex) {
    if (tex.levels.empty()) return;
    tex.levels.resize(1);
    tex.levels[0].busy_rows_above.clear();
    tex.levels[0].busy_columns.clear();
    if (!tex.mipmapped) return;
    count_busy_rows(tex.levels[0]);
    while (tex.levels.back().width >= 2 || tex.levels.back().height >= 2) {
        const TextureLevel& prev = tex.levels.back();
        TextureLevel next;
        next.width = std::max<std::uint32_t>(prev.width / 2, 1);
        next.height = std::max<std::uint32_t>(prev.height / 2, 1);
        platform::resize_in_bulk(next.texels, std::size_t(next.width) * next.height);
        for (std::uint32_t y = 0; y < next.height; ++y) {
            std::uint32_t sy0 = std::min(2 * y, prev.height - 1), sy1 = std::min(2 * y + 1, prev.height - 1);
            std::uint32_t x = 0;
#if defined(__SSE2__)
            // Four texels at a time where each has its own two columns (a
            // level at least two wide): each channel's four bytes summed in
            // 16 bits and shifted down by 2, the floor of the mean as below.
            if (prev.width >= 2) {
                const std::uint32_t* r0 = prev.texels.data() + std::size_t(sy0) * prev.width;
                const std::uint32_t* r1 = prev.texels.data() + std::size_t(sy1) * prev.width;
                std::uint32_t* out = next.texels.data() + std::size_t(y) * next.width;
                const __m128i zero = _mm_setzero_si128();
                for (; x + 4 <= next.width; x += 4) {
                    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * x));
                    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * x + 4));
                    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 2 * x));
                    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 2 * x + 4));
                    // Per 128 bits: two output texels' 2 x 2 sources, as pairs of 16-bit channels.
                    auto quad = [&](__m128i top, __m128i bottom) {
                        const __m128i v = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
                        const __m128i w = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
                        // v: texels 0 and 1 (left and right of output 0); w: of output 1.
                        const __m128i left = _mm_unpacklo_epi64(v, w);
                        const __m128i right = _mm_unpackhi_epi64(v, w);
                        return _mm_srli_epi16(_mm_add_epi16(left, right), 2);
                    };
                    const __m128i lo = quad(a0, b0);
                    const __m128i hi = quad(a1, b1);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
                }
            }
#endif
            for (; x < next.width; ++x) {
                std::uint32_t sx0 = std::min(2 * x, prev.width - 1), sx1 = std::min(2 * x + 1, prev.width - 1);
                std::uint32_t a = prev.texels[std::size_t(sy0) * prev.width + sx0];
                std::uint32_t b = prev.texels[std::size_t(sy0) * prev.width + sx1];
                std::uint32_t c = prev.texels[std::size_t(sy1) * prev.width + sx0];
                std::uint32_t d = prev.texels[std::size_t(sy1) * prev.width + sx1];
                std::uint32_t out = 0;
                for (int k = 0; k < 4; ++k) {
                    int s = 8 * k;
                    std::uint32_t sum = ((a >> s) & 255u) + ((b >> s) & 255u) + ((c >> s) & 255u) + ((d >> s) & 255u);
                    out |= (sum / 4) << s;
                }
                next.texels[std::size_t(y) * next.width + x] = out;
            }
        }
        count_busy_rows(next);
        tex.levels.push_back(std::move(next));
    }
}

void update_texture_region(OffscreenTexture& tex, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                           std::uint32_t height, std::span<const std::uint32_t> texels) {
    if (tex.levels.empty()) return;
    TextureLevel& l0 = tex.levels[0];
    for (std::uint64_t j = 0; j < height; ++j) {
        std::uint64_t ty = std::uint64_t(y) + j;
        if (ty >= l0.height) break;
        for (std::uint64_t i = 0; i < width; ++i) {
            std::uint64_t tx = std::uint64_t(x) + i;
            if (tx >= l0.width) break;
            std::uint64_t src = j * width + i;
            if (src >= texels.size()) break;
            l0.texels[std::size_t(ty * l0.width + tx)] = texels[std::size_t(src)];
        }
    }
    build_texture_mips(tex);
}

std::array<float, 4> sample_texture(const OffscreenTexture& tex, std::size_t level, float u, float v) {
    std::array<float, 4> out{0, 0, 0, 0};
    if (tex.levels.empty()) return out;
    const TextureLevel& l = tex.levels[std::min(level, tex.levels.size() - 1)];
    sample_view(view_of(l), tex.wrap_mode, u, v, out.data());
    return out;
}

std::vector<std::uint32_t> texels_of(const ColorImage& image) {
    std::vector<std::uint32_t> out;
    if constexpr (std::endian::native == std::endian::little && sizeof(Color32) == 4) {
        // A texel is the pixel's four bytes in order.
        platform::resize_in_bulk(out, image.pixels.size());
        if (!out.empty()) std::memcpy(out.data(), image.pixels.data(), out.size() * 4);
    } else {
        platform::reserve_in_bulk(out, image.pixels.size());
        for (const Color32& c : image.pixels) out.push_back(c.to_word());
    }
    return out;
}

namespace {

// Coverage c as premultiplied white of alpha c^0.55, for each c.
std::array<std::uint32_t, 256> atlas_texel_table() {
    std::array<std::uint32_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        float v = std::pow(float(c) / 255.0f, 0.55f) * 255.0f + 0.5f;
        std::uint32_t a = std::uint32_t(std::fmin(std::fmax(v, 0.0f), 255.0f));
        table[std::size_t(c)] = a * 0x01010101u;
    }
    return table;
}

void atlas_texels(const FontImage& atlas, std::vector<std::uint32_t>& texels) {
    static const std::array<std::uint32_t, 256> table = atlas_texel_table();
    platform::resize_in_bulk(texels, atlas.coverage.size());
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = table[atlas.coverage[i]];
}

}  // namespace

OffscreenTexture new_font_atlas_texture(const FontImage& atlas) {
    std::vector<std::uint32_t> texels;
    atlas_texels(atlas, texels);
    OffscreenTexture texture = new_offscreen_texture(std::uint32_t(atlas.width()), std::uint32_t(atlas.height()),
                                                     std::move(texels), 0, false);
    texture.packed = true;
    return texture;
}

void refresh_font_atlas_texture(OffscreenTexture& texture, const FontImage& atlas) {
    const bool same_shape = texture.levels.size() == 1 && !texture.mipmapped && texture.packed &&
                            texture.wrap_mode == 0 &&
                            texture.levels[0].width == atlas.width() && texture.levels[0].height == atlas.height() &&
                            atlas.width() > 0 && atlas.height() > 0 &&
                            atlas.coverage.size() == atlas.width() * atlas.height();
    if (!same_shape) {
        texture = new_font_atlas_texture(atlas);
        return;
    }
    atlas_texels(atlas, texture.levels[0].texels);
}

void set_run_width(std::uint32_t pixels) { run_width.store(pixels, std::memory_order_relaxed); }

void set_narrow_rows(bool on) { narrow_rows.store(on, std::memory_order_relaxed); }

// --- bands -------------------------------------------------------------------

std::uint32_t raster_thread_count(long online_processors) {
    if (online_processors <= 0) return 4;
    return std::uint32_t(std::min<long>(online_processors, 16));
}

std::vector<RasterBand> raster_bands(std::uint32_t height, std::uint32_t threads) {
    std::vector<RasterBand> bands;
    if (height == 0) return bands;
    threads = std::max<std::uint32_t>(threads, 1);
    std::uint32_t rows = std::max<std::uint32_t>((height + threads - 1) / threads, 16);
    for (std::uint32_t first = 0; first < height; first += rows) bands.push_back({first, std::min(rows, height - first)});
    return bands;
}

namespace {

// The mesh a primitive draws and its texture, when it draws anything.
struct Drawn {
    const Mesh* mesh = nullptr;
    const OffscreenTexture* texture = nullptr;
};

Drawn drawn_by(const ClippedPrimitive& prim, const TextureStore& textures) {
    const Mesh* mesh = std::get_if<Mesh>(&prim.primitive);
    if (!mesh) return {};
    auto it = textures.find(mesh->texture_id);
    if (it == textures.end() || it->second.levels.empty()) return {};
    return {mesh, &it->second};
}

// What a primitive's clip rectangle leaves of rows [y0, y1) of a frame
// `width` pixels wide.
Window clip_window(const Rect& clip, float width, float y0, float y1) {
    const float cx0 = std::fmin(std::fmax(clip.min.x, 0.0f), width);
    const float cx1 = std::fmin(std::fmax(std::fmin(clip.max.x, width), 0.0f), width);
    const float cy0 = std::fmin(std::fmax(clip.min.y, y0), y1);
    const float cy1 = std::fmin(std::fmax(std::fmin(clip.max.y, y1), y0), y1);
    return {int(floor_fast(cx0)), int(ceil_fast(cx1)), int(floor_fast(cy0)), int(ceil_fast(cy1))};
}

void check_indices(const Mesh& mesh) {
    const std::size_t count = mesh.indices.size() / 3 * 3;
    const std::size_t nverts = mesh.vertices.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (mesh.indices[i] >= nverts) platform::panic("rasteriser: mesh index past the end of its vertices");
    }
}

Band band_of(std::span<std::uint8_t> bytes, std::uint32_t first_row, std::uint32_t width) {
    const auto rows = std::uint32_t(bytes.size() / (std::size_t(width) * 4));
    return Band{bytes.data(), int(width), int(first_row), int(first_row + rows)};
}

}  // namespace

void rasterize_band(std::span<const ClippedPrimitive> primitives, const TextureStore& textures,
                    std::span<std::uint8_t> bytes, std::uint32_t first_row, std::uint32_t width) {
    if (width == 0) return;
    const Band band = band_of(bytes, first_row, width);
    if (band.y1 == band.y0) return;
    LastTexel last_texel;
    for (const ClippedPrimitive& prim : primitives) {
        const Drawn drawn = drawn_by(prim, textures);
        if (!drawn.mesh) continue;
        const Window win = clip_window(prim.clip_rect, float(width), float(band.y0), float(band.y1));
        if (win.x0 >= win.x1 || win.y0 >= win.y1) continue;
        check_indices(*drawn.mesh);
        const std::size_t count = drawn.mesh->indices.size() / 3 * 3;
        const Vertex* v = drawn.mesh->vertices.data();
        const std::uint32_t* idx = drawn.mesh->indices.data();
        for (std::size_t i = 0; i < count; i += 3)
            draw_triangle(band, win, *drawn.texture, v[idx[i]], v[idx[i + 1]], v[idx[i + 2]], last_texel);
    }
}

void bin_triangles(std::span<const ClippedPrimitive> primitives, const TextureStore& textures, std::uint32_t width,
                   std::uint32_t height, std::uint32_t band_rows, std::vector<std::vector<TriangleRef>>& bands) {
    const std::uint32_t count_of_bands = band_rows == 0 ? 0 : (height + band_rows - 1) / band_rows;
    bands.resize(count_of_bands);
    for (auto& band : bands) band.clear();
    if (width == 0 || count_of_bands == 0) return;
    const float fh = float(height);
    for (std::size_t p = 0; p < primitives.size(); ++p) {
        const Drawn drawn = drawn_by(primitives[p], textures);
        if (!drawn.mesh) continue;
        const Window win = clip_window(primitives[p].clip_rect, float(width), 0.0f, fh);
        if (win.x0 >= win.x1 || win.y0 >= win.y1) continue;
        check_indices(*drawn.mesh);
        const std::size_t count = drawn.mesh->indices.size() / 3 * 3;
        const Vertex* v = drawn.mesh->vertices.data();
        const std::uint32_t* idx = drawn.mesh->indices.data();
        for (std::size_t i = 0; i < count; i += 3) {
            const float a = v[idx[i]].pos.y, b = v[idx[i + 1]].pos.y, c = v[idx[i + 2]].pos.y;
            // The rows the triangle's box can have (see draw_triangle); a
            // NaN puts it in every band, where it draws nothing.
            float lo = floor_fast(std::min({a, b, c}));
            float hi = ceil_fast(std::max({a, b, c}));
            lo = lo > float(win.y0) ? lo : float(win.y0);
            hi = hi < float(win.y1) ? hi : float(win.y1);
            if (lo >= hi) continue;
            const std::uint32_t first = std::uint32_t(lo) / band_rows;
            const std::uint32_t last = (std::uint32_t(hi) - 1) / band_rows;
            const TriangleRef ref{std::uint32_t(p), std::uint32_t(i)};
            for (std::uint32_t b_index = first; b_index <= last; ++b_index) bands[b_index].push_back(ref);
        }
    }
}

void rasterize_triangles(std::span<const ClippedPrimitive> primitives, std::span<const TriangleRef> triangles,
                         const TextureStore& textures, std::span<std::uint8_t> bytes, std::uint32_t first_row,
                         std::uint32_t width) {
    if (width == 0) return;
    const Band band = band_of(bytes, first_row, width);
    if (band.y1 == band.y0) return;
    // Triangles of one primitive come together: its texture and window are
    // looked up once for them.
    std::size_t current = SIZE_MAX;
    Drawn drawn;
    LastTexel last_texel;
    Window win{};
    for (const TriangleRef& ref : triangles) {
        if (ref.primitive != current) {
            current = ref.primitive;
            drawn = current < primitives.size() ? drawn_by(primitives[current], textures) : Drawn{};
            if (drawn.mesh) win = clip_window(primitives[current].clip_rect, float(width), float(band.y0), float(band.y1));
        }
        if (!drawn.mesh || win.x0 >= win.x1 || win.y0 >= win.y1) continue;
        const std::vector<std::uint32_t>& indices = drawn.mesh->indices;
        const std::size_t nverts = drawn.mesh->vertices.size();
        if (std::size_t(ref.first_index) + 3 > indices.size()) continue;
        const std::uint32_t* idx = indices.data() + ref.first_index;
        if (idx[0] >= nverts || idx[1] >= nverts || idx[2] >= nverts)
            platform::panic("rasteriser: mesh index past the end of its vertices");
        const Vertex* v = drawn.mesh->vertices.data();
        draw_triangle(band, win, *drawn.texture, v[idx[0]], v[idx[1]], v[idx[2]], last_texel);
    }
}

void rasterize_parallel(std::span<const ClippedPrimitive> primitives, const TextureStore& textures,
                        std::span<std::uint8_t> target, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    const std::size_t row_bytes = std::size_t(width) * 4;
    height = std::uint32_t(std::min<std::size_t>(height, target.size() / row_bytes));
    const std::uint32_t threads = raster_thread_count(usable_processors());
    const std::vector<RasterBand> bands = raster_bands(height, threads);
    try {
        std::vector<std::jthread> workers;
        workers.reserve(bands.size());
        for (const RasterBand& b : bands) {
            std::span<std::uint8_t> bytes = target.subspan(std::size_t(b.first_row) * row_bytes, std::size_t(b.rows) * row_bytes);
            workers.emplace_back([primitives, &textures, bytes, b, width] {
                rasterize_band(primitives, textures, bytes, b.first_row, width);
            });
        }
    } catch (const std::system_error& e) {
        platform::panic(std::string("rasteriser: cannot start a band thread: ") + e.what());
    }
}

}  // namespace ovrane::paint
