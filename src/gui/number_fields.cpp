#include "gui/number_fields.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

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

namespace {

std::string formatted(const char* format, float value) {
    char text[64];
    ImGui::DataTypeFormatString(text, int(sizeof text), ImGuiDataType_Float, &value, format);
    return ui_text(text);
}

}  // namespace

bool slider_number(Ui& ui, std::string_view id, float& value, NumberRange range, const char* format,
                   SliderScale scale, float width) {
    const std::string label = ui_text(id);
    float working = value;
    if (width != 0.0f) ImGui::SetNextItemWidth(width);
    const ImGuiSliderFlags flags = scale == SliderScale::Logarithmic ? ImGuiSliderFlags_Logarithmic : 0;
    const bool shows_value = format && *format;
    if (!shows_value) {
        const bool moved = ImGui::SliderFloat(label.c_str(), &working, range.min, range.max, format, flags);
        ui.record_widget(std::string(id));
        return moved && store(working, value, range);
    }
    // The value column is as wide as the widest value of the range, so the
    // slider keeps its length while the value changes.
    const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
    const std::string now = formatted(format, working);
    float column = ImGui::CalcTextSize(now.c_str()).x;
    for (float end : {range.min, range.max})
        column = std::max(column, ImGui::CalcTextSize(formatted(format, end).c_str()).x);
    const float total = ImGui::CalcItemWidth();
    ImGui::SetNextItemWidth(std::max(1.0f, total - column - spacing));
    // The slider's own text stays for typing a value (Ctrl+click) and is
    // invisible otherwise.
    const bool typing = ImGui::TempInputIsActive(ImGui::GetCurrentWindow()->GetID(label.c_str()));
    if (!typing) ImGui::PushStyleColor(ImGuiCol_Text, 0u);
    const bool moved = ImGui::SliderFloat(label.c_str(), &working, range.min, range.max, format, flags);
    if (!typing) ImGui::PopStyleColor();
    ui.record_widget(std::string(id));
    ImGui::SameLine(0.0f, spacing);
    const std::string shown = formatted(format, working);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(shown.c_str());
    ui.record_widget(std::string(id) + " value");
    return moved && store(working, value, range);
}

}  // namespace ovrane::gui
