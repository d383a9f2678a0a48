#include "render/text_item.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <variant>

#include "foundation/unicode.hpp"
#include "pen_font/pen_font.hpp"
#include "render/board_item.hpp"
#include "render/element_size.hpp"
#include "render/motion.hpp"
#include "render/strokes.hpp"
#include "render/text_units.hpp"

namespace ovrane::render {
namespace {

using model::Reveal;
using paint::Galley;
using paint::Pos2;
using paint::Rect;
using paint::Vec2;

constexpr float PI = std::numbers::pi_v<float>;
// The stroke font is 30 units high.
constexpr float PEN_FONT_UNITS = 30.0f;
// How high the pen lifts between the strokes of the stroke font, in font units.
constexpr float PEN_LIFT = 6.0f;

bool is_text_entrance(Reveal style) {
    return style == Reveal::Draw || style == Reveal::Typewriter || style == Reveal::WordByWord ||
           style == Reveal::Cascade;
}

// v turned by the rotation; a rotation of exactly 0 leaves it as it is.
Vec2 turned(Vec2 v, float rotation) { return rotation != 0.0f ? paint::Rot2::from_angle(rotation) * v : v; }

// What every step of the ordinary path shares.
struct TextFrame {
    paint::Painter& painter;
    paint::FontId font;
    paint::Color32 color;
    Pos2 origin;  // top-left of the whole layout, on the screen
    float rotation = 0.0f;
    float fs = 0.0f;

