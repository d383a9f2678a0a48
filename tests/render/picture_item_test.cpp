// Painting pictures, vector pictures and cards: their textures, the hand's
// scribbled bands, painting in stages, wipes, placeholders and the frame
// caches.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "item_support.hpp"
#include "render/board_item.hpp"
#include "render/picture_item.hpp"
#include "scene/scene_support.hpp"
#include "thorvg/engine.hpp"
#include "web/browser.hpp"
#include "web/card_store.hpp"

namespace ovrane::render {
namespace {

using model::Reveal;
using paint::Color32;
using paint::Pos2;
using paint::Rect;
using testing::record;
using testing::shapes_of;

// Checks picture painting first through small value helpers, then through the shapes a pass
// records, and last through cached textures and real pixels. The PicturePainting fixture keeps
// textures by key, hands them to the painter through two callbacks and logs the frames asked for;
// its paint method runs paint_picture_item for one moment of an entrance and returns the shapes.
// Tests then compare position, texture cut-out, tint and stacking order. Card states live in a
// store outside the fixture, so the card tests use separate element ids and set the state they
// need before painting.
const Rect WHOLE = Rect::from_min_max({0, 0}, {1, 1});

// Compares with a tolerance because the edges come out of float arithmetic. Where a rectangle is
// passed through untouched, the tests use exact equality instead.
void expect_rect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.min.x, want.min.x, 1e-3f) << what;
    EXPECT_NEAR(got.min.y, want.min.y, 1e-3f) << what;
    EXPECT_NEAR(got.max.x, want.max.x, 1e-3f) << what;
    EXPECT_NEAR(got.max.y, want.max.y, 1e-3f) << what;
}

TEST(PictureHelpers, OpacityWhite) {
    struct Case {
        float opacity;
        Color32 tint;
    };
    // The tint is premultiplied, so the four channels are equal. Half opacity gives 127 because
    // 127.5 is cut off, not rounded. Values outside 0 to 1 are clamped, and NaN gives a fully
    // transparent tint.
    for (const Case& c : {Case{1.0f, Color32::white()}, Case{0.0f, Color32::transparent()},
                          Case{0.5f, Color32::from_rgba_premultiplied(127, 127, 127, 127)},
                          Case{2.0f, Color32::white()}, Case{-1.0f, Color32::transparent()},
                          Case{NAN, Color32::transparent()}}) {
        EXPECT_EQ(opacity_white(c.opacity), c.tint) << c.opacity;
    }
}

TEST(PictureHelpers, AnimationClock) {
    struct Case {
        Reveal style;
        float p, t, clock;
    };
    // With a drawing time of 2 s the clock is p × 2 + t: a finished Wipe at t = 3 reads 5. Stages
    // holds the picture still while it is being painted, so it counts t alone. A negative t gives
    // 0 outright: the Draw case would otherwise read 2 − 1 = 1.
    for (const Case& c : {Case{Reveal::Draw, 0.5f, 0.0f, 1.0f}, Case{Reveal::Instant, 0.25f, 0.0f, 0.5f},
                          Case{Reveal::Stages, 0.5f, 0.0f, 0.0f}, Case{Reveal::Wipe, 1.0f, 3.0f, 5.0f},
                          Case{Reveal::Stages, 1.0f, 3.0f, 3.0f}, Case{Reveal::Draw, 1.0f, -1.0f, 0.0f},
                          Case{Reveal::Stages, 1.0f, -1.0f, 0.0f}}) {
        EXPECT_FLOAT_EQ(picture_clock(2.0f, c.style, c.p, c.t), c.clock)
            << model::stored_name(c.style) << " p " << c.p << " t " << c.t;
    }
}

TEST(PictureHelpers, VectorFramesComeInSteps) {
    struct Case {
        float points, ppp;
        std::uint32_t pixels;
    };
    // Sizes go up to the next multiple of 16 and stay between 16 and 2048. 150 points at 2 pixels
    // per point are 300 pixels and become 304; 304 stays as it is. Frames are cached by size, so
    // an item that grows a little can go on using the same frame. Zero, negative and NaN sizes
    // fall to the minimum.
    for (const Case& c : {Case{300, 1, 304}, Case{5, 1, 16}, Case{5000, 1, 2048}, Case{150, 2, 304}, Case{304, 1, 304},
                          Case{2040, 1, 2048}, Case{0, 1, 16}, Case{-20, 1, 16}, Case{NAN, 1, 16}}) {
        EXPECT_EQ(vector_frame_pixels(c.points, c.ppp), c.pixels) << c.points << " × " << c.ppp;
    }
}

TEST(PictureHelpers, CardFrameIndex) {
    // Seconds times rate, cut down to a whole frame and held at the last one: 5 × 25 = 125 becomes
    // 49 of 50 frames. 0.039 × 25 = 0.975 is still frame 0, and a card with a single frame stays
    // on it.
    EXPECT_FLOAT_EQ(card_frame_index(5.0f, 25.0f, 50), 49.0f);
    EXPECT_FLOAT_EQ(card_frame_index(1.0f, 25.0f, 50), 25.0f);
    EXPECT_FLOAT_EQ(card_frame_index(0.0f, 25.0f, 50), 0.0f);
    EXPECT_FLOAT_EQ(card_frame_index(0.039f, 25.0f, 50), 0.0f);
    EXPECT_FLOAT_EQ(card_frame_index(3.0f, 25.0f, 1), 0.0f);
}

