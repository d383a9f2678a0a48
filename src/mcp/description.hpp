#pragma once
// What an agent learns about the session's project without seeing the board:
// the scene settings, the running time and one record per item in play order.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/session.hpp"
#include "model/project.hpp"

namespace ovrane::mcp {

// A value the project keeps as a 32-bit float, widened to 64 bits without
// rounding (0.6 reads 0.6000000238418579); null when it is not finite.
nlohmann::json float_json(float value);

// "#rrggbb" in lower-case hexadecimal.
std::string color_hex(model::Rgb color);

// The description of the session's project.
nlohmann::json summarize_project(const McpSession& session);

// What an item shows, as the record of each item names it ("item"): its
// kind and its text, drawing name, file or card.
nlohmann::json item_kind_json(const model::Kind& kind);

// The same in a few words for a sentence: the kind, then the first words of
// its text, its drawing's name, its file's name or its card's template, as
// text "Hello again" or drawing "rocket".
std::string item_words(const model::Element& item);

// The record of `item`, which stands at `index` of `items`.
nlohmann::json summarize_item(std::span<const model::Element> items, std::size_t index, const model::Element& item);

// The running time is longer than short-video feeds show to strangers and one
// of the outputs is tall or square: a word for the agent. Never more than one.
std::optional<std::string> short_video_length_warning(const model::Project& project,
                                                      std::span<const model::VideoShape> shapes);

}  // namespace ovrane::mcp
