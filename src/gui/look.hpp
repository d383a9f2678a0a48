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

// Light visuals with the editor's panel, window and widget colours, corner
// radii and spacing, installed into the current ImGui context.
void apply_light_look();

}  // namespace ovrane::gui
