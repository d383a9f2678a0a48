#include "reframe/shot_framing.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "model/settled_view.hpp"
#include "reframe/groups.hpp"

namespace ovrane::reframe {

namespace {

constexpr float kShotMargin = 1.08f;
constexpr float kItemMargin = 1.2f;
constexpr float kMaxZoomUp = 1.45f;    // a shot is never shown closer than this × its old zoom
constexpr float kMinZoomDown = 0.8f;   // nor further out than this × its old zoom
constexpr float kTolerance = 0.5f;
constexpr float kMinNewViewMove = 0.45f;
// Guards the zoom-out walk against zooms that are not positive numbers.
constexpr int kMaxZoomOutSteps = 64;

float lo(const Box& b, int axis) { return axis == 0 ? b.min_x : b.min_y; }
float hi(const Box& b, int axis) { return axis == 0 ? b.max_x : b.max_y; }

std::size_t count_cut(const ShapeFrame& frame, const model::Camera& camera, std::span<const Box> boxes) {
    return static_cast<std::size_t>(
        std::count_if(boxes.begin(), boxes.end(), [&](const Box& b) { return is_cut(frame, camera, b); }));
}

// The camera of an item that may not simply reuse the previous one: fitted to
// its box at zoom k and nudged off the earlier items, then, when that still
// cuts some of them, the best of wider views (grown over what was cut) and of
// slightly lower zooms.
model::Camera item_camera(bool captions, model::VideoShape shape, const ShapeFrame& frame, const Box& box,
                          float k, float shot_zoom, std::span<const Box> earlier) {
    const auto placed = [&](const Box& rect, float zoom) {
        return camera_for_bounds(captions, shape, model::fit_camera_to_rect(captions, shape, rect, zoom), rect,
                                 earlier);
    };
    model::Camera best = placed(box, k);
    std::size_t best_cuts = count_cut(frame, best, earlier);
    if (best_cuts == 0) return best;

    const auto consider = [&](const model::Camera& candidate) {
        const std::size_t cuts = count_cut(frame, candidate, earlier);
        if (cuts < best_cuts && box_inside(box, safe_rect(frame, candidate), kTolerance)) {
            best = candidate;
            best_cuts = cuts;
        }
    };

    // Grow the framed rectangle over whatever the latest candidate cuts.
    Box rect = box;
    model::Camera latest = best;
    for (std::size_t pass = 0; pass < earlier.size(); ++pass) {
        Box grown = rect;
        for (const Box& b : earlier) {
            if (is_cut(frame, latest, b)) grown = box_union(grown, b);
        }
        if (pass > 0 && grown == rect) break;
        rect = grown;
        const float v = std::min(fitting_zoom(frame, rect, kItemMargin), k);
        if (v < kMinZoomDown * shot_zoom) break;
        latest = placed(rect, v);
        consider(latest);
    }

    // Step out a little at a time, as far as the shot's lowest zoom.
    float zoom = k * 0.94f;
    for (int step = 0; step < kMaxZoomOutSteps && zoom >= kMinZoomDown * shot_zoom; ++step, zoom *= 0.94f) {
        consider(placed(box, zoom));
    }
    return best;
}

// A picture and the words beside it on one line are read together, and so
// is every group of the shot (a label with its picture): each is framed with
// the others, so no camera shows one without the rest.
Box reading_unit(std::span<const model::Element> elements, std::span<const Box> boxes, std::size_t first,
                 std::size_t last, std::span<const std::size_t> group_of, std::size_t i) {
    constexpr float kNearby = 120.0f;
    const auto is_picture = [](const model::Element& e) { return std::holds_alternative<model::DrawingKind>(e.kind); };
    const auto is_words = [](const model::Element& e) { return std::holds_alternative<model::TextKind>(e.kind); };
    Box unit = boxes[i];
    for (std::size_t j = first; j <= last; ++j) {
        if (j == i) continue;
        if (group_of[j - first] == group_of[i - first]) {
            unit = box_union(unit, boxes[j]);
            continue;
        }
        const bool pair = (is_picture(elements[i]) && is_words(elements[j])) ||
                          (is_words(elements[i]) && is_picture(elements[j]));
        if (!pair) continue;
        const Box& a = boxes[i];
        const Box& b = boxes[j];
        const float shared_height = std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y);
        const float gap = std::max(a.min_x, b.min_x) - std::min(a.max_x, b.max_x);
        if (shared_height >= 0.5f * std::min(box_height(a), box_height(b)) && gap <= kNearby)
            unit = box_union(unit, b);
    }
    return unit;
}

// A settled view shows each earlier item of its shot whole and clear of the
// frame's edge, or not at all (model::clear_view): moved, or at zooms near its
// own, out as far as the shot's lowest zoom (seeing the neighbour whole beats
// seeing it sliced), in as far as `keep` still fits. When nothing serves, the
// camera stays as it was.
model::Camera clear_of_edges(bool captions, model::VideoShape shape, const ShapeFrame& frame,
                             const model::Camera& camera, const Box& keep, float shot_zoom,
                             std::span<const Box> earlier) {
    const float highest = std::min(kMaxZoomUp * shot_zoom, fitting_zoom(frame, keep, 1.0f));
    return model::clear_view(captions, shape, camera, keep, earlier, model::kWidestClearing * shot_zoom, highest);
}

// The earlier items of a shot as the boxes a view shows whole or leaves out:
// one box per group (a label with its picture), each item of `own` (the
// group of the item being framed) on its own.
std::vector<Box> earlier_units(std::span<const Box> earlier, std::span<const std::size_t> group_of, std::size_t own) {
    std::vector<Box> units;
    std::vector<std::size_t> unit_group;
    for (std::size_t j = 0; j < earlier.size(); ++j) {
        const std::size_t g = group_of[j];
        const auto found = std::find(unit_group.begin(), unit_group.end(), g);
        if (g == own || found == unit_group.end()) {
            units.push_back(earlier[j]);
            unit_group.push_back(g == own ? static_cast<std::size_t>(-1) : g);
        } else {
            Box& unit = units[static_cast<std::size_t>(found - unit_group.begin())];
            unit = box_union(unit, earlier[j]);
        }
    }
    return units;
}

}  // namespace

