// The software rasteriser: bands, coverage and its tie rule, blending, texture
// sampling, mip chains and region updates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "paint/raster.hpp"
#include "paint_support.hpp"

namespace ovrane::paint {
namespace {

using testing::Frame;

constexpr TextureId WHITE = TextureId::user(1);

TextureStore white_store() {
    TextureStore store;
    store[WHITE] = new_offscreen_texture(1, 1, {0xFFFFFFFFu}, 0, false);
    return store;
}

Vertex vtx(float x, float y, Color32 c, float u = 0, float v = 0) { return {{x, y}, {u, v}, c}; }

ClippedPrimitive prim(std::vector<Vertex> vs, std::vector<std::uint32_t> is, TextureId tex = WHITE,
                      Rect clip = Rect::everything()) {
    Mesh m;
    m.vertices = std::move(vs);
    m.indices = std::move(is);
    m.texture_id = tex;
    return {clip, std::move(m)};
}

// Draws into a whole frame through one band, so single cases do not depend on threads.
void draw(Frame& f, const std::vector<ClippedPrimitive>& prims, const TextureStore& store) {
    rasterize_band(prims, store, f.rgba, 0, f.width);
}

int count_color(const Frame& f, Color32 c) {
    int n = 0;
    for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x) n += f.at(x, y) == c;
    return n;
}

TEST(RasterBands, ThreadsAndRowsFollowProcessorsAndHeight) {
    struct Case {
        std::uint32_t height;
        long processors;
        std::uint32_t threads;
        std::uint32_t rows;
        std::size_t bands;
        std::uint32_t last_rows;
    };
    const Case cases[] = {
        {1080, 8, 8, 135, 8, 135},  // an even split
        {1080, 20, 16, 68, 16, 60},  // capped at 16 threads: 15 full bands and one of 60
        {90, 8, 8, 16, 6, 10},       // small frames keep 16 rows a band
        {1080, 0, 4, 270, 4, 270},   // processor count unknown
        {1080, -1, 4, 270, 4, 270},
        {1, 8, 8, 16, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << " rows, " << c.processors << " processors");
        std::uint32_t threads = raster_thread_count(c.processors);
        EXPECT_EQ(threads, c.threads);
        auto bands = raster_bands(c.height, threads);
        ASSERT_EQ(bands.size(), c.bands);
        std::uint32_t next = 0;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].first_row, next);
            EXPECT_EQ(bands[i].rows, i + 1 == bands.size() ? c.last_rows : c.rows);
            next += bands[i].rows;
        }
        EXPECT_EQ(next, c.height);
    }
    EXPECT_TRUE(raster_bands(0, 8).empty());
}

TEST(RasterCoverage, BandsDrawTheSameAsOneBand) {
    auto store = white_store();
    std::vector<ClippedPrimitive> prims;
    // A slanted triangle and a blended one over it, both crossing many band edges.
    prims.push_back(prim({vtx(3.3f, 1.7f, Color32::from_rgb(200, 30, 10)), vtx(95.1f, 40.2f, Color32::from_rgb(200, 30, 10)),
                          vtx(20.6f, 197.9f, Color32::from_rgb(200, 30, 10))},
                         {0, 1, 2}));
    prims.push_back(prim({vtx(0, 0, {0, 0, 100, 128}), vtx(100, 0, {0, 90, 0, 200}), vtx(0, 200, {10, 0, 0, 30})},
                         {0, 1, 2}));
    Frame one(100, 200, Color32::white());
    Frame many(100, 200, Color32::white());
    draw(one, prims, store);
    rasterize_parallel(prims, store, many.rgba, many.width, many.height);
    EXPECT_EQ(one.rgba, many.rgba);
    // Rows past the band that a slice holds are never written.
    Frame part(100, 200, Color32::white());
    rasterize_band(prims, store, std::span(part.rgba).subspan(100 * 4 * 50, 100 * 4 * 20), 50, 100);
    for (std::uint32_t y = 0; y < 200; ++y) {
        for (std::uint32_t x = 0; x < 100; ++x) {
            if (y >= 50 && y < 70) {
                EXPECT_EQ(part.at(x, y), one.at(x, y));
            } else {
                EXPECT_EQ(part.at(x, y), Color32::white());
            }
        }
    }
}

// Triangles sorted into bands and drawn band by band give the very bytes of
// whole primitives drawn over the whole frame: slanted and thin triangles
// across band edges, clip rectangles, a picture with clear texels (skipped
// four pixels at a time or one by one), triangles off the frame or without
// area, and a mesh whose texture is missing.
TEST(RasterCoverage, TrianglesSortedIntoBandsDrawTheSameAsWholePrimitives) {
    TextureStore store = white_store();
    constexpr TextureId PICTURE = TextureId::user(2);
    std::vector<std::uint32_t> texels(16 * 16, 0);
    for (std::uint32_t y = 4; y < 12; ++y)
        for (std::uint32_t x = 2; x < 9; ++x) texels[y * 16 + x] = Color32{120, 40, 200, 220}.to_word();
    store[PICTURE] = new_offscreen_texture(16, 16, texels, 0, true);
    std::vector<ClippedPrimitive> prims;
    std::uint32_t seed = 99;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * range;
    };
    std::vector<Vertex> vs;
    std::vector<std::uint32_t> is;
    for (std::uint32_t k = 0; k < 60; ++k) {
        const Color32 c{std::uint8_t(next(255)), std::uint8_t(next(255)), 90, std::uint8_t(128 + next(127))};
        const float x = next(140) - 10, y = next(120) - 10;
        vs.push_back(vtx(x, y, c));
        vs.push_back(vtx(x + next(40), y + next(3), c));
        vs.push_back(vtx(x + next(6), y + next(70), c));
        for (std::uint32_t j = 0; j < 3; ++j) is.push_back(3 * k + j);
    }
    vs.push_back(vtx(10, 10, Color32::white()));  // no area
    vs.push_back(vtx(20, 20, Color32::white()));
    vs.push_back(vtx(30, 30, Color32::white()));
    is.insert(is.end(), {180, 181, 182});
    prims.push_back(prim(vs, is));
    const Color32 tint{255, 255, 255, 255};
    prims.push_back(prim({vtx(7.3f, 5.1f, tint, 0, 0), vtx(110.2f, 9.7f, tint, 1, 0), vtx(104.8f, 96.4f, tint, 1, 1),
                          vtx(2.9f, 91.3f, tint, 0, 1)},
                         {0, 1, 2, 0, 2, 3}, PICTURE, Rect::from_min_max({12.5f, 8.0f}, {90.0f, 77.5f})));
    prims.push_back(prim({vtx(20, 30, tint, 0, 0.3f), vtx(80, 30, tint, 1, 0.3f), vtx(80, 60, tint, 1, 0.3f)}, {0, 1, 2},
                         PICTURE));
    prims.push_back(prim({vtx(0, 0, tint), vtx(50, 0, tint), vtx(0, 50, tint)}, {0, 1, 2}, TextureId::user(77)));

    Frame whole(120, 100, {30, 60, 90, 255});
    draw(whole, prims, store);
    for (std::uint32_t rows : {1u, 7u, 32u, 100u, 400u}) {
        Frame banded(120, 100, {30, 60, 90, 255});
        std::vector<std::vector<TriangleRef>> bands;
        bin_triangles(prims, store, 120, 100, rows, bands);
        ASSERT_EQ(bands.size(), (100 + rows - 1) / rows);
        for (std::uint32_t b = 0; b < bands.size(); ++b) {
            const std::uint32_t first = b * rows, count = std::min(rows, 100 - first);
            rasterize_triangles(prims, bands[b], store, std::span(banded.rgba).subspan(first * 120 * 4, count * 120 * 4),
                                first, 120);
        }
        EXPECT_EQ(banded.rgba, whole.rgba) << rows << " rows a band";
    }
    // Some of the picture's pixels were clear and some were drawn.
    EXPECT_GT(count_color(whole, {30, 60, 90, 255}), 0);
}

