/*
 * Paints the caption of the current moment over the video rectangle. paint_captions settles the
 * style first, because the chunk length depends on it, then asks for the moment and derives font
 * size, anchor and line width from the shape. Karaoke lays its chunk out as one wrapped text on a
 * box; the other styles place each word in a cell of its own and draw it with an outline. In both,
 * the anchor is the middle of the whole block, so extra rows grow it up and down alike.
 */
#include "render/captions.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <optional>

#include "foundation/unicode.hpp"
#include "render/caption_timing.hpp"

namespace ovrane::render {
namespace {

using paint::Color32;
using paint::FontId;
using paint::Pos2;
using paint::Rect;
using paint::Vec2;

// The Tall board keeps its captions within 0.8 of its width; the factor is the
// single-precision value just below 0.8, so rows break where they always did.
constexpr float TALL_WIDTH_SHARE = 0.79999995f;

// Overshoot of the popping word for Calm, Lively and Bouncy.
constexpr std::array<float, 3> POP_AMPLITUDE = {0.0f, 0.05f, 0.12f};

constexpr float POP_SECS = 0.18f;

// Eight directions around a word; its outline copies sit this far out,
// in units of the outline distance.
constexpr std::array<Vec2, 8> OUTLINE_OFFSETS = {{
    {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f},
    {-0.7f, -0.7f}, {0.7f, -0.7f}, {-0.7f, 0.7f}, {0.7f, 0.7f},
}};

// A word drawn at `p` (the top-left of its centred layout): a dark outline of
// eight copies, then the word three times side by side to thicken it.
void paint_outlined_word(paint::Painter& painter, const std::shared_ptr<const paint::Galley>& galley, Pos2 p,
                         Color32 color, float outline, float thicken) {
    // The outline copies go first so that the coloured ones cover their inner parts; the other way
    // round, the dark copies would hide the word.
    for (Vec2 dir : OUTLINE_OFFSETS) painter.galley(p + dir * outline, galley, 0.0f, CAPTION_OUTLINE);
    painter.galley(p + Vec2{-thicken, 0.0f}, galley, 0.0f, color);
    painter.galley(p, galley, 0.0f, color);
    painter.galley(p + Vec2{thicken, 0.0f}, galley, 0.0f, color);
}

void paint_karaoke(paint::Painter& painter, paint::PaintContext& ctx, const CaptionMoment& moment,
                   const CaptionFrame& frame) {
    const float f = frame.font_size;
    paint::LayoutJob job;
    for (std::size_t i = 0; i < moment.chunk.size(); ++i) {
        if (i > 0) job.append(" ", {FontId::proportional(f), CAPTION_WHITE});
        job.append(moment.chunk[i], {FontId::proportional(f), i == moment.word ? CAPTION_HIGHLIGHT : CAPTION_WHITE});
    }
    job.wrap_width = frame.line_width;
    job.halign = paint::Align::Center;
    std::shared_ptr<const paint::Galley> galley = ctx.layout_text(std::move(job));

    const Vec2 text = galley->size;
    // The padding is 0.6 of the font size at each side and 0.3 above and below: 24 and 12 points
    // at size 40.
    const Rect box = Rect::from_center_size(frame.anchor, {text.x + 1.2f * f, text.y + 0.6f * f});
    // The cast of a NaN radius gives 0, as a saturating conversion would.
    const float radius = std::min(std::round(0.45f * f), 255.0f);
    const auto rounding = std::uint8_t(radius >= 0.0f ? radius : 0.0f);
    painter.rect_filled(box, paint::Rounding::same(rounding), CAPTION_BOX);
    painter.galley({frame.anchor.x - text.x * 0.5f, box.min.y + 0.3f * f}, galley);
}

void paint_words(paint::Painter& painter, paint::PaintContext& ctx, const CaptionMoment& moment,
                 model::CaptionStyle style, model::Motion motion, const CaptionFrame& frame) {
    const float f = frame.font_size;
    const float outline = std::max(0.08f * f, 1.0f);
    const std::vector<CaptionCell> cells = place_caption_words(ctx, moment.chunk, style, frame);
    const bool pop = style == model::CaptionStyle::Pop;

    for (std::size_t i = 0; i < cells.size(); ++i) {
        const CaptionCell& c = cells[i];
        // Later words keep their places empty until they are spoken.
        if (pop && i > moment.word) break;
        float scale = 1.0f;
        Color32 color = c.marked ? CAPTION_HIGHLIGHT : CAPTION_WHITE;
        std::shared_ptr<const paint::Galley> galley = c.galley;
        if (pop && i == moment.word) {
            scale = pop_word_scale(moment.word_secs, motion);
            color = CAPTION_HIGHLIGHT;
            // The word is laid out again at its momentary size, while its cell keeps the full-size
            // measure, so the neighbours stay still as it pops.
            galley = ctx.layout_no_wrap(c.text, FontId::proportional(c.size * scale), CAPTION_WHITE);
        }
        // Centred in the cell, so a word drawn at another size than measured
        // grows and shrinks about the cell's centre.
        const Pos2 p = c.cell.center() - galley->size * 0.5f;
        paint_outlined_word(painter, galley, p, color, outline, scale * c.size * 0.022f);
    }
}

}  // namespace

model::CaptionStyle effective_caption_style(model::CaptionStyle style, model::VideoShape shape) {
    if (style != model::CaptionStyle::Auto) return style;
    return shape == model::VideoShape::Wide ? model::CaptionStyle::Karaoke : model::CaptionStyle::Pop;
}

// Auto shares Karaoke's 7 here, but paint_captions has already replaced it through
// effective_caption_style.
std::size_t caption_chunk_limit(model::CaptionStyle style) {
    switch (style) {
        case model::CaptionStyle::Pop: return 3;
        case model::CaptionStyle::Keywords: return 5;
        case model::CaptionStyle::Auto:
        case model::CaptionStyle::Karaoke: break;
    }
    return 7;
}

// The font follows the shorter side, with a floor of 10 for small rectangles. A Wide 1920 × 1080
// gives size 45.36, an anchor 982.8 below the top and lines of 1824; a Tall 1080 × 1920 gives
// 64.8, 1344 and about 820.8.
CaptionFrame caption_frame(model::VideoShape shape, const paint::Rect& rect) {
    const float w = rect.width();
    const float h = rect.height();
    // fmin and fmax answer the other value when one is not a number.
    const float m = std::fmin(w, h);
    CaptionFrame frame;
    frame.anchor.x = rect.min.x + 0.5f * w;
    switch (shape) {
        case model::VideoShape::Wide:
            frame.font_size = std::fmax(m * 0.042f, 10.0f);
            frame.anchor.y = rect.min.y + 0.91f * h;
            frame.line_width = 0.95f * w;
            break;
        case model::VideoShape::Tall:
            frame.font_size = std::fmax(m * 0.06f, 10.0f);
            frame.anchor.y = rect.min.y + 0.7f * h;
            frame.line_width = 0.95f * (TALL_WIDTH_SHARE * w);
            break;
        case model::VideoShape::Square:
            frame.font_size = std::fmax(m * 0.06f, 10.0f);
            frame.anchor.y = rect.min.y + 0.89f * h;
            frame.line_width = 0.95f * (0.9f * w);
            break;
    }
    return frame;
}

// Grows from 0.6 to 1 over POP_SECS and stays at 1 afterwards. The overshoot is a bump that begins
// at 35 % of that time; dividing by 0.58 brings its peak to about 1, so the amplitude is its
// height before the factor 0.4. With amplitude 0.12 the scale reaches about 1.04 near 0.1 seconds.
float pop_word_scale(float word_secs, model::Motion motion) {
    const float x = word_secs / POP_SECS;
    const float q = std::clamp(x, 0.0f, 1.0f);
    const float ease = 1.0f - std::pow(1.0f - q, 5.0f);
    const float a = std::clamp((x - 0.35f) / 0.65f, 0.0f, 1.0f);
    const float settle = (1.0f - a) * std::sin(std::numbers::pi_v<float> * a) / 0.58f;
    // The index is held to the last entry, so a motion value past the table uses the largest
    // overshoot instead of reading outside it.
    const float amplitude = POP_AMPLITUDE[std::min<std::size_t>(std::size_t(motion), POP_AMPLITUDE.size() - 1)];
    return (amplitude * settle + ease) * 0.4f + 0.6f;
}

// The cells keep the chunk's order whatever row they land in; paint_words relies on this when it
// compares a cell's index with the spoken word.
std::vector<CaptionCell> place_caption_words(paint::PaintContext& ctx, std::span<const std::string> chunk,
                                             model::CaptionStyle style, const CaptionFrame& frame) {
    const float f = frame.font_size;
    const float k = 1.12f * f;
    const float gap = 0.32f * f;
    const bool keywords = style == model::CaptionStyle::Keywords;

    std::vector<CaptionCell> cells(chunk.size());
    if (keywords) {
        // Marking comes before measuring, since a marked word is laid out 1.3 times as large and
        // takes more of its row.
        for (std::size_t i : caption_keyword_marks(chunk)) cells[i].marked = true;
    }
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        CaptionCell& c = cells[i];
        c.text = keywords ? chunk[i] : foundation::to_upper_full(chunk[i]);
        c.size = c.marked ? 1.3f * k : k;
        c.galley = ctx.layout_no_wrap(c.text, FontId::proportional(c.size), CAPTION_WHITE);
    }

