#pragma once
// The pieces that the text entrances reveal one after another: words and
// letters rising in, characters typed with a caret, glyphs written by the
// hand, and the strokes of the pen font shown letter by letter or word by word.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "model/options.hpp"
#include "paint/text.hpp"
#include "pen_font/pen_font.hpp"

namespace ovrane::render {

// The lines of a text split at line feeds; an empty text, and a text ending
// in a line feed, end with an empty line. Carriage returns stay in their line.
std::vector<std::string_view> split_lines(std::string_view text);

// One word or letter: its line and its byte range within that line.
struct TextUnit {
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const TextUnit&) const = default;
};

enum class UnitKind { Words, Letters };

// Words are the maximal runs of non-white-space characters of each line
// (Unicode white space); letters are every non-white-space character.
std::vector<TextUnit> text_units(std::string_view text, UnitKind kind);

// How many units are on their way in at once: 1.5 words or 6 letters.
float unit_window(UnitKind kind);

// How far unit i of n has come in (0..1) at reveal fraction f: the front
// (window + n) × f sweeps over the units, each taking a window to arrive.
float unit_amount(float f, std::size_t n, std::size_t i, float window);

// How far a unit at amount a has risen to its place: a smooth ease for the
// Calm feel, and for Lively and Bouncy a quick rise that swings past 1.
float unit_rise(model::Motion motion, float a);

// The first floor(n × f) characters of the text, n being its number of
// characters (code points, line feeds included).
std::string_view typed_prefix(std::string_view text, float f);

// Part of a text laid out whole: the glyphs of the characters that start
// within bytes [start, end), where the whole text puts them, so that typed
// right-to-left words fill in from the right, joined letters stay joined and
// nothing moves as more appears. Rows and size stay the whole's.
std::shared_ptr<const paint::Galley> glyphs_between(const paint::Galley& whole, std::size_t start, std::size_t end);

// Whether a layout has one glyph per character, left to right in reading
// order: text that needs no shaping and reads left to right.
bool glyph_per_character(const paint::Galley& galley);

// Where the caret stands after the first `typed` bytes of a text laid out
// whole without wrapping, in the row being typed (one row per line): beside
// the last character typed in it (its right edge, its left edge when it reads
// right to left), or at the row's start (its right end in a right-to-left
// paragraph) when none is; and the row's top and bottom. A layout without
// rows puts it at (0, 0) with the given line height.
struct TypedCaret {
    float x = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    bool operator==(const TypedCaret&) const = default;
};
TypedCaret typed_caret(const paint::Galley& whole, std::size_t typed, float line_height);

// A glyph the hand writes (or the glyphs of one shaped cluster): its row and
// its left and right edges (left + advance), in layout coordinates, which way
// it is written, and the byte its characters start at.
struct GlyphSpan {
    std::size_t row = 0;
    float x0 = 0.0f;
    float x1 = 0.0f;
    bool right_to_left = false;
    std::uint32_t byte_index = 0;
    bool operator==(const GlyphSpan&) const = default;
};
// Every glyph of every row that is not white space, row by row, each row's
// in reading order.
std::vector<GlyphSpan> glyph_spans(const paint::Galley& galley);

// The glyph being written at reveal fraction f out of n (> 0) glyphs, and
// how much of it is written (1 once f reaches 1).
struct GlyphStep {
    std::size_t index = 0;
    float local = 0.0f;
    bool operator==(const GlyphStep&) const = default;
};
GlyphStep glyph_step(float f, std::size_t n);

// For every word of a pen-font text, the number of strokes before it.
std::vector<std::size_t> word_stroke_counts(const pen_font::PenText& text);

// How many strokes of a pen-font text are shown when its units (the strokes
// before each letter or word) appear one after another: with n units and
// k = floor(n × f), the strokes before unit k, or all of them from k = n on.
std::size_t pen_strokes_shown(std::span<const std::size_t> units, std::size_t stroke_count, float f);

}  // namespace ovrane::render
