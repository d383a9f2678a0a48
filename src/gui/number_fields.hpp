#pragma once
// Numeric widgets that guard the value they edit: a typed or dragged value
// that is not finite is refused (the old value stays), and a ranged widget
// never hands out a value outside its range.
#include <optional>
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"

namespace ovrane::gui {

struct NumberRange {
    float min = 0.0f;
    float max = 0.0f;
};

// The value a widget may store for a candidate: none when it is not finite,
// else the candidate clamped to the range when there is one.
std::optional<float> accepted_number(float candidate, std::optional<NumberRange> range);

// A drag value (Ctrl+click or double-click types a number). `id` is the
// ImGui label (use "##name" for none) and the name the harness finds it by.
// True on a frame that stored a new value. A width of 0 keeps ImGui's.
bool drag_number(Ui& ui, std::string_view id, float& value, float speed, std::optional<NumberRange> range,
                 const char* format, float width = 0.0f);

// A slider over a range (a typed value is clamped to it); `logarithmic` for ranges spanning
// orders of magnitude. The value, formatted by `format`, is written beside the
// slider, not inside it where the grab would cover it; `width` covers both.
enum class SliderScale { Linear, Logarithmic };
bool slider_number(Ui& ui, std::string_view id, float& value, NumberRange range, const char* format,
                   SliderScale scale = SliderScale::Linear, float width = 0.0f);

}  // namespace ovrane::gui
