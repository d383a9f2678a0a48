#pragma once
// Argument names a tool doesn't know. An agent that misspells a name
// ("colour", "sise") would otherwise see its call succeed with nothing said
// while the value went nowhere; every tool notes each such key, suggesting
// the name it most likely meant.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/project.hpp"

namespace ovrane::mcp {

// The known name closest to `given` (letter case, a letter or two, two
// swapped), or a name known to be meant by it ("content" for "fields");
// nothing when none is close.
std::optional<std::string_view> close_argument_name(std::string_view given, const std::vector<std::string_view>& known);

// A note for each argument key `tool` doesn't know: the keys of its schema,
// the card, snippet or template fields it also takes at the top level, and
// inside the objects whose keys are known (camera, hand_photo, fields). The
// project as the call left it tells which card an update_card changed.
std::vector<std::string> unknown_argument_notes(std::string_view tool, const nlohmann::json& arguments,
                                                const model::Project& project);

// Adds the notes to a tool's outcome: to an answer's "notes", after a text
// answer, or as lines after an error.
void add_outcome_notes(std::expected<nlohmann::json, std::string>& outcome, const std::vector<std::string>& notes);

}  // namespace ovrane::mcp
