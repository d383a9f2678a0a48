#pragma once
// The agent tools that work with HTML cards (the template list, adding,
// changing and previewing cards, installing the browser that renders them),
// and the shared readers of card, snippet and template fields.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_arguments.hpp"
#include "mcp/ignored_arguments.hpp"
#include "model/card_templates.hpp"
#include "model/element.hpp"
#include "snippets/fields.hpp"
#include "web/card_store.hpp"

namespace ovrane::mcp {

ToolOutcome list_cards(McpSession& session, const nlohmann::json& arguments);
ToolOutcome add_card(McpSession& session, const nlohmann::json& arguments);
ToolOutcome add_html(McpSession& session, const nlohmann::json& arguments);
ToolOutcome update_card(McpSession& session, const nlohmann::json& arguments);
ToolOutcome preview_card(McpSession& session, const nlohmann::json& arguments);
ToolOutcome install_card_engine(McpSession& session, const nlohmann::json& arguments);

// The guide to free HTML cards that list_cards gives agents.
extern const std::string_view kCustomHtmlGuide;

// Renders the card item at `index` (fetching the browser first when none is
// found), fits the item to what the rendering measured and applies the
// arguments' explicit "reveal" and "draw_secs" again. Answers the card facts
// ("animated", "animation_secs", "frames", "height", "width") or a message.
std::expected<nlohmann::json, std::string> render_card_item(std::vector<model::Element>& items, std::size_t index,
                                                            const nlohmann::json& arguments);

// Takes the rendered height, frames and rate onto the card item. When any of
// them changed, the entrance is made to suit: an animation that was not one
// before plays instead of being drawn, with time to play it; a still is
// wiped in rather than shown at once.
void fit_card_to_render(model::Element& item, const web::Baked& baked);

// Sets the card's fields named by `fields` from the arguments: first from the
// "fields" object, then from keys of the same name at the top level (which
// win). Other keys are ignored and fields not named stay as they were.
void merge_card_field_arguments(model::Card& card, std::span<const model::CardField> fields,
                                const nlohmann::json& arguments);

// The text of every key of `fields`: when at least one key is given (in
// "fields" or at the top level), each takes "fields" first, then the top
// level, else empty text; when none is given, each takes its example.
snippets::FieldMap fields_from_arguments(const nlohmann::json& arguments, std::span<const model::CardField> fields);

// Notes a "fields" argument that is no object: none of it is read.
void note_fields_not_object(const nlohmann::json& arguments, IgnoredArguments& ignored);

// The font of the project's text items that most of them use; empty text
// when there are none.
std::string most_used_text_font(const std::vector<model::Element>& items);

}  // namespace ovrane::mcp
