#include "model/camera.hpp"

#include "board_measure.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ovrane::model;
using ovrane::model::testing::board_measure;
using ovrane::model::testing::drawing_element;
using ovrane::model::testing::text_element;

namespace {

// The safe area's edges on the board as seen through a camera.
BoardRect safe_edges(const Camera& c, VideoShape shape, bool captions) {
    const ShapeFraming& f = shape_framing(shape);
    const SafeArea& s = safe_area(shape, captions);
    const float left = c.center[0] + (s.x0 - 0.5f) * f.frame_w / c.zoom;
    const float top = c.center[1] + (s.y0 - 0.5f) * f.frame_h / c.zoom;
    return {left, top, left + (s.x1 - s.x0) * f.frame_w / c.zoom, top + (s.y1 - s.y0) * f.frame_h / c.zoom};
}

ElementSizeFn fixed_size(float w, float h) {
    return [w, h](const Element&) { return Pair{w, h}; };
}

}  // namespace

TEST(ShapeFraming, AimOffsetsIn32BitFloats) {
    EXPECT_EQ(aim_offset(VideoShape::Wide), 0.0f);
    EXPECT_EQ(aim_offset(VideoShape::Tall), 96.00002f);
    EXPECT_EQ(aim_offset(VideoShape::Square), 21.600012f);
    // Frames agree with the shapes' reference frames.
    for (VideoShape s : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square}) {
        EXPECT_EQ(shape_framing(s).frame_w, shape_frame_size(s)[0]);
        EXPECT_EQ(shape_framing(s).frame_h, shape_frame_size(s)[1]);
    }
}

TEST(ZoomAboutAim, KeepsTheAimPointInPlace) {
    // The board point seen at the aim height is centre.y - aim / zoom; it must
    // not move when the zoom changes.
    const float aim = aim_offset(VideoShape::Tall);
    const Camera c{{100.0f, 300.0f}, 0.8f};
    const Camera z = zoom_about_aim(c, aim, 1.6f);
    EXPECT_EQ(z.zoom, 1.6f);
    EXPECT_EQ(z.center[0], 100.0f);
    EXPECT_NEAR(z.center[1] - aim / z.zoom, c.center[1] - aim / c.zoom, 1e-4f);
    // On Wide only the zoom changes.
    EXPECT_EQ(zoom_about_aim(c, 0.0f, 2.0f), (Camera{{100.0f, 300.0f}, 2.0f}));
}

TEST(FitCameraToRect, Cases) {
    struct Case {
        const char* name;
        bool captions;
        VideoShape shape;
        BoardRect rect;
        float zoom;
        Camera expected;
    };
    const std::vector<Case> cases = {
        {"wide, fits: centred", false, VideoShape::Wide, {100, 100, 300, 200}, 1.0f, {{200, 150}, 1.0f}},
        {"wide, captions change nothing", true, VideoShape::Wide, {100, 100, 300, 200}, 2.0f, {{200, 150}, 2.0f}},
        // Tall: the rectangle's centre goes to the aim height, 96 units above the
        // camera centre at zoom 1; this one fits the safe area there.
        {"tall, fits: centre at the aim height", false, VideoShape::Tall, {0, 0, 100, 100}, 1.0f,
         {{50, 50.0f + 96.00002f}, 1.0f}},
        // 900 high at zoom 1: the safe area without captions (0.12..0.74 of
        // 1920) reaches 1006.8 below the rectangle's top, with captions only
        // 814.8: the camera moves down by 85.2 so that the caption band stays free.
        {"tall, no captions: fits", false, VideoShape::Tall, {0, 0, 100, 900}, 1.0f,
         {{50, 450.0f + 96.00002f}, 1.0f}},
        {"tall, captions: moved down", true, VideoShape::Tall, {0, 0, 100, 900}, 1.0f,
         {{50, 631.2f}, 1.0f}},
        // Wider than the safe span (0.1..0.9 of 1080 = 864): the safe area is
        // centred on the rectangle, which here is the camera centre itself.
        {"tall, too wide: centred", false, VideoShape::Tall, {-500, 0, 500, 100}, 1.0f,
         {{0, 50.0f + 96.00002f}, 1.0f}},
        // Taller than the safe span (1190.4): the safe area's centre (134.4
        // above the camera centre) is put on the rectangle's centre.
        {"tall, too tall: safe centre on the rectangle", false, VideoShape::Tall, {0, -2000, 100, 2000}, 1.0f,
         {{50, 134.4f}, 1.0f}},
        // Square with captions at zoom 2: the safe area spans y from 243 above
        // the aimed centre to 405 below that; a rectangle reaching past its
        // bottom moves the camera down just enough (by 22.2).
        {"square, captions, zoom 2, bottom edge", true, VideoShape::Square, {0, 0, 100, 390}, 2.0f,
         {{50, 228.0f}, 2.0f}},
    };
    for (const Case& c : cases) {
        const Camera got = fit_camera_to_rect(c.captions, c.shape, c.rect, c.zoom);
        EXPECT_EQ(got.zoom, c.expected.zoom) << c.name;
        EXPECT_NEAR(got.center[0], c.expected.center[0], 1e-3f) << c.name;
        EXPECT_NEAR(got.center[1], c.expected.center[1], 1e-3f) << c.name;
    }
}