TEST(RasterCoverage, DegenerateAndNonFiniteTrianglesDrawNothing) {
    auto store = white_store();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Color32 c = Color32::black();
    const std::vector<Vertex> cases[] = {
        {vtx(0, 0, c), vtx(10, 10, c), vtx(20, 20, c)},                   // collinear
        {vtx(0, 0, c), vtx(10, 0, c), vtx(10, 1e-7f, c)},                 // area below 1e-6
        {vtx(0, 0, c), vtx(inf, 0, c), vtx(0, 10, c)},                    // infinite
        {vtx(0, 0, c), vtx(10, 0, c), vtx(nan, 10, c)},                   // not a number
    };
    for (const auto& vs : cases) {
        Frame f(32, 32, Color32::white());
        draw(f, {prim(vs, {0, 1, 2})}, store);
        EXPECT_EQ(count_color(f, Color32::white()), 32 * 32);
    }
}

TEST(RasterCoverage, SharedEdgesThroughPixelCentresAreDrawnOnceByTheRightOrBottomTriangle) {
    auto store = white_store();
    const Color32 left{128, 0, 0, 128};
    const Color32 right{0, 0, 128, 128};
    // Over white: drawn once by `left` gives (255, 127, 127), by `right` (127, 127, 255).
    const Color32 once_left{255, 127, 127, 255};
    const Color32 once_right{127, 127, 255, 255};

    // A vertical shared edge on x = 4.5, the centres of column 4.
    Frame f(10, 8, Color32::white());
    draw(f,
         {prim({vtx(0, 0, left), vtx(4.5f, 0, left), vtx(4.5f, 8, left), vtx(0, 8, left)}, {0, 1, 2, 0, 2, 3}),
          prim({vtx(4.5f, 0, right), vtx(9, 0, right), vtx(9, 8, right), vtx(4.5f, 8, right)}, {0, 1, 2, 0, 2, 3})},
         store);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 9; ++x) {
            // The edge is the right edge of the left quad: column 4 is its.
            EXPECT_EQ(f.at(x, y), x <= 4 ? once_left : once_right) << x << "," << y;
        }
        EXPECT_EQ(f.at(9, y), Color32::white());
    }

    // A horizontal shared edge on y = 3.5: the upper quad's bottom edge.
    Frame g(6, 8, Color32::white());
    draw(g,
         {prim({vtx(0, 3.5f, right), vtx(6, 3.5f, right), vtx(6, 8, right), vtx(0, 8, right)}, {0, 1, 2, 0, 2, 3}),
          prim({vtx(0, 0, left), vtx(6, 0, left), vtx(6, 3.5f, left), vtx(0, 3.5f, left)}, {0, 1, 2, 0, 2, 3})},
         store);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 6; ++x) EXPECT_EQ(g.at(x, y), y <= 3 ? once_left : once_right) << x << "," << y;
    }
    // The diagonal inside each quad is shared too: nothing was blended twice.
    EXPECT_EQ(count_color(f, once_left) + count_color(f, once_right), 9 * 8);
}

// A picture is a quad of two triangles split along its diagonal, at any
// fractional place and size: every pixel centre inside is drawn exactly
// once, those along the diagonal too (measured from different corners, the
// two triangles' rounding used to leave some of them to neither).
TEST(RasterCoverage, QuadsSplitAlongTheirDiagonalHaveNoHolesAlongIt) {
    auto store = white_store();
    const Color32 half_black{0, 0, 0, 128};
    const Color32 once{127, 127, 127, 255};
    std::uint32_t seed = 7;
    auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    struct Quad {
        float x0, y0, x1, y1;
    };
    // A picture of a still at 960 x 540, as the painter placed it.
    std::vector<Quad> quads = {{0x1.0d3216p+8f, 0x1.d990bp+5f, 0x1.5966f4p+9f, 0x1.e0cdeap+8f}};
    for (int round = 0; round < 24; ++round) {
        const float x0 = 3.0f + 400.0f * jitter(), y0 = 2.0f + 400.0f * jitter();
        quads.push_back({x0, y0, x0 + 100.0f + 500.0f * jitter(), y0 + 100.0f + 500.0f * jitter()});
    }
    for (const auto [x0, y0, x1, y1] : quads) {
        SCOPED_TRACE(::testing::Message() << x0 << "," << y0 << " to " << x1 << "," << y1);
        Frame f(1010, 1010, Color32::white());
        draw(f,
             {prim({vtx(x0, y0, half_black), vtx(x1, y0, half_black), vtx(x1, y1, half_black),
                    vtx(x0, y1, half_black)},
                   {0, 1, 2, 0, 2, 3})},
             store);
        for (std::uint32_t y = 0; y < f.height; ++y)
            for (std::uint32_t x = 0; x < f.width; ++x) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                const bool inside = cx > x0 && cx < x1 && cy > y0 && cy < y1;
                const bool outside = cx < x0 || cx > x1 || cy < y0 || cy > y1;
                if (inside) {
                    ASSERT_EQ(f.at(x, y), once) << "at " << x << "," << y;
                }
                if (outside) {
                    ASSERT_EQ(f.at(x, y), Color32::white()) << "at " << x << "," << y;
                }
            }
    }
}

