// The drawing hand: the classic hand's colours, mirror and shadows, the
// choice of look and picture in paint_hand, and its small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "model/project.hpp"
#include "render/hand.hpp"
#include "render/hand_gallery.hpp"
#include "scene/scene_textures.hpp"
#include "thorvg/engine.hpp"
#include "render/hand_support.hpp"

namespace ovrane::render {
namespace {

using hand_testing::Canvas;
using hand_testing::Image;
using paint::Color32;
using paint::Pos2;

// This equals the default board of Canvas::render, so an exact match with it means that nothing
// was painted on that pixel. The two values have to change together.
constexpr Color32 BOARD = Color32::from_rgb(250, 248, 242);

// The limit holds for each channel on its own and includes the tolerance itself; alpha counts like
// the others. At the default of 0 the match is exact, so callers sample flat areas, away from
// smoothed edges.
bool same_color(Color32 a, Color32 b, int tolerance = 0) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// Shadows are switched off so that a pixel beside the hand is exactly the board; tests about
// shadows turn them on themselves. The skin is a fixed colour because expected pixels are written
// out from it.
HandStyle classic_style(model::Pen pen = model::Pen::Marker, model::Sleeve sleeve = model::Sleeve::BlueShirt) {
    HandStyle style;
    style.skin = {200, 120, 80};
    style.pen = pen;
    style.look = model::HandLook::Classic;
    style.sleeve = sleeve;
    style.hand_shadow = false;
    return style;
}

// Only the look and the skin are set and the rest keeps the model's defaults. Two projects made
// here therefore differ in nothing but the look, which lets the fallback tests compare whole
// images.
model::Project hand_project(model::HandLook look) {
    model::Project p;
    p.hand_look = look;
    p.skin = {200, 120, 80};
    return p;
}

// The size is length times pixels per point, rounded up to a multiple of 32 and held between 64
// and 1536. For example 700 x 2 = 1400 needs 43.75 cells, so 44 x 32 = 1408, while 20 x 2 = 40
// rounds up to 64.
TEST(HandTextureSize, RoundsUpToWholeCellsOf32PixelsWithinLimits) {
    struct Case {
        float length;
        float pixels_per_point;
        std::uint32_t size;
    };
    // NaN has to end at the lower limit like zero and negative lengths, and 1e30, far too large
    // for a 32-bit integer, at the upper one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {20.0f, 2.0f, 64},    {700.0f, 2.0f, 1408}, {1000.0f, 2.0f, 1536}, {0.0f, 1.0f, 64},
        {-40.0f, 1.0f, 64},   {nan, 1.0f, 64},      {64.0f, 1.0f, 64},     {65.0f, 1.0f, 96},
        {96.5f, 1.0f, 128},   {1536.0f, 1.0f, 1536}, {1537.0f, 1.0f, 1536}, {1e30f, 1.0f, 1536},
        {300.0f, 1.5f, 480},
    };
    // An exact multiple stays as it is (64 gives 64), while one pixel more opens a new cell (65
    // gives 96).
    for (const Case& c : cases) {
        EXPECT_EQ(hand_texture_size(c.length, c.pixels_per_point), c.size)
            << c.length << " points at " << c.pixels_per_point;
    }
}

// The rate is the frame count divided by the duration, or 30 a second when the duration is 0. With
// 48 frames in 2 seconds, 1.1 s is 26.4, which becomes the whole frame 26. A frame count of 0 must
// give frame 0 at any time, as there is nothing to wrap around.
TEST(HandPictureFrame, FollowsTheRateAndWrapsAroundTheFrameCount) {
    struct Case {
        scene::VectorPictureInfo info;
        float t;
        float frame;
    };
    const Case cases[] = {
        {{100, 100, 60, 0}, 1.5f, 45.0f},  // no duration: 30 frames a second
        {{100, 100, 60, 0}, 2.5f, 15.0f},  // 75 wraps to 15
        {{100, 100, 48, 2}, 1.1f, 26.0f},  // 24 frames a second
        {{100, 100, 0, 0}, 3.0f, 0.0f},    // a still picture
        {{0, 0, 0, 0}, 3.0f, 0.0f},        // a file that failed to probe
    };
    // The floats are compared exactly, which works because the expected result is a whole frame
    // number.
    for (const Case& c : cases) EXPECT_EQ(hand_picture_frame(c.info, c.t), c.frame) << c.t;
}

// Each channel is a + (b - a) x t with the fraction cut off: 116 towards 0 at 0.2 is 92.8 and
// becomes 92. The factor itself is not limited but the channels are, so at t = 2 red goes from 100
// to 300 and is held at 255, and green goes to -100 and is held at 0.
TEST(MixColors, MovesColourAndAlphaTowardsTheSecondColour) {
    struct Case {
        Color32 a;
        Color32 b;
        float t;
        Color32 mixed;
    };
    const Case cases[] = {
        {Color32::from_rgb(74, 116, 178), Color32::black(), 0.2f, Color32::from_rgb(59, 92, 142)},
        {Color32::from_rgb(240, 242, 246), Color32::black(), 0.18f, Color32::from_rgb(196, 198, 201)},
        {Color32::from_rgb(10, 20, 30), Color32::white(), 1.0f, Color32::white()},
        {Color32::from_rgb(10, 20, 30), Color32::white(), 0.0f, Color32::from_rgb(10, 20, 30)},
        // Transparent stays transparent at t = 0; the second colour's alpha is
        // not used, so mixing towards it raises alpha from the first one's.
        {Color32::transparent(), Color32::white(), 0.0f, Color32::transparent()},
        {Color32::transparent(), Color32::white(), 0.5f, Color32::from_rgba_unmultiplied(127, 127, 127, 127)},
        {Color32::from_rgb(100, 100, 100), Color32::from_rgb(200, 0, 0), 2.0f, Color32::from_rgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        // The channels are printed through int, since a byte sent to the stream would appear as a
        // character.
        const Color32 m = mix_colors(c.a, c.b, c.t);
        EXPECT_TRUE(same_color(m, c.mixed)) << int(m.r) << "," << int(m.g) << "," << int(m.b) << "," << int(m.a);
    }
}

// Points are given in hand units and mapped to pixels, so the test follows the shape of the hand
// rather than fixed coordinates. The colours must match exactly, so each point has to lie inside a
// flat area.
TEST(ClassicHand, PaintsSkinPenSleeveAndCuffWhereTheHandUnitsSay) {
    Canvas canvas;
    const Pos2 tip{150.0f, 100.0f};
    const float s = 3.0f;
    const HandStyle style = classic_style();
    const Image image = canvas.render([&](paint::Painter& p) { draw_classic_hand(p, style, tip, s); }, 1000, 1000);
    // The frame must be built from the same tip and scale as the drawing, or the mapped points
    // would miss the parts they name. They also have to fall inside the image, since reads outside
    // it return transparent and match none of these colours.
    const HandFrame frame = sway_hand_frame(tip, s, 0.0f, false);

    EXPECT_TRUE(same_color(image.at(frame.map({150, -30})), Color32::from_rgb(200, 120, 80)));  // palm
    EXPECT_TRUE(same_color(image.at(frame.map({100, 2})), Color32::from_rgb(235, 235, 240)));   // marker body
    EXPECT_TRUE(same_color(image.at(frame.map({100, -8})), Color32::from_rgb(200, 200, 210)));  // its shine
    EXPECT_TRUE(same_color(image.at(frame.map({5, 0})), Color32::from_rgb(25, 25, 30)));        // the nib
    EXPECT_TRUE(same_color(image.at(frame.map({200, -45.5f})), Color32::from_rgb(156, 86, 56)));  // arm outline
    // This is the sleeve colour of the next check taken 0.2 of the way to black, the same numbers
    // as the first case of the MixColors test.
    EXPECT_TRUE(same_color(image.at(frame.map({274, 0})), Color32::from_rgb(59, 92, 142)));      // cuff
    EXPECT_TRUE(same_color(image.at(frame.map({300, 30})), Color32::from_rgb(74, 116, 178)));    // sleeve
    // The tip itself sits on the nib: just past it the board shows.
    EXPECT_TRUE(same_color(image.at(frame.map({-4, 0})), BOARD));
}

TEST(ClassicHand, EachPenAndSleeveHasItsColours) {
    struct Case {
        model::Pen pen;
        model::Sleeve sleeve;
        // A point in hand units where this pen shows the expected colour; it differs from pen to
        // pen because their shapes and coloured parts differ.
        HandPoint on_pen;
        Color32 pen_color;
        Color32 sleeve_color;
    };
    const Case cases[] = {
        {model::Pen::Pencil, model::Sleeve::WhiteShirt, {100, 6}, Color32::from_rgb(250, 200, 40),
         Color32::from_rgb(240, 242, 246)},
        {model::Pen::Chalk, model::Sleeve::Suit, {50, 0}, Color32::from_rgb(246, 244, 236),
         Color32::from_rgb(44, 50, 66)},
        {model::Pen::BrushPen, model::Sleeve::Hoodie, {100, 2}, Color32::from_rgb(30, 30, 36),
         Color32::from_rgb(124, 128, 136)},
        // No sleeve: the arm shows its skin.
        {model::Pen::Marker, model::Sleeve::BareArm, {100, 2}, Color32::from_rgb(235, 235, 240),
         Color32::from_rgb(200, 120, 80)},
    };
    // One canvas serves all the cases: its textures stay from pass to pass, but each render starts
    // from a freshly filled board, so no earlier hand shows through.
    Canvas canvas;
    const Pos2 tip{150.0f, 100.0f};
    for (const Case& c : cases) {
        const HandStyle style = classic_style(c.pen, c.sleeve);
        const Image image =
            canvas.render([&](paint::Painter& p) { draw_classic_hand(p, style, tip, 3.0f); }, 1000, 1000);
        const HandFrame frame = sway_hand_frame(tip, 3.0f, 0.0f, false);
        EXPECT_TRUE(same_color(image.at(frame.map(c.on_pen)), c.pen_color)) << int(c.pen);
        // The sleeve is read at the same point in every case, so the bare arm shows skin exactly
        // where the others show cloth.
        EXPECT_TRUE(same_color(image.at(frame.map({300, 30})), c.sleeve_color)) << int(c.sleeve);
    }
}

// Shadow and a non-zero time are set so that they have to be mirrored along with the hand itself.
TEST(ClassicHand, LeftHandIsTheMirrorImageAboutTheTip) {
    Canvas canvas;
    HandStyle style = classic_style(model::Pen::Pencil, model::Sleeve::Suit);
    style.hand_shadow = true;
    style.t = 0.7f;
    // The tip must be at half the image width. Mirroring about x = 400 then takes the pixel column
    // x to 799 - x, which is what the loop compares.
    const Pos2 tip{400.0f, 120.0f};
    const Image right = canvas.render([&](paint::Painter& p) { draw_classic_hand(p, style, tip, 1.5f); }, 800, 700);
    style.left_handed = true;
    const Image left = canvas.render([&](paint::Painter& p) { draw_classic_hand(p, style, tip, 1.5f); }, 800, 700);
    int ink = 0;
    int differing = 0;
    for (int y = 0; y < 700; ++y) {
        for (int x = 0; x < 800; ++x) {
            const Color32 r = right.at(799 - x, y);
            // Counts the painted pixels of the right hand, shadow included, as the measure for the
            // allowed difference.
            ink += !same_color(r, BOARD);
            // A tolerance of 6 per channel absorbs small differences in the smoothing of mirrored
            // edges.
            differing += !same_color(left.at(x, y), r, 6);
        }
    }
    // Without a minimum of painted pixels, two empty boards would pass as mirror images.
    EXPECT_GT(ink, 20000);
    // Half a percent of the painted pixels may differ; with 20,400 painted pixels the limit is
    // 102.
    EXPECT_LT(differing, ink / 200) << "the left hand should mirror the right one";
    // And it is not simply the same picture.
    EXPECT_NE(left, right);
}

// Where the shadow shows beside the hand: pixels that differ from the board
// with shadows on and are the board without them.
struct ShadowStats {
    // The number of such pixels; the other fields count subsets of them, so the test can compare
    // each with this total.
    int count = 0;
    int darkened_board = 0;  // the board's colour times one factor below 1
    // Where both layers overlap, red falls to about 250 x 233/255 x 243/255 = 218, outside both
    // accepted ranges, so only pixels under one layer are counted.
    int single_layer = 0;    // as dark as one of the two layers alone
    int explained = 0;       // the hand lies one shadow offset back
    int explained_mirrored = 0;  // ... or one mirrored offset back
};

// Compares two renders that differ only in the shadow setting. Each shadow pixel is traced back by
// the shadow offsets to see whether the hand lies there in the picture without shadows, once with
// the real direction and once with the sideways one reversed as a control.
ShadowStats shadow_stats(const Image& with, const Image& without, float s, bool left) {
    ShadowStats st;
    auto hand_near = [&](float x, float y) {
        // The eight neighbours are searched too, because the offsets are fractions of a pixel off
        // and the edges are smoothed.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Alpha 0 means the position is outside the image. It has to be ruled out first,
                // as transparent also differs from the board and would pass for the hand.
                const Color32 c = without.at(int(std::floor(x)) + dx, int(std::floor(y)) + dy);
                if (c.a != 0 && !same_color(c, BOARD)) return true;
            }
        return false;
    };
    const float side = left ? -1.0f : 1.0f;
    for (int y = 0; y < int(with.height); ++y) {
        for (int x = 0; x < int(with.width); ++x) {
            const Color32 p = with.at(x, y);
            // Pixels of the hand itself are skipped, since they hide the shadow, and so are pixels
            // that the shadow did not change.
            if (!same_color(without.at(x, y), BOARD) || same_color(p, BOARD)) continue;
            ++st.count;
            // The factor comes from green, and red and blue must follow it within 3 steps. A
            // shadow with a tint of its own would break that proportion.
            const float f = float(p.g) / float(BOARD.g);
            st.darkened_board += f < 1.0f && std::abs(p.r - BOARD.r * f) <= 3.0f && std::abs(p.b - BOARD.b * f) <= 3.0f;
            // Black at alpha 22 over the board gives 228 in red, at alpha 12
            // 238.
            st.single_layer += (p.r >= 226 && p.r <= 230) || (p.r >= 236 && p.r <= 240);
            const float cx = x + 0.5f;
            const float cy = y + 0.5f;
            // Going back means subtracting the offset. Right-handed at s = 1.2, a pixel centred on
            // (100.5, 100.5) looks for the hand near (88.5, 81.3) for one layer and near (78.9,
            // 66.9) for the other.
            st.explained += hand_near(cx - side * 10 * s, cy - 16 * s) || hand_near(cx - side * 18 * s, cy - 28 * s);
            st.explained_mirrored +=
                hand_near(cx + side * 10 * s, cy - 16 * s) || hand_near(cx + side * 18 * s, cy - 28 * s);
        }
    }
    return st;
}

TEST(ClassicHand, ShadowsAreTheHandMovedDownAndToTheWritingSide) {
    Canvas canvas;
    const float s = 1.2f;
    for (const bool left : {false, true}) {
        HandStyle style = classic_style();
        style.left_handed = left;
        // 560 is 800 - 240, so each hand has the same room on the side it extends to.
        const Pos2 tip{left ? 560.0f : 240.0f, 80.0f};
        const Image plain = canvas.render([&](paint::Painter& p) { draw_classic_hand(p, style, tip, s); }, 800, 600);
        // Nothing else changes between the two renders, so every differing pixel comes from the
        // shadow.
        style.hand_shadow = true;
        const Image shaded = canvas.render([&](paint::Painter& p) { draw_classic_hand(p, style, tip, s); }, 800, 600);
        const ShadowStats st = shadow_stats(shaded, plain, s, left);
        // The checks below are shares of this count and would mean little for a handful of pixels,
        // so the test stops here if there are too few.
        ASSERT_GT(st.count, 500) << left;
        // Darker than the board, in its hue.
        EXPECT_EQ(st.darkened_board, st.count) << left;
        // More than a third must lie under one layer alone, which a single merged shadow of
        // another darkness would not give.
        EXPECT_GT(st.single_layer, st.count / 3) << left;
        // Every shadow pixel is the hand moved by one of the two offsets.
        EXPECT_GE(st.explained, st.count * 99 / 100) << left;
        // The hand is broad, so many pixels can be reached from the wrong side as well. The
        // reversed offsets only have to explain clearly fewer, under 90 percent against at least
        // 99.
        EXPECT_LT(st.explained_mirrored, st.count * 9 / 10) << left;
    }
}

// The pass is recorded as shapes and not rasterised, so even an invisible shape would be noticed.
TEST(PaintHand, PenNoneDrawsNothingInAnyLook) {
    auto ctx = hand_testing::new_context();
    for (const auto look : {model::HandLook::Classic, model::HandLook::Asset, model::HandLook::Realistic,
                            model::HandLook::Cartoon, model::HandLook::Photo}) {
        model::Project project = hand_project(look);
        project.hand = model::Pen::None;
        project.hand_shadow = true;
        // The photo names a vector file on purpose: looking it up would leave an entry in
        // vector_hand_pictures, so the empty map shows that no picture was even tried.
        project.hand_photo = model::HandPhoto{"/nowhere/hand.svg", {0.1f, 0.1f}, 1.0f};
        // A new set for each look, so that an entry found below can only come from the look being
        // tested.
        scene::SceneTextures textures;
        const auto shapes = hand_testing::record(*ctx, [&](paint::Painter& p) {
            paint_hand(textures, *ctx, p, project, {300, 200}, 1.0f, 0.5f);
        });
        EXPECT_TRUE(shapes.empty()) << int(look);
        EXPECT_TRUE(textures.gallery_hands.empty());
        EXPECT_TRUE(textures.vector_hand_pictures.empty());
        EXPECT_FALSE(textures.thorvg_wanted);
    }
}

// Sizes are held between 0.3 and 3, and NaN counts as 0.3. Whole images are compared, so tip,
// scale and time stay fixed and only look and size vary.
TEST(PaintHand, HandSizeIsClampedAndCartoonDrawsTheClassicHand) {
    Canvas canvas;
    scene::SceneTextures textures;
    auto paint_with = [&](model::HandLook look, float size) {
        model::Project project = hand_project(look);
        project.hand_size = size;
        return canvas.render(
            [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, project, {200, 80}, 0.4f, 1.25f); }, 640,
            480);
    };
    const Image classic_small = paint_with(model::HandLook::Classic, 0.3f);
    EXPECT_EQ(paint_with(model::HandLook::Classic, 0.1f), classic_small);
    EXPECT_EQ(paint_with(model::HandLook::Classic, std::numeric_limits<float>::quiet_NaN()), classic_small);
    // Shows that the size changes the picture at all; otherwise the equalities around it would
    // hold without any clamping.
    EXPECT_NE(paint_with(model::HandLook::Classic, 0.5f), classic_small);
    EXPECT_EQ(paint_with(model::HandLook::Classic, 10.0f), paint_with(model::HandLook::Classic, 3.0f));
    EXPECT_EQ(paint_with(model::HandLook::Cartoon, 1.0f), paint_with(model::HandLook::Classic, 1.0f));
    EXPECT_NE(paint_with(model::HandLook::Realistic, 1.0f), paint_with(model::HandLook::Classic, 1.0f));
}

