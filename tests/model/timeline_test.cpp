#include "model/timeline.hpp"

#include "board_measure.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ovrane::model;
using ovrane::model::testing::board_measure;
using ovrane::model::testing::drawing_element;
using ovrane::model::testing::text_element;
using ovrane::model::testing::timed;

namespace {

// Two drawings with cameras of their own. Element 0: move 0..1, draw 1..3,
// pause 3..4; element 1: move 4..5, draw 5..7, pause 7..8.
Project two_shots(Camera a = {{0, 0}, 1.0f}, Camera b = {{960, 0}, 1.0f}) {
    Project p = default_project();
    p.camera_drift = false;
    p.punch_in = false;
    p.zoom_out_at_end = false;
    p.elements = {timed(drawing_element("a", {0, 0}), 1.0f, 2.0f, 1.0f),
                  timed(drawing_element("b", {960, 0}), 1.0f, 2.0f, 1.0f)};
    p.elements[0].camera = a;
    p.elements[1].camera = b;
    return p;
}

TimelineState at(const Project& p, float t) { return evaluate_timeline(p, board_measure(), t); }

}  // namespace

TEST(Timeline, EmptyProject) {
    const TimelineState s = at(default_project(), 3.0f);
    EXPECT_EQ(s.camera, (Camera{{0, 0}, 1.0f}));
    EXPECT_FALSE(s.active);
    EXPECT_TRUE(s.progress.empty() && s.exit_progress.empty() && s.since_drawn.empty() && s.glide_from.empty());
}

TEST(Timeline, PhasesAndProgress) {
    Project p = two_shots();
    p.elements[0].exit = Exit::FadeOut;
    struct Case {
        float t;
        std::optional<std::size_t> active;
        std::vector<float> progress, exit_progress, since_drawn;
    };
    const std::vector<Case> cases = {
        {-1.0f, std::nullopt, {0, 0}, {0, 0}, {0, 0}},
        {0.5f, std::nullopt, {0, 0}, {0, 0}, {0, 0}},
        {1.0f, 0, {0, 0}, {0, 0}, {0, 0}},  // exactly at the draw start: active at 0
        {2.0f, 0, {0.5f, 0}, {0, 0}, {0, 0}},
        {3.0f, std::nullopt, {1, 0}, {0, 0}, {0, 0}},  // exactly at the draw end: pausing
        {3.5f, std::nullopt, {1, 0}, {0, 0}, {0.5f, 0}},
        {4.0f, std::nullopt, {1, 0}, {0, 0}, {1.0f, 0}},  // the exit starts after the slot end
        {4.3f, std::nullopt, {1, 0}, {0.5f, 0}, {1.3f, 0}},
        {5.5f, 1, {1, 0.25f}, {1, 0}, {2.5f, 0}},
        {7.5f, std::nullopt, {1, 1}, {1, 0}, {4.5f, 0.5f}},
        {30.0f, std::nullopt, {1, 1}, {1, 0}, {27.0f, 23.0f}},
    };
    for (const Case& c : cases) {
        const TimelineState s = at(p, c.t);
        EXPECT_EQ(s.active, c.active) << c.t;
        ASSERT_EQ(s.progress.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(s.progress[i], c.progress[i], 1e-6f) << c.t << " element " << i;
            EXPECT_NEAR(s.exit_progress[i], c.exit_progress[i], 1e-5f) << c.t << " element " << i;
            EXPECT_NEAR(s.since_drawn[i], c.since_drawn[i], 1e-5f) << c.t << " element " << i;
        }
        EXPECT_EQ(s.glide_from, (std::vector<std::optional<std::size_t>>{std::nullopt, std::nullopt}));
    }
}

