#pragma once
// The fixed list of tools the agent server offers: each tool's name, the
// description agents read, and the JSON Schema of its arguments.
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrane::mcp {

// All 41 tool definitions ({"description", "inputSchema", "name"}) in
// catalogue order; a new value on every call.
nlohmann::json build_tool_catalogue();

// {"type": "object", "properties": own (over the common item properties
// when `item_properties` is Common), "required": required}.
enum class ItemProperties { None, Common };
nlohmann::json make_object_schema(nlohmann::json own, std::span<const std::string_view> required,
                                  ItemProperties item_properties);
nlohmann::json make_tool_definition(std::string_view name, std::string_view description, nlohmann::json schema);

// The moods background music can be made in, in the order agents see them.
nlohmann::json music_mood_list();

// The text before a description's first ". ", or all of it, without the
// full stops at its end.
std::string first_sentence(std::string_view description);

// The terminal listing: one line per tool, its name padded to the longest
// name (10 when none has a name), two blanks and the description's first
// sentence; a missing name or description counts as empty.
std::string format_tool_listing(const nlohmann::json& catalogue);

}  // namespace ovrane::mcp