TEST(FitCameraToRect, EveryRectangleThatFitsEndsInsideTheSafeArea) {
    // A sweep over positions and sizes: a rectangle that fits the safe area
    // ends inside it, moved no further than needed (it touches the edge it was
    // pushed from, or sits at the aim height).
    for (VideoShape shape : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square})
        for (bool captions : {false, true})
            for (float zoom : {0.3f, 1.0f, 1.5f})
                for (float x = -3000.0f; x <= 3000.0f; x += 750.0f)
                    for (float y = -2000.0f; y <= 2000.0f; y += 500.0f)
                        for (float w : {10.0f, 300.0f, 900.0f}) {
                            const BoardRect r{x, y, x + w, y + w * 0.5f};
                            const Camera c = fit_camera_to_rect(captions, shape, r, zoom);
                            const BoardRect s = safe_edges(c, shape, captions);
                            const float tol = 1e-3f * (1.0f + std::fabs(x) + std::fabs(y));
                            if (r.max_x - r.min_x <= s.max_x - s.min_x) {
                                EXPECT_GE(r.min_x, s.min_x - tol);
                                EXPECT_LE(r.max_x, s.max_x + tol);
                            } else {
                                EXPECT_NEAR((r.min_x + r.max_x) / 2, (s.min_x + s.max_x) / 2, tol);
                            }
                            if (r.max_y - r.min_y <= s.max_y - s.min_y) {
                                EXPECT_GE(r.min_y, s.min_y - tol);
                                EXPECT_LE(r.max_y, s.max_y + tol);
                                const float aimed = (r.min_y + r.max_y) / 2 + aim_offset(shape) / zoom;
                                const bool touches = std::fabs(r.min_y - s.min_y) <= tol ||
                                                     std::fabs(r.max_y - s.max_y) <= tol;
                                EXPECT_TRUE(std::fabs(c.center[1] - aimed) <= tol || touches);
                            }
                        }
}

TEST(CameraForElement, OwnCameraIsReturnedUnchanged) {
    Project p = default_project();
    p.elements.push_back(drawing_element("tree", {0, 0}));
    p.elements[0].camera = Camera{{5000.0f, -7000.0f}, 9.0f};  // far outside every clamp
    EXPECT_EQ(camera_for_element(p, 0, board_measure()), (Camera{{5000.0f, -7000.0f}, 9.0f}));
}

TEST(CameraForElement, AutomaticZoomPerShape) {
    struct Case {
        const char* name;
        VideoShape shape;
        bool captions;
        float w, h;
        float zoom;
    };
    const std::vector<Case> cases = {
        {"small: clamped to 1.5", VideoShape::Wide, false, 200, 100, 1.5f},
        {"zero size counts as 1 unit", VideoShape::Wide, false, 0, 0, 1.5f},
        // Wide keeps a twentieth of the frame clear on every side.
        {"wide: width decides", VideoShape::Wide, false, 2000, 500, (0.95f - 0.05f) * 1920.0f / (2.6f * 2000.0f)},
        {"wide: height decides", VideoShape::Wide, false, 500, 1000, (0.95f - 0.05f) * 1080.0f / (2.6f * 1000.0f)},
        {"wide with captions", VideoShape::Wide, true, 500, 1000, (0.84f - 0.05f) * 1080.0f / (2.6f * 1000.0f)},
        {"huge: clamped to 0.25", VideoShape::Wide, false, 10000, 100, 0.25f},
        {"tall: safe width", VideoShape::Tall, false, 1000, 100, (0.9f - 0.1f) * 1080.0f / (1.35f * 1000.0f)},
        {"tall: safe height", VideoShape::Tall, false, 100, 1000, (0.74f - 0.12f) * 1920.0f / (1.35f * 1000.0f)},
        {"tall with captions", VideoShape::Tall, true, 100, 1000, (0.64f - 0.12f) * 1920.0f / (1.35f * 1000.0f)},
        {"square", VideoShape::Square, false, 800, 300, (0.95f - 0.05f) * 1080.0f / (1.6f * 800.0f)},
        {"square with captions", VideoShape::Square, true, 300, 800, (0.8f - 0.05f) * 1080.0f / (1.6f * 800.0f)},
        {"negative size counts as its magnitude", VideoShape::Wide, false, -2000, -500,
         (0.95f - 0.05f) * 1920.0f / (2.6f * 2000.0f)},
    };
    for (const Case& c : cases) {
        Project p = default_project();
        p.shape = c.shape;
        p.captions = c.captions;
        p.elements.push_back(drawing_element("tree", {300.0f, -200.0f}));
        const Camera cam = camera_for_element(p, 0, fixed_size(c.w, c.h));
        EXPECT_EQ(cam.zoom, c.zoom) << c.name;
        const float hw = std::fabs(c.w) / 2, hh = std::fabs(c.h) / 2;
        EXPECT_EQ(cam, fit_camera_to_rect(c.captions, c.shape, {300.0f - hw, -200.0f - hh, 300.0f + hw, -200.0f + hh},
                                          c.zoom))
            << c.name;
    }
}

