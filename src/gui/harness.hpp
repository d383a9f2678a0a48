#pragma once
// The editor without a window: drives the application's update with injected
// input, finds widgets by their labels, and rasterises the frame with the
// software rasteriser. One harness at a time (ImGui's context is global).
#include <cstdint>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/draw_data.hpp"
#include "gui/frame.hpp"
#include "gui/frame_pass.hpp"

namespace ovrane::gui {

struct Harness {
    Ui ui;
    FrameTextures textures;
    std::vector<paint::ClippedPrimitive> primitives;
    float width = 1360.0f;
    float height = 820.0f;
    // Held pointer state for the next frame.
    std::array<float, 2> mouse{-1.0f, -1.0f};
    bool mouse_down = false;
    bool right_down = false;
    bool shift = false;
    // Wheel notches for the next frame only (positive: away from the user).
    float wheel = 0.0f;
    // What the application asked of the window, gathered across frames.
    std::vector<std::string> titles;
    bool closed = false;
    bool close_cancelled = false;
    ImGuiContext* context = nullptr;

    explicit Harness(float w = 1360.0f, float h = 820.0f);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // One frame with the pending input (`ui.input`'s keys, drops and close
    // request are used once); time advances by dt. A screenshot request is
    // answered in the next frame with this frame's rasterised pixels.
    void frame(const AppCallbacks& app, float dt = 1.0f / 60.0f);
    const WidgetRecord* find(std::string_view label) const;
    // Presses and releases the primary button on the widget's centre (two
    // frames); false when no widget has that label.
    bool click(std::string_view label, const AppCallbacks& app);
    std::vector<std::uint8_t> rasterise() const;
};

}  // namespace ovrane::gui
