#pragma once
// Small ImGui widgets of the settings panels, each recorded under its label
// (or id) so the harness can find it. Numeric widgets keep the old value when
// the typed one is not a finite number, and show a stored value pulled into
// their range.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/frame.hpp"
#include "gui/widgets.hpp"
#include "panels/small_text.hpp"

namespace ovrane::panels::scene {

// A checkbox bound to `value` (true in the frame it changes) and a radio
// button drawn as chosen when `active` (true when clicked), their labels cut
// to the panel.
using gui::checkbox;
using gui::radio;
// A drop-down `width` points wide showing `shown` and offering `options` in
// order; the index picked in this frame, if any. The options are recorded
// under their texts while the list is open.
std::optional<std::size_t> combo(gui::Ui& ui, std::string_view id, float width, std::string_view shown,
                                 const std::vector<std::string>& options);
// A slider from lo to hi; `format` "" shows no number. The stored value is
// pulled into the range first (a value that is not a number becomes lo).
bool slider(gui::Ui& ui, std::string_view id, float& value, float lo, float hi, const char* format);
// A number field changed by dragging (`speed` per point) or typed after a
// double click, kept within lo..hi.
bool drag_number(gui::Ui& ui, std::string_view id, float& value, float speed, float lo, float hi,
                 const char* format);
using gui::hover_text;
// A dimmed explanation, wrapped.
using panels::weak_label;
// An emphasised title (bold is the body font in the strong text colour).
void strong_label(gui::Ui& ui, std::string_view text);

// `value` within lo..hi; a value that is not a number becomes lo.
float pulled_into(float value, float lo, float hi);
// The last component of a path, empty when there is none (a path ending in
// "..", "." or a separator).
std::string file_name_text(std::string_view path);

}  // namespace ovrane::panels::scene