    std::shared_ptr<const Galley> layout(std::string text) const {
        return painter.ctx().layout_no_wrap(std::move(text), font, color);
    }
    // A laid-out text painted at a point with the pose rotation.
    void paint_text_rotated(Pos2 at, std::shared_ptr<const Galley> galley) const {
        painter.galley(at, std::move(galley), rotation);
    }
};

// The characters typed so far, and the caret after them (Typewriter) or the
// pen at the caret (Draw on a turned text, which reveals whole characters).
void paint_typed(const TextFrame& tf, const Galley& whole, float f, float lh, bool caret, ItemPose& pose) {
    const std::string_view text = whole.job.text;
    const std::size_t typed = typed_prefix(text, f).size();
    // Text read left to right glyph by glyph is laid out as far as it is
    // typed; shaped and right-to-left text shows the typed part of the whole
    // line, so letters keep their joined forms and places as more come.
    const auto shown = glyph_per_character(whole) ? tf.layout(std::string(text.substr(0, typed)))
                                                  : glyphs_between(whole, 0, typed);
    const TypedCaret at = typed_caret(*shown, typed, lh);
    tf.paint_text_rotated(tf.origin, shown);
    if (caret) {
        const Vec2 corner{at.x + 0.05f * tf.fs, at.top + 0.12f * lh};
        const Vec2 size{std::max(0.06f * tf.fs, 1.5f), 0.76f * lh};
        if (tf.rotation == 0.0f) {
            tf.painter.rect_filled(Rect::from_min_size(tf.origin + corner, size), paint::Rounding{}, tf.color);
        } else {
            // The caret turns with the text, so that it stays at the text's end.
            std::vector<Pos2> corners;
            for (const Vec2 c : {corner, corner + Vec2{size.x, 0.0f}, corner + size, corner + Vec2{0.0f, size.y}}) {
                corners.push_back(tf.origin + turned(c, tf.rotation));
            }
            tf.painter.convex_polygon(std::move(corners), tf.color, paint::Stroke{});
        }
    } else {
        pose.pen_tip = tf.origin + turned({at.x, at.bottom - 0.15f * tf.fs}, tf.rotation);
    }
}

// The hand writes an upright text glyph by glyph: the rows above are whole,
// the current row is shown up to a clip that follows the pen.
void paint_written(const TextFrame& tf, std::string_view text, const Galley& whole, float f, ItemPose& pose) {
    const std::vector<GlyphSpan> spans = glyph_spans(whole);
    if (spans.empty()) return;
    const GlyphStep step = glyph_step(f, spans.size());
    const GlyphSpan& glyph = spans[step.index];
    const paint::Row& row = whole.rows[glyph.row];
    const float y0 = row.top;
    const float y1 = row.bottom();

    const std::vector<std::string_view> lines = split_lines(text);
    const std::string_view written = glyph.row < lines.size() ? lines[glyph.row] : std::string_view{};
    if (glyph.row > 0) {
        // The rows above stand where the whole text puts them.
        tf.painter.galley(tf.origin, glyphs_between(whole, 0, static_cast<std::size_t>(written.data() - text.data())));
    }

    // The row being written, laid out alone, stands where the whole text's
    // row does (a right-to-left paragraph's rows end at the right).
    auto line = tf.layout(std::string(written));
    const Pos2 at{tf.origin.x + row.left, tf.origin.y + y0};
    const float top = tf.origin.y + y0 - tf.fs;
    const float bottom = tf.origin.y + y0 + line->size.y + tf.fs;
    float xe = tf.origin.x + glyph.x0 + (glyph.x1 - glyph.x0) * step.local;
    if (std::ranges::none_of(row.glyphs, &paint::Glyph::right_to_left)) {
        // A row read left to right is shown up to the pen.
        const Rect reveal = Rect::from_min_max({tf.origin.x + row.left - tf.fs, top}, {xe, bottom});
        tf.painter.with_clip_rect(reveal).galley(at, line);
    } else {
        // Other rows show what comes before in reading order whole, and the
        // glyph being written from the side it starts on.
        const std::size_t current = glyph.byte_index - static_cast<std::size_t>(written.data() - text.data());
        tf.painter.galley(at, glyphs_between(*line, 0, current));
        if (glyph.right_to_left) xe = tf.origin.x + glyph.x1 - (glyph.x1 - glyph.x0) * step.local;
        const Rect reveal = glyph.right_to_left
                                ? Rect::from_min_max({xe, top}, {tf.origin.x + glyph.x1 + tf.fs, bottom})
                                : Rect::from_min_max({tf.origin.x + glyph.x0 - tf.fs, top}, {xe, bottom});
        tf.painter.with_clip_rect(reveal).galley(at, glyphs_between(*line, current, current + 1));
    }

    // The pen bobs one and a half times per glyph by 18 % of the row height.
    const float bob = std::sin(step.local * 2.0f * PI * 1.5f) * (y1 - y0) * 0.18f;
    pose.pen_tip = Pos2{xe, tf.origin.y + (y0 + y1) / 2.0f + bob};
}

// Words or letters rise from half a font size below their place and fade in,
// a few at a time.
void paint_rising(const TextFrame& tf, const ItemPaintContext& ctx, const model::Element& element,
                  const Galley& whole, float lh, float f, float opacity, UnitKind kind) {
    const std::string_view text = whole.job.text;
    const std::vector<std::string_view> lines = split_lines(text);
    std::vector<std::shared_ptr<const Galley>> line_layouts;
    line_layouts.reserve(lines.size());
    for (const std::string_view line : lines) line_layouts.push_back(tf.layout(std::string(line)));

    const std::vector<TextUnit> units = text_units(text, kind);
    const float window = unit_window(kind);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const float a = unit_amount(f, units.size(), i, window);
        if (!(a > 0.0f)) continue;
        const TextUnit& unit = units[i];
        const std::string_view line = lines[unit.line];
        const Galley& laid = *line_layouts[unit.line];
        const auto& glyphs = laid.rows.front().glyphs;
        const paint::Color32 color = color_with_opacity(element.color, smoothstep(a) * opacity);
        const float rise = unit_rise(ctx.motion, a);
        std::shared_ptr<const Galley> galley;
        float x = 0.0f;
        if (glyph_per_character(laid)) {
            // Laid out alone at its first character's place in the line.
            const std::size_t before = foundation::utf8_length(line.substr(0, unit.start));
            x = before < glyphs.size() ? glyphs[before].x : 0.0f;
            galley = tf.layout(std::string(line.substr(unit.start, unit.end - unit.start)));
        } else {
            // Shaped or right-to-left: the unit's own glyphs of the whole
            // line, joined and ordered as the line has them.
            galley = glyphs_between(laid, unit.start, unit.end);
        }
        // Each line laid out alone stands where the whole text's row does.
        if (unit.line < whole.rows.size()) x += whole.rows[unit.line].left;
        const Vec2 offset{x, static_cast<float>(unit.line) * lh + (1.0f - rise) * tf.fs * 0.5f};
        tf.painter.galley(tf.origin + turned(offset, tf.rotation), std::move(galley), tf.rotation, color);
    }
}

// Text in an ordinary font, laid out by the painting layer.
// A text too long to lay out whole: only the lines that can reach the clip
// are laid out, each painted where its row stands in the galley of the whole
// text (measured at 64 points and scaled: rows grow with the font size). An
// entrance shows the characters typed so far, fraction `f` of them.
void paint_long_text(const TextFrame& base, const model::TextKind& text, float f) {
    paint::PaintContext& gui = base.painter.ctx();
    const auto measured = gui.measure_lines_no_wrap(text.text, font_for_name(text.font, 64.0f));
    const float k = base.fs / 64.0f;
    TextFrame tf = base;
    tf.origin = base.origin + turned(measured->size * (-0.5f * k), tf.rotation);
    // The clip in the galley's frame: the rows it can show, and the stretch
    // of a long line, with room for glyphs reaching past their cells.
    const Rect clip = tf.painter.clip_rect();
    Rect seen = Rect::nothing();
    for (const Pos2 c : {clip.min, clip.max, Pos2{clip.min.x, clip.max.y}, Pos2{clip.max.x, clip.min.y}})
        seen = seen.union_with(Pos2{} + turned(c - tf.origin, -tf.rotation));
    const float margin = 2.0f * tf.fs;
    const float x0 = (seen.min.x - margin) / k;
    const float x1 = (seen.max.x + margin) / k;
    const float y0 = (seen.min.y - margin) / k;
    const float y1 = (seen.max.y + margin) / k;
    if (!(y0 <= y1) || !(x0 <= x1)) return;
    const std::size_t typed = f >= 1.0f ? text.text.size() : typed_prefix(text.text, f).size();
    const std::vector<paint::LineBox>& lines = measured->lines;
    // Each part laid out alone (as far as it is typed) where the whole
    // text's galley has it.
    const auto paint_part = [&](std::size_t start, std::size_t end, float left, float top) {
        end = std::min(end, typed);
        if (end <= start) return;
        const auto galley = tf.layout(text.text.substr(start, end - start));
        tf.paint_text_rotated(tf.origin + turned(Vec2{left * k, top * k}, tf.rotation), galley);
    };
    auto line = std::ranges::partition_point(lines, [&](const paint::LineBox& l) { return l.top + l.height < y0; });
    for (; line != lines.end() && line->top <= y1 && line->start < typed; ++line) {
        const std::span<const paint::LinePiece> pieces =
            measured->pieces_of(static_cast<std::size_t>(line - lines.begin()));
        if (pieces.empty()) {
            paint_part(line->start, line->end, line->left, line->top);
            continue;
        }
        // Of a line too long to lay out whole, only the pieces that reach into the clip.
        for (const paint::LinePiece& piece : pieces) {
            const float left = line->left + piece.x;
            if (left <= x1 && left + piece.width >= x0) paint_part(piece.start, piece.end, left, line->top);
        }
    }
}

bool paint_font_text(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                     const model::Element& element, const model::TextKind& text, ItemPose& pose,
                     paint::Color32 color, float f, Reveal style, float p) {
    const float fs = element.scale * text.size * view.pixel_scale() * pose.scale;
    if (!(fs >= 0.5f)) return false;

    const float rotation = pose.rotation;
    TextFrame tf{painter, font_for_name(text.font, fs), color, pose.position, rotation, fs};
    if (text.text.size() > paint::LONG_TEXT_BYTES) {
        paint_long_text(tf, text, p >= 1.0f || !is_text_entrance(style) ? 1.0f : f);
        return true;
    }
    const auto whole = tf.layout(text.text);
    const Vec2 size = whole->size;
    const float line_count = static_cast<float>(std::ranges::count(text.text, '\n') + 1);
    const float lh = size.y / line_count;
    tf.origin = pose.position + turned(size * -0.5f, rotation);

    if (p >= 1.0f || !is_text_entrance(style)) {
        tf.paint_text_rotated(tf.origin, whole);
        return true;
    }
    switch (style) {
        case Reveal::Typewriter:
            paint_typed(tf, *whole, f, lh, true, pose);
            break;
        case Reveal::Draw:
            if (rotation != 0.0f) {
                paint_typed(tf, *whole, f, lh, false, pose);
            } else {
                paint_written(tf, text.text, *whole, f, pose);
            }
            break;
        case Reveal::WordByWord:
            paint_rising(tf, ctx, element, *whole, lh, f, pose.opacity, UnitKind::Words);
            break;
        case Reveal::Cascade:
            paint_rising(tf, ctx, element, *whole, lh, f, pose.opacity, UnitKind::Letters);
            break;
        default:
            break;
    }
    return true;
}

// How text in the stroke font is written for a pose: where its points go,
// the pen's width and the style of its strokes.
struct PenWriting {
    PointMapper map;
    float width = 1.0f;
    StrokeStyler styler;
};

PenWriting pen_writing(const ItemPaintContext& ctx, const BoardView& view, const model::Element& element,
                       const model::TextKind& text, const ItemPose& pose, const pen_font::PenText& laid) {
    const float fs = element.scale * text.size * view.pixel_scale() * pose.scale;
    const float kf = fs / PEN_FONT_UNITS;
    PenWriting pen;
    pen.map = PointMapper(pose.position, {laid.width / 2.0f, laid.height / 2.0f}, kf, pose.rotation);
    pen.width = std::max(fs * 0.055f, 1.0f);
    pen.styler.rough = ctx.rough;
    pen.styler.seed_base = ctx.wobble_tick * 7919u;
    pen.styler.seed_step = 7717u;
    pen.styler.amplitude = 0.3f * pen.width;
    pen.styler.wavelength = 30.0f * kf;
    pen.styler.min_taper = 0.6f;
    return pen;
}

// Text in the stroke font, written with the pen like a drawing.
void paint_pen_text(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                    const model::Element& element, const model::TextKind& text, ItemPose& pose,
                    paint::Color32 color, float f, Reveal style, float p) {
    const auto laid = pen_font::pen_text_strokes(text.text);
    const PenWriting pen = pen_writing(ctx, view, element, text, pose, *laid);
    const PointMapper& map = pen.map;
    const float width = pen.width;
    const StrokeStyler& styler = pen.styler;

    if (p >= 1.0f || !is_text_entrance(style)) {
        (void)draw_strokes_partially(painter, laid->strokes, laid->pacing, map, 1.0f, width, PEN_LIFT, color, styler);
        return;
    }
    if (style == Reveal::Draw) {
        pose.pen_tip =
            draw_strokes_partially(painter, laid->strokes, laid->pacing, map, f, width, PEN_LIFT, color, styler);
        return;
    }
    // Typewriter and Cascade show letter after letter, WordByWord word after
    // word, each stroke whole.
    const std::vector<std::size_t> words = style == Reveal::WordByWord ? word_stroke_counts(*laid)
                                                                        : std::vector<std::size_t>{};
    const std::span<const std::size_t> units = style == Reveal::WordByWord
                                                   ? std::span<const std::size_t>(words)
                                                   : std::span<const std::size_t>(laid->char_strokes);
    const std::size_t shown = pen_strokes_shown(units, laid->strokes.size(), f);
    std::vector<Pos2> points;
    for (std::size_t i = 0; i < shown; ++i) {
        points.clear();
        for (const library::Point& q : laid->strokes[i]) points.push_back(map(q));
        paint_stroke(painter, points, color, styler(i), width);
    }
}

// The stroke font's glyphs about their origin on a line, in font units (y
// down): how high and how low any of them reaches, and where its letters
// stand (the foot of its capital H).
struct PenFaceExtent {
    float top = 0.0f;
    float bottom = 0.0f;
    float foot = 0.0f;
};

const PenFaceExtent& pen_face_extent() {
    static const PenFaceExtent extent = [] {
        PenFaceExtent e;
        const std::vector<pen_font::PenGlyph>& glyphs = pen_font::load_pen_font().glyphs;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            for (const library::Stroke& stroke : glyphs[i].strokes) {
                for (const library::Point& q : stroke) {
                    e.top = std::min(e.top, q.y);
                    e.bottom = std::max(e.bottom, q.y);
                    if (i + 32 == 'H') e.foot = std::max(e.foot, q.y);
                }
            }
        }
        return e;
    }();
    return extent;
}

