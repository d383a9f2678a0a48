// The shape table's rectangles, cut boxes, and the cameras that shot framing
// gives a shot's items.
#include <gtest/gtest.h>

#include <vector>

#include "reframe/shape_table.hpp"
#include "reframe/shot_framing.hpp"
#include "reframe_support.hpp"

namespace ovrane::reframe {
namespace {

using model::Camera;
using model::VideoShape;
using namespace testing;

void expect_box_near(const Box& got, const Box& want, float tol = 0.01f) {
    EXPECT_NEAR(got.min_x, want.min_x, tol);
    EXPECT_NEAR(got.min_y, want.min_y, tol);
    EXPECT_NEAR(got.max_x, want.max_x, tol);
    EXPECT_NEAR(got.max_y, want.max_y, tol);
}

void expect_camera_near(const Camera& got, const Camera& want, float tol = 0.01f) {
    EXPECT_NEAR(got.center[0], want.center[0], tol);
    EXPECT_NEAR(got.center[1], want.center[1], tol);
    EXPECT_NEAR(got.zoom, want.zoom, tol / 10.0f);
}

std::vector<Box> boxes_of(const std::vector<model::Element>& elements) {
    std::vector<Box> boxes;
    for (const model::Element& e : elements) boxes.push_back(box_of(e));
    return boxes;
}

Box union_of(const std::vector<Box>& boxes) {
    Box u = boxes.front();
    for (const Box& b : boxes) u = box_union(u, b);
    return u;
}

TEST(ShapeTable, SafeRectanglesAndAnchorOffsets) {
    struct Case {
        VideoShape shape;
        bool captions;
        Box safe_at_zoom_1;  // camera at the origin
        float anchor;
    };
    const Case cases[] = {
        // Wide keeps a twentieth clear on every side, and the captions' band.
        {VideoShape::Wide, false, {-864, -486, 864, 486}, 0.0f},
        {VideoShape::Wide, true, {-864, -486, 864, 367.2f}, 0.0f},
        {VideoShape::Tall, false, {-432, -729.6f, 432, 460.8f}, -96.0f},
        {VideoShape::Tall, true, {-432, -729.6f, 432, 268.8f}, -96.0f},
        {VideoShape::Square, false, {-486, -486, 486, 486}, -21.6f},
        {VideoShape::Square, true, {-486, -486, 486, 324}, -21.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape) * 2 + c.captions);
        const ShapeFrame frame = shape_frame(c.shape, c.captions);
        EXPECT_NEAR(frame.anchor_offset, c.anchor, 0.001f);
        expect_box_near(safe_rect(frame, Camera{{0, 0}, 1}), c.safe_at_zoom_1);
        // At zoom 2 around (100, 50) everything halves about the centre.
        const Box& s = c.safe_at_zoom_1;
        expect_box_near(safe_rect(frame, Camera{{100, 50}, 2}),
                        Box{100 + s.min_x / 2, 50 + s.min_y / 2, 100 + s.max_x / 2, 50 + s.max_y / 2});
    }
    // The text-fitting widths of the three frames.
    EXPECT_FLOAT_EQ(shape_frame(VideoShape::Wide, false).safe_w(), 1728.0f);
    EXPECT_FLOAT_EQ(shape_frame(VideoShape::Tall, true).safe_w(), 864.0f);
    EXPECT_FLOAT_EQ(shape_frame(VideoShape::Square, false).safe_w(), 972.0f);
}

TEST(ShapeTable, InnerViewShrinksAboutTheAnchorPoint) {
    // Tall at zoom 1: the anchor point is 96 units above the centre.
    const Box inner = inner_view(shape_frame(VideoShape::Tall, false), Camera{{0, 0}, 1});
    expect_box_near(inner, Box{-540 / 1.06f - 0.5f, -96 + (-960 + 96) / 1.06f - 0.5f, 540 / 1.06f + 0.5f,
                               -96 + (960 + 96) / 1.06f + 0.5f});
    // Wide at zoom 2 around (100, 0): about the centre itself.
    expect_box_near(inner_view(shape_frame(VideoShape::Wide, false), Camera{{100, 0}, 2}),
                    Box{100 - 480 / 1.06f - 0.5f, -270 / 1.06f - 0.5f, 100 + 480 / 1.06f + 0.5f, 270 / 1.06f + 0.5f});
}

TEST(ShapeTable, WhatCountsAsCut) {
    const ShapeFrame wide = shape_frame(VideoShape::Wide, false);
    const Camera camera{{0, 0}, 1};  // view ±960, inner view ±906.2 across
    struct Case {
        const char* what;
        Box box;
        bool cut;
    };
    const Case cases[] = {
        {"well inside", {-300, -100, 300, 100}, false},
        {"across the frame's edge", {800, -100, 1100, 100}, true},
        {"in the band between the inner view and the edge", {910, -10, 950, 10}, true},
        {"wholly outside", {1000, -100, 1200, 100}, false},
        {"touching the edge from outside", {960, -100, 1200, 100}, false},
        {"across the bottom edge", {-50, 500, 50, 600}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_cut(wide, camera, c.box), c.cut);
    }

    // The same box sticking 24 units past the inner view: a picture's outer
    // tenth may be cut, a text may not.
    const Box box{600, -100, 930, 100};
    const model::Element picture = image(330, 200, {765, 0});
    const model::Element words = text("Edge", {765, 0});
    EXPECT_FALSE(is_cut(wide, camera, reading_box(picture, box)));
    EXPECT_TRUE(is_cut(wide, camera, reading_box(words, box)));
    expect_box_near(reading_box(picture, box), Box{633, -80, 897, 80});
}

TEST(CameraForBounds, TriesTheSmallerShiftFirstAndKeepsTheKeptRectangleSafe) {
    // Wide at zoom 1: the inner view's right edge is at 960 / 1.06 + 0.5.
    const float inner_right = 960.0f / 1.06f + 0.5f;
    // Reaches 20 past the inner view; its left edge lies 300 inside the view.
    const Box box{660, -100, inner_right + 20, 100};
    const Camera camera{{0, 0}, 1};
    struct Case {
        const char* what;
        Box keep;
        float expected_x;
    };
    const Case cases[] = {
        // The safe rectangle spans x -864..864 at zoom 1.
        {"20 right brings the box inside", {-800, -100, 100, 100}, 20.0f},
        {"the keep rectangle blocks 20 right, so 300 left pushes the box out", {-855, -100, 100, 100}, -300.0f},
        {"the keep rectangle blocks both", {-855, -100, 800, 100}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Box boxes[] = {box};
        const Camera got = camera_for_bounds(false, VideoShape::Wide, camera, c.keep, boxes);
        EXPECT_NEAR(got.center[0], c.expected_x, 0.01f);
        EXPECT_EQ(got.center[1], 0.0f);
        EXPECT_EQ(got.zoom, 1.0f);
    }
}

TEST(CameraForBounds, UnchangedWithoutBoxesNearAnEdge) {
    const Camera camera{{12, -30}, 1.3f};
    const Box keep{-100, -100, 100, 100};
    EXPECT_EQ(camera_for_bounds(true, VideoShape::Tall, camera, keep, {}), camera);
    const Box far_or_inside[] = {{-50, -50, 50, 50}, {5000, 0, 5100, 100}};
    EXPECT_EQ(camera_for_bounds(true, VideoShape::Tall, camera, keep, far_or_inside), camera);
}

TEST(CameraForBounds, MovesAlongYAfterX) {
    // Square at zoom 1 around the origin: view ±540; the inner view is
    // centred on the anchor point 21.6 units higher.
    const ShapeFrame square = shape_frame(VideoShape::Square, false);
    const Camera camera{{0, 0}, 1};
    const Box inner = inner_view(square, camera);
    const Box box{-50, inner.max_y - 30, 50, inner.max_y + 10};  // 10 past the bottom
    const Box boxes[] = {box};
    const Camera got = camera_for_bounds(false, VideoShape::Square, camera, Box{-100, -100, 100, 100}, boxes);
    EXPECT_EQ(got.center[0], 0.0f);
    EXPECT_NEAR(got.center[1], 10.0f, 0.01f);
}

// A shot of the given elements in a Wide frame at reference zoom `zoom`.
std::vector<model::Element> framed(std::vector<model::Element> elements, float zoom,
                                   VideoShape shape = VideoShape::Wide) {
    const std::vector<Box> boxes = boxes_of(elements);
    frame_items_for_shape(false, shape, elements, 0, elements.size() - 1, zoom, boxes, union_of(boxes));
    return elements;
}

TEST(FrameItemsForShape, OneCameraWhenTheContentFits) {
    struct Case {
        const char* what;
        std::vector<model::Element> elements;
        float zoom;
        Camera expected;
    };
    const Case cases[] = {
        // 1920 wide in a safe width of 1728: fits at 1728 / (1920 × 1.08) =
        // 0.833 of the old zoom.
        {"fits at 0.83 × the old zoom", {drawing("House", {-520, 0}, 4), drawing("Tree", {520, 0}, 4)}, 1.0f,
         Camera{{0, 0}, 0.9f / 1.08f}},
        // The same at half the zoom: 0.833 would be 1.67 × the old zoom.
        {"would fit at 1.67 × the old zoom", {drawing("House", {-520, 0}, 4), drawing("Tree", {520, 0}, 4)}, 0.5f,
         Camera{{0, 0}, 0.725f}},
        // One drawing 440 high: 972 / (440 × 1.08) = 2.05, above 1.45.
        {"would fit at 2.05 × the old zoom", {drawing("Sun", {300, 100}, 2)}, 1.0f, Camera{{300, 100}, 1.45f}},
        // Only the content's rectangle counts: 880 high fits in a safe height
        // of 972 at 1.023.
        {"fits at 0.81 × a zoom of 1.26", {drawing("House", {0, 0}, 4)}, 1.26f, Camera{{0, 0}, 972.0f / 950.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<model::Element> got = framed(c.elements, c.zoom);
        for (const model::Element& e : got) {
            ASSERT_TRUE(e.camera);
            expect_camera_near(*e.camera, c.expected);
            EXPECT_EQ(*e.camera, *got.front().camera);
        }
        // One camera: no time moves between the items.
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].move_secs, c.elements[i].move_secs);
            EXPECT_EQ(got[i].pause_secs, c.elements[i].pause_secs);
        }
    }
}

TEST(FrameItemsForShape, CameraPerItemWhenTheContentFitsOnlyFarOut) {
    // 3620 units across: the whole fits only at 0.49 × the old zoom. The two
    // drawings on the left share a camera; the one on the right gets its own.
    const std::vector<model::Element> got = framed(
        {drawing("House", {-1700, 0}), drawing("Tree", {-1450, 0}), timed(drawing("Sun", {1700, 0}), 0.2f, 1, 0.5f)},
        1.0f);
    ASSERT_TRUE(got[0].camera && got[1].camera && got[2].camera);
    expect_camera_near(*got[0].camera, Camera{{-1700, 0}, 1.45f});
    EXPECT_EQ(*got[1].camera, *got[0].camera);
    expect_camera_near(*got[2].camera, Camera{{1700, 0}, 1.45f});
}

TEST(FrameItemsForShape, ItemsAreNotShownCloserThanTheContentsWidthAllows) {
    // 1620 wide and 2020 high: the whole fits only at 0.45, its width at
    // 1728 / (1620 × 1.08) = 0.988, which caps each item's own 1.45.
    const std::vector<model::Element> got =
        framed({drawing("House", {-700, -900}), drawing("Tree", {700, 900})}, 1.0f);
    expect_camera_near(*got[0].camera, Camera{{-700, -900}, 1728.0f / (1620.0f * 1.08f)});
    expect_camera_near(*got[1].camera, Camera{{700, 900}, 1728.0f / (1620.0f * 1.08f)});
    // A width that fits only below 0.8 × the old zoom caps nothing.
    const std::vector<model::Element> wide =
        framed({drawing("House", {-1200, -900}), drawing("Tree", {1200, 900})}, 1.0f);
    EXPECT_FLOAT_EQ(wide[0].camera->zoom, 1.45f);
}

TEST(FrameItemsForShape, SharingNeedsAZoomWithinAFifth) {
    // A big picture first (its zoom 972 / (size × 1.2)), then a drawing on it
    // whose own zoom is 1.45; the drawing lies inside the picture's camera's
    // safe area either way.
    struct Case {
        float picture;
        float picture_zoom;
        bool shared;
    };
    const Case cases[] = {
        {620, 972.0f / 744.0f, true},   // 1.306: within a fifth of 1.45
        {700, 972.0f / 840.0f, false},  // 1.157: 1.157 / 1.45 is 20.2 % off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::vector<model::Element> got = framed(
            {image(c.picture, c.picture, {-1500, 0}), drawing("House", {-1500, 0}), drawing("Sun", {1700, 0})}, 1.0f);
        ASSERT_TRUE(got[0].camera && got[1].camera);
        expect_camera_near(*got[0].camera, Camera{{-1500, 0}, c.picture_zoom});
        if (c.shared) {
            EXPECT_EQ(*got[1].camera, *got[0].camera);
        } else {
            expect_camera_near(*got[1].camera, Camera{{-1500, 0}, 1.45f});
        }
    }
}

