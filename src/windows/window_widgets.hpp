#pragma once
// Small widgets the tool windows share: coloured and sized labels that the
// harness can find, a spinner, a web link, hover texts and a framed block.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"

namespace ovrane::windows::kit {

// The toolkit's dimmed text colour.
ImU32 weak_color();
// A label in a colour and font (the body font when none). Text after "##"
// is not shown; the whole label is recorded, so rows of one text can be told
// apart by the harness.
void text(gui::Ui& ui, std::string_view label, ImU32 color, ImFont* font = nullptr);
// A label at any text size, painted with the body font's glyphs.
void sized_text(gui::Ui& ui, std::string_view label, float size, ImU32 color);
// A turning arc of the text's height, moving while the editor repaints.
void spinner(gui::Ui& ui);
// A link that opens an http(s) address in the default web browser.
void hyperlink(gui::Ui& ui, std::string_view label, const std::string& address);
// Shows `hover` as a tooltip while the last item is hovered.
void hover_text(std::string_view hover);
// A block laid out by `body` (given the inner width) inside a rounded frame
// of the full available width, with a fill and a border when given.
void framed(std::optional<ImU32> fill, std::optional<ImU32> border, float margin, float radius,
            const std::function<void(float)>& body);

}  // namespace ovrane::windows::kit
