#pragma once
// One frame of the editor, the same for the window and the harness: ImGui's
// frame around the application's update, then the frame's primitives.
#include <functional>
#include <vector>

#include "gui/draw_data.hpp"
#include "gui/frame.hpp"

namespace ovrane::gui {

// What the frame calls back into: the application's per-frame update and its
// exit hook.
struct AppCallbacks {
    std::function<void(Ui&)> update;
    std::function<void()> on_exit;
};

// Creates the ImGui context for the editor (persistence off, fonts built).
void create_imgui_context();

// Runs one frame: clears the frame's records, ImGui::NewFrame, update,
// ImGui::Render; brings the textures in step and answers the primitives.
// The input record and the display size must be set before.
std::vector<paint::ClippedPrimitive> run_frame(Ui& ui, FrameTextures& textures, const AppCallbacks& app);

}  // namespace ovrane::gui
