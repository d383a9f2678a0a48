#pragma once
// How the director reads a board's words: the words an item puts on screen,
// the opening line a viewer reads first, and whether a line draws people in.
#include "model/element.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovrane::director {

// A text item's play-order index and its words joined by single spaces.
struct IndexedText {
    std::size_t index = 0;
    std::string text;
    bool operator==(const IndexedText&) const = default;
};

// A position in the elements, for walking their text items one at a time.
struct TextCursor {
    std::span<const model::Element> elements;
    std::size_t next = 0;
};

// The next text item at or after the cursor (other kinds are skipped), with its
// words joined by single spaces; none when no text item is left.
std::optional<IndexedText> next_text_item(TextCursor& cursor);

// The first text item's index and the opening text: its words, then those of
// every later text item whose drawing starts before 4 s, each after a single
// space. None when there is no text item.
std::optional<IndexedText> collect_opening_texts(std::span<const model::Element> elements);

// Whether a line gives the viewer a reason to keep watching: a question mark,
// a digit, or a word such as "you", "secret" or "mistake".
bool is_hook_line(std::string_view text);

// The words an item puts on screen: a text's words (a lone bullet "•" is not a
// word), the words of a card's field values (none for free HTML and code
// cards, whose fields are markup), none for drawings and pictures.
std::size_t count_item_words(const model::Element& element);

// The time viewers need to read `words` words, at model::kReadingWordsPerSecond.
float reading_secs(std::size_t words);

// The part of an item's entrance in which its words can already be read: all
// of a text's, the second half of a card's (its frame comes first), none of a
// drawing's or a picture's. Its words stay readable for this part of
// `draw_secs` and its pause.
float readable_entrance_share(const model::Element& element);

// The pause the director gives a text or a card so that its words can be read
// at that pace once its entrance of `draw_secs` ends; none for drawings and
// pictures, whose pause does not come from their words.
std::optional<float> reading_pause_secs(const model::Element& element);

}  // namespace ovrane::director
