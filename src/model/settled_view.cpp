#include "model/settled_view.hpp"

#include "model/card_reading.hpp"
#include "model/label_pairs.hpp"
#include "model/view_search.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

namespace ovrane::model {

using namespace view_search;

bool on_board_during(const Project& project, std::span<const ElementSlot> slots, std::size_t k, float start,
                     float end) {
    if (!(slots[k].draw_start < end)) return false;
    return project.elements[k].exit == Exit::Stay || slots[k].end + kExitSecs > start;
}

namespace {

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
    return fit_camera_to_rect(project.captions, project.shape, rect, std::clamp(fit, kWidestAutoZoom, kClosestAutoZoom));
}

// Where a neighbour has to reach to make a difference to clear_view: one
// wholly outside is out of `camera`'s view and out of every view at zooms
// from `lowest_zoom` up centred where `keep` stays in the safe area (or, where
// it does not fit, on its middle). Not finite when that is not known.
BoardRect clearing_reach(bool captions, VideoShape shape, const Camera& camera, const BoardRect& keep,
                         float lowest_zoom) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float zoom = std::min(camera.zoom, lowest_zoom);
    const bool known = camera.zoom > 0.0f && lowest_zoom > 0.0f && std::isfinite(camera.center[0]) &&
                       std::isfinite(camera.center[1]) && std::isfinite(keep.min_x) && std::isfinite(keep.min_y) &&
                       std::isfinite(keep.max_x) && std::isfinite(keep.max_y);
    if (!known) return BoardRect{-inf, -inf, inf, inf};
    const ShapeFraming& f = shape_framing(shape);
    const SafeArea& s = safe_area(shape, captions);
    // Along one axis, at the widest view (`frame` across): the view with
    // `keep` at the safe area's far side, the one with it at the near side,
    // the one with its middle on the safe area's middle and the camera's own;
    // a little more for rounding.
    const auto span = [](float frame, float safe0, float safe1, float lo, float hi, float centre) {
        const float middle = (lo + hi) / 2.0f;
        const float low =
            std::min({hi - safe1 * frame, middle - (safe0 + safe1) / 2.0f * frame, centre - frame / 2.0f});
        const float high = std::max({lo + (1.0f - safe0) * frame, middle + (1.0f - (safe0 + safe1) / 2.0f) * frame,
                                     centre + frame / 2.0f});
        const float margin = frame * 0.01f + 1.0f;
        return std::pair{low - margin, high + margin};
    };
    const auto [x0, x1] = span(f.frame_w / zoom, s.x0, s.x1, keep.min_x, keep.max_x, camera.center[0]);
    const auto [y0, y1] = span(f.frame_h / zoom, s.y0, s.y1, keep.min_y, keep.max_y, camera.center[1]);
    return BoardRect{x0, y0, x1, y1};
}

bool ordered_finite(const BoardRect& r) {
    return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y) &&
           r.min_x <= r.max_x && r.min_y <= r.max_y;
}

// How many items near an item are asked whether they are read together
// with it: a label has one picture, and a board where thousands lie in one
// place gets no better view from asking them all.
constexpr std::size_t kPartnersLooked = 16;

// Item k's box on the board, as measured.
BoardRect box_at(const Project& project, std::span<const Pair> sizes, std::size_t k) {
    const float hw = std::fabs(sizes[k][0]) / 2.0f;
    const float hh = std::fabs(sizes[k][1]) / 2.0f;
    const Pair p = project.elements[k].pos;
    return BoardRect{p[0] - hw, p[1] - hh, p[0] + hw, p[1] + hh};
}

// What each item can be in a pair (an arrow is told by its name), asked
// once; and for words, how far off the nearest picture they read with lies,
// found when first asked. A label names the nearest picture: under its
// drawing, with a card just below, it names the drawing alone.
struct Pairing {
    std::vector<PairRole> roles;
    std::vector<float> nearest;  // per item; negative until found

    explicit Pairing(const Project& project) : nearest(project.elements.size(), -1.0f) {
        roles.reserve(project.elements.size());
        for (const Element& e : project.elements) roles.push_back(pair_role(e));
    }