TEST(ImageWipe, RevealsFromEachSide) {
    auto gui = testing::new_context();
    const paint::TextureHandle tex = gui->load_texture("t", paint::ColorImage::filled(4, 4, Color32::white()), {});
    // 200 wide and 100 high, so a mix-up of width and height shows in the expected numbers.
    const Rect r = Rect::from_min_max({100, 50}, {300, 150});
    const float e = 0.5f;  // smoothstep(0.5)
    // The tip swings along the moving edge by up to 0.4 of that edge's length on either side of
    // its middle. Here sin 13 × 0.4 is about 0.168, which puts the tip near y = 116.8 on an
    // upright edge and near x = 233.6 on a level one.
    const float sway = std::sin(26.0f * e) * 0.4f;
    struct Case {
        int direction;
        Rect part;
        Rect uv;
        Pos2 tip;
    };
    // Directions 0 to 3 start at the left, right, top and bottom. The texture cut-out shrinks in
    // step with the rectangle, so the picture is uncovered in place and not squeezed into the
    // visible part.
    const Case cases[] = {
        {0, Rect::from_min_max({100, 50}, {200, 150}), Rect::from_min_max({0, 0}, {0.5f, 1}), {200, 100 + sway * 100}},
        {1, Rect::from_min_max({200, 50}, {300, 150}), Rect::from_min_max({0.5f, 0}, {1, 1}), {200, 100 + sway * 100}},
        {2, Rect::from_min_max({100, 50}, {300, 100}), Rect::from_min_max({0, 0}, {1, 0.5f}), {200 + sway * 200, 100}},
        {3, Rect::from_min_max({100, 100}, {300, 150}), Rect::from_min_max({0, 0.5f}, {1, 1}), {200 + sway * 200, 100}},
    };
    for (const Case& c : cases) {
        Pos2 tip;
        const auto shapes = record(*gui, [&](paint::Painter& p) {
            tip = paint_image_wipe(p, tex.id(), r, Color32::white(), c.direction, 0.0f, 0.5f);
        });
        const auto rects = shapes_of<paint::RectShape>(shapes);
        // Stops before rects[0] is read; an unturned wipe is expected to be exactly one rectangle.
        ASSERT_EQ(rects.size(), 1u) << c.direction;
        expect_rect(rects[0].rect, c.part, "part");
        expect_rect(rects[0].uv, c.uv, "uv");
        EXPECT_EQ(rects[0].fill_texture_id, tex.id());
        EXPECT_NEAR(tip.x, c.tip.x, 1e-3f) << c.direction;
        EXPECT_NEAR(tip.y, c.tip.y, 1e-3f) << c.direction;
    }
    // Nothing shows before the wipe starts; the tip waits at the start edge.
    Pos2 tip;
    EXPECT_TRUE(record(*gui, [&](paint::Painter& p) {
                    tip = paint_image_wipe(p, tex.id(), r, Color32::white(), 3, 0.0f, 0.0f);
                }).empty());
    // Direction 3 starts from the bottom, so with no progress the tip lies on the lower edge, y =
    // 150.
    EXPECT_FLOAT_EQ(tip.y, 150.0f);
    // Turned, the part is a mesh and the tip turns with it about the centre.
    const auto turned = record(*gui, [&](paint::Painter& p) {
        tip = paint_image_wipe(p, tex.id(), r, Color32::white(), 0, std::numbers::pi_v<float> / 2, 1.0f);
    });
    const auto meshes = shapes_of<paint::Mesh>(turned);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].texture_id, tex.id());
    // Two triangles that share the diagonal from corner 0 to corner 2, with the corners counted
    // from the top-left and corner 2 opposite it.
    EXPECT_EQ(meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    // Top-left (100, 50) turned a quarter clockwise about (200, 100).
    EXPECT_NEAR(meshes[0].vertices[0].pos.x, 250.0f, 1e-3f);
    // The corner lies (−100, −50) from the centre. With y pointing down, a clockwise quarter turn
    // maps (x, y) to (−y, x), which gives (50, −100) and so the point (250, 0).
    EXPECT_NEAR(meshes[0].vertices[0].pos.y, 0.0f, 1e-3f);
    EXPECT_EQ(meshes[0].vertices[0].uv, (Pos2{0, 0}));
    EXPECT_EQ(meshes[0].vertices[2].uv, (Pos2{1, 1}));
    // The right edge's middle (300, 100 + sin 26 × 40) turned.
    EXPECT_NEAR(tip.x, 200.0f - std::sin(26.0f) * 40.0f, 1e-3f);
    // Before turning, the tip is 100 right of the centre and about 30.5 below it; afterwards it is
    // 100 below and 30.5 to the left, near (169.5, 200).
    EXPECT_NEAR(tip.y, 200.0f, 1e-3f);
}

