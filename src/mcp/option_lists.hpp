#pragma once
// The vocabulary agents learn from: every word they may use for items and
// scenes with its label, the fonts they can search, and the list entries of
// cards, snippets and video templates that the listing tools answer.
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_arguments.hpp"
#include "model/card_templates.hpp"
#include "snippets/snippet_table.hpp"
#include "snippets/templates.hpp"
#include "voice/catalogue.hpp"

namespace ovrane::mcp {

ToolOutcome list_options(McpSession& session, const nlohmann::json& arguments);
ToolOutcome list_fonts(McpSession& session, const nlohmann::json& arguments);

// "Runs well here", "Runs, but slowly" or "Too heavy for this computer" for
// rating levels 0, 1 and 2 (and above).
std::string_view model_fit_word(std::uint32_t level);

// The model row of the option list: name, purpose, licence, commercial use,
// fit and reason on the measured computer, voices, and whether it must be set
// up by hand.
nlohmann::json model_option_row(const voice::ModelInfo& model, const voice::ModelRating& rating);

// One form field as agents see it: "key", "label", "hint", "example" and
// "kind" (the kind's agent word).
nlohmann::json field_list_entry(const model::CardField& field);

// The entry of a card template: "template", "name", "what", "width" and its
// "fields".
nlohmann::json card_list_entry(const model::CardTemplate& card);

// The entry of a snippet: "snippet", "name", "what", "role", "fields", and
// "uses_card", found by building the snippet's shot from its examples into a
// fresh project.
nlohmann::json snippet_list_entry(const snippets::SnippetDef& snippet);

// The entry of a video template: "template", "name", "what" and "fields".
nlohmann::json template_list_entry(const snippets::TemplateDef& video_template);

// The snippet names, in table order, for "Options:" in messages.
std::vector<std::string_view> snippet_words();

// One row of the font search.
struct FontCandidate {
    std::string family;
    std::string style;
    std::string_view source;  // "recommended", "google" or "this computer"
};

// The candidates in order that pass the lower-cased query (by family, else by
// style; an empty query passes all), each family once (the first one wins),
// at most `limit` of them.
std::vector<FontCandidate> search_fonts(const std::vector<FontCandidate>& candidates, std::string_view query,
                                        std::size_t limit);

}  // namespace ovrane::mcp
