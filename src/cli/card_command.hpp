#pragma once
// The terminal words for cards: `cards` lists the templates with their
// fields, `card TEMPLATE [project] key=value...` adds one.
#include <span>
#include <string>

namespace ovrane::cli {

// The template listing, with an example command at its end.
std::string card_listing();

// The `cards` word.
int print_cards();
// The `card` word, given the arguments after the word.
int run_card_word(std::span<const std::string> args);

}  // namespace ovrane::cli