// Three ways to have no picture are tried: no photo set, a path without an entry, and an entry
// without a texture. Each must give the same pixels as the classic look.
TEST(PaintHand, PhotoLookWithoutAUsablePictureShowsTheClassicHandQuietly) {
    Canvas canvas;
    model::Project classic = hand_project(model::HandLook::Classic);
    scene::SceneTextures textures;
    const Pos2 tip{200, 80};
    const Image expected = canvas.render(
        [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, classic, tip, 0.5f, 0.3f); }, 640, 480);

    model::Project no_photo = hand_project(model::HandLook::Photo);
    EXPECT_EQ(canvas.render([&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, no_photo, tip, 0.5f, 0.3f); },
                            640, 480),
              expected);

    // A raster picture that the texture preparation has not loaded (or
    // could not decode: an entry without a texture).
    model::Project not_loaded = hand_project(model::HandLook::Photo);
    not_loaded.hand_photo = model::HandPhoto{"/nowhere/hand.png", {0.1f, 0.1f}, 1.0f};
    EXPECT_EQ(
        canvas.render([&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, not_loaded, tip, 0.5f, 0.3f); },
                      640, 480),
        expected);
    // The entry has to be added after the render above, which covers the missing key; from here on
    // the key is found but holds no texture.
    textures.pictures.emplace("/nowhere/hand.png", std::nullopt);
    EXPECT_EQ(
        canvas.render([&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, not_loaded, tip, 0.5f, 0.3f); },
                      640, 480),
        expected);
    // A raster picture has no use for the vector engine, so its absence must not raise the request
    // for it.
    EXPECT_FALSE(textures.thorvg_wanted);
}

