#pragma once
// Where a line of text may break. Every wrapper (the painting layer's
// layout, the re-wrap of text items, slides and templates) asks here, so that
// a text breaks in the same places wherever it is wrapped.
#include <cstddef>
#include <string_view>
#include <vector>

namespace ovrane::foundation {

// Byte offsets in UTF-8 `text` at which a new line may start, ascending, by
// Unicode's line-breaking rules (ICU's line-break iterator): after the white
// space between words, between the characters of Chinese and Japanese, between
// the words of Thai, Lao, Khmer and Burmese (found by dictionary), and after a
// line feed. The text's start and end are never listed. A hyphen-minus is an
// ordinary character: a line never breaks after one.
std::vector<std::size_t> line_break_offsets(std::string_view text);

// Whether two lines of a paragraph, broken between `before` (the last
// character of one) and `after` (the first of the next), join without a
// space: at a break within Chinese, Japanese, Thai, Lao, Khmer or Burmese,
// whose words stand without spaces between them. Where such text meets a
// letter or digit of a script that spaces its words, a space stands.
bool joins_without_space(char32_t before, char32_t after);

}  // namespace ovrane::foundation