TEST(RasterCoverage, FansOfSliversCoverEveryPixelOnceWithNoneTwice) {
    // Thin triangles sharing their edges, from a near apex and from one far
    // off to the left (long, nearly level edges far from their vertices):
    // each pixel centre inside the fan is drawn exactly once, none twice.
    auto store = white_store();
    const Color32 half_black{0, 0, 0, 128};
    const Color32 once{127, 127, 127, 255};
    std::uint32_t seed = 99;
    auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (const Vec2 apex : {Vec2{-50000.3f, 20.7f}, Vec2{-3.1f, 19.9f}, Vec2{30.37f, -900.2f}}) {
        SCOPED_TRACE(::testing::Message() << "apex " << apex.x << "," << apex.y);
        // The far ends on the line x = 60 (or y = 41 for the apex above),
        // at uneven steps of up to a pixel and a half.
        std::vector<Vertex> vs = {vtx(apex.x, apex.y, half_black)};
        const bool from_above = apex.y < -100.0f;
        for (float along = -6.0f; along < 70.0f; along += 0.05f + 1.5f * jitter())
            vs.push_back(from_above ? vtx(along, 41.0f, half_black) : vtx(60.0f, along, half_black));
        std::vector<std::uint32_t> is;
        for (std::uint32_t i = 1; i + 1 < vs.size(); ++i) is.insert(is.end(), {0, i, i + 1});
        Frame f(64, 44, Color32::white());
        draw(f, {prim(vs, is)}, store);
        int drawn_once = 0;
        for (std::uint32_t y = 0; y < f.height; ++y) {
            for (std::uint32_t x = 0; x < f.width; ++x) {
                const Color32 c = f.at(x, y);
                ASSERT_TRUE(c == once || c == Color32::white()) << "drawn more than once at " << x << "," << y;
                drawn_once += c == once;
                // From far off the fan spans the whole frame up to its far
                // ends (the near apex's fan narrows: not checked for holes).
                const bool inside = from_above ? y <= 40 : apex.x < -100.0f && x <= 59;
                if (inside) {
                    ASSERT_EQ(c, once) << "a hole at " << x << "," << y;
                }
            }
        }
        EXPECT_GT(drawn_once, 1000);
    }
}

TEST(RasterCoverage, NarrowTrianglesCoverTheSamePixelsTestedPixelByPixelAsFoundByTheirEdges) {
    // Slivers and small triangles up to a little wider than the narrow
    // boxes (level and upright edges, pixel-centre and fractional corners,
    // one far-off corner, corners past the frame's edges), in one colour and
    // shaded, over a busy background: the same bytes either way.
    std::uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    struct Restore {
        ~Restore() { set_narrow_rows(true); }
    } restore;
    auto store = white_store();
    std::vector<Vertex> vs;
    std::vector<std::uint32_t> is;
    for (int i = 0; i < 3000; ++i) {
        const float x = -4.0f + 72.0f * next(), y = -4.0f + 52.0f * next();
        const float w = 16.0f * next() * next(), h = 14.0f * next();
        auto corner = [&](float cx, float cy) {
            switch (i % 5) {
                case 0: return Vec2{std::round(cx) + 0.5f, std::round(cy) + 0.5f};  // on pixel centres
                case 1: return Vec2{std::round(cx), cy};                            // on pixel edges
                default: return Vec2{cx, cy};
            }
        };
        Vec2 a = corner(x, y), b = corner(x + w, y + (i % 7 == 0 ? 0.0f : h * next())), c = corner(x + w * next(), y + h);
        if (i % 11 == 0) c = {x + 3.0f * next(), -30000.0f};  // a long, nearly upright sliver
        const Color32 c0{std::uint8_t(next() * 255), 90, 30, std::uint8_t(40 + next() * 215)};
        const Color32 c1 = i % 2 ? c0 : Color32{10, std::uint8_t(next() * 255), 200, 160};
        const auto first = std::uint32_t(vs.size());
        vs.insert(vs.end(), {vtx(a.x, a.y, c0), vtx(b.x, b.y, c1), vtx(c.x, c.y, c0)});
        is.insert(is.end(), {first, first + 1, first + 2});
    }
    Frame by_pixel(64, 44, {30, 60, 90, 255});
    for (auto& byte : by_pixel.rgba) byte = std::uint8_t(next() * 256.0f);
    Frame by_edges = by_pixel;
    set_narrow_rows(true);
    draw(by_pixel, {prim(vs, is)}, store);
    set_narrow_rows(false);
    draw(by_edges, {prim(vs, is)}, store);
    EXPECT_EQ(by_pixel.rgba, by_edges.rgba);
}

TEST(RasterBlend, IntegerSourceOverOnStoredBytes) {
    auto store = white_store();
    struct Case {
        Color32 dst;
        Color32 src;
        Color32 expected;
    };
    const Case cases[] = {
        {Color32::white(), {0, 0, 0, 128}, {127, 127, 127, 255}},  // half black over white
        {Color32::white(), {10, 20, 30, 255}, {10, 20, 30, 255}},  // opaque replaces
        {{40, 50, 60, 70}, {10, 20, 30, 255}, {10, 20, 30, 255}},  // and writes alpha 255
        {{200, 100, 50, 255}, {0, 0, 0, 1}, {199, 100, 50, 255}},  // 200 x 254 / 255 rounds to 199
        {{250, 250, 250, 250}, {100, 100, 100, 100}, {252, 252, 252, 252}},
        {{255, 255, 255, 255}, {255, 255, 255, 254}, {255, 255, 255, 255}},  // sums saturate
    };
    for (const Case& c : cases) {
        Frame f(4, 4, c.dst);
        draw(f, {prim({vtx(0, 0, c.src), vtx(4, 0, c.src), vtx(4, 4, c.src), vtx(0, 4, c.src)}, {0, 1, 2, 0, 2, 3})},
             store);
        EXPECT_EQ(f.at(1, 1), c.expected);
        EXPECT_EQ(count_color(f, c.expected), 16);
    }
}

