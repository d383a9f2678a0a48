// The mask, sketch and grey images of painting a picture in stages.
#include <gtest/gtest.h>

#include <vector>

#include "scene/scene_support.hpp"
#include "stages/stage_images.hpp"

namespace ovrane::stages {
namespace {

using scene::testing::flat_picture;
using scene::testing::make_picture;
using scene::testing::pixel;
using Px = std::array<std::uint8_t, 4>;
using Size = std::array<std::uint32_t, 2>;

TEST(StageImages, AreAtMost1024PixelsOnTheLongerSide) {
    struct Case {
        std::uint32_t w, h, sw, sh;
    };
    for (const Case& c : {Case{2048, 1024, 1024, 512}, Case{3000, 10, 1024, 3}, Case{5000, 1, 1024, 1},
                          Case{800, 600, 800, 600}, Case{1, 1, 1, 1}, Case{1024, 1024, 1024, 1024},
                          Case{10, 3000, 3, 1024}}) {
        EXPECT_EQ(stage_size(c.w, c.h), (Size{c.sw, c.sh})) << c.w << "x" << c.h;
    }
    // The images themselves come out at that size.
    const StageImages reduced = derive_stage_images(flat_picture(2048, 1024, {10, 200, 30, 255}));
    for (const RgbaPicture* p : {&reduced.mask, &reduced.sketch, &reduced.gray}) {
        EXPECT_EQ(p->width, 1024u);
        EXPECT_EQ(p->height, 512u);
    }
    // The triangle filter keeps a flat colour flat.
    EXPECT_EQ(pixel(reduced.gray, 500, 300), (Px{123, 123, 123, 255}));  // 0.299×10 + 0.587×200 + 0.114×30
    const StageImages tiny = derive_stage_images(flat_picture(1, 1, {0, 0, 0, 255}));
    EXPECT_EQ(tiny.sketch.width, 1u);
    EXPECT_EQ(tiny.sketch.height, 1u);
    EXPECT_EQ(pixel(tiny.sketch, 0, 0), (Px{30, 30, 34, 255}));
}

TEST(StageImages, ReductionsByUnevenRatiosKeepFlatColoursAndLendNoColourFromTransparency) {
    // 1500 x 575 is a 1000-wide card's frame; uneven ratios like this one
    // once aborted inside the resizing library.
    for (auto [w, h] : {std::pair{1500u, 575u}, std::pair{1025u, 7u}, std::pair{3001u, 2999u}}) {
        const auto [sw, sh] = stage_size(w, h);
        const RgbaPicture reduced = reduce_for_stages(flat_picture(w, h, {10, 200, 30, 255}));
        ASSERT_EQ(reduced.width, sw);
        ASSERT_EQ(reduced.height, sh);
        for (auto [x, y] : {std::pair{0u, 0u}, std::pair{sw / 2, sh / 2}, std::pair{sw - 1, sh - 1}})
            EXPECT_EQ(pixel(reduced, x, y), (Px{10, 200, 30, 255})) << w << "x" << h << " at " << x << "," << y;
    }
    // Left half transparent red, right half opaque blue: the two pixels at the
    // seam take an eighth and seven eighths of the blue's cover from the tent
    // two source pixels wide, and stay blue, never purple.
    const auto seam = make_picture(2048, 4, [](std::uint32_t x, std::uint32_t) {
        return x < 1024 ? Px{255, 0, 0, 0} : Px{0, 0, 255, 255};
    });
    const RgbaPicture reduced = reduce_for_stages(seam);
    ASSERT_EQ(reduced.width, 1024u);
    EXPECT_EQ(pixel(reduced, 511, 1), (Px{0, 0, 255, 32}));
    EXPECT_EQ(pixel(reduced, 512, 1), (Px{0, 0, 255, 223}));
    EXPECT_EQ(pixel(reduced, 100, 1)[3], 0);
    EXPECT_EQ(pixel(reduced, 900, 1), (Px{0, 0, 255, 255}));
}

TEST(StageImages, UnreducedPicturesKeepTheirPixels) {
    const auto picture = make_picture(800, 600, [](std::uint32_t x, std::uint32_t y) {
        return Px{std::uint8_t(x), std::uint8_t(y), 90, std::uint8_t(x ^ y)};
    });
    const StageImages s = derive_stage_images(picture);
    ASSERT_EQ(s.mask.width, 800u);
    EXPECT_EQ(pixel(s.mask, 123, 45), (Px{255, 255, 255, std::uint8_t(123 ^ 45)}));
    // Luma 0.299 × 123 + 0.587 × 45 + 0.114 × 90 = 73.55, with the alpha kept.
    EXPECT_EQ(pixel(s.gray, 123, 45), (Px{73, 73, 73, std::uint8_t(123 ^ 45)}));
}

TEST(StageImages, SketchInksDarkAreas) {
    // Flat opaque greys: no edges, so only the darkness counts.
    struct Case {
        std::uint8_t grey;
        std::uint8_t alpha;
    };
    for (const Case& c : {Case{0, 255}, Case{20, 255}, Case{45, 127}, Case{69, 5}, Case{70, 0}, Case{200, 0}}) {
        const StageImages s = derive_stage_images(flat_picture(6, 5, {c.grey, c.grey, c.grey, 255}));
        for (auto [x, y] : {std::pair{0u, 0u}, std::pair{3u, 2u}, std::pair{5u, 4u}}) {
            EXPECT_EQ(pixel(s.sketch, x, y), (Px{30, 30, 34, c.alpha})) << int(c.grey) << " at " << x << "," << y;
        }
    }
}

TEST(StageImages, TransparentPixelsAndOutlines) {
    // An opaque white square on a transparent background.
    const auto picture = make_picture(12, 12, [](std::uint32_t x, std::uint32_t y) {
        const bool inside = x >= 3 && x < 9 && y >= 3 && y < 9;
        return inside ? Px{255, 255, 255, 255} : Px{0, 0, 0, 0};
    });
    const StageImages s = derive_stage_images(picture);
    EXPECT_EQ(pixel(s.mask, 0, 0), (Px{255, 255, 255, 0}));
    EXPECT_EQ(pixel(s.mask, 5, 5), (Px{255, 255, 255, 255}));
    EXPECT_EQ(pixel(s.gray, 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(s.gray, 5, 5), (Px{255, 255, 255, 255}));
    // The alpha step inks the outline on both sides; the inside and the
    // empty surroundings stay clear (over white, both are white).
    for (auto [x, y] : {std::pair{3u, 5u}, std::pair{2u, 5u}, std::pair{8u, 6u}, std::pair{9u, 6u}, std::pair{5u, 3u},
                        std::pair{5u, 8u}, std::pair{3u, 3u}}) {
        EXPECT_EQ(pixel(s.sketch, x, y)[3], 255) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{11u, 6u}, std::pair{5u, 5u}, std::pair{6u, 6u}, std::pair{5u, 0u}}) {
        EXPECT_EQ(pixel(s.sketch, x, y)[3], 0) << x << "," << y;
    }
}

TEST(SobelMagnitude, MeasuresStepsAndRepeatsTheBorder) {
    // A vertical step from 0 to 100 between columns 1 and 2 of a 4 × 3 image.
    const std::vector<float> step{0, 0, 100, 100, 0, 0, 100, 100, 0, 0, 100, 100};
    struct Case {
        std::uint32_t x, y;
        float magnitude;
    };
    for (const Case& c : {Case{1, 1, 400}, Case{2, 1, 400}, Case{0, 1, 0}, Case{3, 1, 0},
                          // Rows past the border repeat the edge row.
                          Case{1, 0, 400}, Case{2, 2, 400}}) {
        EXPECT_FLOAT_EQ(sobel_magnitude(step, 4, 3, c.x, c.y), c.magnitude) << c.x << "," << c.y;
    }
    // A single bright pixel: both directions at its diagonal neighbour.
    std::vector<float> dot(9, 0.0f);
    dot[4] = 10.0f;
    EXPECT_FLOAT_EQ(sobel_magnitude(dot, 3, 3, 0, 0), std::sqrt(200.0f));
    EXPECT_FLOAT_EQ(sobel_magnitude(dot, 3, 3, 1, 1), 0.0f);
    const std::vector<float> flat(9, 42.0f);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(sobel_magnitude(flat, 3, 3, x, y), 0.0f);
}

TEST(MakeStageImages, StoresThePictureAndItsStages) {
    auto ctx = scene::testing::new_context();
    TextureMap pictures;
    make_stage_images(pictures, *ctx, "pic.png", flat_picture(2048, 1024, {10, 20, 30, 255}), true);
    ASSERT_EQ(pictures.size(), 4u);
    ASSERT_TRUE(pictures.at("pic.png"));
    EXPECT_EQ(pictures.at("pic.png")->size(), (std::array<std::size_t, 2>{2048, 1024}));
    EXPECT_EQ(pictures.at("pic.png")->name(), "pic.png");
    for (const char* stage : {"pic.png#mask", "pic.png#sketch", "pic.png#gray"}) {
        ASSERT_TRUE(pictures.at(stage)) << stage;
        EXPECT_EQ(pictures.at(stage)->size(), (std::array<std::size_t, 2>{1024, 512}));
        EXPECT_EQ(pictures.at(stage)->name(), stage);
        const auto meta = ctx->texture_meta(pictures.at(stage)->id());
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->options, paint::TextureOptions::linear());
    }
    // Made again: the entries are replaced and the old textures freed.
    const std::size_t live = ctx->textures()->count();
    make_stage_images(pictures, *ctx, "pic.png", flat_picture(8, 8, {10, 20, 30, 255}), true);
    EXPECT_EQ(ctx->textures()->count(), live);
    EXPECT_EQ(pictures.at("pic.png#gray")->size(), (std::array<std::size_t, 2>{8, 8}));
}

TEST(MakeStageImages, WithoutThePictureItselfOrWithoutAPicture) {
    auto ctx = scene::testing::new_context();
    TextureMap pictures;
    make_stage_images(pictures, *ctx, "a.svg", flat_picture(30, 20, {1, 2, 3, 255}), false);
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_FALSE(pictures.at("a.svg"));
    EXPECT_TRUE(pictures.at("a.svg#mask"));
    EXPECT_TRUE(pictures.at("a.svg#sketch"));
    EXPECT_TRUE(pictures.at("a.svg#gray"));

    make_stage_images(pictures, *ctx, "gone.png", std::nullopt, true);
    EXPECT_TRUE(pictures.contains("gone.png"));
    EXPECT_FALSE(pictures.at("gone.png"));
    EXPECT_FALSE(pictures.contains("gone.png#mask"));
    // A malformed picture counts as none.
    make_stage_images(pictures, *ctx, "short.png", RgbaPicture{4, 4, std::vector<std::uint8_t>(10)}, true);
    EXPECT_FALSE(pictures.at("short.png"));
    EXPECT_FALSE(pictures.contains("short.png#sketch"));
    EXPECT_EQ(pictures.size(), 6u);
}

}  // namespace
}  // namespace ovrane::stages