TEST(Timeline, ElementWithoutDrawTimeIsNeverActive) {
    Project p = two_shots();
    p.elements[1].draw_secs = 0.0f;  // move 4..5, pause 5..6
    for (float t = 0.0f; t < 8.0f; t += 0.125f) {
        const TimelineState s = at(p, t);
        EXPECT_NE(s.active, std::optional<std::size_t>(1)) << t;
        EXPECT_EQ(s.progress[1], t >= 5.0f ? 1.0f : 0.0f) << t;
    }
}

TEST(Timeline, CameraBeforeTheFirstDrawIsTheFirstCamera) {
    Project p = two_shots({{10, 20}, 1.3f});
    p.camera_drift = true;
    p.shape = VideoShape::Tall;
    for (float t : {-5.0f, 0.0f, 0.999f}) EXPECT_EQ(at(p, t).camera, (Camera{{10, 20}, 1.3f})) << t;
}

TEST(Timeline, DriftOverARunOfSharedCameras) {
    // Elements 0 and 1 share one camera: one run from 1 (first draw start) to
    // 8 (second slot end), over which the view pushes in to 1.06. Element 2's
    // move leaves from the fully drifted view.
    Project p = two_shots({{0, 0}, 1.0f}, {{0.5f, -0.5f}, 1.0005f});
    p.camera_drift = true;
    p.shape = VideoShape::Tall;  // the aim point keeps its place while zooming
    p.elements.push_back(timed(drawing_element("c", {2000, 0}), 1.0f, 1.0f, 1.0f));
    p.elements[2].camera = Camera{{2000, 0}, 1.0f};
    p.camera_style = CameraStyle::Smooth;
    p.motion = Motion::Calm;
    const float aim = aim_offset(VideoShape::Tall);

    const std::vector<CameraRun> runs =
        camera_runs(std::vector<Camera>{*p.elements[0].camera, *p.elements[1].camera, *p.elements[2].camera},
                    element_slots(p.elements));
    EXPECT_EQ(runs, (std::vector<CameraRun>{{1, 8}, {1, 8}, {9, 11}}));
    EXPECT_EQ(drift_zoom(runs, 0, 0.06f, 1.0f), 1.0f);
    EXPECT_EQ(drift_zoom(runs, 1, 0.06f, 4.5f), 1.03f);  // halfway through the run
    EXPECT_EQ(drift_zoom(runs, 1, 0.06f, 8.0f), 1.06f);
    EXPECT_EQ(drift_zoom(runs, 1, 0.06f, 50.0f), 1.06f);
    EXPECT_EQ(drift_zoom(runs, 1, 0.0f, 4.5f), 1.0f);

    // Inside the run the camera is the element's camera, drifted about the aim point.
    EXPECT_EQ(at(p, 1.0f).camera, *p.elements[0].camera);
    EXPECT_EQ(at(p, 2.0f).camera, zoom_about_aim(*p.elements[0].camera, aim, 1.0f * drift_zoom(runs, 0, 0.06f, 2.0f)));
    // Element 1's move (4..5): cameras match, so no travel, the drift goes on.
    EXPECT_EQ(at(p, 4.5f).camera, zoom_about_aim(*p.elements[1].camera, aim, 1.0005f * 1.03f));
    EXPECT_NEAR(at(p, 7.999f).camera.zoom, 1.0005f * 1.06f, 1e-5f);
    // Element 2's move starts from that 1.06 view.
    const Camera departure = zoom_about_aim(*p.elements[1].camera, aim, 1.0005f * 1.06f);
    const Camera first = at(p, 8.0f).camera;
    EXPECT_NEAR(first.zoom, departure.zoom, 1e-6f);
    EXPECT_NEAR(first.center[0], departure.center[0], 1e-4f);
    EXPECT_NEAR(first.center[1], departure.center[1], 1e-4f);
    // Without drift the same moment shows the plain camera.
    p.camera_drift = false;
    const Camera plain = at(p, 7.999f).camera;
    EXPECT_EQ(plain.zoom, 1.0005f);
    EXPECT_NEAR(plain.center[0], 0.5f, 1e-4f);
    EXPECT_NEAR(plain.center[1], -0.5f, 1e-4f);
}

