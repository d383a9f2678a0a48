/*
 * Converts between board units and screen points and works out what the board view needs from
 * them: hits, handle places, drag results, zoom and fit, grid spacing and badge places. The
 * functions keep no state; those that take a scale s expect the one board_scale finds. Angles are
 * degrees at the interface and radians inside. Turning a point by the item's negative rotation
 * lets the hit test and the anchor drag treat the box as upright. Several functions answer none,
 * or the starting value, when the numbers are not finite.
 */
#include "panels/board_maths.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace ovrane::panels {

namespace {

constexpr float DEG = 0.017453292f;

struct AnchorPoint {
    float x, y;
};
// The program's anchor words' points, in their table order.
constexpr std::array<AnchorPoint, 9> ANCHOR_POINTS = {{
    {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f},
    {0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f},
    {0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f},
}};

paint::Vec2 turned(paint::Vec2 v, float degrees) {
    return paint::Rot2::from_angle(degrees * DEG) * v;
}

bool finite(model::Pair p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

}  // namespace

std::optional<float> board_scale(const render::BoardView& view) {
    const float s = view.pixel_scale();
    if (!(s > 0.0f) || !std::isfinite(s) || !std::isfinite(view.center.x) || !std::isfinite(view.center.y))
        return std::nullopt;
    return s;
}

model::Pair board_point(const render::BoardView& view, paint::Pos2 screen, float s) {
    const paint::Pos2 c = view.rect.center();
    return {view.center.x + (screen.x - c.x) / s, view.center.y + (screen.y - c.y) / s};
}

bool item_holds(const model::Element& item, model::Pair size, model::Pair point, float tolerance) {
    // Undoes the item's rotation about its centre. A 100 by 40 box with tolerance 6 then holds
    // offsets up to 56 across and 26 down.
    const paint::Vec2 d = turned({point[0] - item.pos[0], point[1] - item.pos[1]}, -item.rotation);
    return std::fabs(d.x) <= size[0] / 2.0f + tolerance && std::fabs(d.y) <= size[1] / 2.0f + tolerance;
}

std::optional<std::size_t> hit_item(const std::vector<model::Element>& items, const model::ElementSizeFn& size,
                                    model::Pair point, float tolerance) {
    for (std::size_t i = items.size(); i-- > 0;)
        if (item_holds(items[i], size(items[i]), point, tolerance)) return i;
    return std::nullopt;
}

std::optional<SelectionHandles> selection_handles(const std::vector<model::Element>& items, std::size_t index,
                                                  const model::ElementSizeFn& size, const render::BoardView& view) {
    if (index >= items.size()) return std::nullopt;
    const auto s = board_scale(view);
    if (!s) return std::nullopt;
    const model::Element& e = items[index];
    const model::Pair wh = size(e);
    const paint::Pos2 c = view.to_screen(e.pos);
    // Half the box in points plus the 4 point gap: 100 units at s = 0.5 give 100 * 0.5 / 2 + 4 =
    // 29. The gap is added after scaling, so it looks the same at any zoom.
    const float hx = wh[0] * *s / 2.0f + 4.0f, hy = wh[1] * *s / 2.0f + 4.0f;
    const auto at = [&](float dx, float dy) { return c + turned({dx, dy}, e.rotation); };
    SelectionHandles h;
    h.corners = {at(-hx, -hy), at(hx, -hy), at(hx, hy), at(-hx, hy)};
    h.scale = h.corners[2];
    h.rotate = at(0.0f, -hy - 28.0f);
    return h;
}

paint::Pos2 anchor_marker(const model::Element& item, model::Pair size, const render::BoardView& view, float s) {
    const paint::Pos2 c = view.to_screen(item.pos);
    const paint::Vec2 off{(item.anchor[0] - 0.5f) * size[0] * s, (item.anchor[1] - 0.5f) * size[1] * s};
    return c + turned(off, item.rotation);
}

bool item_may_show(const render::BoardView& view, float s, model::Pair pos, model::Pair size) {
    // Half the diagonal covers the box at any rotation, which is why none is asked for. A 60 by 80
    // item has 50, so at s = 2 the reach is (75 + 40) * 2 + 8 = 238 points.
    const float half_diagonal = 0.5f * std::hypot(size[0], size[1]);
    const float reach = (1.5f * half_diagonal + 40.0f) * s + 8.0f;
    const paint::Pos2 c = view.to_screen(pos);
    if (!std::isfinite(reach) || !std::isfinite(c.x) || !std::isfinite(c.y)) return true;
    return paint::Rect::from_center_size(c, {2.0f * reach, 2.0f * reach}).intersects(view.rect);
}

paint::Pos2 anchor_handle(const model::Element& item, paint::Pos2 marker) {
    return marker + turned({ANCHOR_HANDLE_STEP, ANCHOR_HANDLE_STEP}, item.rotation);
}

// 0 is to the right and, with y growing downwards, 90 is below. The angle jumps from 180 to -180
// on the left, which dragged_rotation evens out.
float angle_around(paint::Pos2 c, paint::Pos2 q) { return std::atan2(q.y - c.y, q.x - c.x) / DEG; }

std::optional<model::Pair> moved_position(model::Pair point, model::Pair offset) {
    const model::Pair p{std::round(point[0] + offset[0]), std::round(point[1] + offset[1])};
    if (!finite(p)) return std::nullopt;
    return p;
}

float dragged_scale(float start_scale, float start_distance, float distance) {
    const float s = start_scale * distance / std::max(start_distance, 1.0f);
    if (!std::isfinite(s)) return std::clamp(start_scale, MIN_ITEM_SCALE, MAX_ITEM_SCALE);
    return std::clamp(s, MIN_ITEM_SCALE, MAX_ITEM_SCALE);
}

float dragged_rotation(float start_rotation, float start_angle, float angle, bool shift) {
    float a = angle + start_rotation - start_angle;
    if (!std::isfinite(a)) return std::isfinite(start_rotation) ? start_rotation : 0.0f;
    // Wraps into -180 up to but not including 180. fmod keeps the sign of its input, hence the
    // turn added below: 190 gives 370, 10, -170, and -200 gives -20, 340, 160.
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0.0f) a += 360.0f;
    a -= 180.0f;
    if (shift) {
        a = std::round(a / 15.0f) * 15.0f;
    } else {
        const float right = std::round(a / 90.0f) * 90.0f;
        if (std::fabs(right - a) < 3.0f) a = right;
    }
    return std::round(a);
}