TEST(RasterBlend, ZeroColouredPixelsAreLeftAlone) {
    TextureStore store;
    // Three transparent texels, then opaque red.
    store[WHITE] = new_offscreen_texture(4, 1, {0u, 0u, 0u, 0xFF0000FFu}, 0, false);
    const Color32 w = Color32::white();
    Frame f(6, 1, {9, 8, 7, 6});
    draw(f,
         {// Sampled across the transparent texels: every pixel computes to zero.
          prim({vtx(0, 0, w, 0, 0.5f), vtx(2, 0, w, 0.25f, 0.5f), vtx(2, 1, w, 0.25f, 0.5f), vtx(0, 1, w, 0, 0.5f)},
               {0, 1, 2, 0, 2, 3}),
          // A solid triangle pair on a transparent texel is skipped whole.
          prim({vtx(2, 0, w, 0.375f, 0.5f), vtx(4, 0, w, 0.375f, 0.5f), vtx(4, 1, w, 0.375f, 0.5f),
                vtx(2, 1, w, 0.375f, 0.5f)},
               {0, 1, 2, 0, 2, 3}),
          // Opaque red replaces.
          prim({vtx(4, 0, w, 0.875f, 0.5f), vtx(6, 0, w, 0.875f, 0.5f), vtx(6, 1, w, 0.875f, 0.5f),
                vtx(4, 1, w, 0.875f, 0.5f)},
               {0, 1, 2, 0, 2, 3})},
         store);
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(f.at(x, 0), Color32(9, 8, 7, 6)) << x;
    EXPECT_EQ(f.at(4, 0), Color32(255, 0, 0, 255));
    EXPECT_EQ(f.at(5, 0), Color32(255, 0, 0, 255));
}

TEST(RasterClip, PartlyCoveredPixelsOfTheClipAreDrawn) {
    auto store = white_store();
    const Color32 c = Color32::black();
    Frame f(32, 32, Color32::white());
    draw(f, {prim({vtx(0, 0, c), vtx(32, 0, c), vtx(32, 32, c), vtx(0, 32, c)}, {0, 1, 2, 0, 2, 3}, WHITE,
                  Rect::from_min_max({10.2f, 3.0f}, {20.7f, 5.5f}))},
         store);
    for (std::uint32_t x = 0; x < 32; ++x) {
        bool in = x >= 10 && x <= 20;
        EXPECT_EQ(f.at(x, 4) == c, in) << x;
        EXPECT_EQ(f.at(x, 5) == c, in) << x;
        EXPECT_EQ(f.at(x, 2), Color32::white());
        EXPECT_EQ(f.at(x, 6), Color32::white());
    }
    // Empty clips, unknown textures and paint callbacks draw nothing.
    Frame g(32, 32, Color32::white());
    std::vector<ClippedPrimitive> none;
    none.push_back(prim({vtx(0, 0, c), vtx(32, 0, c), vtx(0, 32, c)}, {0, 1, 2}, WHITE, Rect::from_min_max({5, 5}, {5, 30})));
    none.push_back(prim({vtx(0, 0, c), vtx(32, 0, c), vtx(0, 32, c)}, {0, 1, 2}, TextureId::user(99)));
    none.push_back(prim({vtx(0, 0, c), vtx(32, 0, c), vtx(0, 32, c)}, {0, 1, 2}, WHITE,
                        Rect::from_min_max({40, 0}, {50, 32})));
    none.push_back({Rect::everything(), PaintCallback{Rect::everything(), [] {}}});
    draw(g, none, store);
    EXPECT_EQ(count_color(g, Color32::white()), 32 * 32);
}

TEST(RasterColour, TextureTimesVertexColourRoundsHalfUp) {
    TextureStore store;
    store[WHITE] = new_offscreen_texture(1, 1, {Color32{200, 100, 50, 255}.to_word()}, 0, false);
    const Color32 tint{128, 255, 3, 255};
    Frame f(4, 4, Color32::black());
    draw(f, {prim({vtx(0, 0, tint), vtx(4, 0, tint), vtx(4, 4, tint), vtx(0, 4, tint)}, {0, 1, 2, 0, 2, 3})}, store);
    // 200 x 128 / 255 = 100.39, 100 x 255 / 255, 50 x 3 / 255 = 0.59.
    EXPECT_EQ(f.at(2, 2), Color32(100, 100, 1, 255));
}

TEST(RasterColour, SolidTrianglesTakeTheTexelOfTheirOwnTextureAndPlace) {
    // Triangles of one texture coordinate in a row, in one band: the same
    // place of another texture, another place of the first, another wrap.
    constexpr TextureId OTHER = TextureId::user(2);
    constexpr TextureId MIRRORED = TextureId::user(3);
    const std::vector<std::uint32_t> two = {Color32{200, 0, 0, 255}.to_word(), Color32{0, 0, 200, 255}.to_word()};
    TextureStore store;
    store[WHITE] = new_offscreen_texture(2, 1, two, 0, false);
    store[OTHER] = new_offscreen_texture(1, 1, {Color32{0, 90, 0, 255}.to_word()}, 0, false);
    store[MIRRORED] = new_offscreen_texture(2, 1, two, 2, false);
    const Color32 w = Color32::white();
    auto square = [&](float x, float u, TextureId tex) {
        return prim({vtx(x, 0, w, u, 0.5f), vtx(x + 2, 0, w, u, 0.5f), vtx(x + 2, 2, w, u, 0.5f), vtx(x, 2, w, u, 0.5f)},
                    {0, 1, 2, 0, 2, 3}, tex);
    };
    Frame f(10, 2, Color32::black());
    draw(f, {square(0, 0.25f, WHITE), square(2, 0.25f, OTHER), square(4, 0.75f, WHITE), square(6, 0.25f, WHITE),
             square(8, -0.25f, MIRRORED)},
         store);
    EXPECT_EQ(f.at(1, 1), Color32(200, 0, 0, 255));
    EXPECT_EQ(f.at(3, 1), Color32(0, 90, 0, 255));
    EXPECT_EQ(f.at(5, 1), Color32(0, 0, 200, 255));
    EXPECT_EQ(f.at(7, 1), Color32(200, 0, 0, 255));
    EXPECT_EQ(f.at(9, 1), Color32(200, 0, 0, 255));  // mirrored back onto the first texel
}