    // Rows: a word that would pass the line width opens a new row.
    std::vector<std::vector<std::size_t>> rows;
    // Width used in the current row, gaps included. With a line of 300, a gap of 15 and words of
    // 140, 130 and 60, the second makes 285 and stays; the third would make 360 and opens a new
    // row.
    float x = 0.0f;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const float width = cells[i].galley->size.x;
        // The first word is placed without a width test, so one wider than the line gets a row of
        // its own and no empty row comes before it.
        if (i == 0) {
            rows.push_back({i});
            x = width;
        } else if (gap + x + width > frame.line_width) {
            rows.push_back({i});
            x = width;
        } else {
            rows.back().push_back(i);
            x += width + gap;
        }
    }

    std::vector<float> heights;
    float total = 0.0f;
    for (const auto& row : rows) {
        float height = 0.0f;
        for (std::size_t i : row) height = std::max(height, cells[i].galley->size.y);
        heights.push_back(height);
        total += height;
    }

    float top = frame.anchor.y - total * 0.5f;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        float widths = 0.0f;
        for (std::size_t i : rows[r]) widths += cells[i].galley->size.x;
        // A row is created with a word in it, so size() − 1 cannot wrap below zero. Each row is
        // centred by its own width.
        float left = frame.anchor.x - (widths + float(rows[r].size() - 1) * gap) * 0.5f;
        for (std::size_t i : rows[r]) {
            const float width = cells[i].galley->size.x;
            // The cell takes the height of the row's tallest word, so smaller words, centred in
            // their cells, line up with the middle of a marked one.
            cells[i].cell = Rect::from_min_size({left, top}, {width, heights[r]});
            left += width + gap;
        }
        top += heights[r];
    }
    return cells;
}

void paint_captions(paint::Painter& painter, paint::PaintContext& ctx, const model::Project& project,
                    const paint::Rect& rect, float t) {
    if (!project.captions) return;
    const model::CaptionStyle style = effective_caption_style(project.caption_style, project.shape);
    const std::optional<CaptionMoment> moment = caption_moment(project.elements, caption_chunk_limit(style), t);
    if (!moment) return;
    const CaptionFrame frame = caption_frame(project.shape, rect);
    if (style == model::CaptionStyle::Karaoke) {
        paint_karaoke(painter, ctx, *moment, frame);
    } else {
        paint_words(painter, ctx, *moment, style, project.motion, frame);
    }
}

}  // namespace ovrane::render
