#pragma once
// The items a viewer reads together: a label with the picture it names
// (centred just above or below it), a small picture with the line of words
// beside it. Said by where they lie, not by the order they were added in.
// The cameras show such a pair whole together, reframing moves and frames it
// as one, and automatic placement puts a label where this says it labels.
#include "model/camera.hpp"
#include "model/element.hpp"

namespace ovrane::model {

// How far below its picture automatic placement puts a label: well inside
// the distance by which a label reads as its picture's, and far nearer than
// the clearance every other item keeps.
inline constexpr float LABEL_GAP = 36.0f;

// What an item can be in a pair: the words, the picture they name, or
// neither (an arrow).
enum class PairRole : unsigned char { Neither, Words, Picture };
PairRole pair_role(const Element& element);

// read_together for items of the given roles: what the boxes say.
bool boxes_read_together(PairRole a, const BoardRect& a_box, PairRole b, const BoardRect& b_box);

// Whether the two items are read together as one group: a label with the
// picture it names, or a small picture with the line of words beside it
// (in either order). The boxes are the items' rectangles on the board.
bool read_together(const Element& a, const BoardRect& a_box, const Element& b, const BoardRect& b_box);

// The shortest distance between two boxes, 0 when they touch or overlap.
// A label that reads with two pictures names the nearer one.
float box_gap(const BoardRect& a, const BoardRect& b);

// A drawing named as an arrow: it joins two groups and belongs to none.
bool is_arrow(const Element& element);

// Whether the item can be named by a label (a picture, not words or an arrow).
bool is_picture(const Element& element);

// Whether a text of `words` size is short enough to be the label of a
// picture of `picture` size: no taller than the picture, and not much wider.
bool short_label(Pair words, Pair picture);

// The box around `box` within which another item may be read together
// with it (see read_together): what a search for its partners looks at.
BoardRect pairing_reach(const BoardRect& box);

}  // namespace ovrane::model
