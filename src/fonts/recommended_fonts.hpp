#pragma once
// The web-font families recommended for videos, grouped by style. Agents see
// them in their option lists and font search; the editor's fonts window shows
// the same table.
#include <array>
#include <string_view>

namespace ovrane::fonts {

struct RecommendedFont {
    std::string_view family;
    std::string_view style;  // "Handwriting", "Script", "Display", "Sans serif", "Serif" or "Monospace"
};

// The 55 families, handwriting first, in the order they are offered.
extern const std::array<RecommendedFont, 55> RECOMMENDED_FONTS;

}  // namespace ovrane::fonts
