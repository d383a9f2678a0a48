#pragma once
// Presentation-style layouts: a whole slide (title, bullets, a drawing) in a
// frame of its own beyond the board's content, and the re-arrangement of
// every item as a grid, a row, a column or a zigzag.
#include <span>
#include <string_view>

#include "mcp/tool_arguments.hpp"
#include "model/card_height.hpp"
#include "model/element.hpp"

namespace ovrane::mcp {

ToolOutcome add_slide(McpSession& session, const nlohmann::json& arguments);
ToolOutcome auto_layout(McpSession& session, const nlohmann::json& arguments);

// Appends the slide the arguments describe, narrates and saves it; answers
// its camera, notes and item indices.
ToolOutcome add_slide_shot(McpSession& session, const nlohmann::json& arguments);

// Places every item in a centred table of cells as large as the largest item
// plus `spacing`, and removes every item's own camera. A picture and the
// short text after it (its label) share a cell, the label just below it. Cards are first given
// the height `card_height` answers for them; without it they keep theirs.
void arrange_items(std::span<model::Element> items, std::string_view style, float spacing,
                   const model::CardHeightFn& card_height = {});

// How long a bullet of this text takes to draw: 0.25 s a word, within 0.8
// to 4 s.
float bullet_draw_secs(std::string_view text);

}  // namespace ovrane::mcp
