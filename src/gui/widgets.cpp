#include "gui/widgets.hpp"

#include <string>

#include "gui/fonts.hpp"

namespace ovrane::gui {

bool button(Ui& ui, std::string_view text, ImVec2 size) {
    const std::string shown = ui_text(text);
    const bool clicked = ImGui::Button(shown.c_str(), size);
    ui.record_widget(std::string(text));
    return clicked;
}

bool filled_button(Ui& ui, std::string_view text, ImU32 fill, ImVec2 size) {
    const ImVec4 base = ImGui::ColorConvertU32ToFloat4(fill);
    const ImVec4 lighter(base.x + (1.0f - base.x) * 0.12f, base.y + (1.0f - base.y) * 0.12f,
                         base.z + (1.0f - base.z) * 0.12f, base.w);
    ImGui::PushStyleColor(ImGuiCol_Button, base);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lighter);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, base);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool clicked = button(ui, text, size);
    ImGui::PopStyleColor(4);
    return clicked;
}

void label(Ui& ui, std::string_view text, ImU32 color) {
    const std::string shown = ui_text(text);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    ui.record_widget(std::string(text));
}

}  // namespace ovrane::gui
