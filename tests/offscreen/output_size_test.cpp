// The frame size an output gets from its wanted short side and shape, and
// what the renderer reads from the reframed project when it is made.
#include <gtest/gtest.h>

#include "offscreen/frame_renderer.hpp"
#include "offscreen_support.hpp"

namespace ovrane::offscreen {
namespace {

using model::VideoShape;

// Checks the arithmetic that turns a wanted quality and a shape into frame pixels, and the state a
// renderer holds right after it is made. Tables of cases drive the size and rough-stroke tests,
// and a failing row prints its own values. The other tests build a renderer from the shared
// bulb-and-text project and read its fields directly, without drawing a frame. The last one passes
// its own reframing callback, which gives it the measuring function that the renderer hands over.
struct SizeCase {
    std::uint32_t quality;
    VideoShape shape;
    OutputSize expected;
};

// The short side is limited and made even first, and the long side follows from that result. So 91
// becomes 90 and gives 160, while 16/9 of 91 itself would be 161.8 and end at 162. The largest
// 32-bit value checks that the upper limit holds without wrapping.
TEST(OutputSize, FollowsTheShortSideAndTheShape) {
    const SizeCase cases[] = {
        {1080, VideoShape::Wide, {1920, 1080}},
        {1080, VideoShape::Tall, {1080, 1920}},
        {1080, VideoShape::Square, {1080, 1080}},
        // 853.3 rounds to 853, then down to even: 852, not 854.
        {480, VideoShape::Wide, {852, 480}},
        // The short side is at least 90 and even.
        {0, VideoShape::Wide, {160, 90}},
        {90, VideoShape::Wide, {160, 90}},
        {91, VideoShape::Wide, {160, 90}},
        {0, VideoShape::Tall, {90, 160}},
        {92, VideoShape::Wide, {164, 92}},
        // 167.1 becomes 167, down to even 166.
        {94, VideoShape::Wide, {166, 94}},
        {720, VideoShape::Wide, {1280, 720}},
        {720, VideoShape::Tall, {720, 1280}},
        {1081, VideoShape::Wide, {1920, 1080}},
        {1081, VideoShape::Square, {1080, 1080}},
        {2160, VideoShape::Wide, {3840, 2160}},
        // ... and at most 4320.
        {4321, VideoShape::Wide, {7680, 4320}},
        {5000, VideoShape::Wide, {7680, 4320}},
        {0xFFFFFFFFu, VideoShape::Tall, {4320, 7680}},
    };
    for (const SizeCase& c : cases) {
        const OutputSize got = output_size(c.quality, c.shape);
        EXPECT_EQ(got, c.expected) << "quality " << c.quality << " shape " << int(c.shape) << ": got " << got.width
                                   << " x " << got.height;
    }
}

struct RoughCase {
    model::BoardTexture texture;
    model::Pen pen;
    bool rough;
};

// Either source is enough: a chalk board is rough even with a marker, and a chalk pen is rough
// even on a clean board.
TEST(NewFrameRenderer, RoughStrokesComeFromTheBoardAndThePen) {
    const RoughCase cases[] = {
        {model::BoardTexture::Chalk, model::Pen::Marker, true},
        {model::BoardTexture::Paper, model::Pen::Pencil, true},
        {model::BoardTexture::Clean, model::Pen::Chalk, true},
        {model::BoardTexture::Paper, model::Pen::Marker, false},
        {model::BoardTexture::Clean, model::Pen::BrushPen, false},
        {model::BoardTexture::Paper, model::Pen::None, false},
    };
    for (const RoughCase& c : cases) {
        model::Project p = testing::bulb_and_text();
        p.texture = c.texture;
        p.hand = c.pen;
        const FrameRenderer r = testing::renderer_for(p, 360, VideoShape::Wide);
        EXPECT_EQ(r.rough, c.rough) << "texture " << int(c.texture) << " pen " << int(c.pen);
    }
}

TEST(NewFrameRenderer, LaysTheProjectOutForItsShapeAndStartsEmpty) {
    const model::Project wide = testing::bulb_and_text();
    const FrameRenderer r = testing::renderer_for(wide, 720, VideoShape::Tall);
    EXPECT_EQ(r.project.shape, VideoShape::Tall);
    EXPECT_EQ(r.width, 720u);
    EXPECT_EQ(r.height, 1280u);
    // The reframed project, not the original: the cameras moved for the
    // narrow frame.
    ASSERT_EQ(r.project.elements.size(), wide.elements.size());
    EXPECT_NE(r.project.elements[0].camera, wide.elements[0].camera);
    // The project has its vignette on, so an unset mask here shows that making the renderer does
    // not build it.
    EXPECT_FALSE(r.background);
    EXPECT_FALSE(r.vignette_mask);
    EXPECT_TRUE(r.store.empty());
    EXPECT_TRUE(r.textures.render_cards_at_once);
    EXPECT_FALSE(r.textures.thorvg_wanted);
    ASSERT_TRUE(r.context);
}

TEST(NewFrameRenderer, ReframingMeasuresWithTheRenderersOwnContext) {
    const model::Project p = testing::bulb_and_text();
    model::Pair text_box{0.0f, 0.0f};
    // Starts as a shape other than the one requested below, so the later check fails if the
    // callback is not run.
    model::VideoShape asked = VideoShape::Wide;
    const FrameRenderer r =
        new_frame_renderer(p, 360, VideoShape::Square,
                           [&](const model::Project& project, VideoShape shape, const model::ElementSizeFn& measure) {
                               asked = shape;
                               // Element 1 is the text. It is copied because the project arrives
                               // const and the rotation has to change between the two
                               // measurements.
                               model::Element turned = project.elements[1];
                               text_box = measure(turned);
                               turned.rotation = 90.0f;
                               const model::Pair upright = text_box;
                               const model::Pair across = measure(turned);
                               // Turned a quarter, the box swaps its sides.
                               EXPECT_NEAR(across[0], upright[1], 0.01f);
                               EXPECT_NEAR(across[1], upright[0], 0.01f);
                               // Passes on to the real reframing, so the renderer still gets a
                               // properly laid out project.
                               return reframe::reframe_project(project, shape, measure);
                           });
    EXPECT_EQ(asked, VideoShape::Square);
    // "Hello board" at 90 units is far wider than tall.
    EXPECT_GT(text_box[0], 300.0f);
    EXPECT_GT(text_box[1], 50.0f);
    EXPECT_GT(text_box[0], 3.0f * text_box[1]);
    EXPECT_EQ(r.width, 360u);
    EXPECT_EQ(r.height, 360u);
}

}  // namespace
}  // namespace ovrane::offscreen