// Picture painting with textures by key, and a record of the frames asked for.
class PicturePainting : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> gui = testing::new_context();
    BoardView view = testing::wide_view();
    // Textures by the key the painter asks for. Both callbacks read this map, so a test makes a
    // picture missing simply by not adding it.
    std::map<std::string, paint::TextureHandle> store;
    struct FrameCall {
        std::string key;
        std::uint32_t w, h;
        float frame;
    };
    // Grows with each request and is not cleared between paints. Tests that paint repeatedly clear
    // it or look at the last entry.
    std::vector<FrameCall> frame_calls;
    // Passed straight to the painter, so the element's own position is not used to place it. Its
    // centre (200, 100) is the pivot in the turned cases.
    const Rect rect = Rect::from_min_max({100, 50}, {300, 150});

    // The returned handle is for comparing ids. Adding a key again replaces the stored texture.
    paint::TextureHandle add(const std::string& key, Color32 color = Color32::from_rgb(200, 40, 40)) {
        paint::TextureHandle t = gui->load_texture(key, paint::ColorImage::filled(8, 4, color), {});
        store[key] = t;
        return t;
    }

    // The callbacks hold a pointer to the fixture, so the returned context must not outlive it.
    ItemPaintContext context() {
        ItemPaintContext ctx = testing::item_context(gui);
        ctx.picture_lookup = [this](std::string_view key) -> std::optional<paint::TextureHandle> {
            const auto it = store.find(std::string(key));
            if (it == store.end()) return std::nullopt;
            return it->second;
        };
        ctx.frame_texture = [this](std::string_view key, std::uint32_t w, std::uint32_t h,
                                   float frame) -> std::optional<paint::TextureHandle> {
            // Logged before the lookup, so a request for a missing texture is recorded as well.
            frame_calls.push_back({std::string(key), w, h, frame});
            const auto it = store.find(std::string(key));
            if (it == store.end()) return std::nullopt;
            return it->second;
        };
        return ctx;
    }

    // Paints the element into `rect` as its kind painter, with pose `pose`.
    std::vector<paint::ClippedShape> paint(const model::Element& e, Reveal style, float f, float p, float t,
                                           ItemPose* pose_out = nullptr, float angle = 0.0f) {
        const ItemPaintContext ctx = context();
        // A fresh pose for each call: a pen tip found afterwards was set by this paint and is not
        // left over from an earlier one.
        ItemPose pose;
        pose.rotation = angle;
        auto shapes = record(*gui, [&](paint::Painter& painter) {
            EXPECT_TRUE(paint_picture_item(painter, ctx, view, e, pose, rect, Color32::black(), f, style, p, t));
        });
        // Overwrites the caller's whole pose, so a pose reused within a test also loses its old
        // tip.
        if (pose_out) *pose_out = pose;
        return shapes;
    }
};

// At the fixture's half point per unit, 400 × 200 board units are the 200 × 100 points of the test
// rectangle. The colour matters only where a painter tints with it, as the stages do with the
// mask.
model::Element image(const std::string& path) {
    model::Element e = testing::picture(400, 200);
    e.kind = model::ImageKind{path, 400, 200};
    e.color = {20, 120, 220};
    return e;
}

TEST_F(PicturePainting, AFinishedPictureFillsItsRectangle) {
    const auto tex = add("pic.png");
    // With both f and p at 1 the painter drops the bands and draws a single rectangle.
    const auto rects = shapes_of<paint::RectShape>(paint(image("pic.png"), Reveal::Draw, 1.0f, 1.0f, 2.0f));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, rect);
    EXPECT_EQ(rects[0].uv, WHOLE);
    EXPECT_EQ(rects[0].fill_texture_id, tex.id());
    EXPECT_EQ(rects[0].fill, Color32::white());
    // Entrances other than Draw and Stages show it whole as well.
    EXPECT_EQ(shapes_of<paint::RectShape>(paint(image("pic.png"), Reveal::Pop, 1.0f, 0.3f, 0.0f)).size(), 1u);
}

TEST_F(PicturePainting, TheHandScribblesFiveBands) {
    const auto tex = add("pic.png");
    ItemPose pose;
    // f = 0.5: two bands done, the third (even) half way from the left.
    auto rects = shapes_of<paint::RectShape>(paint(image("pic.png"), Reveal::Draw, 0.5f, 0.55f, 0.0f, &pose));
    // Five bands of 20 points each: f = 0.5 is 2.5 bands, so two whole ones and half of the third.
    // Bands that have not begun record no shape.
    ASSERT_EQ(rects.size(), 3u);
    expect_rect(rects[0].rect, Rect::from_min_max({100, 50}, {300, 70}), "band 0");
    expect_rect(rects[0].uv, Rect::from_min_max({0, 0}, {1, 0.2f}), "band 0 uv");
    expect_rect(rects[1].rect, Rect::from_min_max({100, 70}, {300, 90}), "band 1");
    expect_rect(rects[2].rect, Rect::from_min_max({100, 90}, {200, 110}), "band 2");
    // Band 2 covers the texture's height from 0.4 to 0.6, cut at half its width just like the
    // rectangle.
    expect_rect(rects[2].uv, Rect::from_min_max({0, 0.4f}, {0.5f, 0.6f}), "band 2 uv");
    ASSERT_TRUE(pose.pen_tip);
    EXPECT_NEAR(pose.pen_tip->x, 200.0f, 1e-3f);
    // The tip moves around the middle of its band by at most 0.35 of the height, so it stays
    // inside the band. sin 150 is about −0.715, which puts it near y = 95.
    EXPECT_NEAR(pose.pen_tip->y, 90.0f + (0.5f + 0.35f * std::sin(150.0f)) * 20.0f, 1e-3f);

    // f = 0.3: the second band (odd) fills from the right.
    rects = shapes_of<paint::RectShape>(paint(image("pic.png"), Reveal::Draw, 0.3f, 0.35f, 0.0f, &pose));
    // 0.3 × 5 = 1.5 bands. Even bands run left to right and odd ones back, so the hand goes on
    // from the side where it ended.
    ASSERT_EQ(rects.size(), 2u);
    expect_rect(rects[1].rect, Rect::from_min_max({200, 70}, {300, 90}), "band 1 half");
    expect_rect(rects[1].uv, Rect::from_min_max({0.5f, 0.2f}, {1, 0.4f}), "band 1 half uv");
    EXPECT_NEAR(pose.pen_tip->x, 200.0f, 1e-3f);

    // Nothing yet at f = 0, and no tip once every band is full.
    EXPECT_TRUE(paint(image("pic.png"), Reveal::Draw, 0.0f, 0.05f, 0.0f).empty());
    rects = shapes_of<paint::RectShape>(paint(image("pic.png"), Reveal::Draw, 1.0f, 0.97f, 0.0f, &pose));
    // The ink is complete but p is still below 1, so the five bands remain separate shapes; only p
    // = 1 brings the single rectangle.
    EXPECT_EQ(rects.size(), 5u);
    EXPECT_FALSE(pose.pen_tip);
    (void)tex;
}