TEST(Timeline, CutJumpsAtTheStartOfTheMove) {
    Project p = two_shots();
    p.camera_style = CameraStyle::Cut;
    p.camera_drift = true;
    p.motion = Motion::Bouncy;
    for (float t : {4.0f, 4.5f, 4.999f}) EXPECT_EQ(at(p, t).camera, *p.elements[1].camera) << t;
    EXPECT_EQ(at(p, 3.999f).camera.center, p.elements[0].camera->center);
}

TEST(Timeline, SmoothMoveAndOvershoot) {
    // Same zoom at both ends, so the zoom during the move is the overshoot alone.
    for (Motion motion : {Motion::Calm, Motion::Lively, Motion::Bouncy}) {
        Project p = two_shots({{0, 0}, 0.8f}, {{960, 0}, 0.8f});
        p.camera_style = CameraStyle::Smooth;
        p.motion = motion;
        float peak = 0.0f;
        float peak_u = 0.0f;
        for (int k = 0; k <= 1000; ++k) {
            const float u = static_cast<float>(k) / 1000.0f;
            const Camera c = at(p, 4.0f + u).camera;
            const float ratio = c.zoom / 0.8f;
            if (u <= 0.35f) {
                EXPECT_NEAR(ratio, 1.0f, 1e-6f) << u;  // no overshoot before 35 %
            }
            if (ratio > peak) {
                peak = ratio;
                peak_u = u;
            }
            const float s = u * u * (3.0f - 2.0f * u);
            EXPECT_NEAR(c.center[0], 960.0f * s, 2e-3f) << u;
        }
        const float amplitude = overshoot_amplitude(motion);
        EXPECT_NEAR(peak, 1.0f + amplitude, amplitude * 0.01f + 1e-6f) << stored_name(motion);
        if (amplitude > 0) {
            EXPECT_GT(peak_u, 0.35f);
        // The move ends exactly on the target.
        }
        EXPECT_EQ(at(p, 5.0f).camera, *p.elements[1].camera);
    }
    EXPECT_EQ(camera_overshoot(0.0f, 0.036f), 1.0f);
    EXPECT_EQ(camera_overshoot(0.35f, 0.036f), 1.0f);
    EXPECT_NEAR(camera_overshoot(1.0f, 0.036f), 1.0f, 1e-7f);
}

TEST(Timeline, SmoothZoomIsGeometric) {
    Project p = two_shots({{0, 0}, 0.5f}, {{960, 0}, 2.0f});
    p.camera_style = CameraStyle::Smooth;
    p.motion = Motion::Calm;
    // Halfway through the move the zoom is the geometric mean: 1.
    EXPECT_NEAR(at(p, 4.5f).camera.zoom, 1.0f, 1e-6f);
    EXPECT_NEAR(at(p, 4.5f).camera.center[0], 480.0f, 1e-3f);
}

TEST(Timeline, SwoopDipsOnLongMoves) {
    struct Case {
        float distance;
        float dip_at_half;  // zoom at u = 0.5 with both zooms 1, Calm
    };
    const std::vector<Case> cases = {
        {400.0f, 1.0f},            // m·d = 400 <= 0.25 x 1920: no dip
        {480.0f, 1.0f},            // exactly at the threshold
        {960.0f, 1.0f - 0.0875f},  // (0.5 - 0.25) x 0.35
        {2672.0f, 1.0f - 0.39958f},
        {3840.0f, 0.6f},           // capped at 40 %
        {20000.0f, 0.6f},
    };
    for (const Case& c : cases) {
        Project p = two_shots({{0, 0}, 1.0f}, {{c.distance, 0}, 1.0f});
        p.motion = Motion::Calm;
        p.camera_style = CameraStyle::Swoop;
        EXPECT_NEAR(at(p, 4.5f).camera.zoom, c.dip_at_half, 1e-3f) << c.distance;
        EXPECT_NEAR(at(p, 4.5f).camera.center[0], c.distance / 2, 1e-2f) << c.distance;
        // Short moves swoop exactly like smooth ones.
        if (c.dip_at_half == 1.0f) {
            Project smooth = p;
            smooth.camera_style = CameraStyle::Smooth;
            for (float t : {4.2f, 4.5f, 4.8f}) EXPECT_EQ(at(p, t).camera, at(smooth, t).camera) << c.distance;
        }
    }
    // The pull uses the smaller zoom: zoomed out far, the same distance dips less.
    Project p = two_shots({{0, 0}, 0.5f}, {{1920, 0}, 0.5f});
    p.motion = Motion::Calm;
    EXPECT_NEAR(at(p, 4.5f).camera.zoom, 0.5f * (1.0f - 0.0875f), 1e-4f);
}

