#pragma once
// "Handwriting (pen)": text written stroke by stroke by the drawing hand with a
// built-in single-stroke script face. Coordinates are font units, y downwards.
#include "library/pacing.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace ovrane::pen_font {

using library::Point;
using library::Stroke;

struct PenGlyph {
    float left = 0.0f;   // left bearing
    float right = 0.0f;  // right bearing
    std::vector<Stroke> strokes;
};

// The parsed face: one glyph per record, glyph i for character code 32 + i.
struct PenFont {
    std::vector<PenGlyph> glyphs;
};

// A text laid out in the pen font.
struct PenText {
    std::vector<Stroke> strokes;             // every stroke in writing order
    std::vector<std::size_t> char_strokes;   // per visible character: strokes before its first
    std::vector<std::size_t> word_chars;     // per word: index in char_strokes of its first character
    library::StrokePacing pacing;
    // Where every point of the strokes lies.
    library::PointBox ink;
    float width = 1.0f;   // widest line advance, at least 1
    float height = 0.0f;  // lines x 34
};

inline constexpr float kPenLineHeight = 34.0f;
inline constexpr float kPenBaselineOffset = 22.0f;

// Parses font data in the Hershey record format (tolerant of damage).
PenFont parse_pen_font(std::string_view data);
// The built-in face, parsed once per process on first use.
const PenFont& load_pen_font();
// Lays out a text in a given face (no cache).
PenText layout_pen_text(const PenFont& font, std::string_view text);
// The shared layout of a text, from the process-wide cache or laid out now.
std::shared_ptr<const PenText> pen_text_strokes(std::string_view text);

// The built-in font data (96 records, codes 32 to 127).
extern const std::string_view kPenFontData;

}  // namespace ovrane::pen_font
