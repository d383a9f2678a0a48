#pragma once
// The builders of the catalogue's entries, one file per group, each appending
// its entries in catalogue order.
#include "library/drawing.hpp"
#include "library/sampling.hpp"

#include <string_view>
#include <vector>

namespace ovrane::library {

// make_drawing with the category given instead of the one the name would pick.
Drawing make_drawing_in(std::string_view category, std::string_view name, std::vector<Stroke> strokes,
                        std::vector<Stroke> fills);

// A closed outline of ten bumps round an ellipse, 121 points from and to its top.
Stroke cloud_outline(float cx, float cy, float rx, float ry);

// Positions 1 to 21: the general-purpose icons.
void push_first_drawings(std::vector<Drawing>& list);

// Positions 22 onwards, group by group.
void build_more_drawings(std::vector<Drawing>& list);

// A standing figure: head, body, the given arms, legs, then the given extras;
// its head is filled.
void push_people_drawing(std::vector<Drawing>& list, std::string_view name, std::vector<Stroke> arms,
                         std::vector<Stroke> extras);
// A face with two eyes and the given mouth; the face is filled.
void push_face_drawing(std::vector<Drawing>& list, std::string_view name, Stroke mouth);

void push_people_drawings(std::vector<Drawing>& list);
void push_business_drawings(std::vector<Drawing>& list);
void push_tech_drawings(std::vector<Drawing>& list);
void push_nature_drawings(std::vector<Drawing>& list);
void push_travel_drawings(std::vector<Drawing>& list);
void push_learning_drawings(std::vector<Drawing>& list);
void push_symbol_drawings(std::vector<Drawing>& list);
void push_arrow_drawings(std::vector<Drawing>& list);
void push_shape_drawings(std::vector<Drawing>& list);
void push_mark_drawings(std::vector<Drawing>& list);

}  // namespace ovrane::library
