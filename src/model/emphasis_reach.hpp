#pragma once
// How far an element's emphasis carries its ink past its box once it is drawn:
// the ring around it, the line under it, the highlighter behind it, its pulse,
// float and wiggle. The framing keeps this much room inside the safe area, and
// the renderer paints the marks within it, so both read it from here.
#include "model/element.hpp"

namespace ovrane::model {

// Board units past each side of the element's box of `size` (its measured,
// turned size): x on the left and the right, y above and below.
Pair emphasis_reach(const Element& element, Pair size);

}  // namespace ovrane::model
