/*
 * Drives the editor's frames without a window: the fields stand in for pointer and keys, and the
 * viewport commands are carried out on plain fields. Each frame feeds ImGui's input, runs the
 * shared frame pass and keeps its primitives for rasterise.
 */
#include "gui/harness.hpp"

#include <cmath>

#include <imgui.h>

namespace ovrane::gui {

Harness::Harness(float w, float h) : width(w), height(h) {
    create_imgui_context();
    context = ImGui::GetCurrentContext();
    ui.paint = paint::PaintContext::create();
    ui.viewport.title = "Ovrane";
}

Harness::~Harness() { ImGui::DestroyContext(context); }

void Harness::frame(const AppCallbacks& app, float dt) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    // A negative x means no pointer; ImGui reads -FLT_MAX as an absent mouse.
    io.MousePos = mouse[0] < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(mouse[0], mouse[1]);
    io.MouseDown[0] = mouse_down;
    io.MouseDown[1] = right_down;
    io.MouseWheel = wheel;
    io.KeyShift = shift;
    // A wheel step counts for one frame only.
    wheel = 0.0f;
    ui.input.time += double(dt);
    ui.input.dt = dt;
    primitives = run_frame(ui, textures, app);
    textures.release(ui.painted.textures);
    textures.changed.clear();
    ui.input.keys.clear();
    ui.input.dropped.clear();
    ui.input.close_requested = false;
    ui.input.screenshot.reset();
    const Viewport& v = ui.viewport;
    if (v.set_title) {
        titles.push_back(*v.set_title);
        ui.viewport.title = *v.set_title;
    }
    if (v.cancel_close) close_cancelled = true;
    if (v.close) closed = true;
    // Comes after the reset above, so the application finds the picture in the next frame's input.
    if (v.screenshot)
        ui.input.screenshot = ScreenshotPixels{std::uint32_t(width), std::uint32_t(height), rasterise()};
}

// The record lives in ui.widgets, which the next frame clears.
const WidgetRecord* Harness::find(std::string_view label) const {
    for (const WidgetRecord& w : ui.widgets)
        if (w.label == label) return &w;
    return nullptr;
}

bool Harness::click(std::string_view label, const AppCallbacks& app) {
    const WidgetRecord* w = find(label);
    if (!w) return false;
    // Aims at the rectangle's centre before frame() invalidates w. Press and release take a frame
    // each, so ImGui sees both changes.
    mouse = {(w->rect[0] + w->rect[2]) / 2.0f, (w->rect[1] + w->rect[3]) / 2.0f};
    mouse_down = true;
    frame(app);
    mouse_down = false;
    frame(app);
    return true;
}

std::vector<std::uint8_t> Harness::rasterise() const {
    return rasterize_frame(primitives, textures, std::uint32_t(std::lround(width)), std::uint32_t(std::lround(height)));
}

}  // namespace ovrane::gui
