#pragma once
// Mixed directions and complex scripts: which characters need the Unicode
// bidirectional algorithm (ICU's ubidi) or shaping, the levels of a
// paragraph, and a laid-out row put into visual order.
#include <cstdint>
#include <string_view>
#include <vector>

#include "paint/text.hpp"

namespace ovrane::paint {

// Characters of right-to-left scripts (Hebrew, Arabic...) and the explicit
// right-to-left marks and embeddings.
bool is_right_to_left(char32_t c);

// Characters whose glyphs depend on their neighbours: Arabic joining, Indic
// conjuncts and vowel signs, Thai, Hebrew points... Latin, Greek, Cyrillic and
// East Asian text is placed glyph by glyph with kerning and needs none.
bool needs_shaping(char32_t c);

// Marks and format characters that belong to the letter before them.
bool joins_previous(char32_t c);

// The embedding level of every byte of one paragraph (no line feeds), and the
// paragraph's own level: its first strong character decides, left to right
// when there is none.
struct BidiLevels {
    std::uint8_t paragraph = 0;
    std::vector<std::uint8_t> bytes;
};
BidiLevels bidi_levels(std::string_view paragraph);

// Puts a row laid out in reading order into visual order: runs at odd levels
// turned around, glyphs moved so the row reads left to right from x = left.
// Kerning stays between neighbours that remain neighbours. Trailing white
// space of a wrapped row goes to its right end, beyond its width.
void reorder_row(std::vector<Glyph>& glyphs, std::uint8_t paragraph_level, bool wrapped);

}  // namespace ovrane::paint
