#pragma once
// The small widgets the editor adds to ImGui: each records its label so the
// harness can find it, and takes labels through ui_text().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"

namespace ovrane::gui {

// A button; true on the frame it is clicked. It is never wider than the room
// left to the right of it in a panel: a label too long for it ends with "…"
// and shows whole on hover (as every label of these helpers does).
bool button(Ui& ui, std::string_view label, ImVec2 size = ImVec2(0, 0));
// A button recorded under `name` that shows `shown` (a shorter form of the
// name where room is scarce).
bool button_showing(Ui& ui, std::string_view name, std::string_view shown, ImVec2 size = ImVec2(0, 0));
// A button filled with `fill`, its text white (a primary action).
bool filled_button(Ui& ui, std::string_view label, ImU32 fill, ImVec2 size = ImVec2(0, 0));
// The toolkit's keyboard activation of the last item: it holds the keyboard
// focus (it was the last one pressed) and Enter was pressed in this frame.
bool keyboard_activated(const Ui& ui);
// A label in a colour, cut to `room` points when given (and always to the
// room left in its panel).
void label(Ui& ui, std::string_view text, ImU32 color, std::optional<float> room = std::nullopt);
// A label in strong (emphasised) text of `size` points, cut likewise.
void strong_label(Ui& ui, std::string_view text, float size, ImU32 color, std::optional<float> room = std::nullopt);
// The width strong_label takes for the whole text.
float strong_label_width(std::string_view text, float size);
// A checkbox and a radio button whose labels fit the room to their right.
bool checkbox(Ui& ui, std::string_view label, bool& value);
bool radio(Ui& ui, std::string_view label, bool active);
// A drop-down whose shown text fits the box (the width set for the next item
// or the default), ending with "…" and whole on hover when it does not. The
// caller ends an open list with ImGui::EndCombo(). No label is drawn beside
// it: `id` is its identity, and the harness finds it by the part before "##"
// ("voice name##voice_name") or, when that is empty, by the whole id.
bool begin_combo(Ui& ui, std::string_view id, std::string_view preview, ImGuiComboFlags flags = 0);
// A turning arrow (an open circle with an arrowhead) of `radius` around
// `centre`: the symbol of undo, redo and the quarter turns. The fonts' own
// turn symbols are drawn at the letters' small height and read as dots, so
// buttons whose label starts with "⟲" or "⟳" draw this instead, at the height
// of a capital letter.
void turn_arrow(ImDrawList* list, ImVec2 centre, float radius, bool clockwise, ImU32 color);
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

// Shows the already shown `shown` text as the last item's tooltip (the
// caller has checked that the item is hovered), wrapped at 24 times the
// font's size, where it covers none of the item's neighbours: beside the
// side panel that holds the item, level with it; in a bar across the window
// (or where the side has no room), under the item (above it near the
// window's bottom), clear of the widgets beside it on its row. Wherever it
// goes it covers no window with a title bar (the one the item opened, each
// one's close button), no open list, and for an item in a side panel not the
// other side panel: it slides clear of them, wrapped narrower where that
// helps.
void tooltip_off_the_row(std::string_view shown);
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

// `text` as it fits `room` points in `font` at `size`: whole when it fits,
// else cut after a whole character and ended with "…", keeping at least one
// character. Symbols are mapped as ui_text() does.
std::string fitted_text(std::string_view text, float room, ImFont* font, float size);
// The width left to the right of the cursor in a window of fixed size; none
// in a window that sizes itself to its content (a menu, a tooltip), where
// nothing needs to be cut.
std::optional<float> room_to_right();
// Keeps the next widget, `width` points wide, on the line of the last one
// when it fits the room left there, else lets it start the next line.
void same_line_if_fits(float width);
// The width a button with `label` takes in the current font.
float button_width(std::string_view label);
// The whole text in a hover box when the last item showed it cut.
void whole_text_on_hover(std::string_view text, bool cut);

}  // namespace ovrane::gui
