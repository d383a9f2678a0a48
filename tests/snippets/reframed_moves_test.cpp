// The explain template made wide and reframed to the narrow shapes, watched
// through the timeline's camera a frame at a time: where reframing splits a
// wide shot into several views, or changes the move between two shots, the
// new move carries the picture across the frame no faster than the wide move
// it replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/camera.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"
#include "reframe/reframe.hpp"
#include "reframe/shape_table.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/templates.hpp"

namespace ovrane::snippets {
namespace {

using testing::measure;
using testing::shape_word;

constexpr float kFrame = 1.0f / 30.0f;

model::Project explain(model::VideoShape shape) {
    model::Project project = testing::empty_project(shape);
    EXPECT_TRUE(build_from_template(project, "explain", {}, measure()).has_value());
    return project;
}

bool camera_changes(const model::Project& project, std::size_t i) {
    return !model::cameras_match(*project.elements[i - 1].camera, *project.elements[i].camera);
}

// How fast the picture crosses the frame from one frame to the next: the
// fastest of the view's four edges, in pixels of a 1080p video a second.
float frame_speed(const model::Project& project, const model::Camera& a, const model::Camera& b) {
    const reframe::ShapeFrame frame = reframe::shape_frame(project.shape, project.captions);
    const reframe::Box va = reframe::camera_view(frame, a);
    const reframe::Box vb = reframe::camera_view(frame, b);
    const float per_x = frame.w / reframe::box_width(vb);
    const float per_y = frame.h / reframe::box_height(vb);
    const float most = std::max({std::fabs(vb.min_x - va.min_x) * per_x, std::fabs(vb.max_x - va.max_x) * per_x,
                                 std::fabs(vb.min_y - va.min_y) * per_y, std::fabs(vb.max_y - va.max_y) * per_y});
    return most / kFrame;
}

// The fastest frame of the camera's move to item i.
float peak_speed(const model::Project& project, std::size_t i) {
    const model::ElementSlot slot = model::element_slots(project.elements)[i];
    float most = 0.0f;
    model::Camera before = model::evaluate_timeline(project, measure(), slot.start).camera;
    for (float t = slot.start + kFrame; t < slot.draw_start + kFrame; t += kFrame) {
        const model::Camera now = model::evaluate_timeline(project, measure(), t).camera;
        most = std::max(most, frame_speed(project, before, now));
        before = now;
    }
    return most;
}

// The camera moves alone: the drift and the punch-in are the same in both
// videos and not what reframing times.
model::Project moves_only(model::Project project) {
    project.camera_drift = false;
    project.punch_in = false;
    return project;
}

TEST(ReframedMoves, NoMoveIsFasterThanTheWideMoveItReplaces) {
    const model::Project wide = moves_only(explain(model::VideoShape::Wide));
    for (const model::VideoShape shape : {model::VideoShape::Tall, model::VideoShape::Square}) {
        const model::Project narrow = moves_only(reframe::reframe_project(wide, shape, measure()));
        ASSERT_EQ(narrow.elements.size(), wide.elements.size());
        int split = 0;  // moves inside what the wide video shows as one view
        for (std::size_t i = 1; i < narrow.elements.size(); ++i) {
            if (!camera_changes(narrow, i)) continue;
            // The wide move: to this item, or, where the wide view holds, into its shot.
            std::size_t replaced = i;
            while (replaced > 1 && !camera_changes(wide, replaced)) --replaced;
            if (replaced != i) ++split;
            const float allowed = peak_speed(wide, replaced);
            const float speed = peak_speed(narrow, i);
            EXPECT_LE(speed, allowed * 1.05f)
                << shape_word(shape) << ": the move to item " << i << " (" << narrow.elements[i].move_secs
                << " s) crosses the frame at " << speed << " px/s, the wide move to item " << replaced << " at "
                << allowed;
            EXPECT_GE(narrow.elements[i].move_secs, 0.45f) << shape_word(shape) << ": item " << i;
        }
        if (shape == model::VideoShape::Tall) {
            EXPECT_GE(split, 3) << "the flow is no longer split into views";
        }
    }
}

// The longest run of frames, from the first drawing on, in which the view
// shows nothing drawn: no item that has begun and not left overlaps it.
int longest_empty_run(const model::Project& project, float& at) {
    const reframe::ShapeFrame frame = reframe::shape_frame(project.shape, project.captions);
    const float start = model::element_slots(project.elements).front().draw_start + kFrame;
    const float end = model::timeline_duration(project);
    std::vector<reframe::Box> boxes;
    for (const model::Element& e : project.elements) boxes.push_back(model::element_rect(e, measure()));
    int run = 0;
    int longest = 0;
    for (float t = start; t < end; t += kFrame) {
        const model::TimelineState state = model::evaluate_timeline(project, measure(), t);
        const reframe::Box view = reframe::camera_view(frame, state.camera);
        bool shown = false;
        for (std::size_t j = 0; j < boxes.size() && !shown; ++j)
            shown = state.progress[j] > 0.0f && state.exit_progress[j] < 1.0f && reframe::boxes_overlap(boxes[j], view);
        run = shown ? 0 : run + 1;
        if (run > longest) {
            longest = run;
            at = t;
        }
    }
    return longest;
}

TEST(ReframedMoves, NoLongerEmptyBetweenTwoShotsThanTheWideVideo) {
    // The move between two shots lands on the next shot's view before its
    // first item is drawn: the wide video itself shows an empty board for a
    // few frames there (at most 0.15 s). A reframed video, whose narrower
    // views leave the earlier shot sooner, shows it no longer.
    const model::Project wide = explain(model::VideoShape::Wide);
    float at = 0.0f;
    const int wide_run = longest_empty_run(wide, at);
    EXPECT_LE(wide_run, 4) << "at " << at << " s";
    for (const model::VideoShape shape : {model::VideoShape::Tall, model::VideoShape::Square}) {
        const model::Project narrow = reframe::reframe_project(wide, shape, measure());
        const int run = longest_empty_run(narrow, at);
        EXPECT_LE(run, wide_run) << shape_word(shape) << ": " << run << " empty frames up to " << at << " s";
    }
}

}  // namespace
}  // namespace ovrane::snippets