TEST(RasterSampling, BilinearWeightsAndWrapModes) {
    const std::uint32_t t00 = Color32{0, 0, 0, 0}.to_word(), t10 = Color32{255, 0, 0, 255}.to_word();
    const std::uint32_t t01 = Color32{0, 255, 0, 255}.to_word(), t11 = Color32{0, 0, 255, 255}.to_word();
    OffscreenTexture quad = new_offscreen_texture(2, 2, {t00, t10, t01, t11}, 0, false);
    EXPECT_EQ(sample_texture(quad, 0, 0.0f, 0.0f), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(sample_texture(quad, 0, 1.0f, 1.0f), (std::array<float, 4>{0, 0, 255, 255}));
    EXPECT_EQ(sample_texture(quad, 0, 0.5f, 0.5f), (std::array<float, 4>{63.75f, 63.75f, 63.75f, 191.25f}));
    EXPECT_EQ(sample_texture(quad, 7, 0.75f, 0.25f), (std::array<float, 4>{255, 0, 0, 255}));  // level clamped

    // Three columns 10, 20, 30 (red channel) to watch which columns mix.
    std::vector<std::uint32_t> row{Color32{10, 0, 0, 0}.to_word(), Color32{20, 0, 0, 0}.to_word(),
                                   Color32{30, 0, 0, 0}.to_word()};
    struct Case {
        std::uint8_t wrap;
        float u;
        float red;
    };
    const Case cases[] = {
        // u = -0.1 lies 0.8 texel left of column 0's centre: column -1 weighs
        // 205/256 and column 0 51/256.
        {1, -0.1f, (30.0f * 205 + 10.0f * 51) / 256},  // repeat: column -1 is the last column
        {0, -0.1f, 10.0f},                             // clamp: both are column 0
        {2, -0.1f, 10.0f},                               // mirrored: column -1 reads column 0
        {2, 1.01f, 30.0f},                             // mirrored past the end: column 2 twice
        {1, 1.01f, (30.0f * 120 + 10.0f * 136) / 256},  // repeat past the end: columns 2 and 0
        {0, 1.01f, 30.0f},
        {1, 0.5f, 20.0f},
        {0, std::numeric_limits<float>::quiet_NaN(), 10.0f},  // not a number lands on the left edge
    };
    for (const Case& c : cases) {
        OffscreenTexture t = new_offscreen_texture(3, 1, row, c.wrap, false);
        SCOPED_TRACE(::testing::Message() << "wrap " << int(c.wrap) << " u " << c.u);
        EXPECT_FLOAT_EQ(sample_texture(t, 0, c.u, 0.5f)[0], c.red);
    }
    // Repeat on a power-of-two size wraps negative columns the same way.
    OffscreenTexture four = new_offscreen_texture(4, 1,
                                                  {Color32{1, 0, 0, 0}.to_word(), Color32{2, 0, 0, 0}.to_word(),
                                                   Color32{3, 0, 0, 0}.to_word(), Color32{4, 0, 0, 0}.to_word()},
                                                  1, false);
    EXPECT_FLOAT_EQ(sample_texture(four, 0, -0.125f, 0.5f)[0], 4.0f);
    EXPECT_FLOAT_EQ(sample_texture(four, 0, 1.125f, 0.5f)[0], 1.0f);
}

TEST(RasterSampling, DrawnPixelsAreTheFilteredTexelTimesTheColour) {
    // Random premultiplied texels, drawn upright (rows of fixed texture rows),
    // sheared (texture rows change along a row) and with a tint, in every wrap
    // mode: each pixel must be the texel sampled at its centre, times the
    // colour, over the old pixel.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::uint32_t> texels(37 * 16);
    for (auto& t : texels) {
        std::uint32_t a = next() & 255, r = next() % (a + 1), g = next() % (a + 1), b = next() % (a + 1);
        t = Color32{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)}.to_word();
    }
    for (std::uint8_t wrap : {0, 1, 2}) {
        for (bool sheared : {false, true}) {
            for (Color32 tint : {Color32::white(), Color32{90, 160, 20, 200}}) {
                SCOPED_TRACE(::testing::Message() << "wrap " << int(wrap) << (sheared ? " sheared" : "") << " tint "
                                                  << int(tint.a));
                TextureStore store;
                store[WHITE] = new_offscreen_texture(37, 16, texels, wrap, false);
                const float x0 = 3, x1 = 203, y0 = 2, y1 = 42;
                const float u0 = -0.7f, u1 = 2.3f, v0 = -0.4f, v1 = 1.6f;
                const float shear = sheared ? 0.25f : 0.0f;
                std::vector<Vertex> vs = {vtx(x0, y0, tint, u0, v0), vtx(x1, y0, tint, u1, v0 + shear),
                                          vtx(x1, y1, tint, u1, v1 + shear), vtx(x0, y1, tint, u0, v1)};
                Frame f(210, 46, {30, 60, 90, 255});
                draw(f, {prim(vs, {0, 1, 2, 0, 2, 3})}, store);
                int exact = 0, total = 0;
                for (std::uint32_t y = 3; y < 41; ++y) {
                    for (std::uint32_t x = 4; x < 202; ++x) {
                        float fx = (float(x) + 0.5f - x0) / (x1 - x0), fy = (float(y) + 0.5f - y0) / (y1 - y0);
                        auto t = sample_texture(store[WHITE], 0, u0 + fx * (u1 - u0), v0 + fy * (v1 - v0) + fx * shear);
                        float tc[4] = {float(tint.r), float(tint.g), float(tint.b), float(tint.a)};
                        std::uint8_t src[4];
                        for (int c = 0; c < 4; ++c) src[c] = std::uint8_t(std::min(tc[c] * t[c] * 0.003921569f + 0.5f, 255.0f));
                        std::uint8_t dst[4] = {30, 60, 90, 255};
                        std::uint8_t out[4];
                        for (int c = 0; c < 4; ++c) {
                            std::uint32_t tt = std::uint32_t(dst[c]) * (255u - src[3]);
                            out[c] = std::uint8_t(std::min(255u, src[c] + ((tt + 128 + ((tt + 128) >> 8)) >> 8)));
                        }
                        Color32 want{out[0], out[1], out[2], out[3]};
                        Color32 got = f.at(x, y);
                        // Interpolated texture coordinates may differ in their last bits from
                        // this straight computation, moving a weight by 1/256.
                        ASSERT_NEAR(got.r, want.r, 2) << x << "," << y;
                        ASSERT_NEAR(got.g, want.g, 2) << x << "," << y;
                        ASSERT_NEAR(got.b, want.b, 2) << x << "," << y;
                        ASSERT_NEAR(got.a, want.a, 2) << x << "," << y;
                        exact += got == want;
                        ++total;
                    }
                }
                EXPECT_GT(exact, total * 9 / 10);
            }
        }
    }
}

