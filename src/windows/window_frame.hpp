#pragma once
// The two placements of the editor's windows: a window that stands for a task
// of its own sits at the centre of the screen and cannot collapse; a tool
// window beside the inspector hangs 290 points left of and 60 points below
// the top-right corner and can collapse. Neither can be dragged.
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"

namespace ovrane::windows {

enum class WindowPlace { Centre, BesideInspector };

// Begins the window (end it with ImGui::End()); `open` is its open flag,
// cleared by the close button. Answers whether its contents show.
bool begin_editor_window(std::string_view title, bool& open, WindowPlace place, ImVec2 default_size);

// Escape pressed while one of these windows has the focus (and no field of
// it is being typed into) closes that window: the key is taken from the
// frame's input so that nothing else (the selection) reacts to it, and the
// window, drawn later in the frame, clears its open flag.
void close_window_on_escape(gui::FrameInput& input);

}  // namespace ovrane::windows
