#pragma once
// The left panel's small texts: secondary explanations (small and dimmed),
// hover texts and a task's spinner row.
#include <string_view>

#include "gui/frame.hpp"
#include "gui/widgets.hpp"

namespace ovrane::panels {

// A dimmed label at the body size, wrapped at the region's width.
void weak_label(gui::Ui& ui, std::string_view text);
// A dimmed label at the small size, wrapped at the region's width.
void small_weak_label(gui::Ui& ui, std::string_view text);
// A small label in a colour (RGB), wrapped at the region's width.
void small_label(gui::Ui& ui, std::string_view text, unsigned int color);
using gui::hover_text;
// A turning spinner and a label, for a running task.
void spinner_row(gui::Ui& ui, std::string_view text);
// A button at the small text size.
bool small_button(gui::Ui& ui, std::string_view label);

}  // namespace ovrane::panels