TEST_F(PicturePainting, TurnedBandsTurnTheirTip) {
    add("pic.png");
    ItemPose pose;
    const float angle = std::numbers::pi_v<float> / 2;
    const auto meshes = shapes_of<paint::Mesh>(paint(image("pic.png"), Reveal::Draw, 0.5f, 0.55f, 0.0f, &pose, angle));
    // A recorded rectangle cannot be turned, so each band becomes a mesh.
    ASSERT_EQ(meshes.size(), 3u);
    ASSERT_TRUE(pose.pen_tip);
    // (200, y) turned a quarter clockwise about the centre (200, 100).
    const float y = 90.0f + (0.5f + 0.35f * std::sin(150.0f)) * 20.0f;
    // The unturned tip is about 5 above the centre, near y = 95. A clockwise quarter turn carries
    // it to 5 right of the centre, near x = 205.
    EXPECT_NEAR(pose.pen_tip->x, 200.0f - (y - 100.0f), 1e-3f);
    EXPECT_NEAR(pose.pen_tip->y, 100.0f, 1e-3f);
}

TEST_F(PicturePainting, PaintingInStages) {
    const auto pic = add("pic.png");
    const auto mask = add("pic.png#mask", Color32::white());
    const auto sketch = add("pic.png#sketch", Color32::from_rgb(30, 30, 34));
    const auto gray = add("pic.png#gray", Color32::from_rgb(128, 128, 128));
    const model::Element e = image("pic.png");
    // One expected rectangle. The layers are listed in painting order, so a later one covers those
    // before it.
    struct Layer {
        paint::TextureId texture;
        Rect part;
        Color32 tint;
    };
    // Each stage takes a quarter of f, and the progress within it is eased: f = 0.1 is 0.1 / 0.25
    // = 0.4 of stage 0, and 0.4² × (3 − 0.8) = 0.352. Unlike 0.5, which smoothstep leaves
    // unchanged, this value shows whether the easing is applied.
    const float s4 = 0.352f;  // smoothstep(0.4)
    struct Case {
        float f;
        std::vector<Layer> layers;
        Pos2 tip;
    };
    // The swing uses the eased progress as well: sin(26 × 0.352) × 0.4 is about 0.108, so the tip
    // is 10.8 points off the middle of an upright edge and 21.6 off that of a level one.
    const float sway = std::sin(26.0f * s4) * 0.4f;
    // The wipes come from the left, right, top and bottom in turn. The mask starts at 0.9, falls
    // by 0.55 over stage 1 to 0.35, and goes on fading in stage 2, where 0.35 × 0.6 = 0.21. It is
    // gone in stage 3, while the sketch moves above the colour and fades by 1 − l.
    const std::vector<Case> cases = {
        // Stage 0 at l = 0.4: the mask wiped in from the left in the item's colour.
        {0.1f, {{mask.id(), Rect::from_min_max({100, 50}, {100 + 200 * s4, 150}), color_with_opacity(e.color, 0.9f)}},
         {100 + 200 * s4, 100 + sway * 100}},
        // Stage 1: the mask fading, the sketch wiped in from the right.
        {0.35f,
         {{mask.id(), rect, color_with_opacity(e.color, 0.9f - 0.55f * 0.4f)},
          {sketch.id(), Rect::from_min_max({300 - 200 * s4, 50}, {300, 150}), Color32::white()}},
         {300 - 200 * s4, 100 + sway * 100}},
        // Stage 2 (f = 0.6): the mask at 21 %, grey from the top, the sketch whole on top.
        {0.6f,
         {{mask.id(), rect, color_with_opacity(e.color, 0.21f)},
          {gray.id(), Rect::from_min_max({100, 50}, {300, 50 + 100 * s4}), Color32::white()},
          {sketch.id(), rect, Color32::white()}},
         {200 + sway * 200, 50 + 100 * s4}},
        // Stage 3 at l = 0.5: grey whole, the picture half way up from the
        // bottom, the sketch at half opacity.
        {0.875f,
         {{gray.id(), rect, Color32::white()},
          {pic.id(), Rect::from_min_max({100, 100}, {300, 150}), Color32::white()},
          {sketch.id(), rect, Color32::from_rgba_premultiplied(127, 127, 127, 127)}},
         {200 + std::sin(13.0f) * 0.4f * 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        ItemPose pose;
        const auto rects = shapes_of<paint::RectShape>(paint(e, Reveal::Stages, c.f, c.f, 0.0f, &pose));
        // The counts must agree before the loop, which indexes both lists by the same number.
        ASSERT_EQ(rects.size(), c.layers.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].fill_texture_id, c.layers[i].texture) << i;
            expect_rect(rects[i].rect, c.layers[i].part, "layer");
            EXPECT_EQ(rects[i].fill, c.layers[i].tint) << i;
        }
        ASSERT_TRUE(pose.pen_tip);
        EXPECT_NEAR(pose.pen_tip->x, c.tip.x, 1e-2f);
        EXPECT_NEAR(pose.pen_tip->y, c.tip.y, 1e-2f);
    }
    // 0.21 × 255 = 53.55 is cut to 53, the same cutting as in opacity_white.
    EXPECT_EQ(color_with_opacity(e.color, 0.21f).a, 53);
}

