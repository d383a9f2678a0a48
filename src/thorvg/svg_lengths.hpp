#pragma once
// Lengths as an SVG writes them ("12", "30pt", "1.5em", "50%"), in user
// units (CSS pixels, 96 to the inch), read as SVG renderers read them.
#include <optional>
#include <string_view>

namespace ovrane::thorvg {

// The font size SVG renderers take when nothing gives one: 12 points.
inline constexpr double kDefaultFontSize = 16.0;

// The first length of a value ("10", "10 20" and "10,20" all give 10) in
// user units: a plain number or px, pt, pc, in, cm, mm, Q, and em and ex
// counted from `font_size` (an ex taken as half an em). Nothing for no
// number, another unit, or a percentage (of something only the caller
// knows: svg_percentage).
std::optional<double> svg_length(std::string_view value, double font_size);

// The number of a percentage ("50%" gives 50); nothing for anything else.
std::optional<double> svg_percentage(std::string_view value);

// A font-size value for an element whose parent's font size is `parent`:
// a length, a percentage or em of the parent's, a keyword ("medium" is
// 12 points, each step up or down a factor of 1.2, "larger" and "smaller"
// one step from the parent's), "inherit". Nothing for a value that is none
// of those, or negative: the parent's size holds.
std::optional<double> svg_font_size(std::string_view value, double parent);

}  // namespace ovrane::thorvg
