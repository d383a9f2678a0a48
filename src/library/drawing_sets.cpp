/*
 * Lets a builder set an entry's category itself and joins the ten groups into the catalogue in a
 * fixed order, which indexing and first-match lookups depend on.
 */
#include "library/drawing_sets.hpp"

#include <utility>

namespace ovrane::library {

Drawing make_drawing_in(std::string_view category, std::string_view name, std::vector<Stroke> strokes,
                        std::vector<Stroke> fills) {
    Drawing drawing = make_drawing(name, std::move(strokes), std::move(fills));
    // Overrides what make_drawing picked, so "Clock" need not be under Learning.
    drawing.category = category;
    return drawing;
}

void build_more_drawings(std::vector<Drawing>& list) {
    push_people_drawings(list);
    push_business_drawings(list);
    push_tech_drawings(list);
    push_nature_drawings(list);
    push_travel_drawings(list);
    push_learning_drawings(list);
    push_symbol_drawings(list);
    push_arrow_drawings(list);
    push_shape_drawings(list);
    push_mark_drawings(list);
}

}  // namespace ovrane::library
