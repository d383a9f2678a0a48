/*
 * Builds a complete ImGui style and installs it in one assignment, and measures the contrast
 * between two packed colours. apply_light_look needs a current ImGui context and replaces the
 * whole style, so anything set on that style earlier is lost. The colour helpers keep no state.
 */
#include "gui/look.hpp"

#include <algorithm>
#include <cmath>

namespace ovrane::gui {

namespace {

// Reads red from the lowest byte, as rgb() packs it, and ignores alpha, so a see-through colour is
// measured as if it were opaque. A channel of 10 (0.039) still takes the straight segment, 11
// (0.043) the power curve.
double relative_luminance(ImU32 c) {
    const auto linear = [](ImU32 channel) {
        const double v = double(channel & 0xFF) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c) + 0.7152 * linear(c >> 8) + 0.0722 * linear(c >> 16);
}

}  // namespace

double contrast_ratio(ImU32 a, ImU32 b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ImVec4 rgb4(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return ImVec4(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
}

void apply_light_look() {
    ImGuiStyle style;
    ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    // The start-up clear in native_frame.cpp spells out the same 246, 246, 248; change both
    // together or the two greys differ.
    c[ImGuiCol_WindowBg] = ImGui::ColorConvertU32ToFloat4(PANEL_FILL);  // panels are windows here
    c[ImGuiCol_TextDisabled] = ImGui::ColorConvertU32ToFloat4(DIM_TEXT);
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