TEST(PaintHand, RasterPhotoIsPlacedWithItsTipOnThePenTip) {
    Canvas canvas;
    scene::SceneTextures textures;
    const std::string path = "/photos/my-hand.png";
    // The key must be the very path given to the project. The texture comes from the canvas's own
    // context, because render copies new textures into its store from that context's output.
    textures.pictures.emplace(
        path, canvas.ctx->load_texture("photo", paint::ColorImage::filled(40, 80, Color32::from_rgb(200, 30, 30)),
                                       paint::TextureOptions::linear()));
    model::Project project = hand_project(model::HandLook::Photo);
    // A shadow would darken pixels just outside the picture, where the checks expect the plain
    // board.
    project.hand_shadow = false;
    // Scale 0.05 counts as 0.1: the picture is 460 x 0.1 x 2 = 92 points
    // tall and 46 wide, its tip at a quarter of its width, at its top.
    project.hand_photo = model::HandPhoto{path, {0.25f, 0.0f}, 0.05f};
    const Pos2 tip{300.0f, 100.0f};
    const Image image = canvas.render(
        [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, project, tip, 2.0f, 0.0f); }, 640, 480);
    const Color32 red = Color32::from_rgb(200, 30, 30);
    // With a quarter of 46 points left of the tip, the picture covers x from 300 - 11.5 = 288.5 to
    // 334.5 and y from 100 to 192. Each edge is checked by one pixel just inside and one just
    // outside.
    EXPECT_TRUE(same_color(image.at(300, 102), red));
    EXPECT_TRUE(same_color(image.at(300, 188), red));
    EXPECT_TRUE(same_color(image.at(300, 196), BOARD));
    EXPECT_TRUE(same_color(image.at(300, 97), BOARD));
    EXPECT_TRUE(same_color(image.at(289, 150), red));
    EXPECT_TRUE(same_color(image.at(286, 150), BOARD));
    EXPECT_TRUE(same_color(image.at(333, 150), red));
    EXPECT_TRUE(same_color(image.at(336, 150), BOARD));

    // Left-handed, the picture is mirrored: the tip sits at a quarter of its
    // width from the right.
    project.left_handed = true;
    const Image left = canvas.render(
        [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, project, tip, 2.0f, 0.0f); }, 640, 480);
    // Mirrored about the tip, the picture covers x from 265.5 to 311.5, so 310 and 267 are inside
    // and 313 and 264 outside.
    EXPECT_TRUE(same_color(left.at(310, 150), red));
    EXPECT_TRUE(same_color(left.at(313, 150), BOARD));
    EXPECT_TRUE(same_color(left.at(267, 150), red));
    EXPECT_TRUE(same_color(left.at(264, 150), BOARD));
    EXPECT_FALSE(textures.thorvg_wanted);
}