TEST(Timeline, ClosingZoomOut) {
    Project p = two_shots({{0, 0}, 1.4f}, {{960, 0}, 1.4f});
    p.camera_drift = true;
    p.zoom_out_at_end = true;
    p.shape = VideoShape::Square;
    const Camera overview = overview_camera(p, board_measure());
    const Camera held = zoom_about_aim(*p.elements[1].camera, aim_offset(p.shape), 1.4f * 1.06f);
    const Camera start = at(p, 8.0f).camera;
    EXPECT_EQ(start.center, held.center);
    EXPECT_NEAR(start.zoom, held.zoom, 1e-6f);
    const Camera mid = at(p, 8.75f).camera;
    EXPECT_NEAR(mid.zoom, std::exp((std::log(held.zoom) + std::log(overview.zoom)) / 2), 1e-5f);
    EXPECT_NEAR(mid.center[0], (held.center[0] + overview.center[0]) / 2, 1e-3f);
    for (float t : {9.5f, 9.75f, 40.0f}) EXPECT_EQ(at(p, t).camera, overview) << t;
    // Without the zoom-out the last view holds, fully drifted.
    p.zoom_out_at_end = false;
    for (float t : {8.0f, 9.5f, 40.0f}) EXPECT_EQ(at(p, t).camera, held) << t;
}

TEST(Timeline, GlideSources) {
    auto glide = [](Element e) {
        e.reveal = Reveal::Glide;
        return e;
    };
    struct Case {
        const char* name;
        std::vector<Element> elements;
        std::vector<std::optional<std::size_t>> expected;
    };
    const auto none = std::nullopt;
    const std::vector<Case> cases = {
        {"nearest identical content",
         {text_element("Ideas grow", {}), text_element("Ideas grow", {}), drawing_element("x", {}),
          glide(text_element("Ideas  grow", {}))},
         {none, none, none, 1}},
        {"the first glide claims the source; the second takes the first copy",
         {text_element("Ideas grow", {}), glide(text_element("Ideas grow", {})), glide(text_element("Ideas grow", {}))},
         {none, 0, 1}},
        {"a source that leaves is passed over; then the most shared words",
         {text_element("Ideas grow fast", {}), text_element("big ideas grow", {}), text_element("ideas", {}),
          glide(text_element("Ideas grow fast", {}))},
         {none, none, none, 1}},
        {"shared words tie: the nearer wins",
         {text_element("ideas first", {}), text_element("ideas second", {}), drawing_element("d", {}),
          glide(text_element("ideas grow", {}))},
         {none, none, none, 1}},
        {"no shared word: nearest of the same kind",
         {text_element("alpha", {}), drawing_element("d", {}), text_element("beta", {}), drawing_element("e", {}),
          glide(text_element("gamma", {}))},
         {none, none, none, none, 2}},
        {"nothing of the same kind",
         {drawing_element("d", {}), glide(text_element("gamma", {}))}, {none, none}},
        {"a glide drawing finds its drawing",
         {drawing_element("tree", {}), drawing_element("rocket", {}), glide(drawing_element("tree", {}))},
         {none, none, 0}},
        {"the first element never glides", {glide(text_element("a", {}))}, {none}},
    };
    for (Case c : cases) {
        Project p = default_project();
        p.elements = c.elements;
        if (std::string(c.name).starts_with("a source that leaves")) p.elements[0].exit = Exit::FadeOut;
        EXPECT_EQ(at(p, 0.0f).glide_from, c.expected) << c.name;
    }

    // Two copies after one source, the first of which leaves: the second finds
    // no identical free source and falls back to shared words.
    Project p = default_project();
    p.elements = {text_element("Hello big world", {}), text_element("Big world tour", {}),
                  glide(text_element("Hello big world", {})), glide(text_element("Hello big world", {}))};
    p.elements[2].exit = Exit::FadeOut;
    EXPECT_EQ(at(p, 0.0f).glide_from, (std::vector<std::optional<std::size_t>>{none, none, 0, 1}));
}

