// Keeping the rasteriser's texture store in step with a painting context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "fonts/font_context.hpp"
#include "offscreen/texture_uploads.hpp"
#include "paint/painter.hpp"

namespace ovrane::offscreen {
namespace {

using paint::Color32;
using paint::ColorImage;
using paint::ImageDelta;
using paint::TextureId;
using paint::TextureOptions;
using paint::TexturesDelta;

// Checks that a map of software textures follows the texture changes reported by a painting
// context. Each test fills a delta with whole images or regions, or takes one from a real painting
// pass, applies it with upload_textures and then inspects the stored texels and mip levels. The
// font atlas takes a separate path: it is copied from the context itself, when the store lacks it
// or the delta reports a change. The store carries over between uploads within a test, so the
// order of the calls matters.
ColorImage image_of(std::size_t w, std::size_t h, std::uint8_t seed) {
    ColorImage img;
    img.size = {w, h};
    for (std::size_t i = 0; i < w * h; ++i) {
        // Steps of 9 make neighbouring texels differ, so a shifted or transposed copy shows up.
        // With seed 1 the third pixel has red 19 and green 9; the cast wraps values above 255.
        const auto v = std::uint8_t(seed + i * 9);
        img.pixels.push_back(Color32{v, std::uint8_t(v / 2), 0, 255});
    }
    return img;
}

// The atlas texel the store should hold for a coverage byte.
std::uint32_t atlas_texel(std::uint8_t coverage) {
    // The curve lifts middle coverage, and the added 0.5 turns the truncation below into rounding:
    // 128 gives about 174.5, which ends as 175. Full coverage reaches 255.5, so the clamp brings
    // it back to 255.
    const float a = std::pow(float(coverage) / 255.0f, 0.55f) * 255.0f + 0.5f;
    const auto b = std::uint32_t(std::fmin(std::fmax(a, 0.0f), 255.0f));
    // Repeats the byte in all four channels, so 175 (0xAF) becomes 0xAFAFAFAF.
    return b * 0x01010101u;
}

// Reads the atlas at the moment of the call, so call it before the context paints anything more. A
// failed ASSERT leaves only this helper; the calling test carries on.
void expect_atlas_copied(const paint::TextureStore& store, const paint::PaintContext& ctx) {
    const paint::FontImage atlas = ctx.font_atlas_image();
    auto it = store.find(TextureId::font());
    ASSERT_NE(it, store.end());
    const paint::OffscreenTexture& tex = it->second;
    ASSERT_EQ(tex.levels.size(), 1u);
    EXPECT_FALSE(tex.mipmapped);
    EXPECT_EQ(tex.wrap_mode, 0);
    ASSERT_EQ(tex.levels[0].width, atlas.width());
    ASSERT_EQ(tex.levels[0].height, atlas.height());
    // Must hold before the loop, which indexes both arrays by the same i.
    ASSERT_EQ(tex.levels[0].texels.size(), atlas.coverage.size());
    for (std::size_t i = 0; i < atlas.coverage.size(); ++i) {
        ASSERT_EQ(tex.levels[0].texels[i], atlas_texel(atlas.coverage[i])) << "texel " << i;
    }
}

// GoogleTest builds a new fixture for each test, so every test starts with its own context and an
// empty store.
class TextureUploads : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> ctx = fonts::new_font_context({});
    paint::TextureStore store;
};

TEST_F(TextureUploads, AColourImageBecomesAMipmappedCopyWithItsWrapMode) {
    TexturesDelta delta;
    // The empty last field means no position, so the image replaces the whole texture instead of a
    // region of it.
    delta.set.push_back({TextureId::managed(5), ImageDelta{image_of(5, 3, 1), TextureOptions::linear_repeat(), {}}});
    delta.set.push_back({TextureId::user(5), ImageDelta{image_of(2, 2, 7), TextureOptions::linear(), {}}});
    upload_textures(store, delta, *ctx);

    const paint::OffscreenTexture& a = store.at(TextureId::managed(5));
    EXPECT_TRUE(a.mipmapped);
    EXPECT_EQ(a.wrap_mode, 1);
    // Each level halves the sides, rounding down but not below 1.
    ASSERT_EQ(a.levels.size(), 3u);  // 5 x 3, 2 x 1, 1 x 1
    EXPECT_EQ(a.levels[0].texels, paint::texels_of(image_of(5, 3, 1)));
    EXPECT_EQ(a.levels[1].width, 2u);
    EXPECT_EQ(a.levels[1].height, 1u);
    // Managed and user ids with the same number are different textures.
    const paint::OffscreenTexture& b = store.at(TextureId::user(5));
    EXPECT_EQ(b.wrap_mode, 0);
    EXPECT_EQ(b.levels[0].texels, paint::texels_of(image_of(2, 2, 7)));
    // The store had no atlas yet, so the first upload copies it.
    expect_atlas_copied(store, *ctx);
}

TEST_F(TextureUploads, ARegionIsWrittenInPlaceOrMakesATextureOfItsOwnSize) {
    TexturesDelta first;
    first.set.push_back({TextureId::managed(3), ImageDelta{ColorImage::filled(4, 4, Color32{0, 0, 0, 255}),
                                                           TextureOptions::linear(), {}}});
    upload_textures(store, first, *ctx);

    TexturesDelta region;
    // Two texels wide from column 3 of a texture 4 wide: the second would land in column 4,
    // outside it.
    region.set.push_back(
        {TextureId::managed(3), ImageDelta{ColorImage::filled(2, 1, Color32{9, 9, 9, 255}), TextureOptions::linear(),
                                           std::array<std::size_t, 2>{3, 2}}});
    // Nothing is stored under this id yet, so the offset has no texture to apply to; the result is
    // 2 x 3, not enlarged to reach 10, 10.
    region.set.push_back(
        {TextureId::managed(8), ImageDelta{ColorImage::filled(2, 3, Color32{5, 6, 7, 255}), TextureOptions::linear(),
                                           std::array<std::size_t, 2>{10, 10}}});
    upload_textures(store, region, *ctx);

    const paint::OffscreenTexture& t = store.at(TextureId::managed(3));
    ASSERT_EQ(t.levels[0].width, 4u);
    const std::uint32_t dark = Color32{0, 0, 0, 255}.to_word();
    const std::uint32_t lit = Color32{9, 9, 9, 255}.to_word();
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Only column 3 of row 2 lies inside; the rest of the region is cut.
            EXPECT_EQ(t.levels[0].texels[y * 4 + x], (x == 3 && y == 2) ? lit : dark) << x << ", " << y;
        }
    }
    // The mip chain follows the change: the 2 x 2 level averages it in.
    ASSERT_EQ(t.levels.size(), 3u);
    // Texel 3 of this level covers columns 2 and 3 of rows 2 and 3: one 9 and three zeros,
    // averaging 2.25, stored as 2.
    EXPECT_EQ(t.levels[1].texels[3] & 0xFFu, 9u / 4);
    // The top left block holds no changed texel, so its average stays the same.
    EXPECT_EQ(t.levels[1].texels[0], dark);

    const paint::OffscreenTexture& fresh = store.at(TextureId::managed(8));
    EXPECT_EQ(fresh.levels[0].width, 2u);
    EXPECT_EQ(fresh.levels[0].height, 3u);
    EXPECT_TRUE(fresh.mipmapped);
}

