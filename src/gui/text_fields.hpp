#pragma once
// Text fields bound to std::string: one line with a hint, several lines with
// a hint (ImGui 1.86 has none for those).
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

// Ends the editing of the field being edited, keeping what was typed (it is
// in the bound text already), as Escape in the field does: a save asked for
// from the field then records and writes that text, and the field shows the
// text afterwards as the document holds it.
void end_text_editing();

// A turning arc of `radius` points in the text colour; asks for frames while

}  // namespace ovrane::gui