TEST_F(PicturePainting, StagesWithoutStageImagesWipeThePicture) {
    const auto pic = add("pic.png");
    // The mask alone is not enough. With the sketch and the grey version missing, the painter
    // leaves the stages out and wipes the finished picture from the left over the whole of f.
    add("pic.png#mask");
    ItemPose pose;
    const auto rects = shapes_of<paint::RectShape>(paint(image("pic.png"), Reveal::Stages, 0.5f, 0.5f, 0.0f, &pose));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].fill_texture_id, pic.id());
    expect_rect(rects[0].rect, Rect::from_min_max({100, 50}, {200, 150}), "half wiped");
    EXPECT_EQ(rects[0].fill, Color32::white());
    ASSERT_TRUE(pose.pen_tip);
    EXPECT_NEAR(pose.pen_tip->x, 200.0f, 1e-3f);
}

TEST_F(PicturePainting, APictureWithoutItsTextureShowsABox) {
    const auto shapes = paint(image("nowhere.png"), Reveal::Draw, 0.5f, 0.5f, 0.0f);
    // A filled box, its outline and two diagonals. It is drawn in full although f is 0.5, so the
    // placeholder does not take part in the entrance.
    ASSERT_EQ(shapes.size(), 4u);
    const auto rects = shapes_of<paint::RectShape>(shapes);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].rect, rect);
    EXPECT_EQ(rects[0].rounding, paint::Rounding::same(4));
    EXPECT_EQ(rects[0].fill, Color32::from_rgb(225, 225, 225));
    EXPECT_EQ(rects[1].stroke, (paint::Stroke{2.0f, Color32::from_rgb(160, 160, 160)}));
    EXPECT_EQ(rects[1].rect, rect.expand(-1.0f));  // the outline lies inside the edge
    const auto lines = shapes_of<paint::LineSegmentShape>(shapes);
    ASSERT_EQ(lines.size(), 2u);
    // The diagonals run from corner to corner of the full rectangle, not of the inset outline.
    EXPECT_EQ(lines[0].points, (std::array<Pos2, 2>{Pos2{100, 50}, Pos2{300, 150}}));
    EXPECT_EQ(lines[1].points, (std::array<Pos2, 2>{Pos2{300, 50}, Pos2{100, 150}}));
    EXPECT_EQ(lines[0].stroke, (paint::Stroke{1.0f, Color32::from_rgb(160, 160, 160)}));
}

TEST_F(PicturePainting, VectorPicturesAskForFramesAtTheirScreenSize) {
    model::Element e = testing::picture(400, 200);
    e.kind = model::VectorKind{"anim.json", 400, 200, 60, 30};
    add("anim.json");
    (void)paint(e, Reveal::Draw, 1.0f, 1.0f, 1.0f);
    // One paint asks for one frame. A second request in the same pass would be extra work for the
    // engine.
    ASSERT_EQ(frame_calls.size(), 1u);
    EXPECT_EQ(frame_calls[0].key, "anim.json");
    EXPECT_EQ(frame_calls[0].w, 208u);  // 200 points → 208 pixels
    EXPECT_EQ(frame_calls[0].h, 112u);  // 100 → 112
    // The element's count is 60 frames, yet 90 is asked for: the painter itself neither wraps nor
    // clamps the number it passes on.
    EXPECT_FLOAT_EQ(frame_calls[0].frame, 90.0f);  // (2 + 1) s × 30
    // A still picture (no frame count) always shows frame 0.
    e.kind = model::VectorKind{"anim.json", 400, 200, 0, 30};
    (void)paint(e, Reveal::Draw, 1.0f, 1.0f, 5.0f);
    // Looks at the last entry because the request from the first paint is still in the list.
    EXPECT_FLOAT_EQ(frame_calls.back().frame, 0.0f);
}

TEST_F(PicturePainting, VectorPlaceholderAsksForTheEngine) {
    // The message below is expected only while no engine is loaded. VectorFramesAreCachedUpTo97
    // loads one into this process, so in a shuffled run it may come first.
    if (thorvg::thorvg_available()) GTEST_SKIP() << "an engine was loaded earlier in this process";
    model::Element e = testing::picture(400, 200);
    e.kind = model::VectorKind{"missing.svg", 400, 200, 0, 0};
    const auto texts = shapes_of<paint::TextShape>(paint(e, Reveal::Draw, 1.0f, 1.0f, 0.0f));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].galley->job.text, "Needs the ThorVG engine");
    EXPECT_EQ(texts[0].galley->job.sections[0].format.font, paint::FontId::proportional(14.0f));
    EXPECT_EQ(texts[0].galley->job.sections[0].format.color, Color32::from_rgb(80, 80, 80));
    // Centred on the box.
    EXPECT_NEAR(texts[0].pos.x + texts[0].galley->size.x / 2, 200.0f, 1e-3f);
    // A text's position is its top-left corner, so half the laid-out size is added to compare
    // centres.
    EXPECT_NEAR(texts[0].pos.y + texts[0].galley->size.y / 2, 100.0f, 1e-3f);
}

