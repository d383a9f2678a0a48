#include "gui/number_fields.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/fonts.hpp"

namespace ovrane::gui {

std::optional<float> accepted_number(float candidate, std::optional<NumberRange> range) {
    if (!std::isfinite(candidate)) return std::nullopt;
    if (range) candidate = std::clamp(candidate, range->min, range->max);
    return candidate;
}

namespace {

// Stores what the widget produced when it is acceptable and differs.
bool store(float candidate, float& value, std::optional<NumberRange> range) {
    const std::optional<float> accepted = accepted_number(candidate, range);
    if (!accepted || *accepted == value) return false;
    value = *accepted;
    return true;
}

}  // namespace

bool drag_number(Ui& ui, std::string_view id, float& value, float speed, std::optional<NumberRange> range,
                 const char* format, float width) {
    const std::string label = ui_text(id);
    float working = value;
    if (width != 0.0f) ImGui::SetNextItemWidth(width);
    // ImGui would clamp a typed infinity to the range's end; the range is
    // applied here instead, after refusing what is not finite.
    const bool moved = ImGui::DragFloat(label.c_str(), &working, speed, range ? range->min : 0.0f,
                                        range ? range->max : 0.0f, format);
    ui.record_widget(std::string(id));
    return moved && store(working, value, range);
}

bool slider_number(Ui& ui, std::string_view id, float& value, NumberRange range, const char* format,
                   SliderScale scale, float width) {
    const std::string label = ui_text(id);
    float working = value;
    if (width != 0.0f) ImGui::SetNextItemWidth(width);
    const ImGuiSliderFlags flags = scale == SliderScale::Logarithmic ? ImGuiSliderFlags_Logarithmic : 0;
    const bool moved = ImGui::SliderFloat(label.c_str(), &working, range.min, range.max, format, flags);
    ui.record_widget(std::string(id));
    return moved && store(working, value, range);
}

}  // namespace ovrane::gui
