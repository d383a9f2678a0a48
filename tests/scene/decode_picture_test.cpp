// Picture files into RGBA pixels of bounded size.
#include <gtest/gtest.h>

#include <fstream>

#include "scene/decode_picture.hpp"
#include "scene/scene_support.hpp"

namespace ovrane::scene {
namespace {

using testing::flat_picture;
using testing::make_picture;
using testing::pixel;
using Px = std::array<std::uint8_t, 4>;

TEST(PictureCap, ShrinksTheLongerSideTo2048) {
    struct Case {
        std::uint32_t w, h, cw, ch;
    };
    // The shorter side is scaled by the same factor and rounded: 3000 to 2048 takes 2048 to
    // 1398.1, stored as 1398. It never falls to zero in the extreme cases: 1 × 2048 / 5000 is
    // 0.41, yet the width stays 1.
    for (const Case& c : {Case{4000, 1000, 2048, 512}, Case{2048, 3000, 1398, 2048}, Case{100, 100, 100, 100},
                          Case{2048, 2048, 2048, 2048}, Case{2049, 1, 2048, 1}, Case{1, 5000, 1, 2048},
                          Case{3000, 3000, 2048, 2048}, Case{4097, 2049, 2048, 1024}}) {
        EXPECT_EQ(capped_picture_size(c.w, c.h), (std::array<std::uint32_t, 2>{c.cw, c.ch})) << c.w << "x" << c.h;
    }
}

TEST(PictureCap, LargePicturesAreStoredCapped) {
    const auto dir = testing::scratch_dir("cap");
    struct Case {
        std::uint32_t w, h, cw, ch;
    };
    for (const Case& c : {Case{4000, 1000, 2048, 512}, Case{2048, 3000, 1398, 2048}}) {
        const auto path = dir / ("big-" + std::to_string(c.w) + ".png");
        ASSERT_TRUE(testing::write_png(path, flat_picture(c.w, c.h, {40, 90, 200, 255})));
        const auto decoded = decode_picture_file(path);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.cw);
        EXPECT_EQ(decoded->height, c.ch);
        ASSERT_EQ(decoded->rgba.size(), std::size_t(c.cw) * c.ch * 4);
        // A flat colour must come through the averaging unchanged. The probe sits in the last row,
        // where a shrink that stops short of the source's end would show.
        EXPECT_EQ(pixel(*decoded, c.cw / 2, c.ch - 1), (Px{40, 90, 200, 255}));
    }
}

TEST(PictureCap, ShrinkingAveragesTheCoveredArea) {
    // Black and white columns halve into grey.
    const auto stripes = make_picture(4, 2, [](std::uint32_t x, std::uint32_t) {
        return x % 2 ? Px{255, 255, 255, 255} : Px{0, 0, 0, 255};
    });
    // Each result pixel covers two black and two white ones, so the mean is 127.5, rounded up to
    // 128. The average is taken on the stored sRGB values; averaging in linear light would give
    // about 188.
    const auto grey = shrink_picture(stripes, 2, 1);
    EXPECT_EQ(pixel(grey, 0, 0), (Px{128, 128, 128, 255}));
    EXPECT_EQ(pixel(grey, 1, 0), (Px{128, 128, 128, 255}));

    // Three pixels into two: the middle one is shared half and half.
    const auto three = make_picture(3, 1, [](std::uint32_t x, std::uint32_t) {
        return Px{std::uint8_t(x * 90), 0, 0, 255};  // 0, 90, 180
    });
    // Each result pixel is 1.5 source pixels wide, hence the division by 1.5 in the sums below.
    const auto two = shrink_picture(three, 2, 1);
    EXPECT_EQ(pixel(two, 0, 0)[0], 30);   // (0 × 1 + 90 × 0.5) / 1.5
    EXPECT_EQ(pixel(two, 1, 0)[0], 150);  // (90 × 0.5 + 180 × 1) / 1.5

    // A transparent neighbour lends its opacity but not its colour.
    const auto edge = make_picture(2, 1, [](std::uint32_t x, std::uint32_t) {
        return x == 0 ? Px{255, 0, 0, 255} : Px{0, 255, 0, 0};
    });
    // Colours are weighted by their alpha: the green pixel has weight 0, so red stays 255. Alpha
    // itself is a plain mean, 255 / 2 rounded up to 128. Without the weighting, cut-out pictures
    // would get fringes of hidden colour.
    EXPECT_EQ(pixel(shrink_picture(edge, 1, 1), 0, 0), (Px{255, 0, 0, 128}));
}

TEST(DecodePicture, ReadsPngWithItsAlpha) {
    const auto dir = testing::scratch_dir("png");
    // Both axes feed the channels differently, so swapped axes or channels fail the comparison.
    // The values fit a byte: x + y is at most 198 and alpha runs from 255 down to 156.
    const auto picture = make_picture(100, 100, [](std::uint32_t x, std::uint32_t y) {
        return Px{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y), std::uint8_t(255 - x)};
    });
    ASSERT_TRUE(testing::write_png(dir / "p.png", picture));
    const auto decoded = decode_picture_file(dir / "p.png");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, picture);
    // The extension chooses the decoder in any case.
    std::filesystem::copy_file(dir / "p.png", dir / "Q.PNG");
    EXPECT_TRUE(decode_picture_file(dir / "Q.PNG"));
}