TEST(Timeline, GlideSourceIsGoneOnceTheGlideStarts) {
    Project p = two_shots();
    p.elements[1].reveal = Reveal::Glide;
    p.elements[1].kind = DrawingKind{"a"};
    EXPECT_EQ(at(p, 5.0f).glide_from[1], std::optional<std::size_t>(0));
    EXPECT_EQ(at(p, 5.0f).exit_progress[0], 0.0f);  // progress still 0
    EXPECT_EQ(at(p, 5.001f).exit_progress[0], 1.0f);
    EXPECT_EQ(at(p, 30.0f).exit_progress[0], 1.0f);
    EXPECT_EQ(at(p, 4.5f).exit_progress[0], 0.0f);
}

TEST(PunchIn, Envelope) {
    struct Case {
        float e, settle, s;
    };
    for (const Case& c : {Case{0.0f, 0.12f, 0.0f}, Case{0.35f, 0.12f, 1.0f}, Case{0.8f, 0.0f, 1.0f},
                          Case{1.2499f, 0.05f, 1.0f}, Case{1.75f, 0.05f, 0.5f}, Case{2.25f, 0.12f, 0.0f},
                          Case{9.0f, 0.12f, 0.0f}})
        EXPECT_NEAR(punch_in_envelope(c.e, c.settle), c.s, 1e-6f) << c.e;
    // The rise settles past 1 before 0.35 s by about the settle amplitude.
    float peak = 0.0f;
    for (float e = 0.0f; e < 0.35f; e += 0.001f) peak = std::max(peak, punch_in_envelope(e, 0.12f));
    EXPECT_GT(peak, 1.05f);
    EXPECT_LT(peak, 1.13f);
}

namespace {

// One emphasised text in the middle of the board, framed by its own camera
// (so the numbers are easy); punch-in on, no drift.
Project punch_project(Pair pos, float width, Camera camera) {
    Project p = default_project();
    p.camera_drift = false;
    p.zoom_out_at_end = false;
    p.punch_in = true;
    p.motion = Motion::Calm;
    Element e;
    e.kind = ImageKind{"a.png", width, 50.0f};
    e.pos = pos;
    e.move_secs = 1.0f;
    e.draw_secs = 1.0f;
    e.pause_secs = 5.0f;
    e.emphasis = Emphasis::Pulse;
    e.camera = camera;
    p.elements = {e};
    return p;
}

}  // namespace

