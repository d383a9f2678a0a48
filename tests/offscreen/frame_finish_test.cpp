// The vignette multiply and the opaque alpha that end every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "offscreen/frame_finish.hpp"

namespace ovrane::offscreen {
namespace {

TEST(FinishPixels, MultipliesColourByTheMaskRoundedToNearest) {
    struct Case {
        std::uint8_t c, m, expected;
    };
    const Case cases[] = {
        {255, 255, 255}, {200, 255, 200}, {255, 0, 0},  {255, 128, 128}, {200, 32, 25},
        {1, 127, 0},     {1, 128, 1},     {100, 223, 87}, {3, 85, 1},   {0, 200, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(scale_channel(k.c, k.m), k.expected) << int(k.c) << " x " << int(k.m);
        // Every channel of a pixel, whatever its neighbours and its alpha.
        std::vector<std::uint8_t> px{k.c, k.c, k.c, 17, 255, 0, 255, 0};
        std::vector<std::uint8_t> mask{k.m, 255};
        finish_pixels(px, mask);
        EXPECT_EQ(px, (std::vector<std::uint8_t>{k.expected, k.expected, k.expected, 255, 255, 0, 255, 255}))
            << int(k.c) << " x " << int(k.m);
    }
}

TEST(FinishPixels, MatchesTheExactProductForEveryPair) {
    for (int c = 0; c < 256; ++c) {
        for (int m = 0; m < 256; ++m) {
            // c × m / 255 rounded to nearest; never a tie, as 255 is odd.
            const int exact = (2 * c * m + 255) / 510;
            ASSERT_EQ(scale_channel(std::uint8_t(c), std::uint8_t(m)), exact) << c << " x " << m;
        }
    }
    // The packed loop agrees with the single-channel form on mixed pixels.
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> mask;
    for (int i = 0; i < 4096; ++i) {
        pixels.insert(pixels.end(), {std::uint8_t(i * 7), std::uint8_t(i * 13 + 5), std::uint8_t(255 - i), std::uint8_t(i)});
        // Stretches of 255 (the middle of a vignette) between mixed ones.
        mask.push_back((i / 20) % 3 == 0 ? std::uint8_t(255) : std::uint8_t(i * 31 + 3));
    }
    std::vector<std::uint8_t> done = pixels;
    finish_pixels(done, mask);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            ASSERT_EQ(done[i * 4 + ch], scale_channel(pixels[i * 4 + ch], mask[i])) << "pixel " << i;
        }
        ASSERT_EQ(done[i * 4 + 3], 255);
    }
}

TEST(FinishPixels, TreatsOnlyAsManyPixelsAsTheMaskHoldsButMakesAllOpaque) {
    std::vector<std::uint8_t> px{100, 100, 100, 0, 100, 100, 100, 0, 100, 100, 100, 9};
    finish_pixels(px, std::vector<std::uint8_t>{0});
    EXPECT_EQ(px, (std::vector<std::uint8_t>{0, 0, 0, 255, 100, 100, 100, 255, 100, 100, 100, 255}));

    // Without a mask only the alpha changes; a longer mask is cut to the pixels.
    std::vector<std::uint8_t> plain{1, 2, 3, 4};
    finish_pixels(plain, {});
    EXPECT_EQ(plain, (std::vector<std::uint8_t>{1, 2, 3, 255}));
    std::vector<std::uint8_t> one{200, 200, 200, 0};
    finish_pixels(one, std::vector<std::uint8_t>{128, 0, 0});
    EXPECT_EQ(one, (std::vector<std::uint8_t>{100, 100, 100, 255}));

    // Runs of pixels longer than a few, with and without their mask bytes.
    for (const std::size_t count : {std::size_t(10), std::size_t(17)}) {
        for (const std::size_t masked : {std::size_t(0), std::size_t(3), std::size_t(5), std::size_t(9)}) {
            std::vector<std::uint8_t> row(count * 4, 200);
            finish_pixels(row, std::vector<std::uint8_t>(masked, 64));
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t c = i < masked ? 50 : 200;  // 200 x 64 / 255 = 50.2
                ASSERT_EQ(row[i * 4], c) << count << " pixels, " << masked << " masked, pixel " << i;
                ASSERT_EQ(row[i * 4 + 1], c);
                ASSERT_EQ(row[i * 4 + 2], c);
                ASSERT_EQ(row[i * 4 + 3], 255);
            }
        }
    }
}

}  // namespace
}  // namespace ovrane::offscreen
