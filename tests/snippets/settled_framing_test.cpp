// Through the whole settled part of every shot (its items drawing and
// pausing, after the camera's move), the camera the video has at that moment
// (drift and punch-in included) keeps every item of the shot that is on the
// board inside the safe area, marks included: for every template built in
// each shape, and built wide and reframed to tall and square.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/camera.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"
#include "reframe/reframe.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/templates.hpp"

namespace ovrane::snippets {
namespace {

using testing::measure;
using testing::shape_word;

constexpr float kStep = 1.0f / 30.0f;  // every frame of a 30 fps video
constexpr float kTolerance = 1.0f;     // board units

struct Count {
    int items = 0;     // items checked (each at every frame of its shot's settled part)
    int outside = 0;   // items found outside at some frame
};

// The safe area seen through `camera`, in board units.
model::BoardRect safe_rect(const model::Project& project, const model::Camera& camera) {
    const model::ShapeFraming& f = model::shape_framing(project.shape);
    const model::SafeArea& s = model::safe_area(project.shape, project.captions);
    const float left = camera.center[0] + (s.x0 - 0.5f) * f.frame_w / camera.zoom;
    const float top = camera.center[1] + (s.y0 - 0.5f) * f.frame_h / camera.zoom;
    return {left, top, left + (s.x1 - s.x0) * f.frame_w / camera.zoom, top + (s.y1 - s.y0) * f.frame_h / camera.zoom};
}

std::string describe(const model::BoardRect& r) {
    return "(" + std::to_string(int(r.min_x)) + ", " + std::to_string(int(r.min_y)) + ")-(" +
           std::to_string(int(r.max_x)) + ", " + std::to_string(int(r.max_y)) + ")";
}

bool inside(const model::BoardRect& r, const model::BoardRect& area) {
    return r.min_x >= area.min_x - kTolerance && r.max_x <= area.max_x + kTolerance &&
           r.min_y >= area.min_y - kTolerance && r.max_y <= area.max_y + kTolerance;
}

void check_settled(const std::string& what, const model::Project& project, Count& count,
                   std::vector<std::string>& failures) {
    const std::vector<model::ElementSlot> slots = model::element_slots(project.elements);
    const std::size_t n = project.elements.size();
    std::vector<model::BoardRect> inks;
    for (const model::Element& e : project.elements) inks.push_back(model::element_ink_rect(e, measure()(e)));
    std::vector<bool> found(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const model::Element& shown = project.elements[i];
        for (float t = slots[i].draw_start; t < slots[i].end; t += kStep) {
            const model::TimelineState state = model::evaluate_timeline(project, measure(), t);
            const model::BoardRect area = safe_rect(project, state.camera);
            for (std::size_t j = 0; j < n; ++j) {
                const model::Element& e = project.elements[j];
                const bool same_shot = e.camera && shown.camera && model::cameras_match(*e.camera, *shown.camera);
                if (!same_shot || !(state.progress[j] > 0.0f) || state.exit_progress[j] > 0.0f || found[j]) continue;
                if (inside(inks[j], area)) continue;
                found[j] = true;
                failures.push_back(what + ": item " + std::to_string(j) + " leaves the safe area at " +
                                   std::to_string(t) + " s: its ink " + describe(inks[j]) + ", the safe area " +
                                   describe(area) + " (camera zoom " + std::to_string(state.camera.zoom) + ")");
            }
        }
    }
    count.items += static_cast<int>(n);
    for (bool f : found) count.outside += f ? 1 : 0;
}

TEST(SettledFraming, EveryTemplateShotStaysInsideTheSafeAreaAtEveryFrame) {
    std::vector<std::string> failures;
    for (const model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square}) {
        Count made;
        Count reframed;
        for (const TemplateDef& def : TEMPLATES) {
            model::Project project = testing::empty_project(shape);
            ASSERT_TRUE(build_from_template(project, def.id, {}, measure()).has_value()) << def.id;
            // The look every template sets: drift and punch-in on.
            ASSERT_TRUE(project.camera_drift && project.punch_in);
            check_settled(std::string(def.id) + " made " + shape_word(shape), project, made, failures);
            if (shape == model::VideoShape::Wide) continue;
            model::Project wide = testing::empty_project(model::VideoShape::Wide);
            ASSERT_TRUE(build_from_template(wide, def.id, {}, measure()).has_value()) << def.id;
            check_settled(std::string(def.id) + " wide reframed to " + shape_word(shape),
                          reframe::reframe_project(wide, shape, measure()), reframed, failures);
        }
        std::printf("%s: %d items made there, %d outside; %d reframed from wide, %d outside\n", shape_word(shape),
                    made.items, made.outside, reframed.items, reframed.outside);
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace ovrane::snippets
