// Sampling the timeline every millisecond: the camera never jumps except where
// a Cut asks for it, and after the closing zoom-out it is the overview camera.
#include "model/project_file.hpp"
#include "model/timeline.hpp"

#include "board_measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <tuple>

using namespace ovrane::model;
using ovrane::model::testing::board_measure;

namespace {

Project load_fixture(const std::string& name) {
    std::ifstream in(std::string(OVRANE_FIXTURES) + "/model/timeline/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = parse_project_json(ss.str());
    if (!parsed) ADD_FAILURE() << name << ": " << parsed.error().display();
    return parsed ? *parsed : Project{};
}

// How far the camera moved between two samples: board units of the centre
// and the change of the zoom's logarithm.
struct Step {
    float centre = 0.0f;
    float zoom = 0.0f;
};

Step step(const Camera& a, const Camera& b) {
    return {std::hypot(b.center[0] - a.center[0], b.center[1] - a.center[1]), std::fabs(std::log(b.zoom / a.zoom))};
}

// A step that stays this large between two neighbouring 32-bit times is a jump.
// The fastest legitimate motion in the fixtures moves the centre a few units
// and the log-zoom about 0.01 per millisecond, i.e. hundredths of that over
// the few microseconds between neighbouring times.
constexpr Step kJump{0.25f, 0.0005f};
// Steps below this per millisecond need no closer look.
constexpr Step kCoarse{0.5f, 0.001f};

bool exceeds(const Step& s, const Step& limit) { return s.centre > limit.centre || s.zoom > limit.zoom; }

struct Variant {
    const char* name;
    bool drift;
    Motion motion;
    bool flip_captions;
    bool punch_in;
    bool zoom_out;
};

const Variant kVariants[] = {
    {"DriftLively", true, Motion::Lively, false, true, true},
    {"StillBouncy", false, Motion::Bouncy, true, true, true},
    {"CalmHold", true, Motion::Calm, false, false, false},
};

using Param = std::tuple<const char*, CameraStyle, VideoShape, int>;

class TimelineContinuity : public ::testing::TestWithParam<Param> {};

TEST_P(TimelineContinuity, CameraIsContinuousExceptAtCuts) {
    const auto [fixture, style, shape, variant_index] = GetParam();
    const Variant& v = kVariants[variant_index];
    Project p = load_fixture(fixture);
    ASSERT_GE(p.elements.size(), 6u);
    p.camera_style = style;
    p.shape = shape;
    p.camera_drift = v.drift;
    p.motion = v.motion;
    p.punch_in = v.punch_in;
    p.zoom_out_at_end = v.zoom_out;
    if (v.flip_captions) p.captions = !p.captions;

    const ElementSizeFn& size = board_measure();
    const std::vector<ElementSlot> slots = element_slots(p.elements);
    std::vector<Camera> cameras;
    for (std::size_t i = 0; i < p.elements.size(); ++i) cameras.push_back(camera_for_element(p, i, size));

    // Where a Cut may jump: the start of every move between differing cameras.
    std::vector<float> cut_points;
    for (std::size_t i = 1; i < p.elements.size(); ++i)
        if (!cameras_match(cameras[i - 1], cameras[i])) cut_points.push_back(slots[i].start);
    ASSERT_FALSE(cut_points.empty());

    auto camera_at = [&](float t) { return evaluate_timeline(p, size, t).camera; };

    // Narrows [lo, hi] by bisection onto its largest step, down to
    // neighbouring times; returns that final interval.
    auto localise = [&](float lo, float hi, Camera clo, Camera chi) {
        for (;;) {
            const float mid = lo + (hi - lo) / 2.0f;
            if (mid <= lo || mid >= hi) return std::tuple{lo, hi, step(clo, chi)};
            const Camera cmid = camera_at(mid);
            const Step left = step(clo, cmid);
            const Step right = step(cmid, chi);
            if (left.centre + left.zoom * 1000.0f >= right.centre + right.zoom * 1000.0f) {
                hi = mid;
                chi = cmid;
            } else {
                lo = mid;
                clo = cmid;
            }
        }
    };

    const float end = slots.back().end;
    const float length = timeline_duration(p);
    // The punch-in has let go of every emphasised element by then.
    float settled = end + 1.5f;
    for (std::size_t i = 0; i < p.elements.size(); ++i)
        if (p.elements[i].emphasis != Emphasis::None) settled = std::max(settled, slots[i].draw_end + 2.25f);
    const Camera last = cameras.back();
    const Camera held = zoom_about_aim(last, aim_offset(p.shape), last.zoom * (v.drift ? 1.06f : 1.0f));
    const Camera overview = overview_camera(p, size);

    std::size_t jumps = 0;
    std::size_t closing_samples = 0;
    const int samples = static_cast<int>((std::max(length, settled + 0.5f) + 1.0f) * 1000.0f);
    float t0 = -0.5f;
    Camera c0 = camera_at(t0);
    for (int k = 1; k <= samples; ++k) {
        const float t1 = -0.5f + static_cast<float>(k) / 1000.0f;
        const Camera c1 = camera_at(t1);
        ASSERT_TRUE(std::isfinite(c1.center[0]) && std::isfinite(c1.center[1]) && c1.zoom > 0.0f) << t1;
        if (exceeds(step(c0, c1), kCoarse)) {
            const auto [lo, hi, s] = localise(t0, t1, c0, c1);
            if (exceeds(s, kJump)) {
                const bool at_cut =
                    style == CameraStyle::Cut && std::any_of(cut_points.begin(), cut_points.end(),
                                                             [&](float c) { return lo < c && c <= hi; });
                EXPECT_TRUE(at_cut) << "camera jumps by " << s.centre << " units, log-zoom " << s.zoom
                                    << " between t=" << lo << " and " << hi;
                jumps += at_cut ? 1 : 0;
            }
        }
        if (t1 >= settled) {
            ++closing_samples;
            EXPECT_EQ(c1, v.zoom_out ? overview : held) << "t=" << t1;
        }
        t0 = t1;
        c0 = c1;
    }
    EXPECT_GT(closing_samples, 100u);
    // The sampling sees the cuts it excuses: a Cut jumps at every such move.
    if (style == CameraStyle::Cut) {
        EXPECT_EQ(jumps, cut_points.size());
    }
}

std::string param_name(const ::testing::TestParamInfo<Param>& info) {
    const auto [fixture, style, shape, variant] = info.param;
    std::string f = fixture;
    f = f.substr(0, f.find('.'));
    return f + "_" + std::string(stored_name(style)) + "_" + std::string(stored_name(shape)) + "_" +
           kVariants[variant].name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TimelineContinuity,
                         ::testing::Combine(::testing::Values("tour.strovel", "stack.strovel"),
                                            ::testing::Values(CameraStyle::Swoop, CameraStyle::Smooth,
                                                              CameraStyle::Cut),
                                            ::testing::Values(VideoShape::Wide, VideoShape::Tall,
                                                              VideoShape::Square),
                                            ::testing::Values(0, 1, 2)),
                         param_name);

}  // namespace