TEST(PunchIn, PushesInAboutTheElement) {
    const Camera own{{100.0f, 0.0f}, 1.0f};
    Project p = punch_project({400.0f, 100.0f}, 200.0f, own);
    // At 0.8 s after the draw end the envelope is 1: F = 1.045 on Wide.
    const Camera c = at(p, 2.8f).camera;
    EXPECT_EQ(c.zoom, 1.045f);
    EXPECT_NEAR(c.center[0], 400.0f - 300.0f / 1.045f, 1e-3f);
    EXPECT_NEAR(c.center[1], 100.0f - 100.0f / 1.045f, 1e-3f);
    // Before the draw end, and once it has faded, nothing.
    EXPECT_EQ(at(p, 1.5f).camera, own);
    EXPECT_EQ(at(p, 2.0f).camera, own);
    EXPECT_EQ(at(p, 4.3f).camera, own);
    // Emphases that do not punch in, an exit in progress, or the option off.
    for (Emphasis e : {Emphasis::None, Emphasis::Wiggle, Emphasis::Float}) {
        Project q = p;
        q.elements[0].emphasis = e;
        EXPECT_EQ(at(q, 2.8f).camera, own) << stored_name(e);
    }
    for (Emphasis e : {Emphasis::Underline, Emphasis::Circle, Emphasis::Highlight}) {
        Project q = p;
        q.elements[0].emphasis = e;
        EXPECT_EQ(at(q, 2.8f).camera.zoom, 1.045f) << stored_name(e);
    }
    Project off = p;
    off.punch_in = false;
    EXPECT_EQ(at(off, 2.8f).camera, own);
    Project leaving = p;
    leaving.elements[0].exit = Exit::FadeOut;
    leaving.elements[0].pause_secs = 0.5f;  // the exit starts 0.5 s after the draw end
    EXPECT_EQ(at(leaving, 2.4f).camera.zoom, 1.045f);
    EXPECT_EQ(at(leaving, 2.6f).camera, own);
}

TEST(PunchIn, StaysInsideTheSafeArea) {
    // Tall, own camera at the origin, zoom 1: the safe area spans x -432..432.
    // The pulse itself grows the element by 3 % on each side, so an element w
    // wide takes 0.53 w of room on each side of its centre. 400 wide at
    // x = 200: 212 against 232 of room on its right, F <= 1.094, above 1.09:
    // no limit. At x = 40 with a width of 800: 424 against 392, F would be
    // below 1: no punch-in at all. At x = 20 with a width of 760: 402.8
    // against 412, F = 412 / 402.8.
    struct Case {
        float x, width, factor;
    };
    for (const Case& c : {Case{200.0f, 400.0f, 1.09f}, Case{40.0f, 800.0f, 1.0f},
                          Case{20.0f, 760.0f, 412.0f / (0.53f * 760.0f)}, Case{500.0f, 10.0f, 1.0f}}) {
        Project p = punch_project({c.x, 0.0f}, c.width, Camera{{0.0f, 0.0f}, 1.0f});
        p.shape = VideoShape::Tall;
        const Camera cam = at(p, 2.8f).camera;
        EXPECT_NEAR(cam.zoom, c.factor, 1e-5f) << c.x;
        // An element that started inside the safe area is still inside it.
        const float right = cam.center[0] + 0.4f * 1080.0f / cam.zoom;
        if (c.x + c.width / 2 <= 432.0f) {
            EXPECT_LE(c.x + c.width / 2, right + 1e-3f) << c.x;
        }
    }
}

TEST(PunchIn, KeepsTheRestOfTheShotInsideTheSafeArea) {
    // Wide, one camera at zoom 1 on two pictures: the emphasised one in the
    // middle, the other reaching to 20 units inside the safe area's right
    // edge (864). Growing about the middle one carries the other's right edge
    // (844) out at F = 864 / 844: the punch-in stops there, short of 1.045.
    Project p = punch_project({0.0f, 0.0f}, 100.0f, Camera{{0.0f, 0.0f}, 1.0f});
    p.shape = VideoShape::Wide;
    Element other = p.elements[0];
    other.emphasis = Emphasis::None;
    other.pos = {744.0f, 0.0f};
    other.kind = ImageKind{"b.png", 200.0f, 50.0f};
    other.pause_secs = 0.1f;
    p.elements.insert(p.elements.begin(), other);
    p.elements[1].move_secs = 0.0f;
    // The other draws 1..2 and pauses to 2.1; the emphasised one draws 2.1..3.1
    // and is fully pushed in 0.35 s after.
    const float t = 3.1f + 0.8f;
    EXPECT_NEAR(at(p, t).camera.zoom, 864.0f / 844.0f, 1e-5f);

    // A picture of another shot (its own camera elsewhere) does not hold it.
    p.elements[0].camera = Camera{{5000.0f, 0.0f}, 1.0f};
    EXPECT_NEAR(at(p, t).camera.zoom, 1.045f, 1e-5f);
}