    // Whether `words` name `picture`: no picture they read with lies nearer
    // (pictures as near are both named).
    bool names(const Project& project, std::span<const Pair> sizes, std::size_t words, std::size_t picture,
               const BoxGrid& grid) {
        const BoardRect own = box_at(project, sizes, words);
        if (nearest[words] < 0.0f) {
            float least = std::numeric_limits<float>::infinity();
            thread_local std::vector<std::size_t> others;
            grid.some_near(pairing_reach(own), sizes.size(), kPartnersLooked, others);
            for (const std::size_t k : others) {
                if (roles[k] != PairRole::Picture) continue;
                const BoardRect other = box_at(project, sizes, k);
                if (ordered_finite(other) && boxes_read_together(PairRole::Words, own, PairRole::Picture, other))
                    least = std::fmin(least, box_gap(own, other));
            }
            nearest[words] = least;
        }
        return !(box_gap(own, box_at(project, sizes, picture)) > nearest[words]);
    }
};

// What the camera of element i with none of its own is made from: fitted to
// its box, then cleared of what is on the board while it is shown.
struct Clearing {
    Camera fitted;
    BoardRect keep;  // the item's own ink (its marks too): what stays in the safe area
    float lowest = 0.0f;
    float highest = 0.0f;
    // A card's view widens below `lowest` (where its text would read) only
    // when no view from there keeps the rule; down to this zoom, 0 for others.
    float lowest_else = 0.0f;
    std::vector<BoardRect> neighbours;

    // The widest zoom the view may come to.
    float widest() const { return lowest_else > 0.0f ? std::fmin(lowest, lowest_else) : lowest; }

    Camera camera(const Project& project, const std::optional<BoardRect>& forced = std::nullopt) const {
        const Camera near =
            clear_view_forced(project.captions, project.shape, fitted, keep, neighbours, lowest, highest, forced);
        if (!(lowest_else > 0.0f && lowest_else < lowest) ||
            std::all_of(neighbours.begin(), neighbours.end(),
                        [&](const BoardRect& n) { return shown_whole_or_not(project.shape, near, n); }))
            return near;
        return clear_view_forced(project.captions, project.shape, fitted, keep, neighbours, lowest_else, highest,
                                 forced);
    }
};

// The view element i starts from and its limits, without its neighbours:
// fitted to its box and to the items on the board then that are read
// together with it (a label and the picture it names), which it keeps in
// the safe area too. `grid` holds `inks`; `found` is scratch.
void fit_clearing(const Project& project, std::span<const Pair> sizes, std::span<const BoardRect> inks,
                  Pairing& pairing, std::span<const ElementSlot> slots, std::size_t i,
                  const BoxGrid& grid, std::vector<std::size_t>& found, Clearing& out) {
    const Element& e = project.elements[i];
    const std::span<const PairRole> roles = pairing.roles;
    const auto box_of = [&](std::size_t k) { return box_at(project, sizes, k); };
    const BoardRect rect = box_of(i);
    BoardRect framed = rect;
    out.keep = rect_union(rect, inks[i]);
    if (roles[i] != PairRole::Neither && ordered_finite(rect)) {
        grid.some_near(pairing_reach(rect), i, kPartnersLooked, found);
        // In their order, whatever order the grid gives them.
        std::ranges::sort(found);
        for (const std::size_t j : found) {
            if (roles[j] == roles[i] || roles[j] == PairRole::Neither) continue;
            const BoardRect other = box_of(j);
            if (!ordered_finite(other) || !boxes_read_together(roles[i], rect, roles[j], other)) continue;
            if (!on_board_during(project, slots, j, slots[i].draw_start, slots[i].end)) continue;
            const bool words = roles[i] == PairRole::Words;
            if (!pairing.names(project, sizes, words ? i : j, words ? j : i, grid)) continue;
            framed = rect_union(framed, other);
            out.keep = rect_union(out.keep, rect_union(other, inks[j]));
        }
    }
    out.fitted = fitted_camera(project, framed);
    out.lowest_else = 0.0f;
    out.lowest = out.fitted.zoom * kWidestClearing;
    out.highest = out.fitted.zoom * kClosestClearing;
    // A card is seen close enough for its text to read, as far as it is
    // still seen whole, and its view widens no further to show a neighbour.
    if (const std::optional<float> text = card_text_height(e, sizes[i])) {
        const ShapeFraming& f = shape_framing(project.shape);
        const SafeArea& s = safe_area(project.shape, project.captions);
        // The safe area keeps its own margin from the frame's edge: the card
        // may fill it.
        constexpr float kRoom = 1.02f;
        const float whole = std::fmin((s.x1 - s.x0) * f.frame_w / (kRoom * std::fmax(framed.max_x - framed.min_x, 1.0f)),
                                      (s.y1 - s.y0) * f.frame_h / (kRoom * std::fmax(framed.max_y - framed.min_y, 1.0f)));
        const float zoom = std::fmin(reading_zoom(project.shape, *text), whole);
        if (zoom > out.fitted.zoom && std::isfinite(zoom)) {
            out.fitted = fit_camera_to_rect(project.captions, project.shape, framed, zoom);
            out.lowest_else = out.lowest;
            out.lowest = zoom;
            out.highest = std::fmax(out.highest, zoom);
        }
    }
}

