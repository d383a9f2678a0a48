#include "reframe/move_pace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "model/timeline.hpp"
#include "model/timing.hpp"

namespace ovrane::reframe {

namespace {

// The shortest move a new view gets, and how the move's time is sampled.
constexpr float kMinMoveSecs = 0.45f;
constexpr float kSampleSecs = 1.0f / 60.0f;
// What the previous item's pause may lend, and what the shot's last pause keeps.
constexpr float kPauseLent = 0.5f;
constexpr float kPauseKept = 0.5f;

bool camera_changes(const model::Project& project, std::size_t i) {
    const auto& a = project.elements[i - 1].camera;
    const auto& b = project.elements[i].camera;
    if (!a || !b) return a.has_value() != b.has_value();
    return !model::cameras_match(*a, *b);
}

// Sizes measured once: the timeline is evaluated many times over.
model::ElementSizeFn cached_measure(const model::Project& project, const model::ElementSizeFn& measure) {
    auto sizes = std::make_shared<std::vector<model::Pair>>();
    for (const model::Element& e : project.elements) sizes->push_back(measure(e));
    const model::Element* first = project.elements.data();
    return [sizes, first, measure](const model::Element& e) -> model::Pair {
        const auto i = static_cast<std::size_t>(&e - first);
        return i < sizes->size() ? (*sizes)[i] : measure(e);
    };
}

model::Project moves_only(const model::Project& project) {
    model::Project out = model::clone_project(project);
    out.camera_drift = false;
    out.punch_in = false;
    return out;
}

}  // namespace

float screen_speed(model::VideoShape shape, const model::Camera& from, const model::Camera& to, float secs) {
    const model::ShapeFraming& f = model::shape_framing(shape);
    float most = 0.0f;
    // The board point under each corner and the middle of the frame, and
    // where the next camera shows it.
    const std::array<model::Pair, 5> points{{{0.0f, 0.0f},
                                             {-f.frame_w / 2.0f, -f.frame_h / 2.0f},
                                             {f.frame_w / 2.0f, -f.frame_h / 2.0f},
                                             {-f.frame_w / 2.0f, f.frame_h / 2.0f},
                                             {f.frame_w / 2.0f, f.frame_h / 2.0f}}};
    for (const model::Pair& q : points) {
        const float bx = from.center[0] + q[0] / from.zoom;
        const float by = from.center[1] + q[1] / from.zoom;
        const float dx = (bx - to.center[0]) * to.zoom - q[0];
        const float dy = (by - to.center[1]) * to.zoom - q[1];
        most = std::max(most, std::hypot(dx, dy));
    }
    return secs > 0.0f ? most / secs : 0.0f;
}

float move_peak_speed(const model::Project& project, const model::ElementSizeFn& measure, std::size_t index) {
    if (index == 0 || index >= project.elements.size()) return 0.0f;
    const float secs = project.elements[index].move_secs;
    if (!(secs > 0.0f)) return 0.0f;
    const model::ElementSizeFn sized = cached_measure(project, measure);
    const float start = model::element_slots(project.elements)[index].start;
    const int steps = std::max(static_cast<int>(std::ceil(secs / kSampleSecs)), 2);
    float most = 0.0f;
    model::Camera before = model::evaluate_timeline(project, sized, start).camera;
    for (int k = 1; k <= steps; ++k) {
        const float t = start + secs * static_cast<float>(k) / static_cast<float>(steps);
        const model::Camera now = model::evaluate_timeline(project, sized, t).camera;
        most = std::max(most, screen_speed(project.shape, before, now, secs / static_cast<float>(steps)));
        before = now;
    }
    return most;
}

void pace_reframed_moves(const model::Project& source, model::Project& reframed, const model::ElementSizeFn& measure) {
    const std::size_t n = reframed.elements.size();
    if (source.elements.size() != n || reframed.camera_style == model::CameraStyle::Cut) return;
    // The moves alone are compared: the drift and punch-in around them are
    // the same in both videos and do not change with a move's length.
    const model::Project source_moves = moves_only(source);
    model::Project moves = moves_only(reframed);
    for (std::size_t i = 1; i < n; ++i) {
        if (!camera_changes(reframed, i)) continue;
        // The source's move this one stands in for, and the end of its shot.
        std::size_t shot_first = i;
        while (shot_first > 0 && !camera_changes(source, shot_first)) --shot_first;
        std::size_t shot_last = i;
        while (shot_last + 1 < n && !camera_changes(source, shot_last + 1)) ++shot_last;
        const float reference = move_peak_speed(source_moves, measure, shot_first);

        model::Element& e = reframed.elements[i];
        float needed = std::max(kMinMoveSecs, e.move_secs);
        if (reference > 0.0f) {
            // The move's path is the same at any length: its speed goes down
            // as its time goes up.
            const float secs = moves.elements[i].move_secs = needed;
            needed = std::max(needed, secs * move_peak_speed(moves, measure, i) / reference * 1.01f);
        }
        const float extra = needed - e.move_secs;
        if (!(extra > 0.0f)) continue;
        model::Element& previous = reframed.elements[i - 1];
        const float lent = std::min(extra, kPauseLent * previous.pause_secs);
        previous.pause_secs -= lent;
        e.move_secs = needed;
        // What the pause could not lend is given back at the shot's end.
        model::Element& last = reframed.elements[shot_last];
        const float spare = std::max(last.pause_secs - kPauseKept * source.elements[shot_last].pause_secs, 0.0f);
        last.pause_secs -= std::min(extra - lent, spare);
        for (const std::size_t k : {i - 1, i, shot_last}) {
            moves.elements[k].move_secs = reframed.elements[k].move_secs;
            moves.elements[k].pause_secs = reframed.elements[k].pause_secs;
        }
    }
}

}  // namespace ovrane::reframe
