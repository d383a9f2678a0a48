#pragma once
// The small widgets the editor adds to ImGui: each records its label so the
// harness can find it, and takes labels through ui_text().
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"

namespace ovrane::gui {

// A button; true on the frame it is clicked.
bool button(Ui& ui, std::string_view label, ImVec2 size = ImVec2(0, 0));
// A button filled with `fill`, its text white (a primary action).
bool filled_button(Ui& ui, std::string_view label, ImU32 fill, ImVec2 size = ImVec2(0, 0));
// A label in a colour.
void label(Ui& ui, std::string_view text, ImU32 color);

}  // namespace ovrane::gui
