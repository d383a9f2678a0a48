#pragma once
// The editor's light look, and colour helpers for ImGui.
#include <cstdint>

#include <imgui.h>

namespace ovrane::gui {

// Opaque RGB as an ImGui colour.
constexpr ImU32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return ImU32(r) | (ImU32(g) << 8) | (ImU32(b) << 16) | (ImU32(a) << 24);
}
ImVec4 rgb4(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// The accent: selection, primary buttons, handles, notes that ask to act.
inline constexpr ImU32 ACCENT = rgb(232, 112, 46);
// The editor's state colours: ready or good, slow or middling, a warning.
inline constexpr ImU32 READY_GREEN = rgb(40, 140, 80);
inline constexpr ImU32 CAUTION_AMBER = rgb(200, 130, 20);
inline constexpr ImU32 WARNING_RED = rgb(190, 50, 40);

// Dimmed text (hints, secondary explanations, summaries): as light as it can
// be while still reading at 4.5:1 on the panels, the fields and the hovered
// rows it sits on.
inline constexpr ImU32 DIM_TEXT = rgb(98, 98, 102);
// The panels' fill.
inline constexpr ImU32 PANEL_FILL = rgb(246, 246, 248);

// The contrast ratio of two opaque colours as the web's accessibility
// guidelines define it: (lighter + 0.05) / (darker + 0.05) of their relative
// luminances, from 1 (same) to 21 (black on white).
double contrast_ratio(ImU32 a, ImU32 b);

// Light visuals with the editor's panel, window and widget colours, corner
// radii and spacing, installed into the current ImGui context.
void apply_light_look();

}  // namespace ovrane::gui
