#pragma once
// Small widgets the tool windows share: coloured and sized labels that the
// harness can find, a spinner, a web link, hover texts and a framed block.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"
#include "gui/widgets.hpp"

namespace ovrane::windows::kit {

// The toolkit's dimmed text colour.
ImU32 weak_color();
// A label in a colour and font (the body font when none). Text after "##"
// is not shown; the whole label is recorded, so rows of one text can be told
// apart by the harness.
void text(gui::Ui& ui, std::string_view label, ImU32 color, ImFont* font = nullptr);
// Sized labels, the spinner and hover texts are the editor's shared ones.
using gui::hover_text;
using gui::sized_text;
using gui::spinner;
// A link that opens an http(s) address in the default web browser.
void hyperlink(gui::Ui& ui, std::string_view label, const std::string& address);
// A block laid out by `body` (given the inner width) inside a rounded frame
// of the full available width, with a fill and a border when given.
void framed(std::optional<ImU32> fill, std::optional<ImU32> border, float margin, float radius,
            const std::function<void(float)>& body);

}  // namespace ovrane::windows::kit