TEST(FrameItemsForShape, ANewViewBorrowsMoveTimeFromThePreviousPause) {
    struct Case {
        float move, previous_pause;
        float expected_move, expected_previous_pause;
    };
    const Case cases[] = {
        {0.2f, 0.2f, 0.35f, 0.05f},
        {0.2f, 1.0f, 0.45f, 0.75f},
        {0.5f, 1.0f, 0.5f, 1.0f},  // long enough already
        {0.0f, 0.0f, 0.0f, 0.0f},  // nothing to borrow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move + c.previous_pause);
        const std::vector<model::Element> got =
            framed({timed(drawing("House", {-1700, 0}), 0.1f, 1, c.previous_pause),
                    timed(drawing("Sun", {1700, 0}), c.move, 1, 0.5f)},
                   1.0f);
        ASSERT_NE(*got[0].camera, *got[1].camera);
        EXPECT_FLOAT_EQ(got[1].move_secs, c.expected_move);
        EXPECT_FLOAT_EQ(got[0].pause_secs, c.expected_previous_pause);
        // The first item of the shot never borrows.
        EXPECT_FLOAT_EQ(got[0].move_secs, 0.1f);
        EXPECT_FLOAT_EQ(got[1].pause_secs, 0.5f);
    }
    // A shared camera borrows nothing either.
    const std::vector<model::Element> shared = framed(
        {timed(drawing("House", {-1700, 0}), 0.1f, 1, 1), timed(drawing("Tree", {-1450, 0}), 0.1f, 1, 1),
         drawing("Sun", {1700, 0})},
        1.0f);
    EXPECT_FLOAT_EQ(shared[1].move_secs, 0.1f);
    EXPECT_FLOAT_EQ(shared[0].pause_secs, 1.0f);
}

