#include "render/text_units.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/unicode.hpp"
#include "render/motion.hpp"

namespace ovrane::render {
namespace {

constexpr float WORD_WINDOW = 1.5f;
constexpr float LETTER_WINDOW = 6.0f;

// floor(n × f) kept within 0..n.
std::size_t share_of(std::size_t n, float f) {
    const float k = std::floor(static_cast<float>(n) * f);
    if (!(k > 0.0f)) return 0;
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
        bool in_word = false;
        while (pos < line.size()) {
            const std::size_t start = pos;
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
    const float pos = (window + static_cast<float>(n)) * f;
    return std::clamp((pos - static_cast<float>(i)) / window, 0.0f, 1.0f);
}

float unit_rise(model::Motion motion, float a) {
    if (motion == model::Motion::Calm) return smoothstep(a);
    // The quintic ease-out with the entrance overshoot of the motion feel.
    return settle_ease(motion, a);
}

std::string_view typed_prefix(std::string_view text, float f) {
    const std::size_t k = share_of(foundation::utf8_length(text), f);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < k && pos < text.size(); ++i) (void)foundation::decode_utf8(text, pos);
    return text.substr(0, pos);
}

TypedCaret typed_caret(const paint::Galley& partial, float line_height) {
    if (partial.rows.empty()) return {0.0f, 0.0f, line_height};
    const paint::Row& last = partial.rows.back();
    return {last.rect().max.x, last.top, last.bottom()};
}

std::vector<GlyphSpan> glyph_spans(const paint::Galley& galley) {
    std::vector<GlyphSpan> spans;
    for (std::size_t r = 0; r < galley.rows.size(); ++r) {
        for (const paint::Glyph& g : galley.rows[r].glyphs) {
            if (foundation::is_white_space(g.chr)) continue;
            spans.push_back({r, g.x, g.x + g.advance});
        }
    }
    return spans;
}

GlyphStep glyph_step(float f, std::size_t n) {
    if (n == 0) return {};
    const std::size_t g = std::min(share_of(n, f), n - 1);
    const float local = f >= 1.0f ? 1.0f : f * static_cast<float>(n) - static_cast<float>(g);
    return {g, std::clamp(local, 0.0f, 1.0f)};
}

std::vector<std::size_t> word_stroke_counts(const pen_font::PenText& text) {
    std::vector<std::size_t> counts;
    counts.reserve(text.word_chars.size());
    for (const std::size_t c : text.word_chars) {
        counts.push_back(c < text.char_strokes.size() ? text.char_strokes[c] : text.strokes.size());
    }
    return counts;
}

std::size_t pen_strokes_shown(std::span<const std::size_t> units, std::size_t stroke_count, float f) {
    const std::size_t k = share_of(units.size(), f);
    if (k >= units.size()) return stroke_count;
    return std::min(units[k], stroke_count);
}

}  // namespace ovrane::render