// The id, the card's content and the colour all go into the card's key, so the same id with a new
// title stands for an edit of the same card.
model::Element card_element(std::uint64_t id, const std::string& title) {
    model::Card card;
    card.template_key = "title";
    card.fields = {{"title", title}};
    model::Element e = testing::picture(400, 200);
    e.id = id;
    e.kind = model::WebKind{card, 400, 200, 0, 0};
    e.color = {10, 20, 30};
    return e;
}

// Only for cards: the request is read without a check, so an element that gives no request must
// not be passed in.
std::string key_of(const model::Element& e) { return web::make_card_request(e.id, e.kind, e.color)->key; }

// The length follows from 25 frames per second: 50 frames last 2 s. The tests pass 0 for a still
// card, which the painter fetches by its key without asking for a frame.
web::Baked baked(std::uint32_t frames) {
    web::Baked b;
    b.w = 400;
    b.h = 200;
    b.px = {800, 400};
    b.frames = frames;
    b.fps = 25;
    b.secs = float(frames) / 25.0f;
    return b;
}

TEST_F(PicturePainting, CardsShowTheirFramesByTime) {
    const model::Element e = card_element(501, "Animated");
    const std::string key = key_of(e);
    add(key);
    web::set_card_state(key, web::Ready{baked(50)});
    struct Case {
        Reveal style;
        float p, t, frame;
    };
    // The picture clock times 25, held at frame 49. Wipe at t = 3 is 5 s, or 125, and stops at 49.
    // Half of a 2 s entrance is 1 s, frame 25; Fade at 0.3 is 0.6 s, frame 15. Stages stays on
    // frame 0 until it has finished.
    for (const Case& c : {Case{Reveal::Wipe, 1.0f, 3.0f, 49.0f}, Case{Reveal::Instant, 0.5f, 0.0f, 25.0f},
                          Case{Reveal::Wipe, 0.5f, 0.0f, 25.0f}, Case{Reveal::Stages, 0.5f, 0.0f, 0.0f},
                          Case{Reveal::Fade, 0.3f, 0.0f, 15.0f}}) {
        frame_calls.clear();
        (void)paint(e, c.style, c.p, c.p, c.t);
        ASSERT_EQ(frame_calls.size(), 1u);
        EXPECT_EQ(frame_calls[0].key, key);
        // Card frames are asked for without a size, unlike vector frames, which are rendered to
        // fit the screen.
        EXPECT_EQ(frame_calls[0].w, 0u);
        EXPECT_EQ(frame_calls[0].h, 0u);
        EXPECT_FLOAT_EQ(frame_calls[0].frame, c.frame) << model::stored_name(c.style) << " " << c.p << " " << c.t;
    }
    // Previews show the finished look, prepared under the card key.
    frame_calls.clear();
    const auto rects = shapes_of<paint::RectShape>(paint(e, Reveal::Wipe, 1.0f, 1.0f, -1.0f));
    // A negative t marks a preview: no frame is requested, and the texture comes from the ordinary
    // picture lookup.
    EXPECT_TRUE(frame_calls.empty());
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].fill_texture_id, store.at(key).id());
}

TEST_F(PicturePainting, AnEditedCardKeepsItsLastReadyLook) {
    model::Element e = card_element(502, "Before");
    const std::string before = key_of(e);
    const auto old_look = add(before);
    web::set_card_state(before, web::Ready{baked(0)});
    // This paint is needed for what follows as well: it shows the first look as ready before the
    // card is edited.
    ASSERT_EQ(shapes_of<paint::RectShape>(paint(e, Reveal::Wipe, 1.0f, 1.0f, 1.0f))[0].fill_texture_id, old_look.id());

    // The user types: the new key renders, the old look stays meanwhile.
    e.kind = card_element(502, "After").kind;
    const std::string after = key_of(e);
    ASSERT_NE(after, before);
    // The new key has neither a finished state nor a texture yet, so what is painted next can only
    // come from the remembered look.
    web::set_card_state(after, web::Rendering{});
    const auto rects = shapes_of<paint::RectShape>(paint(e, Reveal::Wipe, 1.0f, 1.0f, 1.0f));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].fill_texture_id, old_look.id());

    // Ready, the new look takes over and is remembered for the element.
    const auto new_look = add(after);
    web::set_card_state(after, web::Ready{baked(0)});
    EXPECT_EQ(shapes_of<paint::RectShape>(paint(e, Reveal::Wipe, 1.0f, 1.0f, 1.0f))[0].fill_texture_id, new_look.id());
    // The memory is kept per element id, not per key, and painting the ready card moved it on to
    // the new key.
    const auto remembered = web::CARD_STORE.with([](web::CardStore& s) { return s.last_ready.at(502).key; });
    EXPECT_EQ(remembered, after);
}

