#include "model/settled_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace ovrane::model {

namespace {

// How far inside its limit a chosen centre is put, so that rounding never
// lands a neighbour a hair inside the frame or over the clear margin.
constexpr float kSlack = 0.25f;
// Where a neighbour shown whole is put when the view can: far enough in that
// the drift and the punch-in still have room before it nears the edge.
constexpr SafeArea kRoomyClear{0.065f, 0.935f, 0.065f, 0.935f};
// The step between zooms tried, and how many are tried at most either way.
constexpr float kZoomStep = 0.94f;
constexpr int kMaxZoomSteps = 64;

// One axis of the frame at a zoom: the view's half size and the safe and
// clear areas as offsets from the camera's centre, in board units.
struct Axis {
    float half = 0.0f;
    float safe_lo = 0.0f;
    float safe_hi = 0.0f;
    float clear_lo = 0.0f;
    float clear_hi = 0.0f;
};

Axis axis_at(float frame, float zoom, float safe0, float safe1, float clear0, float clear1) {
    return Axis{frame / zoom / 2.0f, (safe0 - 0.5f) * frame / zoom, (safe1 - 0.5f) * frame / zoom,
                (clear0 - 0.5f) * frame / zoom, (clear1 - 0.5f) * frame / zoom};
}

// The centres along one axis that keep [lo, hi] inside the safe span; the
// middle of the span on the middle of the box when it does not fit.
std::pair<float, float> keep_range(const Axis& a, float lo, float hi) {
    const float from = hi - a.safe_hi;
    const float to = lo - a.safe_lo;
    if (from <= to) return {from, to};
    const float middle = (lo + hi) / 2.0f - (a.safe_lo + a.safe_hi) / 2.0f;
    return {middle, middle};
}

bool out_along(const Axis& a, float c, float lo, float hi) { return hi <= c - a.half || lo >= c + a.half; }
bool clear_along(const Axis& a, float c, float lo, float hi) { return lo >= c + a.clear_lo && hi <= c + a.clear_hi; }

bool keeps_rule(const Axis& ax, const Axis& ay, float cx, float cy, const BoardRect& r) {
    if (out_along(ax, cx, r.min_x, r.max_x) || out_along(ay, cy, r.min_y, r.max_y)) return true;
    return clear_along(ax, cx, r.min_x, r.max_x) && clear_along(ay, cy, r.min_y, r.max_y);
}

// The centres along one axis at which some neighbour starts or stops being
// out of view or clear of the edge, a little inside each, within [from, to].
void add_limits(const Axis& a, float lo, float hi, float from, float to, std::vector<float>& out) {
    for (const float c : {hi + a.half + kSlack, lo - a.half - kSlack, hi - a.clear_hi + kSlack,
                          lo - a.clear_lo - kSlack})
        if (c >= from && c <= to) out.push_back(c);
}

// The centre at `zoom` nearest `wanted` (in frame units) that keeps the rule,
// or none.
// With `must_fit`, none either when `keep` does not fit the safe area.
std::optional<Pair> centre_in(const ShapeFraming& f, const SafeArea& s, const SafeArea& c, float zoom, Pair wanted,
                              const BoardRect& keep, bool must_fit, std::span<const BoardRect> neighbours,
                              std::vector<const BoardRect*>& near, std::vector<float>& xs, std::vector<float>& ys) {
    const Axis ax = axis_at(f.frame_w, zoom, s.x0, s.x1, c.x0, c.x1);
    const Axis ay = axis_at(f.frame_h, zoom, s.y0, s.y1, c.y0, c.y1);
    if (must_fit && (keep.max_x - keep.min_x > ax.safe_hi - ax.safe_lo || keep.max_y - keep.min_y > ay.safe_hi - ay.safe_lo))
        return std::nullopt;
    auto [x_from, x_to] = keep_range(ax, keep.min_x, keep.max_x);
    auto [y_from, y_to] = keep_range(ay, keep.min_y, keep.max_y);
    if (x_to - x_from > 2.0f * kSlack) x_from += kSlack, x_to -= kSlack;
    if (y_to - y_from > 2.0f * kSlack) y_from += kSlack, y_to -= kSlack;

    // Only neighbours that some view of the range could show matter.
    near.clear();
    for (const BoardRect& n : neighbours) {
        if (n.max_x > x_from - ax.half && n.min_x < x_to + ax.half && n.max_y > y_from - ay.half &&
            n.min_y < y_to + ay.half)
            near.push_back(&n);
    }
    const Pair start{std::clamp(wanted[0], x_from, x_to), std::clamp(wanted[1], y_from, y_to)};
    const auto fine = [&](float cx, float cy) {
        return std::all_of(near.begin(), near.end(), [&](const BoardRect* n) { return keeps_rule(ax, ay, cx, cy, *n); });
    };
    if (fine(start[0], start[1])) return start;

    // The rule holds on a union of boxes of centres whose sides are these
    // limits: the nearest centre that keeps it has each coordinate either
    // the wanted one or one of them.
    xs.assign({start[0], x_from, x_to});
    ys.assign({start[1], y_from, y_to});
    for (const BoardRect* n : near) {
        add_limits(ax, n->min_x, n->max_x, x_from, x_to, xs);
        add_limits(ay, n->min_y, n->max_y, y_from, y_to, ys);
    }
    std::optional<Pair> best;
    float best_cost = std::numeric_limits<float>::infinity();
    for (const float cx : xs) {
        const float dx = (cx - wanted[0]) * zoom / f.frame_w;
        for (const float cy : ys) {
            const float dy = (cy - wanted[1]) * zoom / f.frame_h;
            const float cost = dx * dx + dy * dy;
            if (cost >= best_cost || !fine(cx, cy)) continue;
            best = Pair{cx, cy};
            best_cost = cost;
        }
    }
    return best;
}

// The same, with neighbours shown whole kept roomily clear of the edge where
// that can be done, else just clear of it.
std::optional<Pair> centre_at(const ShapeFraming& f, const SafeArea& s, float zoom, Pair wanted,
                              const BoardRect& keep, bool must_fit, std::span<const BoardRect> neighbours,
                              std::vector<const BoardRect*>& near, std::vector<float>& xs, std::vector<float>& ys) {
    if (auto c = centre_in(f, s, kRoomyClear, zoom, wanted, keep, must_fit, neighbours, near, xs, ys)) return c;
    return centre_in(f, s, kClearOfEdge, zoom, wanted, keep, must_fit, neighbours, near, xs, ys);
}

// The automatic camera of an element with none of its own, before it is
// cleared of its neighbours.
Camera fitted_camera(const Project& project, const BoardRect& rect) {
    const ShapeFraming& f = shape_framing(project.shape);
    const SafeArea& s = safe_area(project.shape, project.captions);
    const float extent_x = std::fmax(rect.max_x - rect.min_x, 1.0f);
    const float extent_y = std::fmax(rect.max_y - rect.min_y, 1.0f);
    // fmin ignores a candidate that is not a number.
    const float fit = std::fmin((s.x1 - s.x0) * f.frame_w / (f.framing_k * extent_x),
                                (s.y1 - s.y0) * f.frame_h / (f.framing_k * extent_y));
    return fit_camera_to_rect(project.captions, project.shape, rect, std::clamp(fit, 0.25f, 1.5f));
}

}  // namespace

