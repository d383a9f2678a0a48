#pragma once
// The frame the editor's modal prompts share: the window dimmed behind them,
// the prompt in the middle, closed only by one of its own buttons (a click
// outside or Escape does nothing), a heading and fixed-width content.
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"

namespace ovrane::windows {

// Opens (or keeps open) the modal with the fixed identifier and starts its
// content, `width` points wide. Always true while the prompt is shown; end
// it with end_prompt().
bool begin_prompt(const char* id, float width);
// Ends the prompt; `closing` when a button ended it in this frame.
void end_prompt(bool closing);
// The prompt's heading, in strong text of size 16.
void prompt_heading(gui::Ui& ui, std::string_view text);

}  // namespace ovrane::windows