// `grid` holds `inks`; `found` is scratch.
void clearing_of(const Project& project, std::span<const Pair> sizes, std::span<const BoardRect> inks,
                 Pairing& pairing, std::span<const ElementSlot> slots, std::size_t i,
                 const BoxGrid& grid, std::vector<std::size_t>& found, Clearing& out) {
    fit_clearing(project, sizes, inks, pairing, slots, i, grid, found, out);
    // Only the earlier items within reach, in their order (which settles ties).
    grid.near(clearing_reach(project.captions, project.shape, out.fitted, out.keep, out.widest()), i, found);
    out.neighbours.clear();
    for (const std::size_t j : found)
        if (on_board_during(project, slots, j, slots[i].draw_start, slots[i].end)) out.neighbours.push_back(inks[j]);
}

// Neighbours past this many are kept as a fingerprint rather than box by box:
// on a crowded board every earlier item is in reach of every later one, and
// keeping them all would grow with the square of the items.
constexpr std::size_t kNeighboursKept = 16;

// Appends to `inputs` what the camera made from `clearing` is made of: the
// view it starts from, its limits, the number of neighbours, the first
// `kNeighboursKept` of them and a fingerprint of the rest.
void add_inputs(const Project& project, const Clearing& clearing, std::vector<float>& inputs) {
    const Camera& c = clearing.fitted;
    const BoardRect& k = clearing.keep;
    const std::size_t count = clearing.neighbours.size();
    inputs.insert(inputs.end(),
                  {static_cast<float>(project.shape), project.captions ? 1.0f : 0.0f, c.center[0], c.center[1], c.zoom,
                   k.min_x, k.min_y, k.max_x, k.max_y, clearing.lowest, clearing.highest, clearing.lowest_else,
                   std::bit_cast<float>(static_cast<std::uint32_t>(count)),
                   std::bit_cast<float>(static_cast<std::uint32_t>(count >> 32))});
    const std::size_t kept = std::min(count, kNeighboursKept);
    for (std::size_t j = 0; j < kept; ++j) {
        const BoardRect& n = clearing.neighbours[j];
        inputs.insert(inputs.end(), {n.min_x, n.min_y, n.max_x, n.max_y});
    }
    if (kept == count) return;
    // Two independent 64-bit hashes of the rest's bits, two numbers at a
    // time in one pass (this runs for every neighbour of every item): a
    // change that left both alone would be needed to keep a stale camera.
    std::uint64_t summed = 0xcbf29ce484222325ull;
    std::uint64_t mixed = 0x243f6a8885a308d3ull;
    const auto pair_bits = [](float a, float b) {
        return std::uint64_t{std::bit_cast<std::uint32_t>(a)} << 32 | std::bit_cast<std::uint32_t>(b);
    };
    for (const BoardRect& n : std::span(clearing.neighbours).subspan(kept)) {
        for (const std::uint64_t bits : {pair_bits(n.min_x, n.min_y), pair_bits(n.max_x, n.max_y)}) {
            summed = (summed + bits) * 0xff51afd7ed558ccdull;
            summed ^= summed >> 33;
            mixed = (mixed ^ bits) * 0x9e3779b97f4a7c15ull;
            mixed ^= mixed >> 29;
        }
    }
    for (const std::uint64_t h : {summed, mixed})
        inputs.insert(inputs.end(), {std::bit_cast<float>(static_cast<std::uint32_t>(h)),
                                     std::bit_cast<float>(static_cast<std::uint32_t>(h >> 32))});
}