TEST_F(PicturePainting, CardPlaceholdersSayWhy) {
    // When there is not exactly one text, the count is returned in its place, so a failed
    // comparison shows how many there were.
    const auto message = [&](const model::Element& e) -> std::string {
        const auto texts = shapes_of<paint::TextShape>(paint(e, Reveal::Wipe, 1.0f, 1.0f, 1.0f));
        return texts.size() == 1 ? texts[0].galley->job.text : "(" + std::to_string(texts.size()) + " texts)";
    };
    // Runs fn with a replaced search path and no browser variable. The found browser is remembered
    // between calls, so it is cleared before, to force a new search, and after, so that later
    // tests do not inherit the result. The inner block ends the path guard before the last
    // clearing.
    const auto with_path = [](const std::string& value, auto&& fn) {
        {
            const test_support::PathGuard path(value);
            ::unsetenv("OVRANE_BROWSER");
            web::FOUND_BROWSER.reset();
            fn();
        }
        ::unsetenv("OVRANE_BROWSER");
        web::FOUND_BROWSER.reset();
    };

    // Never ready and no browser anywhere.
    const model::Element never = card_element(601, "Never drawn");
    with_path(scene::testing::scratch_dir("empty-bin").string(), [&] {
        EXPECT_EQ(message(never),
                  "Cards need a browser engine. Install Chrome, Edge or Chromium, or let Ovrane download its own "
                  "(about 110 MB, once).");
    });
    // With a browser, while it draws.
    with_path(scene::testing::scratch_dir("empty-bin").string(), [&] {
        ::setenv("OVRANE_BROWSER", "/bin/sh", 1);
        // Drops anything remembered before the variable was set, so the next search sees it. The
        // shell is only there as a program that exists at a known path.
        web::FOUND_BROWSER.reset();
        web::set_card_state(key_of(never), web::Rendering{});
        EXPECT_EQ(message(never), "Drawing the card…");
    });
    // A failed card says what went wrong.
    web::set_card_state(key_of(never), web::Failed{"The card's page did not load."});
    // This runs outside with_path, so the failure text is shown whether or not a browser can be
    // found.
    EXPECT_EQ(message(never), "The card's page did not load.");

    // The message's size follows the board: 0.6 × 14 at the smallest, 22 at
    // the largest, wrapped inside the box.
    const auto texts = shapes_of<paint::TextShape>(paint(never, Reveal::Wipe, 1.0f, 1.0f, 1.0f));
    ASSERT_EQ(texts.size(), 1u);
    const paint::LayoutJob& job = texts[0].galley->job;
    EXPECT_FLOAT_EQ(job.sections[0].format.font.size, 0.6f * 14.0f);
    EXPECT_EQ(job.sections[0].format.color, Color32::from_rgb(70, 70, 70));
    // The box is 200 points wide, which leaves 24 points free beside the text.
    EXPECT_FLOAT_EQ(job.wrap_width, 176.0f);
    // Only the board's scale changes here, since the painter still gets the same rectangle: 3840 /
    // 1920 = 2 points per unit. The larger text therefore comes from the view and not from the
    // box.
    view = testing::wide_view(3840, 2160);  // two points per board unit
    const auto big = shapes_of<paint::TextShape>(paint(never, Reveal::Wipe, 1.0f, 1.0f, 1.0f));
    ASSERT_EQ(big.size(), 1u);
    EXPECT_FLOAT_EQ(big[0].galley->job.sections[0].format.font.size, 22.0f);
}

TEST(PictureTexture, VectorFramesAreCachedUpTo97) {
    // Without an engine no frame can be rendered, so the cache checks below would have nothing to
    // count.
    ASSERT_TRUE(scene::testing::load_own_vector_engine());
    auto gui = testing::new_context();
    scene::SceneTextures textures;
    const auto dir = scene::testing::scratch_dir("frames");
    const std::string svg = (dir / "a.svg").string();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the engine reads it.
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#f00"/></svg>)";

    const auto first = picture_texture(textures, *gui, svg, 16, 16, 0.0f);
    ASSERT_TRUE(first);
    // The name holds path, frame and size, and the cache key asserted further down has the same
    // form. A change of any of the three is therefore a new entry.
    EXPECT_EQ(first->name(), svg + "@0@16x16");
    EXPECT_EQ(first->size(), (std::array<std::size_t, 2>{16, 16}));
    // The same id means that the stored texture was handed out again and not rendered anew.
    EXPECT_EQ(picture_texture(textures, *gui, svg, 16, 16, 0.0f)->id(), first->id());
    // The widths 17 to 112 add 96 frames to the one already there, which makes 97.
    for (std::uint32_t i = 1; i < 97; ++i) ASSERT_TRUE(picture_texture(textures, *gui, svg, 16 + i, 16, 0.0f));
    EXPECT_EQ(textures.vector_frames.size(), 97u);
    // The 98th distinct frame empties the cache first.
    ASSERT_TRUE(picture_texture(textures, *gui, svg, 16, 16, 2.5f));
    // The cache does not drop single old entries: when it is full, a new frame clears it and is
    // then the only one left.
    EXPECT_EQ(textures.vector_frames.size(), 1u);
    EXPECT_TRUE(textures.vector_frames.contains(svg + "@2.5@16x16"));
    // A file the engine cannot read is not cached.
    EXPECT_FALSE(picture_texture(textures, *gui, (dir / "none.svg").string(), 16, 16, 0.0f));
    EXPECT_EQ(textures.vector_frames.size(), 1u);
}

