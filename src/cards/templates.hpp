#pragma once
// The card templates: a card's template name and text fields turned into the
// card's own CSS and its body HTML, which the card document wraps into a page.
#include "cards/body.hpp"
#include "cards/theme.hpp"
#include "model/element.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::cards {

// The (css, body) pair of a card. The template name goes through the
// catalogue's lookup (aliases included); a name it does not know renders the
// card's own "html" and "css" fields. Only the theme's ink is read.
CardHtml card_to_html(const model::Card& card, const CardTheme& theme);

// One column of the compare template: a panel in `colour` entering with the
// keyframes `anim` at `start` seconds, its points following one by one.
std::string compare_side_html(std::string_view title, std::string_view points, std::string_view colour,
                              std::string_view anim, float start);

// The cells of table rows split at `separator`: Markdown rule lines are
// skipped, each row is trimmed and loses its outer "|" characters, and every
// cell is trimmed (empty cells are kept).
std::vector<std::vector<std::string>> table_cells(std::span<const std::string_view> rows, char separator);

}  // namespace ovrane::cards
