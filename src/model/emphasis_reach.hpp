#pragma once
// How far an element's emphasis carries its ink past its box once it is drawn:
// the ring around it, the line under it, the highlighter behind it, its pulse,
// wiggle and float. The framing keeps this much room inside the safe area and
// the renderer paints the marks by the same measures, so both read them here.
#include <array>
#include <cstddef>

#include "model/camera.hpp"
#include "model/element.hpp"

namespace ovrane::model {

// The underline and ring stroke: 5 units wide, wobbling by up to 0.3 of its
// width when drawn rough.
inline constexpr float MARK_WIDTH = 5.0f;
inline constexpr float MARK_WOBBLE = 0.3f;
// The underline starts 8 units below the item and waves 2.5 units up and down.
inline constexpr float UNDERLINE_DROP = 8.0f;
inline constexpr float UNDERLINE_WAVE = 2.5f;
// The ring keeps 6 units of paper between its stroke and the item's ink, and
// sways in and out by 3 % of its radius three times a turn.
inline constexpr float RING_CLEARANCE = 6.0f;
inline constexpr float RING_SWAY = 0.03f;
// The highlighter overhangs the item by 8 units at the sides and 2 units at
// the top and bottom.
inline constexpr Pair HIGHLIGHT_OVERHANG{8.0f, 2.0f};
// The ring runs on past a full turn so its ends overlap like a hand-drawn one.
inline constexpr std::size_t RING_POINTS = 61;

// How far a mark's ink reaches beyond its centre line: half the stroke and
// the rough wobble.
float mark_ink_spread(float width);

// The ring's half axes about a box of half size `half`: the ellipse reaching
// as far beyond the box along x as along y that passes `margin` outside the
// box's corners even where it sways inwards.
Pair ring_radii(Pair half, float margin);

// The ring's points about `center` with half axes `radii`, swaying in and out,
// from the upper left on past a full turn.
std::array<Pair, RING_POINTS> ring_points(Pair center, Pair radii);

// Board units past each side of the element's box of `size` (its measured,
// turned size): x on the left and the right, y above and below. `ink` is the
// part of the box its letters cover, as shares of the box (a stroke font's
// descenders hang below it); the framing, which knows only the box, leaves it
// whole.
Pair emphasis_reach(const Element& element, Pair size, const BoardRect& ink = BoardRect{0.0f, 0.0f, 1.0f, 1.0f});

}  // namespace ovrane::model