TEST(OverviewCamera, FramesWhatStaysOnTheBoard) {
    Project p = default_project();
    EXPECT_EQ(overview_camera(p, board_measure()), (Camera{{0.0f, 0.0f}, 1.0f}));

    const ElementSizeFn size = fixed_size(200.0f, 100.0f);
    p.elements = {drawing_element("a", {-1000.0f, 0.0f}), drawing_element("b", {1000.0f, 400.0f}),
                  drawing_element("c", {5000.0f, 5000.0f})};
    p.elements[2].exit = Exit::FadeOut;
    // Union of a and b: x -1100..1100, y -50..450. Candidates 0.9 x 1920 /
    // (1.15 * 2200) and 0.9 x 1080 / (1.15 * 500): the width decides.
    const float zoom = (0.95f - 0.05f) * 1920.0f / (1.15f * 2200.0f);
    EXPECT_EQ(overview_camera(p, size), fit_camera_to_rect(false, VideoShape::Wide, {-1100, -50, 1100, 450}, zoom));

    // When everything leaves, everything is framed; the zoom never drops below 0.08.
    for (Element& e : p.elements) e.exit = Exit::Erase;
    EXPECT_EQ(overview_camera(p, size), fit_camera_to_rect(false, VideoShape::Wide, {-1100, -50, 5100, 5050},
                                                            (0.95f - 0.05f) * 1080.0f / (1.15f * 5100.0f)));
}

TEST(OverviewCamera, ZoomClampAndUnmeasurableElements) {
    Project p = default_project();
    p.shape = VideoShape::Square;
    p.captions = true;
    p.elements = {drawing_element("a", {0.0f, 0.0f}), drawing_element("b", {100.0f, 50.0f})};
    // Two small drawings: the zoom stops at 1.
    EXPECT_EQ(overview_camera(p, fixed_size(20, 20)).zoom, 1.0f);
    // A board far too large: the zoom stops at 0.08.
    EXPECT_EQ(overview_camera(p, fixed_size(100000, 100000)).zoom, 0.08f);
    // An element that cannot be measured does not spoil the union.
    const ElementSizeFn with_nan = [](const Element& e) {
        return std::get<DrawingKind>(e.kind).name == "b" ? Pair{std::nanf(""), std::nanf("")} : Pair{400.0f, 300.0f};
    };
    p.elements[1].pos = {100.0f, 50.0f};
    const Camera got = overview_camera(p, with_nan);
    Project only_a = p;
    only_a.elements.pop_back();
    EXPECT_EQ(got, overview_camera(only_a, fixed_size(400, 300)));
    EXPECT_FALSE(std::isnan(got.center[0]) || std::isnan(got.center[1]) || std::isnan(got.zoom));
}

TEST(CameraForElement, TextIsFramedByItsMeasuredBox) {
    Project p = default_project();
    p.shape = VideoShape::Tall;
    p.elements.push_back(text_element("A line of twenty-six chars", {0.0f, 0.0f}, 40.0f));
    const Camera cam = camera_for_element(p, 0, board_measure());
    // 26 characters x 0.55 x 40 = 572 wide, 48 high: the width decides.
    const float w = ovrane::model::testing::rotated_size(p.elements[0])[0];
    ASSERT_NEAR(w, 572.0f, 1e-3f);
    EXPECT_EQ(cam.zoom, (0.9f - 0.1f) * 1080.0f / (1.35f * w));
    const BoardRect s = safe_edges(cam, VideoShape::Tall, false);
    EXPECT_GE(-286.0f, s.min_x - 1e-3f);
    EXPECT_LE(286.0f, s.max_x + 1e-3f);
}