// The lines of text in the stroke font: each stroke belongs to the line its
// first point lies in.
std::vector<TextLine> pen_text_lines(const pen_font::PenText& laid) {
    const std::size_t count = std::max<std::size_t>(
        static_cast<std::size_t>(std::lround(laid.height / pen_font::kPenLineHeight)), 1);
    std::vector<TextLine> lines(count);
    std::vector<bool> inked(count, false);
    const float w = laid.width;
    const float h = static_cast<float>(count) * pen_font::kPenLineHeight;
    for (std::size_t i = 0; i < count; ++i) {
        const float top = static_cast<float>(i) * pen_font::kPenLineHeight;
        lines[i].top = top / h;
        lines[i].baseline = (top + pen_font::kPenBaselineOffset + pen_face_extent().foot) / h;
        lines[i].bottom = (top + pen_font::kPenLineHeight) / h;
    }
    for (const library::Stroke& stroke : laid.strokes) {
        if (stroke.empty()) continue;
        const float row = std::floor(stroke.front().y / pen_font::kPenLineHeight);
        const auto i = static_cast<std::size_t>(std::clamp(row, 0.0f, static_cast<float>(count - 1)));
        for (const library::Point& q : stroke) {
            if (!inked[i]) {
                lines[i].left = lines[i].right = q.x / w;
                inked[i] = true;
            }
            lines[i].left = std::min(lines[i].left, q.x / w);
            lines[i].right = std::max(lines[i].right, q.x / w);
        }
    }
    return lines;
}

}  // namespace

