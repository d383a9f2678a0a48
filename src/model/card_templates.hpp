#pragma once
// The catalogue of card templates: for each, the name cards store, what users
// and agents are shown, the fields to fill in with their examples, and the
// width of a new card. Also the rule that turns any name a user, an agent or
// a stored card gives into a template.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "model/element.hpp"

namespace ovrane::model {

// What kind of input a field is. The variant index is the tag.
struct LineField {  // one line of text
    bool operator==(const LineField&) const = default;
};
struct LinesField {  // a list, one item per line
    bool operator==(const LinesField&) const = default;
};
struct TextField {  // free multi-line text (code, HTML, CSS), not split into items
    bool operator==(const TextField&) const = default;
};
struct ChoiceField {  // one word out of a fixed, ordered list
    std::span<const std::string_view> options{};
    bool operator==(const ChoiceField& other) const { return std::ranges::equal(options, other.options); }
};
using CardFieldKind = std::variant<LineField, LinesField, TextField, ChoiceField>;

// One input field of a card template (snippets and video templates use the
// same record with the kinds LineField and LinesField). Texts of several lines
// use a single line feed between lines and none at the end.
struct CardField {
    CardFieldKind kind = LineField{};
    std::string_view key{};      // key of the field's text in the card's fields
    std::string_view label{};    // short label beside the input
    std::string_view hint{};     // help line; may be empty
    std::string_view example{};  // initial value of new cards; may be empty
};

// One row of the catalogue.
struct CardTemplate {
    std::string_view key{};  // as cards store it: lower case, words joined by "_"
    std::string_view title{};
    std::string_view icon{};  // one emoji shown before the title
    std::string_view description{};
    std::span<const CardField> fields{};
    float width = 0.0f;  // board units of a new card (also its page's CSS pixels)
};

// The thirteen rows in listing order; the last is the free-HTML row.
extern const std::array<CardTemplate, 13> CARD_TEMPLATES;

// The row for a template name: trimmed of white space, lower-cased, blanks and
// hyphens read as underscores, then a few aliases ("number" is "stat", ...).
// Nothing when no row matches.
const CardTemplate* card_template_lookup(std::string_view name);

// The free-HTML row, which stands in for any template name not in the table.
const CardTemplate& html_card_template();

// card_template_lookup, falling back to the free-HTML row.
const CardTemplate& card_template_or_html(std::string_view name);

// A new animated card of the named template with the font left empty: its
// template is the row's key, and its fields hold the example of every field
// that has one. Nothing when the name matches no template.
std::optional<Card> new_card_from_template(std::string_view name);

}  // namespace ovrane::model