TEST(PaintHand, AssetLookFallsBackToTheFirstGalleryHand) {
    Canvas canvas;
    scene::SceneTextures textures;
    auto paint_asset = [&](std::string id) {
        model::Project project = hand_project(model::HandLook::Asset);
        project.hand_asset = std::move(id);
        return canvas.render(
            [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, project, {100, 60}, 0.5f, 0.0f); }, 640,
            640);
    };
    // The empty id is rendered first, so that the single entry checked next can only have been
    // loaded by the fallback.
    const Image empty_id = paint_asset("");
    ASSERT_EQ(textures.gallery_hands.size(), 1u);
    EXPECT_TRUE(textures.gallery_hands.contains("photo-marker"));
    // The id in another case and the exact id must both give the same pixels as the empty one.
    EXPECT_EQ(paint_asset("Photo-Marker"), empty_id);
    EXPECT_EQ(paint_asset("photo-marker"), empty_id);
    // The picture is 0.5 x 330 x 3.45 points tall: its marker starts at the
    // tip, its arm runs down to the lower right.
    int ink = 0;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 640; ++x) ink += !same_color(empty_id.at(x, y), BOARD);
    EXPECT_GT(ink, 20000);
    // Uses the tip and scale of the picture, so positions along the arm can be given in hand
    // units. The points to either side must read as board, which also requires them to be inside
    // the image.
    const HandFrame arm = sway_hand_frame({100, 60}, 0.5f, 0.0f, false);
    EXPECT_FALSE(same_color(empty_id.at(arm.map({700, 0})), BOARD));
    EXPECT_TRUE(same_color(empty_id.at(arm.map({700, -300})), BOARD));
    EXPECT_TRUE(same_color(empty_id.at(arm.map({700, 300})), BOARD));
    EXPECT_FALSE(same_color(empty_id.at(105, 68), BOARD));
    EXPECT_TRUE(same_color(empty_id.at(90, 50), BOARD));
    EXPECT_FALSE(textures.thorvg_wanted);
}