TEST(Drift, HeldToTheRoomItsShotHas) {
    // Wide, zoom 1: a picture 1680 wide fills all but 48 units of the safe
    // width (1728): the drift about the centre may reach 1728 / 1680, not 1.06.
    // A small one gets the full drift.
    for (const auto& [width, top] : {std::pair{1680.0f, 1728.0f / 1680.0f}, std::pair{400.0f, 1.06f}}) {
        Project p = punch_project({0.0f, 0.0f}, width, Camera{{0.0f, 0.0f}, 1.0f});
        p.elements[0].emphasis = Emphasis::None;
        p.camera_drift = true;
        // The run ends with the slot: 1 s move, 1 s draw, 5 s pause.
        EXPECT_NEAR(at(p, 6.999f).camera.zoom, top, 1e-4f) << width;
        EXPECT_NEAR(at(p, 7.5f).camera.zoom, top, 1e-4f) << width;  // held at the end
    }
}

TEST(Drift, AndPunchInKeepWhatEarlierShotsLeftInViewClearOfTheEdge) {
    // Wide, a later shot's camera at the origin at zoom 1 over a picture 100
    // wide of its own; an earlier shot (its camera far off) left a picture 200
    // wide reaching towards the right edge (960), or 3 % of the frame in from
    // it (902.4). Pushing in about the centre, by drift (1.06 at most) or
    // punch-in (1.045), takes that picture's right edge out by the zoom: up to
    // 902.4 and no further. One already nearer the edge is not pushed at all;
    // one the view cuts, or that has gone, does not hold the camera back.
    struct Case {
        const char* what;
        float right;  // the earlier picture's right edge
        Exit exit;
        float drift;  // the zoom the drift reaches
        float punch;  // the zoom the punch-in reaches
    };
    const Case cases[] = {
        {"clear, with room", 800.0f, Exit::Stay, 1.06f, 1.045f},
        {"clear, with a little room", 880.0f, Exit::Stay, 902.4f / 880.0f, 902.4f / 880.0f},
        {"whole but nearer the edge", 930.0f, Exit::Stay, 1.0f, 1.0f},
        {"cut by the edge", 1000.0f, Exit::Stay, 1.06f, 1.045f},
        {"gone before the shot", 880.0f, Exit::FadeOut, 1.06f, 1.045f},
    };
    for (const Case& c : cases) {
        // The earlier picture draws 0..0.5 and leaves at once when it does not
        // stay; the later one moves 0.5..1.5, draws 1.5..2.5, pauses to 7.5.
        Project p = punch_project({0.0f, 0.0f}, 100.0f, Camera{{0.0f, 0.0f}, 1.0f});
        Element earlier = p.elements[0];
        earlier.emphasis = Emphasis::None;
        earlier.kind = ImageKind{"b.png", 200.0f, 50.0f};
        earlier.pos = {c.right - 100.0f, 0.0f};
        earlier.camera = Camera{{-5000.0f, 0.0f}, 1.0f};
        earlier.move_secs = 0.0f;
        earlier.draw_secs = 0.5f;
        earlier.pause_secs = 0.0f;
        earlier.exit = c.exit;
        p.elements.insert(p.elements.begin(), earlier);
        // Fully pushed in 0.35 s after the draw end, let go after 2.25 s.
        EXPECT_NEAR(at(p, 3.3f).camera.zoom, c.punch, 1e-4f) << c.what;
        EXPECT_EQ(at(p, 5.0f).camera, (Camera{{0.0f, 0.0f}, 1.0f})) << c.what;
        // The drift alone, held fully drifted once the last slot is over.
        p.punch_in = false;
        p.camera_drift = true;
        EXPECT_NEAR(at(p, 8.0f).camera.zoom, c.drift, 1e-4f) << c.what;
    }
}

