#pragma once
// Whether two board items show the same thing, and how many words two text
// items have in common: used to find where a gliding item comes from.
#include "model/element.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrane::model {

// Whether b shows the same content as a: the same drawing, the same picture
// file, or text with the same white-space separated words in the same order.
// A card never matches.
bool same_element_content(const Element& a, const Element& b);

// The number of distinct words of `collect_word_set` that two text items share;
// 0 unless both are text.
std::size_t count_shared_words(const Element& a, const Element& b);

// The lower-cased runs of letters and digits of at least four characters.
std::set<std::string> collect_word_set(std::string_view text);

// The same words in the order they come, each with its byte offset in the
// text, repeats included: where in a spoken line a word is said.
struct PlacedWord {
    std::size_t at = 0;
    std::string word;
    bool operator==(const PlacedWord&) const = default;
};
std::vector<PlacedWord> collect_placed_words(std::string_view text);

// The same words prepared for comparing many texts quickly (the timeline's
// glide search runs for every frame): each word with a hash of its bytes,
// ordered by hash and then by word, without repeats.
struct WordList {
    std::vector<std::pair<std::uint64_t, std::string>> words;
};
WordList collect_word_list(std::string_view text);
// The number of words that two lists have in common.
std::size_t count_common_words(const WordList& a, const WordList& b);

}  // namespace ovrane::model
