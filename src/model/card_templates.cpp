/*
 * Holds the card catalogue as compile-time data and turns loosely typed names into its rows. Each
 * template's fields sit in their own array, and the catalogue rows point at those arrays through
 * spans. One lookup does all name matching: it normalises the text, swaps an alias for its row
 * key, then scans the rows. The fallback to the free-HTML row and the making of a new card both go
 * through that lookup, so they accept the same spellings.
 */
#include "model/card_templates.hpp"

#include <string>
#include <utility>

#include "foundation/unicode.hpp"

namespace ovrane::model {

namespace {

// A named array because ChoiceField keeps only a span: the options must outlive every field that
// points at them.
constexpr std::array<std::string_view, 6> kChartStyles = {"auto", "bars", "columns", "line", "donut", "pie"};

// The example of the style field has to be one of kChartStyles, since a new chart stores it as its
// choice.
constexpr CardField kChart[] = {
    {LineField{}, "title", "Title", "", "Where a leaf's energy goes"},
    {LinesField{}, "data", "Numbers", "One per line: label, value (45, 45% or $1,200 all work)",
     "Growth, 45%\nRespiration, 30%\nRepair, 15%\nStorage, 10%"},
    {ChoiceField{kChartStyles}, "style", "Style", "auto picks from the data", "auto"},
};

// The note has an empty example, so a new card of this template starts with a value and a label
// but no note entry at all.
constexpr CardField kStat[] = {
    {LineField{}, "value", "Number", "87%, $2.4M, 1,200+", "87%"},
    {LineField{}, "label", "What it means", "", "of a leaf's light is caught by chlorophyll"},
    {LineField{}, "note", "Small print", "Optional source or context", ""},
};

constexpr CardField kTable[] = {
    {LineField{}, "title", "Title", "", "Plants and animals"},
    {LinesField{}, "rows", "Rows", "Separate cells with | or commas. First row = header",
     "Feature | Plants | Animals\nMake their own food | Yes | No\nMove around | Rarely | Yes\nCells have walls | Yes | No"},
};

constexpr CardField kCompare[] = {
    {LineField{}, "left_title", "Left heading", "", "Before"},
    {LinesField{}, "left", "Left points", "One per line",
     "Hours of manual edits\nA different look every time\nOne video a week"},
    {LineField{}, "right_title", "Right heading", "", "After"},
    {LinesField{}, "right", "Right points", "One per line", "One click\nOn brand every time\nA video a day"},
};

constexpr CardField kSteps[] = {
    {LineField{}, "title", "Title", "", "How photosynthesis works"},
    {LinesField{}, "steps", "Steps", "One per line",
     "Roots take in water\nLeaves catch sunlight\nCO\u2082 enters the leaf\nSugar and oxygen are made"},
};

constexpr CardField kTimeline[] = {
    {LineField{}, "title", "Title", "", "A short history of flight"},
    {LinesField{}, "events", "Events", "One per line: date: what happened",
     "1903: First powered flight\n1927: Solo across the Atlantic\n1969: Moon landing\n2021: First flight on Mars"},
};

constexpr CardField kChecklist[] = {
    {LineField{}, "title", "Title", "", "Before you hit record"},
    {LinesField{}, "items", "Items", "One per line. [ ] = not done yet",
     "Write the script\nOne idea per scene\nRecord the voice-over\n[ ] Export and share"},
};

constexpr CardField kQuote[] = {
    {LinesField{}, "quote", "Quote", "Wrap words in **stars** to highlight them",
     "The best way to predict the future is to **invent it**."},
    {LineField{}, "author", "Who said it", "", "Mara Lindqvist"},
    {LineField{}, "role", "Their role", "Optional", "Computer scientist"},
};

// The code is a TextField because its blank line and indentation belong to the text; a list field
// would treat each line as an item.
constexpr CardField kCode[] = {
    {LineField{}, "title", "File name", "Optional", "hello.py"},
    {TextField{}, "code", "Code", "",
     "def greet(name):\n    # Say hello\n    return f\"Hello, {name}!\"\n\nprint(greet(\"world\"))"},
    {LineField{}, "language", "Language", "Leave empty to detect it", ""},
};

// Key and label are independent: the second field shows "Title" but is stored under "role". Labels
// can be reworded freely, while a changed key no longer finds the text that cards hold under the
// old one.
constexpr CardField kLowerThird[] = {
    {LineField{}, "name", "Name", "", "Dr. Elena Marsh"},
    {LineField{}, "role", "Title", "", "Plant biologist"},
};

constexpr CardField kEndCard[] = {
    {LineField{}, "headline", "Headline", "", "Thanks for watching"},
    {LineField{}, "subline", "Line under it", "", "Next: how roots find water"},
    {LineField{}, "action", "Button", "Optional, e.g. Subscribe", "Subscribe"},
};

// Backslashes are doubled for C++ only: the hint reads \to on screen.
constexpr CardField kEquation[] = {
    {LineField{}, "equation", "Equation", "e.g. 6CO_2 + 6H_2O \\to C_6H_{12}O_6 + 6O_2", "E = mc^2"},
    {LineField{}, "caption", "What it means", "Optional", "Energy equals mass times the speed of light squared"},
};

// The two examples belong together: the CSS styles the h1 and p that the HTML contains.
constexpr CardField kHtml[] = {
    {TextField{}, "html", "HTML", "",
     "<h1 class=\"a\">Hello from HTML</h1>\n"
     "<p class=\"a\" style=\"--d:.4s\">Style it with CSS. Animate it with CSS animations.</p>"},
    {TextField{}, "css", "CSS", "", "h1 { font-size: 72px; color: var(--c1); }\np { font-size: 34px; margin-top: 16px; }"},
};

struct Alias {
    std::string_view name;
    std::string_view target;
};

// Names must be written in the form the lookup produces (lower case, underscores), or they never
// match. Each target must be a row key and not another alias, because only one replacement is
// made.
constexpr Alias kAliases[] = {
    {"math", "equation"},     {"list", "checklist"},    {"outro", "end_card"},     {"endcard", "end_card"},
    {"custom", "html"},       {"custom_html", "html"},  {"number", "stat"},        {"counter", "stat"},
    {"big_number", "stat"},   {"process", "steps"},     {"name_title", "lower_third"},
    {"lowerthird", "lower_third"},
};

}  // namespace

// The free-HTML row must stay last, as html_card_template takes the back of the array. The size is
// fixed at 13: one row too many does not compile, but one too few leaves an empty row at the end,
// which would then become the fallback. The header's extern declaration makes the array visible to
// other sources, which constexpr alone would not.
constexpr std::array<CardTemplate, 13> CARD_TEMPLATES = {{
    {"chart", "Chart", "\U0001F4CA",
     "Bars, columns, a line or a donut from numbers you paste. The best style is picked from the data.", kChart,
     1100.0f},
    {"stat", "Big number", "\U0001F522", "One number that counts up, with a line saying what it means.", kStat,
     900.0f},
    {"table", "Table", "\U0001F4CB", "Rows that slide in one by one. The first row is the header.", kTable, 1100.0f},
    {"compare", "Compare", "\u2696", "Two columns side by side: before and after, pros and cons, A versus B.",
     kCompare, 1200.0f},
    {"steps", "Steps", "\U0001F463", "A numbered process that builds step by step.", kSteps, 1300.0f},
    {"timeline", "Timeline", "\U0001F558", "Dates along a line that draws itself.", kTimeline, 1400.0f},
    {"checklist", "Checklist", "\u2705", "Items that tick off one at a time. Start a line with [ ] to leave it open.",
     kChecklist, 900.0f},
    {"quote", "Quote", "\U0001F4AC", "Words that appear one by one, with who said them.", kQuote, 1100.0f},
    {"code", "Code", "\U0001F4BB", "Code typed line by line in an editor window, with colours for the language.",
     kCode, 1000.0f},
    {"lower_third", "Name title", "\U0001F3F7", "A lower third that introduces a person or a place.", kLowerThird,
     900.0f},
    {"end_card", "End card", "\U0001F3AC", "A closing card with a headline and one call to action.", kEndCard,
     1100.0f},
    {"equation", "Equation", "\u2211",
     "Maths typed the usual way (x^2, \\frac{a}{b}, \\sqrt{x}, \\pi) and set like a textbook.", kEquation, 1000.0f},
    {"html", "Your own HTML", "\U0001F310",
     "Write HTML and CSS. Animations play on the video's clock; use var(--ink) and var(--c1) to match the board.",
     kHtml, 1000.0f},
}};

// The result points into the static catalogue, so it stays valid and the caller must not free it.
// For example, " Big-Number " becomes "big_number", the alias turns that into "stat", and the stat
// row is returned.
const CardTemplate* card_template_lookup(std::string_view name) {
    std::string key = foundation::to_lower_full(foundation::trim_white_space(name));
    // Runs after trimming, so outer blanks never become underscores. Each blank or hyphen gives
    // its own underscore: two blanks between words give "__", which matches nothing.
    for (char& c : key)
        if (c == ' ' || c == '-') c = '_';
    // Aliases are tried before the rows, so an alias spelled like a row key would hide that row.
    for (const Alias& alias : kAliases) {
        if (key == alias.name) {
            key = alias.target;
            break;
        }
    }
    for (const CardTemplate& row : CARD_TEMPLATES)
        if (row.key == key) return &row;
    return nullptr;
}

const CardTemplate& html_card_template() { return CARD_TEMPLATES.back(); }

// An empty or unknown name gives the same row as "html" does; a caller that must tell them apart
// needs card_template_lookup.
const CardTemplate& card_template_or_html(std::string_view name) {
    const CardTemplate* row = card_template_lookup(name);
    return row ? *row : html_card_template();
}

std::optional<Card> new_card_from_template(std::string_view name) {
    const CardTemplate* row = card_template_lookup(name);
    if (!row) return std::nullopt;
    Card card;
    // Stores the row's key rather than the name given, so a card asked for as "counter" is saved
    // as "stat".
    card.template_key = row->key;
    // Fields without an example get no entry, so code reading a new card must expect keys to be
    // absent. The row's width is not carried over either; it has to be taken from the row.
    for (const CardField& field : row->fields)
        if (!field.example.empty()) card.fields.emplace(field.key, field.example);
    card.animate = true;
    card.font.clear();
    return card;
}

}  // namespace ovrane::model
