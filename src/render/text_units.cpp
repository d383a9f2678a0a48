/*
 * Cuts a text into the pieces an entrance reveals and turns a reveal fraction f into how many
 * pieces show or how far one has come. Nothing is kept between calls, so the same f gives the same
 * answer and a reveal can be sampled in any order. Counts of whole pieces go through share_of,
 * while unit_amount gives overlapping pieces their own progress. Layout functions compare byte
 * offsets in the whole text, whereas text_units answers offsets within a line, so the two must not
 * be mixed.
 */
#include "render/text_units.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/unicode.hpp"
#include "render/motion.hpp"

namespace ovrane::render {
namespace {

// Front widths counted in units; unit_amount divides by them, so they must stay above zero.
constexpr float WORD_WINDOW = 1.5f;
constexpr float LETTER_WINDOW = 6.0f;

// floor(n × f) kept within 0..n.
std::size_t share_of(std::size_t n, float f) {
    const float k = std::floor(static_cast<float>(n) * f);
    // Written as a negation so that a NaN also lands here, along with zero and negative values.
    if (!(k > 0.0f)) return 0;
    // Must come before the cast, since converting a float too large for the integer type is
    // undefined. With n = 10, f = 0.37 gives 3.
    if (k >= static_cast<float>(n)) return n;
    return static_cast<std::size_t>(k);
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            // After a final line feed start equals the size, which substr accepts, giving the
            // closing empty line. The views point into the caller's text, which must outlive them.
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

std::vector<TextUnit> text_units(std::string_view text, UnitKind kind) {
    std::vector<TextUnit> units;
    const std::vector<std::string_view> lines = split_lines(text);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const std::string_view line = lines[li];
        std::size_t pos = 0;
        // Reset for each line, so a word never runs across a line feed and back() below is a unit
        // of this line.
        bool in_word = false;
        while (pos < line.size()) {
            const std::size_t start = pos;
            // Decoding moves pos past the character, which is what ends the loop. For "ab c" the
            // words are bytes 0..2 and 3..4.
            const char32_t c = foundation::decode_utf8(line, pos);
            const bool space = foundation::is_white_space(c);
            if (kind == UnitKind::Letters) {
                if (!space) units.push_back({li, start, pos});
                continue;
            }
            if (space) {
                in_word = false;
            } else if (in_word) {
                units.back().end = pos;
            } else {
                units.push_back({li, start, pos});
                in_word = true;
            }
        }
    }
    return units;
}

float unit_window(UnitKind kind) { return kind == UnitKind::Words ? WORD_WINDOW : LETTER_WINDOW; }

float unit_amount(float f, std::size_t n, std::size_t i, float window) {
    // With 4 words, window 1.5 and f = 0.5 the front is at 2.75: words 0 and 1 have arrived, word
    // 2 is at 0.5 and word 3 at 0. Adding the window to n lets the last unit finish by f = 1.
    const float pos = (window + static_cast<float>(n)) * f;
    return std::clamp((pos - static_cast<float>(i)) / window, 0.0f, 1.0f);
}

float unit_rise(model::Motion motion, float a) {
    if (motion == model::Motion::Calm) return smoothstep(a);
    // The quintic ease-out with the entrance overshoot of the motion feel.
    return settle_ease(motion, a);
}

std::string_view typed_prefix(std::string_view text, float f) {
    // Counts characters but cuts at a byte, so no multi-byte character is split: "añb" at f = 0.7
    // gives 2 characters, 3 bytes.
    const std::size_t k = share_of(foundation::utf8_length(text), f);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < k && pos < text.size(); ++i) (void)foundation::decode_utf8(text, pos);
    return text.substr(0, pos);
}

std::shared_ptr<const paint::Galley> glyphs_between(const paint::Galley& whole, std::size_t start, std::size_t end) {
    // Filters a copy, because the whole layout is shared by later steps of the reveal.
    auto part = std::make_shared<paint::Galley>(whole);
    for (paint::Row& row : part->rows) {
        std::erase_if(row.glyphs, [&](const paint::Glyph& g) { return g.byte_index < start || g.byte_index >= end; });
    }
    return part;
}

bool glyph_per_character(const paint::Galley& galley) {
    std::size_t glyphs = 0;
    for (const paint::Row& row : galley.rows) {
        for (std::size_t i = 0; i < row.glyphs.size(); ++i) {
            if (row.glyphs[i].level != 0) return false;
            // Glyphs of one cluster share a byte, so a repeated or falling index means shaping or
            // reordering.
            if (i > 0 && row.glyphs[i].byte_index <= row.glyphs[i - 1].byte_index) return false;
        }
        glyphs += row.glyphs.size();
    }
    const std::string_view text = galley.job.text;
    // Line feeds count as characters but get no glyph here: "ab\nc" needs 3 glyphs. A ligature
    // leaves too few and fails the test.
    return glyphs == foundation::utf8_length(text) - static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

TypedCaret typed_caret(const paint::Galley& whole, std::size_t typed, float line_height) {
    if (whole.rows.empty()) return {0.0f, 0.0f, line_height};
    const std::string_view text = whole.job.text;
    const std::size_t line =
        static_cast<std::size_t>(std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(typed, text.size())), '\n'));
    // The line feeds already typed select the row, so a typed line feed moves the caret down at
    // once. This holds only while one line is one row.
    const paint::Row& row = whole.rows[std::min(line, whole.rows.size() - 1)];
    const paint::Glyph* last = nullptr;
    for (const paint::Glyph& g : row.glyphs) {
        // Picks the latest typed character by byte, not by position, since in mixed-direction text
        // the rightmost glyph need not be the last one typed.
        if (g.byte_index < typed && (last == nullptr || g.byte_index >= last->byte_index)) last = &g;
    }
    float x = (row.level & 1u) != 0 ? row.rect().max.x : row.left;
    if (last != nullptr) {
        // A cluster's glyphs share its byte: the caret goes beyond all of them.
        float x0 = last->x;
        float x1 = last->x + last->advance;
        for (const paint::Glyph& g : row.glyphs) {
            if (g.byte_index != last->byte_index) continue;
            x0 = std::min(x0, g.x);
            x1 = std::max(x1, g.x + g.advance);
        }
        x = last->right_to_left() ? x0 : x1;
    }
    return {x, row.top, row.bottom()};
}

