// How the common item arguments are presented to agents.
#include "mcp/item_arguments.hpp"
#include "model/agent_words.hpp"

namespace ovrane::mcp {

namespace {

using json = nlohmann::json;

// The base of most entries in the schema: a JSON type name plus the sentence an agent reads.
json described(std::string_view type, std::string_view description) {
    return json{{"type", type}, {"description", description}};
}

// E is named by the caller and List is deduced, so any range of enum values will do. The words
// come from model::agent_word, which keeps the spelling of the choices out of this file.
template <class E, class List>
json word_enum(const List& values) {
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    json words = json::array();
    for (E value : values) words.push_back(model::agent_word(value));
    return json{{"type", "string"}, {"enum", std::move(words)}};
}

// For enums whose every value is open to agents. The entrances go through word_enum with a chosen
// list instead.
template <class E>
json all_words() {
    // The count comes from model::variant_count, so the array grows with the enum.
    std::array<E, model::variant_count<E>()> values{};
    // Casting 0, 1, 2 and so on to the enum relies on its values running from zero without gaps;
    // an enumerator with a number of its own would break the list.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(i);
    return word_enum<E>(values);
}

}  // namespace

// The keys have to match the ones apply_item_arguments looks up, since nothing ties the two
// together at compile time. Arguments that depend on the kind, such as text, size, font and name,
// are not part of this set.
json build_item_property_schema() {
    // The double braces make an object with one key; single braces would make an array of two
    // strings.
    const json number = {{"type", "number"}};
    json camera = described("object", "Custom camera {x, y, zoom}; omit to frame automatically.");
    camera["properties"] = json{{"x", number}, {"y", number}, {"zoom", number}};
    // The anchor entry carries no type because read_anchor takes either a name or an array of two
    // numbers. The limits applied while reading, such as the range of scale, are not spelled out
    // here.
    return json{
        {"x", described("number", "Centre x on the board. The first frame spans x -960..960.")},
        {"y", described("number", "Centre y on the board. The first frame spans y -540..540 (down is positive).")},
        {"scale", described("number", "Size multiplier, 1 = normal.")},
        {"rotation", described("number", "Turn in degrees, clockwise (e.g. -15 for a playful tilt).")},
        {"anchor",
         json{{"description",
               "The item's main point: top_left, top, top_right, left, center, right, bottom_left, bottom, "
               "bottom_right, or [x, y] fractions (0..1). Zoom, pop, spin and shrink pivot here; wipes start on its "
               "side; the from_anchor entrance and toward_anchor exit travel along it."}}},
        {"exit_angle",
         described("number", "Direction for the slide_out_angle exit in degrees: 0 right, 90 down, 180 left, 270 up.")},
        {"color", described("string", "Ink colour, e.g. #222228.")},
        {"fill", described("string", "Fill colour for drawings, or 'none'.")},
        {"reveal", word_enum<model::Reveal>(model::kRevealsForAgents)},
        {"emphasis", all_words<model::Emphasis>()},
        {"exit", all_words<model::Exit>()},
        {"draw_secs", described("number", "How long the entrance takes.")},
        {"pause_secs", described("number", "Hold time after it appears.")},
        {"move_secs", described("number", "Camera travel time to this item.")},
        {"camera", std::move(camera)},
    };
}

}  // namespace ovrane::mcp