TEST(RasterSampling, RunsDrawnSeveralPixelsAtATimeMatchThePixelByPixelDrawingExactly) {
    // Upright, sheared (texture rows changing along a row, even by a hair)
    // and rotated pictures, cut-outs with clear texels, every wrap mode,
    // power-of-two and other sizes, with and without a tint, over a busy
    // background: the same bytes whether runs are drawn several pixels at a
    // time or pixel by pixel.
    std::uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    struct Restore {
        ~Restore() { set_run_width(8); }
    } restore;
    for (const auto& [tw, th] : {std::pair{37u, 16u}, std::pair{32u, 16u}}) {
        std::vector<std::uint32_t> texels(std::size_t(tw) * th);
        for (auto& t : texels) {
            std::uint32_t a = next() & 255, r = next() % (a + 1), g = next() % (a + 1), b = next() % (a + 1);
            const Color32 c{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)};
            t = next() % 3 == 0 ? 0u : c.to_word();
        }
        for (std::uint8_t wrap : {0, 1, 2}) {
            for (float shear : {0.0f, 0.25f, 1e-7f, -3.0f}) {
                for (Color32 tint : {Color32::white(), Color32{90, 160, 20, 200}}) {
                    for (bool packed : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << tw << "x" << th << " wrap " << int(wrap) << " shear "
                                                          << shear << " tint " << int(tint.a) << " packed " << packed);
                        TextureStore store;
                        store[WHITE] = new_offscreen_texture(tw, th, texels, wrap, false);
                        // Sampled from the triangles' own corners.
                        store[WHITE].packed = packed;
                        const float y_tilt = shear == -3.0f ? 2.6f : 0.0f;  // the last one also turned
                        std::vector<Vertex> vs = {vtx(3.3f, 2.1f, tint, -0.7f, -0.4f),
                                                  vtx(203.6f, 2.1f + y_tilt, tint, 2.3f, -0.4f + shear),
                                                  vtx(203.6f, 42.4f + y_tilt, tint, 2.3f, 1.6f + shear),
                                                  vtx(3.3f, 42.4f, tint, -0.7f, 1.6f)};
                        Frame wide(210, 46, {30, 60, 90, 255});
                        for (auto& byte : wide.rgba) byte = std::uint8_t(next());
                        Frame four = wide;
                        Frame single = wide;
                        set_run_width(8);
                        draw(wide, {prim(vs, {0, 1, 2, 0, 2, 3})}, store);
                        set_run_width(4);
                        draw(four, {prim(vs, {0, 1, 2, 0, 2, 3})}, store);
                        set_run_width(1);
                        draw(single, {prim(vs, {0, 1, 2, 0, 2, 3})}, store);
                        ASSERT_EQ(four.rgba, single.rgba);
                        ASSERT_EQ(wide.rgba, single.rgba);
                    }
                }
            }
        }
    }
}

// Straight-alpha pictures become premultiplied pixels and then texels: runs
// of opaque and of clear pixels (copied or cleared four at a time) broken by
// translucent ones at every place of a run of four, and a count that is no
// multiple of four, give the same as converting pixel by pixel.
TEST(RasterTexels, PremultipliedPixelsAndTexelsAreThoseOfEachPixel) {
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return std::uint8_t(seed >> 24);
    };
    for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 63u, 64u, 1001u}) {
        std::vector<std::uint8_t> rgba(count * 4);
        // Runs of one to eight opaque, clear or translucent pixels.
        std::uint8_t kind = 0;
        for (std::size_t i = 0, left = 0; i < count; ++i, --left) {
            if (left == 0) {
                left = 1 + next() % 8;
                kind = next() % 3;
            }
            for (int c = 0; c < 3; ++c) rgba[i * 4 + std::size_t(c)] = next();
            rgba[i * 4 + 3] = kind == 0 ? 255 : kind == 1 ? 0 : next();
        }
        const ColorImage image = ColorImage::from_rgba_unmultiplied(count, 1, rgba);
        const std::vector<std::uint32_t> texels = texels_of(image);
        ASSERT_EQ(image.pixels.size(), count);
        ASSERT_EQ(texels.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const Color32 want = Color32::from_rgba_unmultiplied(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]);
            ASSERT_EQ(image.pixels[i], want) << "pixel " << i << " of " << count;
            ASSERT_EQ(texels[i], want.to_word()) << "texel " << i << " of " << count;
        }
    }
}

// Pictures with clear parts, drawn upright, turned a little and shrunk: one
// clear above and below its middle (as a card's frame is around its box),
// one clear beside a diagonal stroke (as a photo of an arm): the runs or the
// ends of runs that sample only clear texels are passed over, and the frame
// is the same as when every pixel is sampled.
TEST(RasterTexels, RunsOverClearTexelsLeaveTheSameFrame) {
    constexpr TextureId PICTURE = TextureId::user(2);
    std::uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::uint32_t w = 61, h = 47;
    auto band = [](std::uint32_t x, std::uint32_t y) { return (y >= 18 && y < 27) || (y == 40 && x == 3); };
    auto stroke = [](std::uint32_t x, std::uint32_t y) { return x + 6 >= y && x <= y + 4 && y > 2; };
    for (const auto& busy : {std::function<bool(std::uint32_t, std::uint32_t)>(band), std::function<bool(std::uint32_t, std::uint32_t)>(stroke)}) {
        std::vector<std::uint32_t> texels(w * h, 0);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                if (busy(x, y)) texels[y * w + x] = (next() & 0x00FFFFFFu) | 0xC0000000u;
        TextureStore counted = white_store();
        counted[PICTURE] = new_offscreen_texture(w, h, texels, 0, true);
        for (const TextureLevel& level : counted[PICTURE].levels) {
            ASSERT_EQ(level.busy_rows_above.size(), level.height + 1);
            ASSERT_EQ(level.busy_columns.size(), 2 * level.height);
        }
        TextureStore uncounted = counted;
        for (TextureLevel& level : uncounted[PICTURE].levels) {
            level.busy_rows_above.clear();
            level.busy_columns.clear();
        }

        std::vector<ClippedPrimitive> prims;
        for (int i = 0; i < 40; ++i) {
            const float cx = float(next() % 200), cy = float(next() % 150);
            const float size = 8.0f + float(next() % 120);
            const float turn = i % 3 == 0 ? 0.0f : float(int(next() % 200) - 100) * 0.002f;
            const float c = std::cos(turn) * size, sn = std::sin(turn) * size;
            const Color32 a{255, 255, 255, 255};
            const Color32 b = i % 4 == 1 ? Color32{90, 200, 40, 180} : a;  // mostly one colour
            prims.push_back(prim({vtx(cx, cy, a, 0, 0), vtx(cx + c, cy + sn, b, 1, 0),
                                  vtx(cx + c - sn, cy + sn + c, a, 1, 1), vtx(cx - sn, cy + c, b, 0, 1)},
                                 {0, 1, 2, 0, 2, 3}, PICTURE));
        }
        Frame passed_over(220, 170, {30, 60, 90, 255});
        for (auto& byte : passed_over.rgba) byte = std::uint8_t(next());
        Frame sampled = passed_over;
        const Frame before = passed_over;
        draw(passed_over, prims, counted);
        draw(sampled, prims, uncounted);
        EXPECT_EQ(passed_over.rgba, sampled.rgba);
        EXPECT_NE(passed_over.rgba, before.rgba);
    }
}