std::vector<GlyphSpan> glyph_spans(const paint::Galley& galley) {
    std::vector<GlyphSpan> spans;
    for (std::size_t r = 0; r < galley.rows.size(); ++r) {
        const std::size_t row_start = spans.size();
        for (const paint::Glyph& g : galley.rows[r].glyphs) {
            if (foundation::is_white_space(g.chr)) continue;
            // The glyphs of one shaped cluster stand together and are written as one.
            if (spans.size() > row_start && spans.back().byte_index == g.byte_index) {
                spans.back().x0 = std::min(spans.back().x0, g.x);
                spans.back().x1 = std::max(spans.back().x1, g.x + g.advance);
                continue;
            }
            spans.push_back({r, g.x, g.x + g.advance, g.right_to_left(), g.byte_index});
        }
        // Byte order is reading order; starting at row_start leaves the earlier rows in place.
        std::stable_sort(spans.begin() + std::ptrdiff_t(row_start), spans.end(),
                         [](const GlyphSpan& a, const GlyphSpan& b) { return a.byte_index < b.byte_index; });
    }
    return spans;
}

GlyphStep glyph_step(float f, std::size_t n) {
    // Guards n - 1 below, which would wrap around for zero.
    if (n == 0) return {};
    // share_of answers n at f = 1, so the index is held on the last glyph. For n = 4, f = 0.6
    // gives 2.4: glyph 2, written to 0.4.
    const std::size_t g = std::min(share_of(n, f), n - 1);
    const float local = f >= 1.0f ? 1.0f : f * static_cast<float>(n) - static_cast<float>(g);
    return {g, std::clamp(local, 0.0f, 1.0f)};
}

std::vector<std::size_t> word_stroke_counts(const pen_font::PenText& text) {
    std::vector<std::size_t> counts;
    counts.reserve(text.word_chars.size());
    for (const std::size_t c : text.word_chars) {
        // A word that starts past the last recorded character counts all strokes as before it.
        counts.push_back(c < text.char_strokes.size() ? text.char_strokes[c] : text.strokes.size());
    }
    return counts;
}

std::size_t pen_strokes_shown(std::span<const std::size_t> units, std::size_t stroke_count, float f) {
    const std::size_t k = share_of(units.size(), f);
    // Also taken when there are no units, so the strokes then show in full even at f = 0. With
    // units {0, 3, 5} and 9 strokes, f = 0.5 gives k = 1 and shows 3 strokes.
    if (k >= units.size()) return stroke_count;
    return std::min(units[k], stroke_count);
}

}  // namespace ovrane::render
