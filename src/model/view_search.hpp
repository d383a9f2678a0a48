#pragma once
// The pieces of the search for a clear view (clear_view.hpp) that its files
// share: one axis of the frame at a zoom, the lists a search keeps from zoom
// to zoom, the neighbours in rows asked as one (view_rows.cpp), and the order
// in which zooms are tried. Only the framing code of this module uses them.
#include "model/camera.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ovrane::model::view_search {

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

inline Axis axis_at(float frame, float zoom, float safe0, float safe1, float clear0, float clear1) {
    return Axis{frame / zoom / 2.0f, (safe0 - 0.5f) * frame / zoom, (safe1 - 0.5f) * frame / zoom,
                (clear0 - 0.5f) * frame / zoom, (clear1 - 0.5f) * frame / zoom};
}

inline bool out_along(const Axis& a, float c, float lo, float hi) { return hi <= c - a.half || lo >= c + a.half; }
inline bool clear_along(const Axis& a, float c, float lo, float hi) { return lo >= c + a.clear_lo && hi <= c + a.clear_hi; }

// How many neighbours sharing their top and bottom make a line.
constexpr std::size_t kLineMembers = 8;

// Neighbours that share their top and bottom, `count` of them: their left
// sides sorted (Search::line_lo from `first`), each with its right side, the
// most of the right sides so far and the least from there on.
struct Line {
    std::uint32_t rep = 0;  // one of them, in `near`
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

enum class LineState { Out, Cleared, Shown };

// What one search for a clear view keeps from zoom to zoom, so that it
// makes its lists once.
struct Search {
    std::vector<const BoardRect*> near;  // in the neighbours' order
    std::vector<float> xs;               // the candidate centres' coordinates
    std::vector<float> ys;
    std::vector<float> x_costs;  // their share of the cost
    std::vector<float> y_costs;
    std::vector<std::uint32_t> columns;  // the x candidates, cheapest first
    std::vector<std::uint32_t> rows;     // the y candidates, cheapest first
    // Per neighbour near, a bit per row (in the order of `rows`): whether a
    // view centred there shows it along y, and whether clear of the edge.
    std::vector<std::uint64_t> shown;
    std::vector<std::uint64_t> clear;
    std::vector<std::uint64_t> blocked;  // per row, of one column
    std::vector<std::uint64_t> seen;
    std::vector<std::uint64_t> keyed;  // by_cost's scratch
    // The neighbours near, as lines and the loose rest (indices into `near`);
    // `shown` and `clear` hold the loose ones first, then the lines.
    std::vector<std::uint32_t> loose;
    std::vector<Line> lines;
    std::vector<float> line_lo;
    std::vector<float> line_hi;
    std::vector<float> line_most_hi;
    std::vector<float> line_least_hi;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_y;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_y_sorted;
    std::vector<std::pair<float, float>> sides;
    // Runs of neighbours in a row, joined (see join_long_runs).
    struct Member {
        float lo = 0.0f;
        float hi = 0.0f;
        std::uint32_t at = 0;
    };
    std::vector<Member> sides_of;
    std::vector<BoardRect> joined;
    std::vector<unsigned char> dropped;
};

// Removes every value that repeats an earlier one bit for bit, keeping the
// order of the rest. `seen` is scratch.
void drop_repeats(std::vector<float>& values, std::vector<std::uint64_t>& seen);

// Neighbours in a row that overlap one after another make a run, which a
// view shows whole or not at all: a run wider than `clear_span` (by more
// than `margin`) stands in `search.near` as its box.
void join_long_runs(float clear_span, float margin, Search& search);

// Sorts `near` into lines (see Line) and the loose rest, into `search`.
void make_lines(const std::vector<const BoardRect*>& near, Search& search);

// Whether a view centred at `cx` shows none of a line along x, shows some of
// it all clear of the edge, or shows some not clear.
LineState line_state(const Axis& a, float cx, const Line& line, const Search& search);

// The candidates in order of their cost, the first of equal ones first.
void by_cost(const std::vector<float>& costs, std::vector<std::uint32_t>& order, std::vector<std::uint64_t>& keyed);

// Calls `visit(zoom, must_fit, own)` for the zooms clear_view tries, in its
// order (`own` for the camera's own, first), until it answers true; whether
// one did.
template <typename Visit>
bool zooms_tried(const Camera& camera, float lowest_zoom, float highest_zoom, Visit&& visit) {
    if (visit(camera.zoom, false, true)) return true;
    float wider = camera.zoom * kZoomStep;
    float closer = camera.zoom / kZoomStep;
    for (int step = 0; step < kMaxZoomSteps && (wider >= lowest_zoom || closer <= highest_zoom); ++step) {
        for (const float zoom : {wider, closer}) {
            if (zoom < lowest_zoom || zoom > highest_zoom) continue;
            if (visit(zoom, zoom > camera.zoom, false)) return true;
        }
        wider *= kZoomStep;
        closer /= kZoomStep;
    }
    return false;
}

// Whether no view at `zoom` with `keep` in the safe area can show `forced`
// whole and clear of the edge (see clear_view.cpp). False when not known.
bool forced_out(const ShapeFraming& f, const SafeArea& s, float zoom, bool must_fit, const BoardRect& keep,
                const BoardRect& forced);

// clear_view, skipping the zooms at which `forced` (see forced_out) leaves no
// view to find; every finite side of it ordered, or none given.
Camera clear_view_forced(bool captions, VideoShape shape, const Camera& camera, const BoardRect& keep,
                         std::span<const BoardRect> neighbours, float lowest_zoom, float highest_zoom,
                         const std::optional<BoardRect>& forced);

}  // namespace ovrane::model::view_search