model::Pair dragged_anchor(const model::Element& item, model::Pair size, model::Pair point, bool shift) {
    const paint::Vec2 d = turned({point[0] - item.pos[0], point[1] - item.pos[1]}, -item.rotation);
    // The offset from the centre as a share of the size, with 0.5 for the middle: 30 units right
    // of it on a 200 wide item is 0.65. A side under 1 unit counts as 1 to avoid dividing by zero.
    float ax = std::clamp(d.x / std::max(size[0], 1.0f) + 0.5f, -1.0f, 2.0f);
    float ay = std::clamp(d.y / std::max(size[1], 1.0f) + 0.5f, -1.0f, 2.0f);
    // The clamps catch infinity but let NaN through, so it is tested here and the old anchor
    // stays.
    if (!std::isfinite(ax) || !std::isfinite(ay)) return item.anchor;
    const AnchorPoint* best = &ANCHOR_POINTS[0];
    float best_d = std::hypot(ax - best->x, ay - best->y);
    for (const AnchorPoint& p : ANCHOR_POINTS) {
        const float dist = std::hypot(ax - p.x, ay - p.y);
        if (dist < best_d) {
            best = &p;
            best_d = dist;
        }
    }
    // best_d is a share of the size, not points: (0.55, 0.5) is 0.05 from the middle and snaps to
    // it.
    if (shift || best_d < 0.08f) {
        ax = best->x;
        ay = best->y;
    }
    return {std::round(ax * 100.0f) / 100.0f, std::round(ay * 100.0f) / 100.0f};
}

std::optional<ViewPlace> zoom_about_pointer(const render::BoardView& view, paint::Pos2 pointer, float factor) {
    const auto old_s = board_scale(view);
    if (!old_s || !std::isfinite(factor) || !(std::fabs(factor - 1.0f) > 0.0001f)) return std::nullopt;
    ViewPlace place;
    place.zoom = std::clamp(view.zoom * factor, MIN_BOARD_ZOOM, MAX_BOARD_ZOOM);
    render::BoardView zoomed = view;
    zoomed.zoom = place.zoom;
    // Taken from the clamped zoom, not as old_s * factor: at a zoom limit the scale changes by
    // less, and the centre must shift by just that much.
    const auto new_s = board_scale(zoomed);
    if (!new_s) return std::nullopt;
    const paint::Vec2 d = pointer - view.rect.center();
    // The board point under the pointer is center + d / s before and after. With d.x = 100 and s
    // going from 1 to 2 it was 100 units off and is now 50, so the centre moves 50 towards it.
    place.center = {view.center.x + d.x / *old_s - d.x / *new_s, view.center.y + d.y / *old_s - d.y / *new_s};
    if (!finite(place.center)) return std::nullopt;
    return place;
}

std::optional<ViewPlace> fitted_view(const paint::Rect& rect, model::VideoShape shape, const model::Camera& camera) {
    const float rw = rect.width(), rh = rect.height();
    if (!(rw > 0.0f) || !(rh > 0.0f) || !(camera.zoom > 0.0f)) return std::nullopt;
    const auto [fw, fh] = model::shape_frame_size(shape);
    const float w = render::reference_width(shape);
    // min picks the tighter direction's points per unit, and * w / rw turns that into a zoom. A
    // frame of 1600 by 900 at camera zoom 2 shows 800 by 450; in an area of 1000 by 500 the ratios
    // are 1.25 and 1.11, so the height decides.
    const float zoom = w * 0.92f * std::min(rw / (fw / camera.zoom), rh / (fh / camera.zoom)) / rw;
    if (!std::isfinite(zoom) || !(zoom > 0.0f) || !finite(camera.center)) return std::nullopt;
    return ViewPlace{camera.center, zoom};
}

