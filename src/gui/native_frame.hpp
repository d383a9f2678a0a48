#pragma once
// The editor's window: one GLFW window with an OpenGL 3.3 core context,
// ImGui on top, and an event-driven loop that paints only on input and on
// the repaint requests the application makes.
#include <expected>
#include <functional>
#include <string>

#include "gui/frame.hpp"
#include "gui/frame_pass.hpp"
#include "icon/icon.hpp"

namespace ovrane::gui {

struct NativeOptions {
    std::string title = "Ovrane";
    std::string app_id = "ovrane";
    int width = 1360;
    int height = 820;
    int min_width = 960;
    int min_height = 600;
    icon::IconPicture icon;
    // Open without taking the focus (screenshot runs).
    bool focus_on_open = true;
};

// Where the window opens: its content size and the screen position of its
// frame's top-left corner.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowPlace&) const = default;
};
// A rectangle of the screen: the monitor's work area (without panels and
// docks), or the window frame's edges around its content.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
struct FrameEdges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// The wanted size shrunk, with the frame's edges, to the work area (never
// below the minimum size), the frame centred in it.
WindowPlace window_place(const NativeOptions& options, const ScreenArea& work_area, const FrameEdges& edges);

// Builds the application once the window, the GL context and the painting
// context exist; `ui.paint` is the context its worker threads may wake the
// window through.
using AppCreator = std::function<AppCallbacks(Ui& ui)>;

// Opens the window and runs the loop until it closes, then calls on_exit.
// A window that cannot be opened (no display) answers why.
std::expected<void, std::string> run_native_frame(const NativeOptions& options, const AppCreator& create);

}  // namespace ovrane::gui
