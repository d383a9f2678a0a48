#pragma once
// The right panel for the selected item: a header with its play-order number
// and title, then collapsible sections (content with look and placement,
// animation, camera, voice-over, order) and the line saying when it starts.
// Widgets write straight into the item; changes beyond its fields are asked
// for while drawing and carried out once every section is drawn.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "model/element.hpp"
#include "model/options.hpp"

namespace ovrane::panels {

void inspector_panel(app::EditorApp& app, gui::Ui& ui, std::size_t index);

// What a row asks for this frame; a later request replaces an earlier one.
enum class InspectorAction { Up, Down, Dup, Del, Show, Fonts, AsHtml, Narrate };

// The header's title: the drawing's name, "Text", a picture's file name (or
// "Picture"), or a card template's icon and title.
std::string inspector_title(const model::Element& item);
// "Word by word, 4.1 s": the entrance and the item's slot.
std::string animation_summary(const model::Element& item);
// "{:.1} s recorded", "Script only" or "None".
std::string voice_summary(const model::Element& item);
// move + draw + pause seconds.
float item_slot(const model::Element& item);
// "Starts at 1:05.0 and lasts 4.1 s" for the item at `index`.
std::string start_time_line(std::span<const model::Element> items, std::size_t index);

// The entrances offered for an item of this kind, in the list's order.
std::vector<model::Reveal> entrance_choices(const model::Kind& kind);
// Rotation wrapped to -180 up to (not including) 180 and rounded to whole
// degrees, halves away from zero.
float wrapped_rotation(float degrees);
// The direction from a dial's centre to the pointer in whole degrees, 0 to
// 359 (0 right, 90 down).
float dial_degrees(float dx, float dy);

// The nine named anchor points in their fixed order.
inline constexpr std::array<model::Pair, 9> ANCHOR_POINTS{{
    {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f}, {0.0f, 1.0f}, {0.5f, 1.0f},
    {1.0f, 1.0f},
}};
// The anchor point whose dot on a pad of `side` points (dots inset by 7) is
// nearest to the pointer at `at` (points from the pad's corner); the earlier
// point wins a tie.
model::Pair nearest_anchor_point(model::Pair at, float side);
// The lit dot of an anchor: the point within 0.01 on both axes, if any.
std::optional<std::size_t> lit_anchor_point(model::Pair anchor);

// Turns a card item into a free HTML card of its own CSS and HTML.
void edit_card_as_html(model::Element& item);
// Starts the speech task for the item's voice-over (after recording an undo
// step); nothing when the item has none or one is being made.
void make_voice_over(app::EditorApp& app, std::size_t index);

}  // namespace ovrane::panels