TEST(FrameItemsForShape, ACameraNudgedOffAnEarlierItemAtTheEdge) {
    // Fitted at 1.45 around x = -850, the second drawing's camera would show
    // the first drawing half-way across its left edge; moving 100 units right
    // (to -1412 + 960 / 1.45) takes it out of the view while the second stays
    // in the safe area.
    const std::vector<model::Element> got =
        framed({drawing("House", {-1500, 0}), drawing("Tree", {-850, 0}), drawing("Sun", {1700, 0})}, 1.0f);
    const ShapeFrame wide = shape_frame(VideoShape::Wide, false);
    const Box first_reading = reading_box(got[0], box_of(got[0]));
    EXPECT_TRUE(is_cut(wide, Camera{{-850, 0}, 1.45f}, first_reading));
    expect_camera_near(*got[1].camera, Camera{{-1412.0f + 960.0f / 1.45f, 0}, 1.45f});
    EXPECT_FALSE(is_cut(wide, *got[1].camera, first_reading));
    EXPECT_TRUE(box_inside(box_of(got[1]), safe_rect(wide, *got[1].camera), 0.5f));
}

TEST(FrameItemsForShape, AWiderViewTakesInWhatWouldStillBeCut) {
    // Old zoom 3: the three drawings fit only at 1.95. The middle one, last in
    // play order, would cut both neighbours at its own zoom of 3.68; a shift
    // clears the left one, and growing the view over the right one clears both.
    const std::vector<model::Element> got =
        framed({drawing("House", {-300, 0}), drawing("Tree", {300, 0}), drawing("Sun", {0, 0})}, 3.0f);
    // The grown rectangle runs from the middle drawing's left edge (-110) to
    // the right one's reading box (300 + 88): 498 wide at margin 1.2.
    expect_camera_near(*got[2].camera, Camera{{139, 0}, 1728.0f / (498.0f * 1.2f)}, 0.05f);
    const ShapeFrame wide = shape_frame(VideoShape::Wide, false);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(is_cut(wide, *got[2].camera, reading_box(got[i], box_of(got[i]))));
}

