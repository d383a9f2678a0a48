#pragma once
// The chart card: "label, value" lines turned into animated bars, columns, a
// line with an area, a donut or a pie.
#include "cards/body.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::cards {

// One parsed data line.
struct ChartPoint {
    std::string label;
    NumberText number;
    bool operator==(const ChartPoint&) const = default;
};

// The data lines that hold a label and a number, in order; the others are skipped.
std::vector<ChartPoint> parse_chart_data(std::string_view text);

// The style the data suggests when the user leaves it on "auto": "line",
// "donut", "bars" or "columns".
std::string_view choose_chart_style(const std::vector<ChartPoint>& points);

// The chart template, from the fields "title", "data" and "style" and the
// card's six accent colours.
CardHtml chart_card_html(const Fields& fields, const std::array<std::string_view, 6>& palette);

}  // namespace ovrane::cards