TEST(RasterTexels, EachRowCountsItsBusyColumns) {
    std::vector<std::uint32_t> texels(5 * 3, 0);
    texels[5 * 0 + 1] = 7;
    texels[5 * 0 + 3] = 7;
    texels[5 * 2 + 4] = 1;
    const OffscreenTexture t = new_offscreen_texture(5, 3, texels, 0, true);
    EXPECT_EQ(t.levels[0].busy_rows_above, (std::vector<std::uint32_t>{0, 1, 1, 2}));
    EXPECT_EQ(t.levels[0].busy_columns, (std::vector<std::int32_t>{1, 3, 5, -1, 4, 4}));
    // Not counted without mip levels (the font atlas changes in place).
    EXPECT_TRUE(new_offscreen_texture(5, 3, texels, 0, false).levels[0].busy_columns.empty());
}

TEST(RasterMips, EveryLevelIsTheFlooredMeanOfItsSourcesAtEverySize) {
    // Random texels at even, odd, one-wide and one-tall sizes: each texel of
    // a level is the floored mean of the 2 x 2 texels under it (the last row
    // or column repeated where the level above is one texel across).
    std::uint32_t seed = 31337;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (const auto& [w, h] : {std::pair{1u, 7u}, std::pair{2u, 2u}, std::pair{3u, 5u}, std::pair{9u, 4u},
                               std::pair{16u, 16u}, std::pair{37u, 16u}, std::pair{8u, 1u}, std::pair{135u, 66u}}) {
        std::vector<std::uint32_t> texels(std::size_t(w) * h);
        for (auto& t : texels) t = next();
        const OffscreenTexture tex = new_offscreen_texture(w, h, texels, 0, true);
        for (std::size_t l = 1; l < tex.levels.size(); ++l) {
            const TextureLevel& above = tex.levels[l - 1];
            const TextureLevel& level = tex.levels[l];
            for (std::uint32_t y = 0; y < level.height; ++y) {
                for (std::uint32_t x = 0; x < level.width; ++x) {
                    std::uint32_t want = 0;
                    for (int k = 0; k < 4; ++k) {
                        std::uint32_t sum = 0;
                        for (std::uint32_t dy = 0; dy < 2; ++dy)
                            for (std::uint32_t dx = 0; dx < 2; ++dx) {
                                const std::uint32_t sx = std::min(2 * x + dx, above.width - 1);
                                const std::uint32_t sy = std::min(2 * y + dy, above.height - 1);
                                sum += (above.texels[std::size_t(sy) * above.width + sx] >> (8 * k)) & 255u;
                            }
                        want |= (sum / 4) << (8 * k);
                    }
                    ASSERT_EQ(level.texels[std::size_t(y) * level.width + x], want)
                        << w << "x" << h << " level " << l << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(RasterMips, ChainSizesAndAverages) {
    struct Case {
        std::uint32_t w, h;
        bool mipmapped;
        std::vector<std::array<std::uint32_t, 2>> sizes;
    };
    const Case cases[] = {
        {5, 3, true, {{5, 3}, {2, 1}, {1, 1}}},
        {1, 4, true, {{1, 4}, {1, 2}, {1, 1}}},
        {1, 1, true, {{1, 1}}},
        {8, 8, true, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {8, 8, false, {{8, 8}}},
        {0, 0, true, {{1, 1}}},  // sides are at least 1
    };
    for (const Case& c : cases) {
        OffscreenTexture t = new_offscreen_texture(c.w, c.h, std::vector<std::uint32_t>(c.w * c.h, 0xFFFFFFFFu), 0, c.mipmapped);
        ASSERT_EQ(t.levels.size(), c.sizes.size()) << c.w << "x" << c.h;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(t.levels[i].width, c.sizes[i][0]);
            EXPECT_EQ(t.levels[i].height, c.sizes[i][1]);
            EXPECT_EQ(t.levels[i].texels.size(), std::size_t(c.sizes[i][0]) * c.sizes[i][1]);
        }
    }
    // Averages floor each channel; an odd last column is left out.
    OffscreenTexture t = new_offscreen_texture(
        3, 2,
        {Color32{1, 0, 0, 0}.to_word(), Color32{2, 0, 0, 0}.to_word(), Color32{200, 0, 0, 0}.to_word(),
         Color32{2, 255, 0, 0}.to_word(), Color32{2, 0, 0, 0}.to_word(), Color32{200, 0, 0, 0}.to_word()},
        0, true);
    ASSERT_EQ(t.levels.size(), 2u);
    EXPECT_EQ(Color32::from_word(t.levels[1].texels[0]), Color32(1, 63, 0, 0));  // 7/4 and 255/4 floored
    // Rebuilding after level 0 changed.
    t.levels[0].texels.assign(6, Color32{40, 40, 40, 40}.to_word());
    build_texture_mips(t);
    EXPECT_EQ(Color32::from_word(t.levels[1].texels[0]), Color32(40, 40, 40, 40));
}

TEST(RasterMips, SmallerDrawingsSampleTheMatchingLevel) {
    // A one-texel checkerboard: level 0 alternates, every other level is grey.
    std::vector<std::uint32_t> texels(256 * 256);
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) texels[y * 256 + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    TextureStore store;
    store[WHITE] = new_offscreen_texture(256, 256, texels, 0, true);
    const Color32 w = Color32::white();
    // 256 texels onto 64 pixels: 16 texels a pixel, level 2.
    Frame f(64, 64, Color32::black());
    draw(f, {prim({vtx(0, 0, w, 0, 0), vtx(64, 0, w, 1, 0), vtx(64, 64, w, 1, 1), vtx(0, 64, w, 0, 1)}, {0, 1, 2, 0, 2, 3})},
         store);
    for (std::uint32_t y = 1; y < 63; y += 7) {
        for (std::uint32_t x = 1; x < 63; x += 5) EXPECT_EQ(f.at(x, y), Color32(127, 127, 127, 255)) << x << "," << y;
    }
    // Drawn at full size it shows the checkerboard.
    Frame g(256, 256, Color32::black());
    draw(g, {prim({vtx(0, 0, w, 0, 0), vtx(256, 0, w, 1, 0), vtx(256, 256, w, 1, 1), vtx(0, 256, w, 0, 1)}, {0, 1, 2, 0, 2, 3})},
         store);
    EXPECT_LT(g.at(10, 10).r, 8);
    EXPECT_GT(g.at(11, 10).r, 247);
}

TEST(RasterRegion, UpdatesPastTheEdgeKeepTheInsidePart) {
    OffscreenTexture t = new_offscreen_texture(4, 4, std::vector<std::uint32_t>(16, 0u), 0, true);
    std::vector<std::uint32_t> region(9);
    for (std::uint32_t i = 0; i < 9; ++i) region[i] = 100 + i;
    update_texture_region(t, 2, 3, 3, 3, region);  // reaches past the right and the bottom edge
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            std::uint32_t expected = (y == 3 && x >= 2) ? 100 + (x - 2) : 0;
            EXPECT_EQ(t.levels[0].texels[y * 4 + x], expected) << x << "," << y;
        }
    }
    // Mips follow the update.
    ASSERT_EQ(t.levels.size(), 3u);
    EXPECT_EQ(t.levels[1].texels[3], (100u + 101u) / 4);  // only the red byte is set
    // Entirely outside: nothing written.
    update_texture_region(t, 9, 0, 2, 2, region);
    EXPECT_EQ(t.levels[0].texels[0], 0u);
    // A region shorter than it claims writes what it has.
    update_texture_region(t, 0, 0, 4, 4, std::vector<std::uint32_t>{7, 7});
    EXPECT_EQ(t.levels[0].texels[1], 7u);
    EXPECT_EQ(t.levels[0].texels[2], 0u);
}

TEST(RasterFontAtlas, CoverageBecomesPremultipliedWhite) {
    FontImage atlas{{4, 1}, {0, 255, 128, 1}};
    OffscreenTexture t = new_font_atlas_texture(atlas);
    ASSERT_EQ(t.levels.size(), 1u);
    EXPECT_EQ(t.wrap_mode, 0);
    EXPECT_TRUE(t.packed);  // its glyphs are sampled from their own corners
    EXPECT_EQ(t.levels[0].texels[0], 0u);
    EXPECT_EQ(t.levels[0].texels[1], 0xFFFFFFFFu);
    // (128/255)^0.55 x 255 = 174.9; (1/255)^0.55 x 255 = 12.2
    EXPECT_EQ(Color32::from_word(t.levels[0].texels[2]), Color32(175, 175, 175, 175));
    EXPECT_EQ(Color32::from_word(t.levels[0].texels[3]), Color32(12, 12, 12, 12));
}

TEST(RasterFontAtlas, ARefreshedAtlasEqualsANewOneAndKeepsItsMemoryWhileItsSizeHolds) {
    OffscreenTexture t = new_font_atlas_texture(FontImage{{4, 2}, {0, 255, 128, 1, 0, 0, 0, 0}});
    const std::uint32_t* memory = t.levels[0].texels.data();
    const FontImage grown_glyphs{{4, 2}, {9, 255, 128, 1, 200, 0, 3, 77}};
    refresh_font_atlas_texture(t, grown_glyphs);
    EXPECT_EQ(t.levels[0].texels, new_font_atlas_texture(grown_glyphs).levels[0].texels);
    EXPECT_EQ(t.levels[0].texels.data(), memory);

    // A taller atlas, or a texture that is not an atlas, is made anew.
    const FontImage taller{{4, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    refresh_font_atlas_texture(t, taller);
    ASSERT_EQ(t.levels.size(), 1u);
    EXPECT_EQ(t.levels[0].height, 3u);
    EXPECT_EQ(t.levels[0].texels, new_font_atlas_texture(taller).levels[0].texels);
    OffscreenTexture picture = new_offscreen_texture(4, 3, std::vector<std::uint32_t>(12, 5), 1, true);
    refresh_font_atlas_texture(picture, taller);
    EXPECT_EQ(picture.levels.size(), 1u);
    EXPECT_EQ(picture.wrap_mode, 0);
    EXPECT_FALSE(picture.mipmapped);
    EXPECT_TRUE(picture.packed);
    EXPECT_EQ(picture.levels[0].texels, new_font_atlas_texture(taller).levels[0].texels);
}

// A context packs each glyph into its atlas wherever there was room when it
// was first met, so two contexts that met other texts before hold the same
// glyphs at different places. Turned, drawn between the atlas' sizes and set
// at fractions of a pixel, a text still draws the very same pixels from
// either atlas.
TEST(RasterFontAtlas, TextDrawsTheSamePixelsWhereverItsGlyphsLieInTheAtlas) {
    auto words = [](Painter& p) {
        for (int i = 0; i < 6; ++i) {
            const float size = 13.0f + 7.3f * float(i);
            auto galley =
                p.ctx().layout_no_wrap("Wavy glyphs 0123", FontId::proportional(size), Color32{20, 30, 120, 255});
            p.galley({5.37f + 3.1f * float(i), 8.61f + 1.3f * size * float(i)}, galley, 0.04f * float(i));
        }
    };
    const Color32 paper{250, 248, 240, 255};

    PaintContext fresh;
    TextureStore fresh_store;
    Frame first(420, 260, paper);
    testing::render(fresh, fresh_store, first, words);

    PaintContext seasoned;
    TextureStore seasoned_store;
    Frame before(420, 260, paper);
    testing::render(seasoned, seasoned_store, before, [](Painter& p) {
        for (float size : {11.0f, 29.5f, 47.0f})
            p.text({4.0f, size}, "Other letters came first: QXZ&%", FontId::proportional(size), Color32::black());
    });
    Frame second(420, 260, paper);
    testing::render(seasoned, seasoned_store, second, words);

    EXPECT_LT(count_color(first, paper), 420 * 260 - 5000) << "the text draws";
    EXPECT_EQ(first.rgba, second.rgba);
}

}  // namespace
}  // namespace ovrane::paint
