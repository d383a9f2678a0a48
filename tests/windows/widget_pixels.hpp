#pragma once
// Reading what a widget looks like in the harness: how many pixels of its
// box have a colour.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <imgui.h>

#include "gui/harness.hpp"

namespace ovrane::test {

// Pixels in the widget's box within `tolerance` levels of the opaque colour
// on each channel; -1 when no widget has the label.
inline int pixels_of_colour(const gui::Harness& harness, std::string_view label, ImU32 colour, int tolerance = 8) {
    const gui::WidgetRecord* w = harness.find(label);
    if (!w) return -1;
    const auto pixels = harness.rasterise();
    const int rgb[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    int count = 0;
    for (int y = int(w->rect[1]); y < int(w->rect[3]); ++y)
        for (int x = int(w->rect[0]); x < int(w->rect[2]); ++x) {
            const std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(harness.width) + std::size_t(x)) * 4];
            if (std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
                std::abs(p[2] - rgb[2]) <= tolerance)
                ++count;
        }
    return count;
}

}  // namespace ovrane::test
