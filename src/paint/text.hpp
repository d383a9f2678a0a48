#pragma once
// Text layout records: what to lay out (LayoutJob) and the result (Galley).
// Layout happens in a PaintContext, whose font families answer the metrics.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "paint/color.hpp"
#include "paint/geometry.hpp"

namespace ovrane::paint {

// Proportional is the built-in "Clean" family (DejaVu Sans), Monospace the
// built-in "Typewriter" family (DejaVu Sans Mono); Name is a family installed
// into the context at run time. Every family falls back to the proportional
// fonts and then to the symbol font for characters it lacks.
struct FontFamily {
    enum class Kind : std::uint8_t { Proportional, Monospace, Name };
    Kind kind = Kind::Proportional;
    std::string name;

    static FontFamily proportional() { return {}; }
    static FontFamily monospace() { return {Kind::Monospace, {}}; }
    static FontFamily named(std::string name) { return {Kind::Name, std::move(name)}; }
    auto operator<=>(const FontFamily&) const = default;
};

// A family at a size in points.
struct FontId {
    float size = 14.0f;
    FontFamily family;

    static FontId proportional(float size) { return {size, FontFamily::proportional()}; }
    static FontId monospace(float size) { return {size, FontFamily::monospace()}; }
    static FontId named(std::string name, float size) { return {size, FontFamily::named(std::move(name))}; }
    bool operator==(const FontId&) const = default;
};

enum class Align : std::uint8_t { Min, Center, Max };

struct TextFormat {
    FontId font;
    Color32 color = Color32::black();
    bool operator==(const TextFormat&) const = default;
};

// A run of the text (byte range) in one format.
struct LayoutSection {
    std::size_t byte_start = 0;
    std::size_t byte_end = 0;
    TextFormat format;
    bool operator==(const LayoutSection&) const = default;
};

struct LayoutJob {
    std::string text;
    std::vector<LayoutSection> sections;
    // Rows break where a line may break (`foundation::line_break_offsets`:
    // between words, between ideographs, between Thai words...), or inside a
    // word longer than a row, so that no row is wider than this; infinity
    // lays out without wrapping.
    float wrap_width = std::numeric_limits<float>::infinity();
    // Where each row sits within the galley's width: Min at its paragraph's
    // start (the left edge, or the right edge for a paragraph read right to
    // left), Max at its end.
    Align halign = Align::Min;

    static LayoutJob simple(std::string text, FontId font, Color32 color,
                            float wrap_width = std::numeric_limits<float>::infinity());
    // Appends text in a format (a colour run).
    void append(std::string_view more, TextFormat format);
    bool operator==(const LayoutJob&) const = default;
};

// One glyph of the text, placed. Text that needs no shaping has one glyph
// per character (every character except a line break), so glyph i of such a
// row without wrapping is character i of its line. Shaped text (right to
// left, Arabic, Indic, Thai...) gives each cluster of characters its glyphs,
// all carrying the cluster's first character and byte index: the byte index,
// not the place in the row, gives the reading order. A row's glyphs stand
// left to right.
struct Glyph {
    char32_t chr = 0;
    std::uint32_t byte_index = 0;  // start of the character (or cluster) in the job's text
    std::uint32_t section = 0;
    float x = 0.0f;        // left edge, galley coordinates
    float advance = 0.0f;  // width of the character's cell
    Vec2 offset;           // where the glyph is drawn from its pen position (marks on their letters)
    std::uint8_t level = 0;  // bidirectional embedding level: odd levels read right to left
    float font_size = 0.0f;
    Color32 color;
    bool visible = false;  // false for white space and control characters
    // The font face of the context and the glyph within it.
    std::uint32_t face = 0;
    std::uint32_t glyph_index = 0;

    bool right_to_left() const { return (level & 1u) != 0; }
};

struct Row {
    float top = 0.0f;     // galley coordinates
    float height = 0.0f;  // line height of the row's largest font
    float ascent = 0.0f;  // from top to the baseline
    float left = 0.0f;
    float width = 0.0f;
    std::vector<Glyph> glyphs;
    bool ends_with_newline = false;
    std::uint8_t level = 0;  // its paragraph's direction: odd reads right to left

    float bottom() const { return top + height; }
    Rect rect() const { return Rect::from_min_size({left, top}, {width, height}); }
    // The glyph's cell: its advance across, the row's height down.
    Rect glyph_rect(const Glyph& g) const { return Rect::from_min_size({g.x, top}, {g.advance, height}); }
};

struct Galley {
    LayoutJob job;
    std::vector<Row> rows;  // at least one, even for an empty text
    Vec2 size;              // widest row, sum of row heights

    Rect rect() const { return Rect::from_min_size({0.0f, 0.0f}, size); }
    std::size_t glyph_count() const;
};

}  // namespace ovrane::paint
