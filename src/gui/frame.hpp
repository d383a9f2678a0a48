#pragma once
// What the application sees of the window: one input record per frame, filled
// by the window's callbacks (or by the headless harness), and the viewport
// commands it leaves for the window to carry out after the frame.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "paint/context.hpp"
#include "paint/tessellate.hpp"

namespace ovrane::gui {

// The keys the editor reads itself (1.86 has no input queue: a key pressed
// and released within one frame would be lost to ImGui's key state).
enum class Key { Escape, Space, Enter, Right, Left, PageDown, Delete, Backspace, Z, Y, S, D, Other };

struct KeyPress {
    Key key = Key::Other;
    bool ctrl = false;
    bool shift = false;
    bool operator==(const KeyPress&) const = default;
};

struct DroppedFile {
    std::string path;
    // Where the pointer was when the file was dropped, in points.
    std::optional<std::array<float, 2>> pos;
};

// The window's pixels as the screenshot read them: RGBA, rows from the top.
struct ScreenshotPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct FrameInput {
    bool close_requested = false;
    std::vector<DroppedFile> dropped;
    std::vector<KeyPress> keys;
    std::optional<ScreenshotPixels> screenshot;
    // Seconds since the window opened, and since the previous frame.
    double time = 0.0;
    float dt = 1.0f / 60.0f;

    bool pressed(Key key) const;
};

enum class Cursor { Default, PointingHand, Grab, Grabbing, ResizeAll, Text, Crosshair, Alias, ResizeNwSe };

// Commands for the window, carried out after the frame.
struct Viewport {
    // The title the window shows now (the frame keeps it current).
    std::string title;
    std::optional<std::string> set_title;
    bool close = false;
    bool cancel_close = false;
    bool screenshot = false;
    std::optional<std::string> clipboard;
    Cursor cursor = Cursor::Default;
    // Seconds from now until the next wanted frame; several requests keep the
    // earliest.
    std::optional<double> repaint_after;

    void request_repaint() { request_repaint_after(0.0); }
    void request_repaint_after(double seconds);
};

// A widget as the editor's own widget helpers recorded it, so the harness
// can find it by its label.
struct WidgetRecord {
    std::string label;
    std::array<float, 4> rect{0, 0, 0, 0};  // min x, min y, max x, max y in points
    bool hovered = false;
    // The area the widget's window shows (its inner clip rectangle), so a
    // widget that runs past its panel's edge can be told apart.
    std::array<float, 4> panel{0, 0, 0, 0};
    // The text as drawn when it differs from the label: cut to its room and
    // ended with "…" (the whole text shows on hover), or a shorter form the
    // widget chose; empty when drawn whole.
    std::string shown;
};

// Primitives painted through src/paint during a frame, each batch drawn where
// a draw callback stands in ImGui's draw list.
struct PaintBatches {
    std::vector<std::vector<paint::ClippedPrimitive>> batches;
    paint::TexturesDelta textures;
};

// The GUI context of one frame: ImGui (its context is the current global
// one), our painting context, the input record and the viewport commands.
struct Ui {
    // Shared with worker threads: request_repaint() on it wakes the window.
    std::shared_ptr<paint::PaintContext> paint;
    FrameInput input;
    Viewport viewport;
    std::vector<WidgetRecord> widgets;
    PaintBatches painted;
    float pixels_per_point = 1.0f;

    // Paints through src/paint into the current ImGui window at this point of
    // its draw list, clipped to `clip` (points).
    void paint_into(const paint::Rect& clip, const std::function<void(paint::Painter&)>& fn);
    // Like paint_into for a painting that mostly stays the same from frame to
    // frame: with `repaint` false the primitives kept from the last time are
    // shown again and fn is not called; otherwise fn paints and its
    // primitives replace the kept ones.
    void paint_kept(const paint::Rect& clip, std::vector<paint::ClippedPrimitive>& kept, bool repaint,
                    const std::function<void(paint::Painter&)>& fn);
    // Records the last ImGui item under a label for the harness, with the
    // shortened text it showed, if any.
    void record_widget(std::string label, std::string shown = {});
};

}  // namespace ovrane::gui