bool shown_whole_or_not(VideoShape shape, const Camera& camera, const BoardRect& rect) {
    if (!rect_in_view(shape, camera, rect)) return true;
    const BoardRect clear = area_rect(shape, kClearOfEdge, camera);
    return rect.min_x >= clear.min_x && rect.max_x <= clear.max_x && rect.min_y >= clear.min_y &&
           rect.max_y <= clear.max_y;
}

Camera clear_view(bool captions, VideoShape shape, const Camera& camera, const BoardRect& keep,
                  std::span<const BoardRect> neighbours, float lowest_zoom, float highest_zoom) {
    if (!(camera.zoom > 0.0f) || !std::isfinite(camera.zoom)) return camera;
    if (std::all_of(neighbours.begin(), neighbours.end(),
                    [&](const BoardRect& n) { return shown_whole_or_not(shape, camera, n); }))
        return camera;
    const ShapeFraming& f = shape_framing(shape);
    const SafeArea& s = safe_area(shape, captions);
    std::vector<const BoardRect*> near;
    std::vector<float> xs;
    std::vector<float> ys;
    if (auto c = centre_at(f, s, camera.zoom, camera.center, keep, false, neighbours, near, xs, ys))
        return Camera{*c, camera.zoom};
    float wider = camera.zoom * kZoomStep;
    float closer = camera.zoom / kZoomStep;
    for (int step = 0; step < kMaxZoomSteps && (wider >= lowest_zoom || closer <= highest_zoom); ++step) {
        for (const float zoom : {wider, closer}) {
            if (zoom < lowest_zoom || zoom > highest_zoom) continue;
            const Camera fitted = fit_camera_to_rect(captions, shape, keep, zoom);
            if (auto c = centre_at(f, s, zoom, fitted.center, keep, zoom > camera.zoom, neighbours, near, xs, ys))
                return Camera{*c, zoom};
        }
        wider *= kZoomStep;
        closer /= kZoomStep;
    }
    return camera;
}