// Whether two boxes share more than a sliver (more than rounding could make
// of a touch).
bool overlapping(const BoardRect& a, const BoardRect& b) {
    constexpr float sliver = 0.1f;
    return a.max_x > b.min_x + sliver && b.max_x > a.min_x + sliver && a.max_y > b.min_y + sliver &&
           b.max_y > a.min_y + sliver;
}

// How many earlier items an item is compared with to find what it overlaps.
// Finding fewer only makes the groups below smaller, never wrong; on a board
// where thousands lie in one place a few are enough to join them.
constexpr std::size_t kOverlapsLooked = 64;
constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();

// The earlier items that stay on the board, in groups joined by overlaps: an
// item in view overlapping another shows that one too, so a view that keeps
// the rule and shows one item of a group whole holds the whole group whole.
// Each group lies in a box; a view of an item that overlaps it must hold
// that box in its clear area. When no view in reach can, the item's search
// is known to find nothing before it starts: on a crowded board most of it.
struct OverlapGroups {
    std::vector<std::uint32_t> parent;  // per element: itself for a group's root, kNoGroup outside any
    std::vector<BoardRect> box;         // at a root: around the group
    std::vector<float> latest;          // at a root: the group's latest draw start

    std::uint32_t root(std::uint32_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }

    // Element j joins the groups it overlaps (of those found).
    void add(const Project& project, std::span<const BoardRect> inks, std::span<const ElementSlot> slots,
             std::size_t j, const BoxGrid& grid, std::vector<std::size_t>& found) {
        const BoardRect& ink = inks[j];
        if (project.elements[j].exit != Exit::Stay || !ordered_finite(ink) || !std::isfinite(slots[j].draw_start))
            return;
        const auto me = static_cast<std::uint32_t>(j);
        parent[j] = me;
        box[j] = ink;
        latest[j] = slots[j].draw_start;
        grid.some_near(ink, j, kOverlapsLooked, found);
        for (const std::size_t k : found) {
            if (parent[k] == kNoGroup || !overlapping(inks[k], ink)) continue;
            const std::uint32_t a = root(me);
            const std::uint32_t b = root(static_cast<std::uint32_t>(k));
            if (a == b) continue;
            parent[b] = a;
            box[a] = rect_union(box[a], box[b]);
            latest[a] = std::fmax(latest[a], latest[b]);
        }
    }

    // Where the groups that `keep` overlaps lie, with `keep`, counting only
    // groups wholly drawn before `end` (on the board then, as they stay).
    std::optional<BoardRect> forced_by(std::span<const BoardRect> inks, const BoardRect& keep, std::size_t i,
                                       float end, const BoxGrid& grid, std::vector<std::size_t>& found) {
        if (!ordered_finite(keep)) return std::nullopt;
        BoardRect forced = keep;
        grid.some_near(keep, i, kOverlapsLooked, found);
        for (const std::size_t k : found) {
            if (parent[k] == kNoGroup || !overlapping(inks[k], keep)) continue;
            const std::uint32_t r = root(static_cast<std::uint32_t>(k));
            if (latest[r] < end) forced = rect_union(forced, box[r]);
        }
        return forced;
    }
};

}  // namespace

