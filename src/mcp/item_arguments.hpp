#pragma once
// The item arguments that every tool creating or changing one board item
// accepts (position, size, turn, anchor, colours, entrance, emphasis, exit,
// timing, camera and the kind's own text, size, font or drawing), their
// schema as agents see it, and the small readers several tools share.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/camera.hpp"
#include "model/card_templates.hpp"
#include "model/element.hpp"

namespace ovrane::mcp {

// The property schemas of the common item arguments, keyed by argument name.
nlohmann::json build_item_property_schema();

// Reads the arguments onto elements[index], key by key in a fixed order.
// Answers the notes meant for the agent (possibly none), or the failure text
// of the first key that could not be read; keys read before it stay applied.
// Arguments that are no JSON object change nothing.
std::expected<std::vector<std::string>, std::string> apply_item_arguments(std::vector<model::Element>& elements,
                                                                          std::size_t index,
                                                                          const nlohmann::json& arguments);

// A colour from "#rrggbb" (any number of leading "#"), a board colour name in
// any letter case, or [r, g, b] of non-negative whole numbers (low eight bits).
std::optional<model::Rgb> parse_color(const nlohmann::json& value);

// Whether a font can be used, fetching it from the web-font catalogue when it
// is neither built in nor installed. Nothing when it can, else a note saying
// the default font will be drawn instead.
std::optional<std::string> check_font_name(std::string_view name);

// An item's unrotated natural size in board units, scale included.
model::Pair measure_item(const model::Element& element);
// `measure_item` as a function value, for the shot and template builders.
model::ElementSizeFn item_measurer();

// The text form of any JSON argument value (card field values).
std::string argument_text(const nlohmann::json& value);

// The agent word of a card field's kind: "text", "lines", "code", or
// {"one_of": [choices]}.
nlohmann::json field_kind_json(const model::CardFieldKind& kind);

// The model's first voice, or "" when it has none.
std::string model_default_voice(std::string_view model);

// A pen tip (x, y): each value that is a number gives its coordinate,
// anything else 0.08.
model::Pair read_tip_pair(const nlohmann::json& first, const nlohmann::json& second);

}  // namespace ovrane::mcp