bool on_board_during(const Project& project, std::span<const ElementSlot> slots, std::size_t k, float start,
                     float end) {
    if (!(slots[k].draw_start < end)) return false;
    return project.elements[k].exit == Exit::Stay || slots[k].end + kExitSecs > start;
}

namespace {

// The camera of element i with none of its own: fitted to its box and
// cleared of what is on the board while it is shown.
Camera free_camera(const Project& project, std::span<const Pair> sizes, std::span<const BoardRect> inks,
                   std::span<const ElementSlot> slots, std::size_t i, std::vector<BoardRect>& neighbours) {
    const Element& e = project.elements[i];
    const float hw = std::fabs(sizes[i][0]) / 2.0f;
    const float hh = std::fabs(sizes[i][1]) / 2.0f;
    const BoardRect rect{e.pos[0] - hw, e.pos[1] - hh, e.pos[0] + hw, e.pos[1] + hh};
    const Camera fitted = fitted_camera(project, rect);
    neighbours.clear();
    for (std::size_t j = 0; j < i; ++j)
        if (on_board_during(project, slots, j, slots[i].draw_start, slots[i].end)) neighbours.push_back(inks[j]);
    // The item's own ink (its marks too) is what stays in the safe area.
    const BoardRect keep = rect_union(rect, inks[i]);
    return clear_view(project.captions, project.shape, fitted, keep, neighbours, fitted.zoom * kWidestClearing,
                      fitted.zoom * kClosestClearing);
}

}  // namespace

std::vector<Camera> element_cameras(const Project& project, std::span<const Pair> sizes,
                                    std::span<const BoardRect> inks, std::span<const ElementSlot> slots) {
    std::vector<Camera> cameras;
    cameras.reserve(project.elements.size());
    std::vector<BoardRect> neighbours;
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        const std::optional<Camera>& own = project.elements[i].camera;
        cameras.push_back(own ? *own : free_camera(project, sizes, inks, slots, i, neighbours));
    }
    return cameras;
}

// Declared with the other automatic cameras: an element's view is the one
// the timeline settles on, neighbours cleared.
Camera camera_for_element(const Project& project, std::size_t index, const ElementSizeFn& size) {
    const Element& e = project.elements.at(index);
    if (e.camera) return *e.camera;
    std::vector<Pair> sizes;
    std::vector<BoardRect> inks;
    for (std::size_t i = 0; i <= index; ++i) {
        sizes.push_back(size(project.elements[i]));
        inks.push_back(element_ink_rect(project.elements[i], sizes.back()));
    }
    const std::vector<ElementSlot> slots = element_slots(project.elements);
    std::vector<BoardRect> neighbours;
    return free_camera(project, sizes, inks, slots, index, neighbours);
}

}  // namespace ovrane::model