TEST(PaintHand, VectorPicturesWithoutTheEngineFallBackAndAskForIt) {
    // Whether an engine is loaded is a state of the whole process. Tests of a suite run in the
    // order they are defined unless shuffled, so this one comes before the test that loads the
    // engine.
    if (thorvg::thorvg_available()) GTEST_SKIP() << "a vector engine is loaded in this process";
    Canvas canvas;
    const Pos2 tip{200, 80};
    scene::SceneTextures textures;
    model::Project classic = hand_project(model::HandLook::Classic);
    const Image expected = canvas.render(
        [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, classic, tip, 0.5f, 0.3f); }, 640, 480);

    model::Project svg_asset = hand_project(model::HandLook::Asset);
    svg_asset.hand_asset = "openmoji";
    EXPECT_EQ(
        canvas.render([&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, svg_asset, tip, 0.5f, 0.3f); },
                      640, 480),
        expected);
    // The fallback is drawn at once, and the flag records that a vector picture was asked for
    // without an engine.
    EXPECT_TRUE(textures.thorvg_wanted);

    // Cleared so that the second half proves that the photo look raises the flag on its own.
    textures.thorvg_wanted = false;
    model::Project lottie = hand_project(model::HandLook::Photo);
    lottie.hand_photo = model::HandPhoto{"/nowhere/wave.lot", {0.1f, 0.1f}, 1.0f};
    EXPECT_EQ(canvas.render([&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, lottie, tip, 0.5f, 0.3f); },
                            640, 480),
              expected);
    EXPECT_TRUE(textures.thorvg_wanted);
    // Probing failed once and is remembered as all zeros.
    ASSERT_TRUE(textures.vector_hand_pictures.contains("/nowhere/wave.lot"));
    // An all-zero entry has a frame count of 0, for which hand_picture_frame returns 0.
    EXPECT_EQ(textures.vector_hand_pictures.at("/nowhere/wave.lot"), scene::VectorPictureInfo{});
}