std::vector<Camera> element_cameras(const Project& project, std::span<const Pair> sizes,
                                    std::span<const BoardRect> inks, std::span<const ElementSlot> slots,
                                    const BoxGrid& grid, KeptCameras& kept) {
    std::vector<Camera> cameras;
    cameras.reserve(project.elements.size());
    KeptCameras made;
    made.inputs.reserve(kept.inputs.size());
    made.starts.reserve(project.elements.size() + 1);
    made.starts.push_back(0);
    std::vector<std::size_t> found;
    // What each item can be in a pair, asked once (an arrow is told by its name).
    Pairing pairing(project);
    Clearing clearing;
    const ShapeFraming& f = shape_framing(project.shape);
    const SafeArea& s = safe_area(project.shape, project.captions);
    OverlapGroups groups;
    groups.parent.assign(project.elements.size(), kNoGroup);
    groups.box.resize(project.elements.size());
    groups.latest.resize(project.elements.size());
    // Around every earlier item, whether on the board or not; unknown once
    // one has a side that is not a finite number.
    BoardRect before{};
    bool any_before = false;
    bool before_known = true;
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        if (const std::optional<Camera>& own = project.elements[i].camera) {
            cameras.push_back(*own);
        } else {
            fit_clearing(project, sizes, inks, pairing, slots, i, grid, found, clearing);
            // When the view it starts from already shows everything before it
            // whole (or none of it), that view is its camera, as clear_view
            // would answer; so too when no view in reach can hold what it
            // must show. Neither needs its neighbours one by one.
            std::optional<BoardRect> forced;
            bool settled = before_known && (!any_before || shown_whole_or_not(project.shape, clearing.fitted, before));
            if (!settled) {
                forced = groups.forced_by(inks, clearing.keep, i, slots[i].end, grid, found);
                settled = forced && clearing.fitted.zoom > 0.0f && std::isfinite(clearing.fitted.zoom) &&
                          !zooms_tried(clearing.fitted, clearing.widest(), clearing.highest,
                                       [&](float zoom, bool must_fit, bool) {
                                           return !forced_out(f, s, zoom, must_fit, clearing.keep, *forced);
                                       });
            }
            if (settled) {
                cameras.push_back(clearing.fitted);
            } else {
                clearing_of(project, sizes, inks, pairing, slots, i, grid, found, clearing);
                // Everything clear_view reads, as numbers.
                const std::size_t from = made.inputs.size();
                add_inputs(project, clearing, made.inputs);
                // Compared bit for bit: a value that is not a number matches itself.
                const std::size_t count = made.inputs.size() - from;
                const bool same = i + 1 < kept.starts.size() && kept.starts[i + 1] - kept.starts[i] == count &&
                                  std::memcmp(made.inputs.data() + from, kept.inputs.data() + kept.starts[i],
                                              count * sizeof(float)) == 0;
                cameras.push_back(same ? kept.cameras[i] : clearing.camera(project, forced));
            }
        }
        made.starts.push_back(made.inputs.size());
        groups.add(project, inks, slots, i, grid, found);
        if (!ordered_finite(inks[i])) before_known = false;
        before = any_before ? rect_union(before, inks[i]) : inks[i];
        any_before = true;
    }
    made.cameras = cameras;
    kept = std::move(made);
    return cameras;
}

// Declared with the other automatic cameras: an element's view is the one
// the timeline settles on, neighbours cleared.
Camera camera_for_element(const Project& project, std::size_t index, const ElementSizeFn& size) {
    const Element& e = project.elements.at(index);
    if (e.camera) return *e.camera;
    // Every item, later ones too: a label's picture is the nearest, whenever
    // it is drawn.
    std::vector<Pair> sizes;
    std::vector<BoardRect> inks;
    for (const Element& item : project.elements) {
        sizes.push_back(size(item));
        inks.push_back(element_ink_rect(item, sizes.back()));
    }
    const std::vector<ElementSlot> slots = element_slots(project.elements);
    std::vector<std::size_t> found;
    Clearing clearing;
    Pairing pairing(project);
    clearing_of(project, sizes, inks, pairing, slots, index, make_box_grid(inks), found, clearing);
    return clearing.camera(project);
}

}  // namespace ovrane::model