model::Camera camera_for_bounds(bool captions, model::VideoShape shape, const model::Camera& camera,
                                const Box& keep, std::span<const Box> boxes) {
    const ShapeFrame frame = shape_frame(shape, captions);
    model::Camera out = camera;
    for (int axis = 0; axis < 2; ++axis) {
        const Box view = camera_view(frame, out);
        const Box inner = inner_view(frame, out);
        std::optional<float> shift_in;
        std::optional<float> shift_out;
        for (const Box& b : boxes) {
            if (!boxes_overlap(b, view) || box_inside(b, inner)) continue;
            float in = 0.0f;
            float away = 0.0f;
            if (lo(inner, axis) > lo(b, axis)) {
                in = lo(b, axis) - lo(inner, axis);
                away = hi(b, axis) - lo(view, axis);
            } else if (hi(b, axis) > hi(inner, axis)) {
                in = hi(b, axis) - hi(inner, axis);
                away = lo(b, axis) - hi(view, axis);
            } else {
                continue;
            }
            if (!shift_in || std::fabs(in) > std::fabs(*shift_in)) shift_in = in;
            if (!shift_out || std::fabs(away) > std::fabs(*shift_out)) shift_out = away;
        }
        if (!shift_in) continue;
        // The smaller move first; on a tie, moving the box out of view.
        float tries[2] = {*shift_out, *shift_in};
        if (std::fabs(*shift_in) < std::fabs(*shift_out)) std::swap(tries[0], tries[1]);
        for (float shift : tries) {
            model::Camera moved = out;
            moved.center[static_cast<std::size_t>(axis)] += shift;
            if (box_inside(keep, safe_rect(frame, moved), kTolerance)) {
                out = moved;
                break;
            }
        }
    }
    return out;
}