TEST(PictureTexture, CardFramesAreReadFromTheCacheUpTo49) {
    auto gui = testing::new_context();
    scene::SceneTextures textures;
    const std::string key = "web:00000000000000aa";
    // The folder has to exist before the frames are written into it.
    std::filesystem::create_directories(web::card_cache_path(key));
    // Each frame is one pixel wider than the one before, so a texture's size tells which file it
    // was read from: frame 2 is 4 + 2 = 6 wide.
    for (std::uint32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(scene::testing::write_png(web::card_frame_path(key, i),
                                              scene::testing::flat_picture(4 + i, 3, {std::uint8_t(i), 0, 0, 255})));
    }
    const auto frame = [&](float f) { return picture_texture(textures, *gui, key, 0, 0, f); };
    ASSERT_TRUE(frame(2.7f));
    // A fractional frame is cut down, so 2.7 and 2.0 share one entry; a negative one becomes frame
    // 0.
    EXPECT_EQ(frame(2.7f)->name(), key + "#2");
    EXPECT_EQ(frame(2.0f)->size(), (std::array<std::size_t, 2>{6, 3}));
    EXPECT_EQ(frame(-3.0f)->name(), key + "#0");
    for (int i = 0; i < 49; ++i) ASSERT_TRUE(frame(float(i)));
    // Frames 0 and 2 were cached by the checks above and are not counted twice, so exactly frames
    // 0 to 48 are held.
    EXPECT_EQ(textures.card_frames.size(), 49u);
    ASSERT_TRUE(frame(49.0f));
    // Frame 49 is the 50th distinct one, so the full cache is emptied before it is stored.
    EXPECT_EQ(textures.card_frames.size(), 1u);
    EXPECT_FALSE(frame(50.0f));  // past the last file

    // A painter that sets its own limit starts over sooner.
    scene::SceneTextures few;
    // Set before the first request, so the cache is never filled beyond the smaller limit.
    few.card_frame_limit = 4;
    const auto few_frame = [&](float f) { return picture_texture(few, *gui, key, 0, 0, f); };
    const auto kept = few_frame(0.0f);
    ASSERT_TRUE(kept);
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(few_frame(float(i)));
    EXPECT_EQ(few.card_frames.size(), 4u);
    // A frame that is already held is returned even when the cache is full; only a new one empties
    // it.
    EXPECT_EQ(few_frame(0.0f)->id(), kept->id());  // still kept
    ASSERT_TRUE(few_frame(4.0f));
    EXPECT_EQ(few.card_frames.size(), 1u);
    // Frame 4 emptied the cache, so frame 0 comes from its file again and gets a new texture id.
    EXPECT_NE(few_frame(0.0f)->id(), kept->id());  // read again
}

TEST(PicturePixels, AFinishedPictureAndAHalfDrawnOneOnScreen) {
    scene::testing::Canvas canvas;
    // Red on the left half and blue on the right, so a mirrored or shifted picture would show in
    // the sampled colours.
    const auto pic = scene::testing::make_picture(40, 20, [](std::uint32_t x, std::uint32_t) {
        return x < 20 ? std::array<std::uint8_t, 4>{220, 30, 30, 255} : std::array<std::uint8_t, 4>{30, 30, 220, 255};
    });
    // The picture is enlarged five times, so linear filtering blends the colours only in a narrow
    // strip around x = 200. The samples at 150 and 250 lie well outside it.
    const paint::TextureHandle tex = canvas.ctx->load_texture(
        "pic", paint::ColorImage::from_rgba_unmultiplied(40, 20, pic.rgba), paint::TextureOptions::linear());
    ItemPaintContext ctx = testing::item_context(canvas.ctx);
    ctx.picture_lookup = [&](std::string_view) -> std::optional<paint::TextureHandle> { return tex; };
    const BoardView view = testing::wide_view(400, 200);
    const model::Element e = image("pic");
    const Rect r = Rect::from_min_max({100, 50}, {300, 150});
    const auto draw = [&](float f, float p) {
        return canvas.render(
            [&](paint::Painter& painter) {
                ItemPose pose;
                paint_picture_item(painter, ctx, view, e, pose, r, Color32::black(), f, Reveal::Draw, p, 0.0f);
            },
            400, 200, Color32::white());
    };
    const scene::testing::Frame full = draw(1.0f, 1.0f);
    EXPECT_EQ(full.at(150, 100), Color32::from_rgb(220, 30, 30));
    EXPECT_EQ(full.at(250, 100), Color32::from_rgb(30, 30, 220));
    // Left of the rectangle the white background must remain, so the picture does not spill over
    // its edge.
    EXPECT_EQ(full.at(50, 100), Color32::white());
    const scene::testing::Frame half = draw(0.5f, 0.55f);
    EXPECT_EQ(half.at(250, 60), Color32::from_rgb(30, 30, 220));  // band 0 done
    EXPECT_EQ(half.at(150, 100), Color32::from_rgb(220, 30, 30));  // band 2 half from the left
    // The right half of band 2, from y = 90 to 110, is still empty at f = 0.5, while band 0 above
    // already shows its blue half.
    EXPECT_EQ(half.at(250, 100), Color32::white());
    EXPECT_EQ(half.at(150, 140), Color32::white());  // bands 3 and 4 not yet
    // Keeps the half-drawn frame as a file that can be looked at; the test also fails if it cannot
    // be written.
    ASSERT_TRUE(scene::testing::write_png(scene::testing::frames_folder() / "picture-half-drawn.png", half));
}

}  // namespace
}  // namespace ovrane::render
