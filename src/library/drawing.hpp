#pragma once
// The catalogue of built-in line drawings: 108 entries authored as polylines
// in a 200 by 200 box, built once per process on first use and shared
// read-only for the life of the process.
#include "library/pacing.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace ovrane::library {

// One catalogue entry; never changed once made.
struct Drawing {
    // Strokes in draw order.
    std::vector<Stroke> strokes;
    // Shapes painted in the fill colour, each taken as a closed polygon; not paced.
    std::vector<Stroke> fills;
    StrokePacing pacing;
    // Where every point of the strokes and fills lies.
    PointBox ink;
    // Static text, unique in the catalogue.
    std::string_view name;
    // One of DRAWING_CATEGORIES.
    std::string_view category;
};

// The category names in display order.
inline constexpr std::array<std::string_view, 10> DRAWING_CATEGORIES = {
    "People", "Business", "Tech", "Nature", "Travel", "Learning", "Symbols", "Arrows", "Shapes", "Marks",
};

// The category an entry gets from its name alone when none is given.
std::string_view category_by_name(std::string_view name);

// Paces the strokes and picks the category from the name. `name` must be
// static text: the entry keeps the view.
Drawing make_drawing(std::string_view name, std::vector<Stroke> strokes, std::vector<Stroke> fills);

// Makes every entry, in catalogue order.
std::vector<Drawing> build_drawing_library();

// Builds the list that the catalogue holds for the rest of the process.
const std::vector<Drawing>* init_drawing_library();

// Access to the process-wide catalogue: the first use from any thread builds
// it, concurrent first users wait for that one build, and every use returns
// the same list, which is never changed or freed.
struct DrawingLibrary {
    const std::vector<Drawing>& get() const;
    const std::vector<Drawing>& operator*() const { return get(); }
    const std::vector<Drawing>* operator->() const { return &get(); }
    std::vector<Drawing>::const_iterator begin() const { return get().begin(); }
    std::vector<Drawing>::const_iterator end() const { return get().end(); }
    std::size_t size() const { return get().size(); }
    const Drawing& operator[](std::size_t index) const { return get()[index]; }
};
inline constexpr DrawingLibrary DRAWING_LIBRARY{};

// The first entry named exactly `name`, or null.
const Drawing* find_drawing(std::string_view name);

// The first entry whose name matches `name` with ASCII letters in any case, or null.
const Drawing* find_drawing_any_case(std::string_view name);

}  // namespace ovrane::library
