#pragma once
// What every card template shares: reading fields, escaping typed text, the
// **highlight** markers, one-item-per-line lists, the heading, numbers shown as
// typed that count up in the video, and the number forms the markup uses.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::cards {

// A card's text fields, sorted by key.
using Fields = std::map<std::string, std::string>;

// The two texts a template produces: its own CSS and its body HTML.
struct CardHtml {
    std::string css;
    std::string body;
    bool operator==(const CardHtml&) const = default;
};

// The field with exactly this key; a missing key reads as the empty text.
std::string_view field(const Fields& fields, std::string_view key);

// The lines of a text, split at line feeds, each without the carriage return
// that ends it. A final line feed starts no extra line; the empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Text made safe for HTML content and attribute values.
std::string escape_html(std::string_view text);

// Escaped text with the parts between "**" markers in strong elements.
std::string stars_to_strong(std::string_view text);

// The items of a one-item-per-line field: lines trimmed, a leading run of
// bullets ("*", "-", "•") removed, empty lines dropped.
std::vector<std::string> list_items(std::string_view text);

// "<h1 class="a">...</h1>" from the trimmed field "title", or the empty text.
std::string card_title_html(const Fields& fields);

// Cards in tall and square videos are laid out at most 560 wide, far
// narrower than a wide video's cards: at this page width and below the
// templates stack side-by-side parts and take smaller type, and at the
// narrowest one even a table's columns no longer fit side by side.
inline constexpr std::string_view NARROW_CARD_MEDIA = "@media (max-width:860px)";
inline constexpr std::string_view NARROWEST_CARD_MEDIA = "@media (max-width:640px)";

// `rules` applied to narrow cards only, or to the narrowest.
std::string narrow_card_css(std::string_view rules);
std::string narrowest_card_css(std::string_view rules);

// About how many ems wide a text is set in the card's bold sans-serif,
// erring wide: narrow punctuation counts 0.4, wide signs and letters 1, any
// other character 0.72; at least 1. For sizing type and columns to fit.
double em_width(std::string_view text);

// A number as the user typed it, split so that it can be shown again and counted up.
struct NumberText {
    std::string prefix;     // before the digits, trailing "-" removed ("$")
    std::string suffix;     // after the digits ("%", "M", "+")
    double value = 0.0;     // negative when a "-" stood right before the digits
    std::size_t decimals = 0;  // digits typed after the decimal point
    bool grouped = false;   // the digits contained a thousands comma
    bool operator==(const NumberText&) const = default;
};

// The number in a typed text, or none when it holds no number.
std::optional<NumberText> parse_number_text(std::string_view text);

// Decimals shown beyond this many are dropped: a typed number may carry any
// count, but printing an unbounded count is pointless and costly.
inline constexpr std::size_t MAX_SHOWN_DECIMALS = 65535;

// The number as shown when fully counted ("$1,200.50", "-$5").
std::string number_text(const NumberText& number);

// Whether the number is a multiplier: followed by "x", "X" or "×" on its own
// ("10x", "3 × faster"), spaces allowed between.
bool is_multiplier(const NumberText& number);

// Where a count up to the number starts: 0, or 1 for a multiplier of at
// least 1 (a smaller one starts at its own value).
double count_start(const NumberText& number);

// A span that the document's counting script counts up from `count_start`
// to the number between `at` and `at + dur` seconds; a still shows the final
// number.
std::string count_span(const NumberText& number, float at, float dur);

// Number forms of the markup.
// "--d:" + seconds with two decimals + "s" (0.35 gives "--d:0.35s").
std::string delay_text(float seconds);
// Two decimals, rounded from the exact value (a 32-bit time converts exactly).
std::string two_decimals(double value);
// One decimal of a 64-bit size or coordinate.
std::string one_decimal(double value);

}  // namespace ovrane::cards
