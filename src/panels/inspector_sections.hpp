#pragma once
// The inspector's section builders and the small label helpers they share.
// Each builder edits the item's fields in place and may leave one action for
// the inspector to carry out after drawing.
#include <optional>
#include <string_view>

#include <imgui.h>

#include "gui/frame.hpp"
#include "model/element.hpp"
#include "panels/inspector.hpp"

namespace ovrane::panels::inspector {

using Action = std::optional<InspectorAction>;

inline constexpr ImU32 RED_TEXT = IM_COL32(190, 50, 40, 255);
inline constexpr ImU32 GREEN_TEXT = IM_COL32(40, 130, 80, 255);

// A dimmed explanation, wrapped at the panel's width.
void weak_label(gui::Ui& ui, std::string_view text);
// A field title.
void strong_label(gui::Ui& ui, std::string_view text);
// A hover text for the last widget.
void hover_text(std::string_view text);

// The kind's own block of the Content section.
void kind_content(gui::Ui& ui, model::Element& item, bool focus, Action& action);
// Colours, size, position, rotation and anchor.
void look_rows(gui::Ui& ui, model::Element& item);
void animation_section(gui::Ui& ui, model::Element& item);
void camera_section(gui::Ui& ui, model::Element& item, model::Pair board_center, float board_zoom, Action& action);
void voice_section(gui::Ui& ui, model::Element& item, Action& action);

}  // namespace ovrane::panels::inspector
