#include "model/emphasis_reach.hpp"

#include <cmath>

namespace ovrane::model {

Pair emphasis_reach(const Element& element, Pair size) {
    const float w = std::fabs(size[0]);
    const float h = std::fabs(size[1]);
    switch (element.emphasis) {
        case Emphasis::None: return {0.0f, 0.0f};
        // Grows by up to 6 % about its centre.
        case Emphasis::Pulse: return {0.03f * w, 0.03f * h};
        // Turns by up to 0.06 radians about its centre.
        case Emphasis::Wiggle: return {0.06f * h / 2.0f, 0.06f * w / 2.0f};
        // Bobs 16 units up and down.
        case Emphasis::Float: return {0.0f, 16.0f};
        // The wavy line sits up to 10.5 units under the box, 5 units thick.
        case Emphasis::Underline: return {0.0f, 14.0f};
        // The ring: an ellipse 18 units clear of the box, wobbling by 3 %,
        // with a stroke 5 units wide.
        case Emphasis::Circle: return {0.03f * (w / 2.0f + 18.0f) + 21.0f, 0.03f * (h / 2.0f + 18.0f) + 21.0f};
        // The marker band reaches 8 units past the sides and 2 above and below.
        case Emphasis::Highlight: return {8.0f, 2.0f};
    }
    return {0.0f, 0.0f};
}

}  // namespace ovrane::model
