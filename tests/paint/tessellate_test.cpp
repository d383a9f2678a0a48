// Tessellation: strokes and fills become meshes with a one-pixel feathered rim,
// checked through the rasteriser, plus the way shapes are grouped into
// clipped primitives.
#include <gtest/gtest.h>

#include <cmath>

#include "paint_support.hpp"

namespace ovrane::paint {
namespace {

using testing::Frame;

// Builds a new context, texture store and frame for each call, so no state carries over from one
// image to the next. The stroke and fill tests read pixels from its result; the shape tests call
// run and tessellate themselves, because they look at vertices and primitives.
Frame paint(std::uint32_t w, std::uint32_t h, Color32 bg, const std::function<void(Painter&)>& f) {
    PaintContext ctx;
    TextureStore store;
    Frame frame(w, h, bg);
    testing::render(ctx, store, frame, f);
    return frame;
}

// A width of 4 around y = 20 spans 18 to 22, and pixel y covers y to y + 1, hence the half-open
// ranges. The comparison is exact: with every edge on a pixel boundary, no pixel may pick up a
// partial value from the rim.
TEST(TessellateStroke, PixelAlignedLineCoversExactlyItsPixels) {
    Frame f = paint(64, 40, Color32::white(),
                    [](Painter& p) { p.line_segment({10, 20}, {50, 20}, Stroke{4, Color32::black()}); });
    for (std::uint32_t y = 0; y < 40; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            bool in = x >= 10 && x < 50 && y >= 18 && y < 22;
            EXPECT_EQ(f.at(x, y), in ? Color32::black() : Color32::white()) << x << "," << y;
        }
    }
}

// The stroke spans y 18.5 to 22.5 and x 10.5 to 50.5, so its edges run through the centres of rows
// 18 and 22 and of columns 10 and 50. Half black over white gives about 127.
TEST(TessellateStroke, RimFadesOverOnePixel) {
    // Half a pixel off the grid: the outer rows and the end columns are half covered.
    Frame f = paint(64, 40, Color32::white(),
                    [](Painter& p) { p.line_segment({10.5f, 20.5f}, {50.5f, 20.5f}, Stroke{4, Color32::black()}); });
    // Starts and stops short of the ends, so the fade of the end columns does not mix with that of
    // the rows.
    for (std::uint32_t x = 12; x < 49; ++x) {
        EXPECT_EQ(f.at(x, 17), Color32::white());
        EXPECT_NEAR(f.at(x, 18).r, 127, 2);
        for (std::uint32_t y = 19; y <= 21; ++y) EXPECT_EQ(f.at(x, y), Color32::black());
        EXPECT_NEAR(f.at(x, 22).r, 127, 2);
        EXPECT_EQ(f.at(x, 23), Color32::white());
    }
    // Only the fully covered rows are read here; in rows 18 and 22 the fades of side and end would
    // multiply.
    for (std::uint32_t y = 19; y <= 21; ++y) {
        EXPECT_EQ(f.at(9, y), Color32::white());
        EXPECT_NEAR(f.at(10, y).r, 127, 2);
        EXPECT_EQ(f.at(11, y), Color32::black());
        EXPECT_NEAR(f.at(50, y).r, 127, 2);
        EXPECT_EQ(f.at(51, y), Color32::white());
    }
    // Across a slanted thick line the values fall steadily into the core and rise out of it.
    Frame g = paint(64, 64, Color32::white(),
                    [](Painter& p) { p.line_segment({5, 5}, {59, 40}, Stroke{6, Color32::black()}); });
    // At x = 32.5 the middle of the line is near y = 22.8 and its vertical extent is about 7
    // pixels, so rows 10 to 39 hold the whole crossing with white on both sides.
    std::vector<int> column;
    for (std::uint32_t y = 10; y < 40; ++y) column.push_back(g.at(32, y).r);
    // min_element returns the first of the equal minima, so the black core belongs to the second
    // range. Both sorted checks accept equal neighbours, which the white and black runs need.
    auto lowest = std::min_element(column.begin(), column.end());
    EXPECT_EQ(*lowest, 0);
    EXPECT_TRUE(std::is_sorted(column.begin(), lowest, std::greater<>()));
    EXPECT_TRUE(std::is_sorted(lowest, column.end()));
    // The slant stretches the one-pixel fade to about 1.2 pixels vertically, so each of the two
    // edges touches one or two pixel centres: two to four partial values in total.
    int partial = 0;
    for (int v : column) partial += v > 0 && v < 255;
    EXPECT_GE(partial, 2);
    EXPECT_LE(partial, 4);
}

TEST(TessellateStroke, HairlinesKeepTheirCoverage) {
    struct Case {
        float width;
        int value;  // black over white on the row the line runs through
    };
    for (Case c : {Case{1.0f, 0}, Case{0.5f, 127}, Case{0.25f, 191}}) {
        Frame f = paint(32, 16, Color32::white(),
                        [&](Painter& p) { p.line_segment({2, 8.5f}, {30, 8.5f}, Stroke{c.width, Color32::black()}); });
        EXPECT_NEAR(f.at(16, 8).r, c.value, 2) << c.width;
        EXPECT_EQ(f.at(16, 7), Color32::white()) << c.width;
        EXPECT_EQ(f.at(16, 9), Color32::white()) << c.width;
    }
}

TEST(TessellateFill, ConvexFillsHaveNoGapsOrDoubleBlendedSeams) {
    const Color32 half_black = Color32::from_black_alpha(128);
    // Once over white gives 127; twice would give 63.
    struct Case {
        const char* name;
        std::function<void(Painter&)> draw;
        // May understate the distance but must not overstate it, since pixels it places more than
        // one pixel inside have to match the full fill colour exactly.
        std::function<float(float, float)> inside_distance;  // > 0 inside, in pixels
    };
    const Pos2 c{32.3f, 31.7f};
    std::vector<Pos2> hexagon;
    // The angles grow with i, and the hexagon case passes the points in reverse, so the fill has
    // to cope with that winding too.
    for (int i = 0; i < 6; ++i) {
        float a = float(i) * 3.14159265f / 3.0f + 0.2f;
        hexagon.push_back({c.x + 25 * std::cos(a), c.y + 25 * std::sin(a)});
    }
    // The circle's distance is exact. For the rounded rectangle, a radius of 9 cuts in about 2.64
    // per axis at the middle of the corner arc, so that inset, plus one pixel of margin, keeps the
    // corners out. For the hexagon, 0.866 is cos 30°, which gives the circle touching its sides,
    // about 21.65 in radius.
    const Case cases[] = {
        {"circle", [&](Painter& p) { p.circle_filled(c, 24, half_black); },
         [&](float x, float y) { return 24 - std::hypot(x - c.x, y - c.y); }},
        {"rounded rect", [&](Painter& p) { p.rect_filled(Rect::from_min_max({8.4f, 9.6f}, {55.2f, 50.1f}), Rounding::same(9), half_black); },
         [&](float x, float y) { return std::min({x - 8.4f, 55.2f - x, y - 9.6f, 50.1f - y}) - 9 * (1 - std::sqrt(0.5f)) - 1; }},
        {"hexagon, counter-clockwise",
         [&](Painter& p) { p.convex_polygon(std::vector<Pos2>(hexagon.rbegin(), hexagon.rend()), half_black, Stroke{}); },
         [&](float x, float y) { return 25 * 0.866f - std::hypot(x - c.x, y - c.y); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Frame f = paint(64, 64, Color32::white(), k.draw);
        int inside = 0;
        for (std::uint32_t y = 0; y < 64; ++y) {
            for (std::uint32_t x = 0; x < 64; ++x) {
                Color32 px = f.at(x, y);
                ASSERT_GE(px.r, 127) << x << "," << y;  // never blended twice
                // Distances are taken at the pixel centre, hence the half.
                float d = k.inside_distance(float(x) + 0.5f, float(y) + 0.5f);
                // Pixels nearer the edge may hold blended rim values, so only the lower bound
                // above applies to them.
                if (d > 1.0f) {
                    ASSERT_EQ(px, Color32(127, 127, 127, 255)) << x << "," << y;  // no gaps
                    ++inside;
                }
            }
        }
        // Guards against an inside_distance that is hardly ever positive, which would let the
        // exact check pass without testing anything.
        EXPECT_GT(inside, 900);
    }
}

TEST(TessellateFill, FeatheredEdgeOfAFillIsHalfCoveredOnThePixelCentre) {
    // An edge through pixel centres (x = 20.5): that column is half covered.
    Frame f = paint(40, 20, Color32::white(),
                    [](Painter& p) { p.rect_filled(Rect::from_min_max({4, 4}, {20.5f, 16}), {}, Color32::black()); });
    // Row 10 is far from the top and bottom edges, so only the left and right edges affect these
    // values.
    EXPECT_EQ(f.at(19, 10), Color32::black());
    EXPECT_NEAR(f.at(20, 10).r, 127, 2);
    EXPECT_EQ(f.at(21, 10), Color32::white());
    EXPECT_EQ(f.at(4, 10), Color32::black());  // a whole-pixel edge stays crisp
    EXPECT_EQ(f.at(3, 10), Color32::white());
}

// Seven shapes are recorded and four primitives come out. Recording keeps the circle outside its
// clip; tessellation drops it.
TEST(TessellateShapes, PrimitivesFollowClipAndTexture) {
    PaintContext ctx;
    const Rect screen = Rect::from_min_size({0, 0}, {100, 100});
    const Rect small = Rect::from_min_size({0, 0}, {50, 50});
    TextureHandle tex = ctx.load_texture("t", ColorImage::filled(4, 4, Color32::white()), TextureOptions::linear());
    FullOutput out = ctx.run({screen, 1.0f, 8192}, [&](PaintContext& c) {
        Painter p = c.layer_painter(LayerId::background());
        p.rect_filled(Rect::from_min_size({10, 10}, {20, 20}), {}, Color32::black());
        p.circle_filled({50, 50}, 10, Color32::black());              // same clip, same texture: merged
        p.image(tex.id(), Rect::from_min_size({0, 0}, {8, 8}), Rect::from_min_max({0, 0}, {1, 1}), Color32::white());
        Painter clipped = p.with_clip_rect(small);
        clipped.line_segment({1, 1}, {40, 40}, Stroke{2, Color32::black()});
        clipped.circle_filled({90, 90}, 5, Color32::black());  // outside its clip: dropped
        Painter foreground(c, LayerId{Order::Foreground, 1}, screen);
        foreground.rect_filled(Rect::from_min_size({0, 0}, {5, 5}), {}, Color32::white());
        Painter middle(c, LayerId{Order::Middle, 2}, screen);
        middle.rect_filled(Rect::from_min_size({0, 0}, {6, 6}), {}, Color32::white());
    });
    // Stops the test here on a wrong count, as the indices below rely on it.
    ASSERT_EQ(out.shapes.size(), 7u);
    // Layers in order: background, middle, foreground.
    EXPECT_EQ(std::get<RectShape>(out.shapes[5].shape).rect.max.x, 6.0f);
    // Painted before the middle rectangle, yet placed after it.
    EXPECT_EQ(std::get<RectShape>(out.shapes[6].shape).rect.max.x, 5.0f);
    EXPECT_EQ(out.shapes[3].clip_rect, small);

    auto prims = ctx.tessellate(out.shapes, 1.0f);
    // The groups are the rectangle with the circle, the image, the clipped line, and the middle
    // and foreground rectangles together. Only neighbours merge: the first and last groups share
    // clip and texture but stay apart, because joining them would change the drawing order.
    ASSERT_EQ(prims.size(), 4u);
    const Mesh& plain = std::get<Mesh>(prims[0].primitive);
    EXPECT_EQ(plain.texture_id, TextureId::font());
    EXPECT_EQ(prims[0].clip_rect, screen);
    for (const Vertex& v : plain.vertices) EXPECT_EQ(v.uv, WHITE_UV);
    // Rim vertices are transparent, core vertices black.
    int clear = 0;
    // One transparent rim vertex for each core vertex, so exactly half of them are clear.
    for (const Vertex& v : plain.vertices) clear += v.color == Color32::transparent();
    EXPECT_EQ(clear * 2, int(plain.vertices.size()));

    const Mesh& image = std::get<Mesh>(prims[1].primitive);
    EXPECT_EQ(image.texture_id, tex.id());
    for (const Vertex& v : image.vertices) {
        EXPECT_FLOAT_EQ(v.uv.x, v.pos.x / 8.0f);  // texture coordinates follow the position
        EXPECT_FLOAT_EQ(v.uv.y, v.pos.y / 8.0f);
    }
    // The line ends near x = 41 while the circle would start at 85, so the bound of 45 below tells
    // them apart.
    EXPECT_EQ(prims[2].clip_rect, small);
    // The dropped circle left nothing behind in the clipped mesh.
    for (const Vertex& v : std::get<Mesh>(prims[2].primitive).vertices) EXPECT_LT(v.pos.x, 45.0f);
    // Two layers share this primitive: a change of layer alone does not split a mesh.
    EXPECT_EQ(prims[3].clip_rect, screen);
}

TEST(TessellateShapes, LongPathsUseThirtyTwoBitIndices) {
    PaintContext ctx;
    std::vector<Pos2> points;
    // Rows of 200 points, 150 of them; even two vertices per point would give only 60000, so the
    // count below needs more than that.
    for (int i = 0; i < 30000; ++i) points.push_back({float(i % 200), float(i / 200)});
    FullOutput out = ctx.run({}, [&](PaintContext& c) { c.layer_painter(LayerId::background()).line(points, Stroke{2, Color32::black()}); });
    auto prims = ctx.tessellate(out.shapes, 1.0f);
    ASSERT_EQ(prims.size(), 1u);
    const Mesh& m = std::get<Mesh>(prims[0].primitive);
    EXPECT_GT(m.vertices.size(), 65536u);
    // An index cut to 16 bits could not exceed 65535, so reaching the last vertex shows that
    // nothing wrapped.
    EXPECT_EQ(*std::max_element(m.indices.begin(), m.indices.end()), m.vertices.size() - 1);
}

// Vertex positions are in points, so at two pixels per point the rim must shrink to half a point,
// reaching a quarter point beyond each edge: 10 - 0.25 and 20 + 0.25.
TEST(TessellateShapes, FeatherIsOnePixelAtAnyPixelsPerPoint) {
    PaintContext ctx;
    FullOutput out = ctx.run({Rect::from_min_size({0, 0}, {100, 100}), 2.0f, 8192}, [](PaintContext& c) {
        c.layer_painter(LayerId::background()).rect_filled(Rect::from_min_max({10, 10}, {20, 20}), {}, Color32::black());
    });
    EXPECT_EQ(out.pixels_per_point, 2.0f);
    auto prims = ctx.tessellate(out.shapes, out.pixels_per_point);
    // at() throws if nothing was tessellated, so the test fails instead of reading past the end.
    const Mesh& m = std::get<Mesh>(prims.at(0).primitive);
    float lo = 1e9f, hi = -1e9f;
    for (const Vertex& v : m.vertices) {
        lo = std::min(lo, v.pos.x);
        hi = std::max(hi, v.pos.x);
    }
    EXPECT_FLOAT_EQ(lo, 9.75f);  // a quarter point is half a pixel
    EXPECT_FLOAT_EQ(hi, 20.25f);
}

}  // namespace
}  // namespace ovrane::paint