std::optional<ViewPlace> content_fitted_view(const paint::Rect& rect, model::VideoShape shape,
                                             const model::BoardRect& content) {
    const float rw = rect.width(), rh = rect.height();
    const float bw = content.max_x - content.min_x, bh = content.max_y - content.min_y;
    if (!(rw > 0.0f) || !(rh > 0.0f) || !(bw >= 0.0f) || !(bh >= 0.0f)) return std::nullopt;
    // Never closer than zoom 1, the video frame's width across the board.
    const float closest = rw / render::reference_width(shape);
    // A zero-sized side (one dot, one line) leaves the other to decide.
    float s = closest;
    if (bw > 0.0f) s = std::min(s, 0.92f * rw / bw);
    if (bh > 0.0f) s = std::min(s, 0.92f * rh / bh);
    const float zoom = std::clamp(s * render::reference_width(shape) / rw, MIN_BOARD_ZOOM, MAX_BOARD_ZOOM);
    const model::Pair center{(content.min_x + content.max_x) / 2.0f, (content.min_y + content.max_y) / 2.0f};
    if (!std::isfinite(zoom) || !finite(center)) return std::nullopt;
    return ViewPlace{center, zoom};
}

std::optional<model::BoardRect> items_bounds(const std::vector<model::Element>& items,
                                             const model::ElementSizeFn& size) {
    std::optional<model::BoardRect> all;
    for (const model::Element& e : items) {
        const model::BoardRect r = model::element_rect(e, size);
        all = all ? model::rect_union(*all, r) : r;
    }
    return all;
}

float grid_spacing(float s) {
    float spacing = 40.0f;
    // A negative s would keep the loop below from ending. At s = 0.1 the spacing goes 40, 80, 160,
    // 320, where it first spans 18 points or more.
    if (!(s > 0.0f) || !std::isfinite(s)) return spacing;
    while (spacing * s < 18.0f) spacing *= 2.0f;
    return spacing;
}

std::vector<paint::Pos2> badge_places(const std::vector<model::Element>& items, const model::ElementSizeFn& size,
                                      const render::BoardView& view, float scale) {
    // 19 points, also the step to the right: three items sharing a corner at x = 100 get 100, 119
    // and 138. After 64 steps a badge stays where it is, even if covered.
    constexpr float APART = 2.0f * BADGE_RADIUS + 1.0f;
    // The badges placed so far by cells of APART, so that a badge is checked
    // against the few near it rather than all before it: this runs every
    // frame, and a board may hold thousands of items in one place.
    // Far-off places share the last cells; they are still compared exactly.
    const auto cell_of = [](float v) {
        return static_cast<std::int64_t>(std::floor(std::clamp(v, -1e15f, 1e15f) / APART));
    };
    // Packs both cells into one number. Two cells far apart may share a key, which only adds
    // candidates to the exact comparison.
    const auto key = [](std::int64_t x, std::int64_t y) { return (x << 32) ^ (y & 0xffffffff); };
    std::unordered_map<std::int64_t, std::vector<paint::Pos2>> placed;
    const auto covered = [&](const paint::Pos2& at) {
        // A place that is no number covers and is covered by nothing.
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) return false;
        const std::int64_t cx = cell_of(at.x), cy = cell_of(at.y);
        // A badge closer than APART on both axes is at most one cell away, so nine cells are
        // enough.
        for (std::int64_t x = cx - 1; x <= cx + 1; ++x)
            for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
                const auto found = placed.find(key(x, y));
                if (found == placed.end()) continue;
                for (const paint::Pos2& p : found->second)
                    if (std::abs(p.x - at.x) < APART && std::abs(p.y - at.y) < APART) return true;
            }
        return false;
    };
    std::vector<paint::Pos2> places;
    places.reserve(items.size());
    for (const model::Element& item : items) {
        const model::Pair wh = size(item);
        const paint::Pos2 c = view.to_screen(item.pos);
        paint::Pos2 at{c.x - wh[0] * scale / 2.0f - 4.0f, c.y - wh[1] * scale / 2.0f - 4.0f};
        // A few steps right at most: a crowd of badges at one corner is rare.
        for (int step = 0; step < 64 && covered(at); ++step) at.x += APART;
        if (std::isfinite(at.x) && std::isfinite(at.y)) placed[key(cell_of(at.x), cell_of(at.y))].push_back(at);
        places.push_back(at);
    }
    return places;
}

}  // namespace ovrane::panels
