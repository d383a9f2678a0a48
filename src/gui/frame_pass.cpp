#include "gui/frame_pass.hpp"

#include "gui/fonts.hpp"

namespace ovrane::gui {

void create_imgui_context() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    build_ui_fonts();
}

std::vector<paint::ClippedPrimitive> run_frame(Ui& ui, FrameTextures& textures, const AppCallbacks& app) {
    ui.widgets.clear();
    ui.painted = {};
    ui.viewport.set_title.reset();
    ui.viewport.close = false;
    ui.viewport.cancel_close = false;
    ui.viewport.screenshot = false;
    ui.viewport.clipboard.reset();
    ui.viewport.repaint_after.reset();
    ui.viewport.cursor = Cursor::Default;
    ImGui::GetIO().DeltaTime = ui.input.dt > 0.0f ? ui.input.dt : 1.0f / 60.0f;
    // Characters typed or shown last frame that the atlas lacks join it now,
    // before ImGui locks it for the frame.
    if (update_ui_fonts()) textures.imgui_atlas_loaded = false;
    ImGui::NewFrame();
    if (app.update) app.update(ui);
    // Text this frame showed with glyphs the atlas lacks: the next frame
    // shows it whole.
    if (ui_glyphs_wanted()) ui.viewport.request_repaint();
    ImGui::Render();
    textures.load_imgui_atlas();
    textures.apply(ui.painted.textures, *ui.paint);
    return frame_primitives(*ImGui::GetDrawData(), ui.painted);
}

}  // namespace ovrane::gui
