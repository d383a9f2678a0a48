#pragma once
// Text fields bound to std::string: one line with a hint, several lines with
// a hint (ImGui 1.86 has none for those). A field being edited that finds its
// bound text changed by the program (a save that carried another program's
// change in, an undo) shows the new text and keeps the keyboard, its cursor
// kept where it can be: it never writes its old text back over the change.
#include <string>
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"

namespace ovrane::gui {

// A one-line field; `id` is the ImGui label and the harness name. True when
// the text changed this frame. A width of 0 fills the row.
bool text_line(Ui& ui, std::string_view id, std::string& text, std::string_view hint, float width = 0.0f);

// A field of `rows` lines, the hint shown dimmed while it is empty and not
// being edited. With `select_all`, the field starts with its whole text
// selected when it takes the focus.
bool text_area(Ui& ui, std::string_view id, std::string& text, int rows, std::string_view hint,
               float width = 0.0f, bool select_all = false);
// A text area as wide as the row whose lines wrap at spaces to its width
// instead of running on out of sight: a space where a line breaks shows as a
// line break, and stays a space in the text.
bool wrapped_text_area(Ui& ui, std::string_view id, std::string& text, int rows, std::string_view hint);

// Ends the editing of the field being edited, keeping what was typed (it is
// in the bound text already), as Escape in the field does. Nothing outside a
// frame's GUI context.
void end_text_editing();

}  // namespace ovrane::gui