std::vector<TextLine> text_lines(paint::PaintContext& gui, const model::Element& element) {
    const auto* text = std::get_if<model::TextKind>(&element.kind);
    if (text == nullptr) return {};
    if (text->font == PEN_FONT) return pen_text_lines(*pen_font::pen_text_strokes(text->text));

    // Measured like the item's size, whose box is never under 10 units.
    if (text->text.size() > paint::LONG_TEXT_BYTES) {
        // Too long to lay out whole: each line's row, its ink taken as wide
        // as the row.
        const auto measured = gui.measure_lines_no_wrap(text->text, font_for_name(text->font, 64.0f));
        const float w = std::max(measured->size.x, 10.0f);
        const float h = std::max(measured->size.y, 10.0f);
        std::vector<TextLine> lines;
        lines.reserve(measured->lines.size());
        for (const paint::LineBox& l : measured->lines)
            lines.push_back(TextLine{l.left / w, (l.left + l.width) / w, l.top / h, (l.top + l.ascent) / h,
                                     (l.top + l.height) / h});
        return lines;
    }
    const auto galley = gui.layout_no_wrap(text->text, font_for_name(text->font, 64.0f), paint::Color32::black());
    const float w = std::max(galley->size.x, 10.0f);
    const float h = std::max(galley->size.y, 10.0f);
    std::vector<TextLine> lines;
    lines.reserve(galley->rows.size());
    for (const paint::Row& row : galley->rows) {
        TextLine line{0.0f, 0.0f, row.top / h, (row.top + row.ascent) / h, row.bottom() / h};
        const auto first = std::ranges::find_if(row.glyphs, &paint::Glyph::visible);
        if (first != row.glyphs.end()) {
            const auto last = std::ranges::find_if(row.glyphs.rbegin(), row.glyphs.rend(), &paint::Glyph::visible);
            line.left = first->x / w;
            line.right = (last->x + last->advance) / w;
        }
        lines.push_back(line);
    }
    return lines;
}