TEST(DecodePicture, ReadsTiffWithStraightAlpha) {
    const auto dir = testing::scratch_dir("tiff");
    const auto picture = make_picture(7, 5, [](std::uint32_t x, std::uint32_t y) {
        if (x == 3) return Px{200, 100, 50, 128};
        return Px{std::uint8_t(x * 30), std::uint8_t(y * 40), 7, 255};
    });
    ASSERT_TRUE(testing::write_tiff(dir / "p.tif", picture));
    std::filesystem::copy_file(dir / "p.tif", dir / "p.TIFF");
    for (const char* name : {"p.tif", "p.TIFF"}) {
        const auto decoded = decode_picture_file(dir / name);
        ASSERT_TRUE(decoded) << name;
        ASSERT_EQ(decoded->width, 7u);
        ASSERT_EQ(decoded->height, 5u);
        // Top row first; the half-transparent column keeps its own colour.
        EXPECT_EQ(pixel(*decoded, 6, 0), (Px{180, 0, 7, 255}));
        EXPECT_EQ(pixel(*decoded, 0, 4), (Px{0, 160, 7, 255}));
        const Px half = pixel(*decoded, 3, 2);
        // One level of slack allows for a trip through premultiplied bytes: 200 × 128 / 255 is
        // stored as 100, which turns back into 199.
        EXPECT_NEAR(half[0], 200, 1);
        EXPECT_NEAR(half[1], 100, 1);
        EXPECT_NEAR(half[2], 50, 1);
        EXPECT_EQ(half[3], 128);
    }
}

TEST(DecodePicture, AnswersNothingForWhatItCannotRead) {
    const auto dir = testing::scratch_dir("bad");
    ASSERT_TRUE(testing::write_png(dir / "good.png", flat_picture(4, 4, {1, 2, 3, 255})));
    std::ofstream(dir / "broken.png") << "not a picture at all";
    std::ofstream(dir / "broken.tif") << "II*\0garbage";
    // These two copies hold a valid PNG, so they fail on their name alone: the contents are not
    // used to guess a format.
    std::filesystem::copy_file(dir / "good.png", dir / "good.webp");
    std::filesystem::copy_file(dir / "good.png", dir / "noextension");
    for (const char* name : {"missing.png", "missing.tiff", "broken.png", "broken.tif", "good.webp", "noextension"}) {
        EXPECT_FALSE(decode_picture_file(dir / name)) << name;
    }
    // A path that exists but is no regular file must also give an empty result and not an
    // exception.
    EXPECT_FALSE(decode_picture_file(dir));  // a folder
}

}  // namespace
}  // namespace ovrane::scene