TEST(PunchIn, LargestEnvelopeWinsAndLaterOnATie) {
    // Two emphasised drawings share one camera; the later one finished drawing
    // more recently. While the earlier is at full strength and the later still
    // rising, the earlier wins; when both are at full strength, the later.
    Project p = default_project();
    p.camera_drift = false;
    p.zoom_out_at_end = false;
    p.motion = Motion::Calm;
    p.elements = {timed(drawing_element("a", {-300, 0}), 0.0f, 1.0f, 0.1f),
                  timed(drawing_element("b", {300, 0}), 0.0f, 0.5f, 5.0f)};
    for (Element& e : p.elements) {
        e.emphasis = Emphasis::Circle;
        e.camera = Camera{{0, 0}, 1.0f};
    }
    // a draws 0..1, b 1.1..1.6. t = 1.7: a has e = 0.7 (S = 1), b has e = 0.1
    // (S < 1): a wins.
    EXPECT_NEAR(at(p, 1.7f).camera.center[0], -300.0f + 300.0f / 1.045f, 1e-3f);
    // t = 2.1: a has e = 1.1, b has e = 0.5, both S = 1: the later, b, wins.
    EXPECT_NEAR(at(p, 2.1f).camera.center[0], 300.0f - 300.0f / 1.045f, 1e-3f);
    // t = 2.5: a is fading (S < 1), b still at 1.
    EXPECT_NEAR(at(p, 2.5f).camera.center[0], 300.0f - 300.0f / 1.045f, 1e-3f);
}

// The cameras are planned once per layout and kept between evaluations: a
// change to anything they are made from shows in the very next frame, as the
// camera a fresh look at the changed project gives.
TEST(Timeline, ACameraFollowsAChangedLayoutAtOnce) {
    struct Change {
        const char* name;
        void (*apply)(Project&);
    };
    const Change changes[] = {
        {"the item moves", [](Project& p) { p.elements[1].pos = {400.0f, 300.0f}; }},
        {"the item grows", [](Project& p) { p.elements[1].scale = 2.0f; }},
        {"an earlier item moves", [](Project& p) { p.elements[0].pos = {-200.0f, 20.0f}; }},
        {"an earlier item goes before it", [](Project& p) { p.elements[0].exit = Exit::FadeOut; }},
        {"the captions come on", [](Project& p) { p.captions = true; }},
        {"the shape changes", [](Project& p) { p.shape = VideoShape::Tall; }},
        {"the item gets its own camera", [](Project& p) { p.elements[1].camera = Camera{{10.0f, 20.0f}, 0.7f}; }},
    };
    for (const Change& change : changes) {
        Project p = default_project();
        p.camera_drift = false;
        p.punch_in = false;
        p.zoom_out_at_end = false;
        p.elements = {timed(text_element("Pay yourself first", {0, -260}), 1.0f, 1.0f, 1.0f),
                      timed(drawing_element("coin", {0, 60}), 1.0f, 1.0f, 1.0f)};
        const float t = 5.5f;  // item 1's pause
        const Camera before = at(p, t).camera;
        ASSERT_EQ(before, camera_for_element(p, 1, board_measure())) << change.name;
        change.apply(p);
        const Camera after = at(p, t).camera;
        EXPECT_EQ(after, camera_for_element(p, 1, board_measure())) << change.name;
        EXPECT_NE(after, before) << change.name;
    }
}