paint::Rect text_ink_extent(const model::Element& element) {
    const paint::Rect box = paint::Rect::from_min_max({0.0f, 0.0f}, {1.0f, 1.0f});
    const auto* text = std::get_if<model::TextKind>(&element.kind);
    if (text == nullptr || text->font != PEN_FONT) return box;
    const PenFaceExtent& face = pen_face_extent();
    const float lines = static_cast<float>(std::ranges::count(text->text, '\n') + 1);
    const float h = lines * pen_font::kPenLineHeight;
    const float top = pen_font::kPenBaselineOffset + face.top;
    const float bottom = h - pen_font::kPenLineHeight + pen_font::kPenBaselineOffset + face.bottom;
    return paint::Rect::from_min_max({0.0f, std::min(top / h, 0.0f)}, {1.0f, std::max(bottom / h, 1.0f)});
}

paint::Rect text_item_bounds(paint::PaintContext& gui, const ItemPaintContext& ctx, const BoardView& view,
                             const model::Element& element, const ItemPose& pose, float rim) {
    const auto* text = std::get_if<model::TextKind>(&element.kind);
    if (text == nullptr) return paint::Rect::nothing();
    if (text->font == PEN_FONT) {
        const auto laid = pen_font::pen_text_strokes(text->text);
        const PenWriting pen = pen_writing(ctx, view, element, *text, pose, *laid);
        return mapped_box(pen.map, laid->ink).expand(stroke_reach(pen.styler(0), pen.width) + rim);
    }
    // The text is laid out at the font size on the screen, centred on the
    // pose: its size is the measure's at 64 pixels scaled, which the item's
    // box holds. Glyphs reach a little past their rows (accents, stacked
    // marks), words rise from half a font size below and swing past their
    // place, the caret stands beside the last letter: two font sizes hold
    // them all.
    const float fs = element.scale * text->size * view.pixel_scale() * pose.scale;
    const model::Pair natural = element_size(gui, element);
    const float k = view.pixel_scale() * pose.scale;
    const Rect box = Rect::from_center_size({0.0f, 0.0f}, {natural[0] * k, natural[1] * k});
    return turned_box(pose.position, box.expand(2.0f * std::max(fs, 0.0f) + rim), pose.rotation);
}

bool paint_text_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                     const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                     float reveal, model::Reveal style, float p, float t) {
    (void)rect, (void)t;
    const auto* text = std::get_if<model::TextKind>(&element.kind);
    if (text == nullptr) return false;
    if (text->font == PEN_FONT) {
        paint_pen_text(painter, ctx, view, element, *text, pose, color, reveal, style, p);
        return true;
    }
    return paint_font_text(painter, ctx, view, element, *text, pose, color, reveal, style, p);
}

}  // namespace ovrane::render
