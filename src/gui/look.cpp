#include "gui/look.hpp"

namespace ovrane::gui {

ImVec4 rgb4(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return ImVec4(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
}

void apply_light_look() {
    ImGuiStyle style;
    ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = rgb4(246, 246, 248);  // panels are windows here
    c[ImGuiCol_ChildBg] = rgb4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = rgb4(255, 255, 255);
    c[ImGuiCol_TextSelectedBg] = rgb4(232, 112, 46);
    c[ImGuiCol_Header] = rgb4(232, 112, 46);
    c[ImGuiCol_HeaderHovered] = rgb4(253, 232, 218);
    c[ImGuiCol_HeaderActive] = rgb4(232, 112, 46);
    c[ImGuiCol_CheckMark] = rgb4(232, 112, 46);
    c[ImGuiCol_SliderGrab] = rgb4(232, 112, 46);
    c[ImGuiCol_SliderGrabActive] = rgb4(232, 112, 46);
    c[ImGuiCol_Button] = rgb4(232, 233, 237);
    c[ImGuiCol_ButtonHovered] = rgb4(253, 232, 218);
    c[ImGuiCol_ButtonActive] = rgb4(253, 232, 218);
    c[ImGuiCol_FrameBg] = rgb4(232, 233, 237);
    c[ImGuiCol_FrameBgHovered] = rgb4(253, 232, 218);
    c[ImGuiCol_FrameBgActive] = rgb4(253, 232, 218);
    c[ImGuiCol_NavHighlight] = rgb4(232, 112, 46);
    // Behind a modal prompt the whole window is covered with black at alpha 100.
    c[ImGuiCol_ModalWindowDimBg] = rgb4(0, 0, 0, 100);
    style.WindowRounding = 10.0f;
    style.ChildRounding = 0.0f;
    style.FrameRounding = 6.0f;
    style.GrabRounding = 6.0f;
    style.PopupRounding = 6.0f;
    style.ItemSpacing = ImVec2(8.0f, 6.0f);
    style.FramePadding = ImVec2(10.0f, 5.0f);
    style.WindowBorderSize = 1.0f;
    ImGui::GetStyle() = style;
}

}  // namespace ovrane::gui