TEST(FrameItemsForShape, TallFramesKeepContentAboveTheCaptions) {
    // A shot that fits: its content rectangle lies in the safe area with the
    // captions band left free.
    std::vector<model::Element> elements{text("Plants turn light into food", {0, -100}), drawing("Sun", {0, 150})};
    const std::vector<Box> boxes = boxes_of(elements);
    const Box content = union_of(boxes);
    frame_items_for_shape(true, VideoShape::Tall, elements, 0, 1, 1.0f, boxes, content);
    ASSERT_TRUE(elements[0].camera);
    EXPECT_EQ(*elements[0].camera, *elements[1].camera);
    EXPECT_TRUE(box_inside(content, safe_rect(shape_frame(VideoShape::Tall, true), *elements[0].camera), 0.01f));
}

TEST(FrameItemsForShape, OnlyTheShotsElementsChange) {
    std::vector<model::Element> elements{drawing("House", {-1700, 0}), drawing("Tree", {0, 0}),
                                         timed(drawing("Sun", {1700, 0}), 0.1f, 1, 0.2f), drawing("Cloud", {0, 900})};
    const std::vector<model::Element> before = elements;
    const std::vector<Box> boxes = boxes_of(elements);
    frame_items_for_shape(false, VideoShape::Wide, elements, 1, 2, 1.0f, boxes, box_union(boxes[1], boxes[2]));
    EXPECT_EQ(elements[0], before[0]);
    EXPECT_EQ(elements[3], before[3]);
    EXPECT_TRUE(elements[1].camera && elements[2].camera);
    // Invalid indices change nothing.
    std::vector<model::Element> untouched = before;
    frame_items_for_shape(false, VideoShape::Wide, untouched, 2, 7, 1.0f, boxes, boxes[0]);
    frame_items_for_shape(false, VideoShape::Wide, untouched, 2, 1, 1.0f, boxes, boxes[0]);
    EXPECT_EQ(untouched, before);
}

}  // namespace
}  // namespace ovrane::reframe
