// A pass with a budget hands its shapes over in slices while it paints:
// nothing is lost or reordered, no slice holds much more than the budget, and
// slices drawn one after the other give the very pixels of the whole pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "paint_support.hpp"

namespace ovrane::paint {
namespace {

// Overlapping strokes, rectangles and texts in many colours: a crowd where
// any slice drawn out of order, twice or not at all shows.
void paint_crowd(Painter& p) {
    for (int i = 0; i < 160; ++i) {
        const float x = 20.0f + float(i % 16) * 9.0f;
        const float y = 20.0f + float(i / 16) * 7.0f;
        const Color32 color = Color32::from_rgba_unmultiplied(std::uint8_t(i * 37), std::uint8_t(255 - i),
                                                              std::uint8_t(i * 11), 200);
        std::vector<Pos2> wave;
        for (int k = 0; k < 40; ++k) wave.push_back({x + float(k) * 3.0f, y + 12.0f * std::sin(float(k + i) * 0.4f)});
        p.line(std::move(wave), Stroke{2.5f, color});
        p.rect_filled(Rect::from_min_size({x + 30.0f, y}, {24.0f, 18.0f}), Rounding::same(4), color);
        p.text({x, y + 10.0f}, "idea " + std::to_string(i), FontId::proportional(18.0f + float(i % 5)),
               Color32::from_rgb(20, 20, std::uint8_t(i)));
    }
}

constexpr Color32 PAPER = Color32::from_rgb(250, 247, 238);

TEST(SlicedPass, SlicesComeInOrderWithinTheBudgetAndDrawTheWholePass) {
    const std::uint32_t width = 320;
    const std::uint32_t height = 220;
    PaintContext whole_ctx;
    TextureStore whole_store;
    testing::Frame whole(width, height, PAPER);
    testing::render(whole_ctx, whole_store, whole, paint_crowd);

    // Every pass of the sliced context draws over the same frame as it comes.
    constexpr std::size_t BUDGET = 64 * 1024;
    PaintContext ctx;
    TextureStore store;
    testing::Frame sliced(width, height, PAPER);
    std::vector<std::size_t> slice_bytes;
    std::size_t largest_shape = 0;
    std::size_t shapes_seen = 0;
    auto draw = [&](const std::vector<ClippedShape>& shapes) {
        std::size_t bytes = 0;
        for (const ClippedShape& s : shapes) {
            bytes += recorded_bytes(s.shape, 1.0f);
            largest_shape = std::max(largest_shape, recorded_bytes(s.shape, 1.0f));
        }
        shapes_seen += shapes.size();
        slice_bytes.push_back(bytes);
        testing::apply_textures(store, ctx.take_textures_delta(shapes), ctx);
        const std::vector<ClippedPrimitive> prims = ctx.tessellate(shapes, 1.0f);
        rasterize_parallel(prims, store, sliced.rgba, width, height);
    };
    RawInput input;
    input.screen_rect = Rect::from_min_size({0, 0}, {float(width), float(height)});
    const PassSlices slices{BUDGET, [&](std::vector<ClippedShape> shapes) { draw(shapes); }};
    FullOutput rest = ctx.run(
        input,
        [](PaintContext& c) {
            Painter p = c.layer_painter(LayerId::background());
            paint_crowd(p);
        },
        slices);
    const std::size_t handed_over = slice_bytes.size();
    testing::apply_textures(store, rest.textures_delta, ctx);
    draw(rest.shapes);

    EXPECT_GE(handed_over, 4u) << "the crowd should pass the budget several times";
    EXPECT_EQ(shapes_seen, 3u * 160u);
    for (const std::size_t bytes : slice_bytes) EXPECT_LE(bytes, BUDGET + largest_shape);
    EXPECT_EQ(sliced.rgba, whole.rgba);

    // The budget lasts one pass: the next one without it hands nothing over.
    const std::size_t drawn = slice_bytes.size();
    FullOutput next = ctx.run(input, [](PaintContext& c) {
        Painter p = c.layer_painter(LayerId::background());
        paint_crowd(p);
    });
    EXPECT_EQ(slice_bytes.size(), drawn);
    EXPECT_EQ(next.shapes.size(), 3u * 160u);
}

// Layers are drawn in their order after the pass: only shapes of the lowest
// layer, alone in the pass, are handed over, since a slice of any other
// could be drawn under shapes painted after it into a lower layer.
TEST(SlicedPass, APassPaintingTwoLayersIsNotSliced) {
    PaintContext ctx;
    std::size_t handed_over = 0;
    RawInput input;
    input.screen_rect = Rect::from_min_size({0, 0}, {200, 200});
    const PassSlices slices{4 * 1024, [&](std::vector<ClippedShape>) { ++handed_over; }};
    FullOutput out = ctx.run(
        input,
        [](PaintContext& c) {
            Painter top = c.layer_painter(LayerId{Order::Foreground, 1});
            Painter bottom = c.layer_painter(LayerId::background());
            top.rect_filled(Rect::from_min_size({0, 0}, {50, 50}), Rounding::same(0), Color32::black());
            for (int i = 0; i < 100; ++i) bottom.circle_filled({100.0f, 100.0f}, 30.0f, Color32::from_rgb(200, 0, 0));
        },
        slices);
    EXPECT_EQ(handed_over, 0u);
    ASSERT_EQ(out.shapes.size(), 101u);
    EXPECT_TRUE(std::holds_alternative<RectShape>(out.shapes.back().shape));
}

}  // namespace
}  // namespace ovrane::paint