TEST_F(TextureUploads, TheAtlasIsCopiedWholeOnlyWhenItChangedOrIsMissing) {
    // Even an empty delta brings the atlas in, because the store does not have it yet.
    upload_textures(store, {}, *ctx);
    expect_atlas_copied(store, *ctx);

    // A pass that changes only colour textures leaves the atlas copy alone.
    const paint::OffscreenTexture marker = paint::new_offscreen_texture(1, 1, {0x12345678u}, 0, false);
    store.insert_or_assign(TextureId::font(), marker);
    TexturesDelta colour;
    colour.set.push_back({TextureId::managed(2), ImageDelta{image_of(2, 2, 3), TextureOptions::linear(), {}}});
    upload_textures(store, colour, *ctx);
    EXPECT_EQ(store.at(TextureId::font()).levels[0].texels, std::vector<std::uint32_t>{0x12345678u});

    // New glyphs: the context reports an atlas change, and the next upload
    // takes a fresh copy of the whole atlas with them.
    const paint::FontImage before = ctx->font_atlas_image();
    paint::RawInput input;
    input.screen_rect = paint::Rect::from_min_size({0, 0}, {400, 100});
    // Painting text at a new size makes the context rasterise glyphs into its atlas and report
    // that in the delta.
    paint::FullOutput out = ctx->run(input, [](paint::PaintContext& c) {
        paint::Painter p = c.layer_painter(paint::LayerId::background());
        p.text({10, 10}, "Quartz glyphs", paint::FontId{40.0f, paint::FontFamily::proportional()},
               Color32{0, 0, 0, 255});
    });
    bool atlas_changed = false;
    for (const auto& [id, d] : out.textures_delta.set) atlas_changed |= std::holds_alternative<paint::FontImage>(d.image);
    // Without a reported change the checks below would not exercise the second copy.
    ASSERT_TRUE(atlas_changed);
    // The store still holds the 1 x 1 marker, so only a copy of the whole atlas can pass the size
    // and texel checks that follow.
    upload_textures(store, out.textures_delta, *ctx);
    // Confirms that the atlas really differs from its earlier state.
    EXPECT_NE(ctx->font_atlas_image().coverage, before.coverage);
    expect_atlas_copied(store, *ctx);
}

TEST_F(TextureUploads, FreedTexturesLeaveTheStore) {
    TexturesDelta delta;
    delta.set.push_back({TextureId::managed(4), ImageDelta{image_of(1, 1, 0), TextureOptions::linear(), {}}});
    delta.set.push_back({TextureId::managed(6), ImageDelta{image_of(1, 1, 0), TextureOptions::linear(), {}}});
    upload_textures(store, delta, *ctx);
    // Id 99 was never uploaded; freeing it must do no harm to the other entries.
    const std::vector<TextureId> freed{TextureId::managed(4), TextureId::managed(99)};
    free_textures(store, freed);
    EXPECT_FALSE(store.contains(TextureId::managed(4)));
    EXPECT_TRUE(store.contains(TextureId::managed(6)));
    // The atlas came in with the upload above and was not in the freed list, so it stays.
    EXPECT_TRUE(store.contains(TextureId::font()));
}

}  // namespace
}  // namespace ovrane::offscreen
