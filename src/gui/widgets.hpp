#pragma once
// The small widgets the editor adds to ImGui: each records its label so the
// harness can find it, and takes labels through ui_text().
#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"

namespace ovrane::gui {

// A button; true on the frame it is clicked.
bool button(Ui& ui, std::string_view label, ImVec2 size = ImVec2(0, 0));
// A button filled with `fill`, its text white (a primary action).
bool filled_button(Ui& ui, std::string_view label, ImU32 fill, ImVec2 size = ImVec2(0, 0));
// The toolkit's keyboard activation of the last item: it holds the keyboard
// focus (it was the last one pressed) and Enter was pressed in this frame.
bool keyboard_activated(const Ui& ui);
// A label in a colour.
void label(Ui& ui, std::string_view text, ImU32 color);
// A label in strong (emphasised) text of `size` points.
void strong_label(Ui& ui, std::string_view text, float size, ImU32 color);
// A small turning arc that says work is going on (it turns with the frames
// its owner asks for).
void spinner(Ui& ui, float size = 16.0f);

// How a text line reads: emphasised (the strong, near-black colour), plain,
// or dimmed (a secondary explanation); optionally in the small font, wrapped
// at the window's edge, or in italics (a slant the atlas lacks is shown as
// the dimmed colour alone).
enum class Tone : std::uint8_t { Strong, Plain, Weak };
struct TextStyle {
    Tone tone = Tone::Plain;
    bool small = false;
    bool wrapped = false;
};
void text(Ui& ui, std::string_view text, TextStyle style = {});
// A line of text at any size (the body font scaled), in a colour.
void sized_text(Ui& ui, std::string_view text, float size, ImU32 color);
// The hover text of the last widget.
void hover_text(std::string_view text);
// A button that opens a pop-up menu below itself. True while the menu is
// open: the caller draws its body and then calls ImGui::EndPopup().
bool begin_menu_button(Ui& ui, std::string_view label, std::string_view hover, float min_width);
// Escape pressed while a pop-up that is not a prompt is open (a colour
// picker, a menu) closes that pop-up alone: the key is taken from the
// frame's input so that nothing else (the selection) reacts to it. True when
// a pop-up was closed.
bool close_popup_on_escape(FrameInput& input);

}  // namespace ovrane::gui

namespace ovrane::gui {

// A collapsible section's header row: the title in capitals, the arrow, and
// while closed a one-line summary at the right edge. Answers whether the
// section is open. The open state is kept per title for the editor's run, so
// two sections of one title share it.
bool section_header(Ui& ui, std::string_view title, std::string_view summary);
// Stores a section's open state ahead of its header (a panel that wants a
// section shown opens it this way).
void set_section_open(std::string_view title, bool open);

// The summary cut with "…" until it fits `room` points at `size` points;
// empty when no more than one character would remain.
std::string fitted_summary(std::string_view summary, float room, float size);

}  // namespace ovrane::gui
