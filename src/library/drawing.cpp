/*
 * Builds the catalogue of drawings once and looks entries up in it by name. The first use of
 * DRAWING_LIBRARY runs the group builders, which append entries made by make_drawing to one list.
 * Lookups scan that list from the front and return pointers into it, which stay valid because the
 * list is neither changed nor freed afterwards.
 */
#include "library/drawing.hpp"

#include "foundation/unicode.hpp"
#include "library/drawing_sets.hpp"

#include <algorithm>
#include <utility>

namespace ovrane::library {

std::string_view category_by_name(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> NAMED[] = {
        {"Coin", "Business"},      {"Target", "Business"},  {"Trophy", "Business"},
        {"Rocket", "Business"},    {"Bar chart", "Business"}, {"Light bulb", "Business"},
        {"Clock", "Learning"},     {"Gear", "Tech"},        {"Laptop", "Tech"},
        {"Envelope", "Tech"},      {"Magnifier", "Tech"},   {"Tree", "Nature"},
        {"Cloud", "Nature"},       {"House", "Travel"},     {"Person", "People"},
        {"Arrow", "Arrows"},       {"Speech bubble", "Shapes"},
    };
    for (const auto& [named, category] : NAMED) {
        if (named == name) {
            return category;
        }
    }
    // Names are compared exactly, so "coin" ends up here while "Coin" is Business.
    return "Symbols";
}

Drawing make_drawing(std::string_view name, std::vector<Stroke> strokes, std::vector<Stroke> fills) {
    Drawing drawing;
    // Pacing and ink are taken before the moves below empty the vectors. Fills widen the ink box
    // but have no part in the pacing.
    drawing.pacing = pace_strokes(strokes);
    drawing.ink.add(strokes);
    drawing.ink.add(fills);
    drawing.strokes = std::move(strokes);
    drawing.fills = std::move(fills);
    drawing.name = name;
    drawing.category = category_by_name(name);
    return drawing;
}

// No builder called from here may use DRAWING_LIBRARY: entering get() again while its static is
// being initialised is undefined behaviour.
std::vector<Drawing> build_drawing_library() {
    std::vector<Drawing> list;
    list.reserve(108);
    push_first_drawings(list);
    build_more_drawings(list);
    return list;
}

const std::vector<Drawing>* init_drawing_library() { return new std::vector<Drawing>(build_drawing_library()); }

const std::vector<Drawing>& DrawingLibrary::get() const {
    // Created on first use and never destroyed: detached threads may still
    // read it while the process exits.
    static const std::vector<Drawing>* const library = init_drawing_library();
    return *library;
}

const Drawing* find_drawing(std::string_view name) {
    for (const Drawing& drawing : DRAWING_LIBRARY) {
        if (drawing.name == name) {
            return &drawing;
        }
    }
    return nullptr;
}

const Drawing* find_drawing_any_case(std::string_view name) {
    for (const Drawing& drawing : DRAWING_LIBRARY) {
        if (foundation::equal_ignoring_ascii_case(drawing.name, name)) {
            return &drawing;
        }
    }
    return nullptr;
}

}  // namespace ovrane::library