void frame_items_for_shape(bool captions, model::VideoShape shape, std::span<model::Element> elements,
                           std::size_t first, std::size_t last, float zoom, std::span<const Box> boxes,
                           const Box& content, std::span<const std::size_t> groups) {
    if (first > last || last >= elements.size() || last >= boxes.size()) return;
    const ShapeFrame frame = shape_frame(shape, captions);
    const float whole = fitting_zoom(frame, content, kShotMargin);

    if (whole >= kMinZoomDown * zoom) {
        const model::Camera camera =
            model::fit_camera_to_rect(captions, shape, content, std::min(whole, kMaxZoomUp * zoom));
        for (std::size_t i = first; i <= last; ++i) elements[i].camera = camera;
        return;
    }

    // Items never zoom in past the point where the content's width would no
    // longer fit, as long as that point is itself a fair zoom for the shot.
    const float width_fit = frame.safe_w() / (std::max(box_width(content), 1.0f) * kShotMargin);
    const std::optional<float> cap =
        kMinZoomDown * zoom <= width_fit ? std::optional<float>(width_fit) : std::nullopt;

    const std::vector<std::size_t> group_of = groups.size() == last - first + 1
                                                  ? std::vector<std::size_t>(groups.begin(), groups.end())
                                                  : shot_groups(elements, boxes, first, last);
    std::vector<Box> earlier;  // reading boxes of the shot's items framed so far
    std::optional<model::Camera> previous;
    for (std::size_t i = first; i <= last; ++i) {
        const Box box = reading_unit(elements, boxes, first, last, group_of, i);
        float k = std::min(fitting_zoom(frame, box, kItemMargin), kMaxZoomUp * zoom);
        if (cap) k = std::min(k, *cap);
        k = std::max(k, whole);

        model::Camera camera;
        if (previous && std::fabs(previous->zoom / k - 1.0f) < 0.2f &&
            box_inside(box, safe_rect(frame, *previous), kTolerance)) {
            camera = *previous;
        } else {
            camera = item_camera(captions, shape, frame, box, k, zoom, earlier);
        }

        model::Element& e = elements[i];
        if (previous && camera != *previous && e.move_secs < kMinNewViewMove) {
            model::Element& before = elements[i - 1];
            const float t = std::min(kMinNewViewMove - e.move_secs, 0.75f * before.pause_secs);
            before.pause_secs -= t;
            e.move_secs += t;
        }
        e.camera = camera;
        previous = camera;
        earlier.push_back(reading_box(e, boxes[i]));
    }
}

}  // namespace ovrane::reframe

namespace ovrane::reframe {

void clear_shot_edges(bool captions, model::VideoShape shape, std::span<model::Element> elements, std::size_t first,
                      std::size_t last, float zoom, std::span<const Box> boxes, std::span<const std::size_t> groups) {
    if (first > last || last >= elements.size() || last >= boxes.size()) return;
    const ShapeFrame frame = shape_frame(shape, captions);
    const std::vector<std::size_t> group_of = groups.size() == last - first + 1
                                                  ? std::vector<std::size_t>(groups.begin(), groups.end())
                                                  : shot_groups(elements, boxes, first, last);
    std::optional<model::Camera> before;  // the previous item's camera as framed
    std::optional<model::Camera> after;   // and as cleared
    for (std::size_t i = first; i <= last; ++i) {
        model::Element& e = elements[i];
        if (!e.camera) continue;
        const model::Camera framed = *e.camera;
        // Items that shared a view still share it.
        if (before && after && framed == *before) {
            e.camera = *after;
        } else {
            const Box keep = reading_unit(elements, boxes, first, last, group_of, i);
            const std::span<const Box> earlier = boxes.subspan(first, i - first);
            // Earlier items read together (a label with its picture) are
            // shown together or left out together where a view can: a
            // caption never stays on screen without what it names.
            const std::vector<Box> units = earlier_units(earlier, group_of, group_of[i - first]);
            model::Camera cleared = clear_of_edges(captions, shape, frame, framed, keep, zoom, units);
            const auto keeps_rule = [&](const Box& b) { return model::shown_whole_or_not(shape, cleared, b); };
            if (!std::all_of(earlier.begin(), earlier.end(), keeps_rule))
                cleared = clear_of_edges(captions, shape, frame, framed, keep, zoom, earlier);
            e.camera = cleared;
        }
        before = framed;
        after = e.camera;
    }
}

}  // namespace ovrane::reframe