// With the engine present the fault lies in the file, so asking for the engine again would not
// help: the classic hand is drawn, the flag stays down and the failed probe is remembered as
// zeros.
TEST(PaintHand, AFailingVectorPhotoWithTheEngineLeavesTheFlagAlone) {
    // This must come before any painting, and the test stops if it fails, because without an
    // engine the flag would be raised as in the test above.
    ASSERT_TRUE(hand_testing::load_engine());
    Canvas canvas;
    const Pos2 tip{200, 80};
    scene::SceneTextures textures;
    model::Project classic = hand_project(model::HandLook::Classic);
    const Image expected = canvas.render(
        [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, classic, tip, 0.5f, 0.3f); }, 640, 480);
    model::Project broken = hand_project(model::HandLook::Photo);
    broken.hand_photo = model::HandPhoto{"/nowhere/hand.svg", {0.1f, 0.1f}, 1.0f};
    EXPECT_EQ(canvas.render([&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, broken, tip, 0.5f, 0.3f); },
                            640, 480),
              expected);
    EXPECT_FALSE(textures.thorvg_wanted);
    // The lookup with at throws if the path was never probed, so a missing entry fails the test as
    // well.
    EXPECT_EQ(textures.vector_hand_pictures.at("/nowhere/hand.svg"), scene::VectorPictureInfo{});
}

}  // namespace
}  // namespace ovrane::render
