// Text items: ordinary fonts painted whole, typed with a caret, written glyph
// by glyph by the hand, risen in word by word and letter by letter; the
// stroke font written stroke by stroke; turned text; and a contact sheet of
// text items written as a PNG for a look by eye.
#include <gtest/gtest.h>

#include "support/png_writer.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "item_support.hpp"
#include "pen_font/pen_font.hpp"
#include "render/board_item.hpp"
#include "render/element_size.hpp"
#include "render/motion.hpp"
#include "render/strokes.hpp"
#include "render/text_item.hpp"
#include "render/text_units.hpp"

namespace ovrane::render {
namespace {

using model::Motion;
using model::Reveal;
using paint::Color32;
using paint::Pos2;
using paint::Rect;
using paint::TextShape;
using paint::Vec2;
using testing::Frame;
using testing::record;
using testing::render;
using testing::shapes_of;

constexpr float PI = std::numbers::pi_v<float>;
// Size 80 on the half-scale test board: 40 pixels on screen.
constexpr float SIZE = 80.0f;
constexpr float FS = 40.0f;
constexpr Pos2 CENTRE{480.0f, 270.0f};

model::Element text_item(std::string text, Reveal reveal = Reveal::Draw, std::string font = "",
                         float rotation = 0.0f) {
    model::Element e;
    e.id = 11;
    e.kind = model::TextKind{std::move(text), SIZE, std::move(font)};
    e.color = {20, 30, 200};
    e.reveal = reveal;
    e.rotation = rotation;
    e.draw_secs = 2.0f;
    e.exit_angle = 45.0f;
    return e;
}

const std::string& text_of(const model::Element& e) { return std::get<model::TextKind>(e.kind).text; }

// Columns [x0, x1) holding a pixel of at least `alpha`.
int ink_columns(const Frame& f, int x0, int x1, std::uint8_t alpha = 1) {
    int n = 0;
    for (int x = std::max(x0, 0); x < std::min(x1, int(f.width)); ++x) n += f.count(alpha, x, 0, x + 1) > 0;
    return n;
}

class TextItems : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> gui = testing::new_context();
    BoardView view = testing::wide_view();

    ItemPaintContext context(Motion motion = Motion::Calm) const { return testing::item_context(gui, motion); }

    // The text item painted by its own painter at reveal f, as `draw_board_item`
    // would call it (p < 1 unless given); answers the pose it leaves.
    struct Painted {
        std::vector<paint::ClippedShape> shapes;
        ItemPose pose;
        bool shown = false;
    };
    Painted paint_direct(const model::Element& e, float f, float p = 0.5f, Motion motion = Motion::Calm,
                         float opacity = 1.0f) {
        Painted out;
        const ItemPaintContext ctx = context(motion);
        out.pose = start_pose(*gui, view, e);
        out.pose.opacity = opacity;
        const Color32 color = color_with_opacity(e.color, opacity);
        const Reveal style = normalized_reveal(e.reveal, e.kind);
        out.shapes = record(*gui, [&](paint::Painter& painter) {
            out.shown = paint_text_item(painter, ctx, view, e, out.pose, Rect::nothing(), color, f, style, p, -1.0f);
        });
        return out;
    }
    Frame frame_direct(const model::Element& e, float f, float p = 0.5f) {
        const ItemPaintContext ctx = context();
        ItemPose pose = start_pose(*gui, view, e);
        const Color32 color = color_with_opacity(e.color, 1.0f);
        const Reveal style = normalized_reveal(e.reveal, e.kind);
        return render(*gui, [&](paint::Painter& painter) {
            paint_text_item(painter, ctx, view, e, pose, Rect::nothing(), color, f, style, p, -1.0f);
        });
    }
    // The item through the item painter, without the hand: reveal = p.
    Frame frame(const model::Element& e, float p, Motion motion = Motion::Calm) {
        const ItemPaintContext ctx = context(motion);
        return render(*gui, [&](paint::Painter& painter) { draw_board_item(painter, ctx, view, e, false, p, 0.0f, -1.0f); });
    }

    // The whole text's layout as the painter makes it, and its top-left.
    std::shared_ptr<const paint::Galley> whole(const model::Element& e) {
        const auto& k = std::get<model::TextKind>(e.kind);
        return gui->layout_no_wrap(k.text, font_for_name(k.font, FS), color_with_opacity(e.color, 1.0f));
    }
    Pos2 origin(const model::Element& e) {
        const Vec2 half = whole(e)->size * 0.5f;
        return CENTRE + paint::Rot2::from_angle(e.rotation * DEG_TO_RAD) * (-half);
    }
};

TEST_F(TextItems, TextSmallerThanHalfAPixelPaintsNothing) {
    // Size 4 at a pixel scale of 0.1: 0.4 pixels, not even the underline.
    model::Element e = text_item("Tiny");
    std::get<model::TextKind>(e.kind).size = 4.0f;
    e.emphasis = model::Emphasis::Underline;
    BoardView small = testing::wide_view(192.0f, 108.0f);
    ASSERT_FLOAT_EQ(small.pixel_scale(), 0.1f);
    const ItemPaintContext ctx = context();
    for (float p : {0.5f, 1.0f}) {
        std::optional<Pos2> tip;
        const auto shapes =
            record(*gui, [&](paint::Painter& painter) { tip = draw_board_item(painter, ctx, small, e, true, p, 0, 2); });
        EXPECT_TRUE(shapes.empty()) << p;
        EXPECT_FALSE(tip) << p;
    }
    // At size 5 (half a pixel) it is painted.
    std::get<model::TextKind>(e.kind).size = 5.0f;
    EXPECT_FALSE(record(*gui, [&](paint::Painter& painter) { draw_board_item(painter, ctx, small, e, true, 1, 0, 2); })
                     .empty());
}

// Pixels inside `window` whose coverage differs much between the frames,
// `got` read moved by (dx, dy).
int differing_pixels(const Frame& got, const Frame& want, const Rect& window, int dx, int dy) {
    int n = 0;
    for (int y = int(window.min.y); y < int(window.max.y); ++y)
        for (int x = int(window.min.x); x < int(window.max.x); ++x) {
            const int gx = x + dx;
            const int gy = y + dy;
            const int a = gx >= 0 && gy >= 0 && gx < int(got.width) && gy < int(got.height)
                              ? got.at(std::uint32_t(gx), std::uint32_t(gy)).a
                              : 0;
            n += std::abs(a - int(want.at(std::uint32_t(x), std::uint32_t(y)).a)) > 96;
        }
    return n;
}

// A text too long to lay out whole paints only what reaches the clip: its
// lines near it, and of a line too long to lay out whole, its pieces near
// it, each where the whole text's layout puts it. Upright, turned and typed
// halfway, for many lines, one line of words and one long word (each cut
// into pieces where the window shows), the window shows what the whole
// layout would, pixel for pixel.
TEST_F(TextItems, ALongTextPaintsWhatIsInViewWhereTheWholeLayoutPutsIt) {
    const auto repeated = [](std::size_t bytes, auto&& unit) {
        std::string text;
        for (int i = 0; text.size() < bytes; ++i) text += unit(i);
        text.resize(bytes);
        return text;
    };
    struct Shape {
        const char* name;
        std::string text;
        std::size_t share;  // at most this share of the glyphs is laid out
    };
    // The one line and the one word are four pieces long, so that the
    // window at the middle shows where the second piece ends and the third
    // begins.
    const std::string words = repeated(65520, [](int) { return std::string("words of one line "); });
    const std::string word = repeated(65532, [](int) { return std::string("Sphinxofblackquartz"); });
    const Shape shapes_of_text[] = {
        {"lines",
         repeated(paint::LONG_TEXT_BYTES + 2000, [](int i) { return "Line " + std::to_string(i) + " of a long text\n"; }),
         10},
        {"one line", words, 2},
        {"one word", word, 2},
    };
    const Rect window = Rect::from_min_max({300.0f, 200.0f}, {660.0f, 340.0f});
    struct Case {
        const char* name;
        float rotation;
        Reveal reveal;
        float p;
    };
    for (const Shape& shape : shapes_of_text) {
        for (const Case& c : {Case{"upright", 0.0f, Reveal::Draw, 1.0f}, Case{"turned", 12.0f, Reveal::Draw, 1.0f},
                              Case{"typed halfway", 0.0f, Reveal::Typewriter, 0.5f}}) {
            const std::string name = std::string(shape.name) + ", " + c.name;
            const model::Element e = text_item(shape.text, c.reveal, "", c.rotation);
            // The item at a size where the window shows a few of its hundreds
            // of lines, or a few words of its one line.
            const auto whole_layout = whole(e);
            const std::string typed(typed_prefix(shape.text, c.p >= 1.0f ? 1.0f : c.p));
            const auto reference_text =
                gui->layout_no_wrap(typed, font_for_name("", FS), color_with_opacity(e.color, 1));
            const ItemPaintContext ctx = context();
            const auto in_window = [&](auto&& paint_fn) {
                return render(*gui, [&](paint::Painter& painter) {
                    paint::Painter clipped = painter.with_clip_rect(window);
                    paint_fn(clipped);
                });
            };
            const Frame got = in_window([&](paint::Painter& painter) {
                draw_board_item(painter, ctx, view, e, false, c.p, 0.0f, -1.0f);
            });
            const std::vector<paint::ClippedShape> shapes = record(*gui, [&](paint::Painter& painter) {
                paint::Painter clipped = painter.with_clip_rect(window);
                draw_board_item(clipped, ctx, view, e, false, c.p, 0.0f, -1.0f);
            });
            const Frame want = in_window([&](paint::Painter& painter) {
                painter.galley(origin(e), reference_text, e.rotation * DEG_TO_RAD);
            });
            const int got_ink = got.count(1);
            const int want_ink = want.count(1);
            ASSERT_GT(want_ink, 1000) << name;
            EXPECT_NEAR(got_ink, want_ink, want_ink / 50) << name;
            // The glyphs stand as the whole layout has them: few pixels
            // differ much (a piece a glyph off, or a gap or an overlap where
            // two meet, would move every letter on one side of it).
            EXPECT_LT(differing_pixels(got, want, window, 0, 0), want_ink / 50) << name;
            const Rect a = got.ink_bounds();
            const Rect b = want.ink_bounds();
            EXPECT_NEAR(a.min.x, b.min.x, 1.0f) << name;
            EXPECT_NEAR(a.max.x, b.max.x, 1.0f) << name;
            EXPECT_NEAR(a.min.y, b.min.y, 1.0f) << name;
            EXPECT_NEAR(a.max.y, b.max.y, 1.0f) << name;
            // Only the lines and pieces near the window were laid out and painted.
            std::size_t glyphs = 0;
            for (const TextShape& t : shapes_of<TextShape>(shapes)) glyphs += t.galley->glyph_count();
            EXPECT_GT(glyphs, 0u) << name;
            EXPECT_LE(glyphs, whole_layout->glyph_count() / shape.share) << name;
        }
    }
}

TEST_F(TextItems, WholeTextIsCentredOnTheItemPosition) {
    const model::Element e = text_item("Hello board");
    const Painted painted = paint_direct(e, 1.0f, 1.0f);
    const auto texts = shapes_of<TextShape>(painted.shapes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].galley->job.text, "Hello board");
    EXPECT_EQ(texts[0].pos, origin(e));
    EXPECT_FLOAT_EQ(texts[0].angle, 0.0f);
    EXPECT_FALSE(painted.pose.pen_tip);

    const Frame f = frame(e, 1.0f);
    const Rect ink = f.ink_bounds(64);
    ASSERT_FALSE(ink.is_empty());
    EXPECT_NEAR(ink.center().x, CENTRE.x, 3.0f);
    const Rect box = Rect::from_center_size(CENTRE, whole(e)->size);
    EXPECT_TRUE(box.expand(1.0f).contains(ink.min) && box.expand(1.0f).contains(ink.max));
    // The item colour, opaque, in the glyphs' solid parts.
    bool found = false;
    for (std::uint32_t y = 0; y < f.height && !found; ++y)
        for (std::uint32_t x = 0; x < f.width && !found; ++x) found = f.at(x, y) == Color32::from_rgb(20, 30, 200);
    EXPECT_TRUE(found);
}

TEST_F(TextItems, TypewriterHalfwayShowsTheFirstHalfOfTheCharacters) {
    const model::Element e = text_item("ABCDEFGH", Reveal::Typewriter);
    const Painted painted = paint_direct(e, 0.5f);
    const auto texts = shapes_of<TextShape>(painted.shapes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].galley->job.text, "ABCD");
    EXPECT_EQ(texts[0].pos, origin(e));
    EXPECT_FALSE(painted.pose.pen_tip);

    // The caret: after the typed text, 0.05 fs on, 0.12 lh down, square.
    const float lh = whole(e)->size.y;
    const float typed_w = texts[0].galley->size.x;
    const auto rects = shapes_of<paint::RectShape>(painted.shapes);
    ASSERT_EQ(rects.size(), 1u);
    const Pos2 o = origin(e);
    const Rect expected = Rect::from_min_size(o + Vec2{typed_w + 0.05f * FS, 0.12f * lh}, {0.06f * FS, 0.76f * lh});
    EXPECT_NEAR(rects[0].rect.min.x, expected.min.x, 1e-3f);
    EXPECT_NEAR(rects[0].rect.min.y, expected.min.y, 1e-3f);
    EXPECT_NEAR(rects[0].rect.max.x, expected.max.x, 1e-3f);
    EXPECT_NEAR(rects[0].rect.max.y, expected.max.y, 1e-3f);
    EXPECT_TRUE(rects[0].rounding.is_zero());
    EXPECT_EQ(rects[0].fill, Color32::from_rgb(20, 30, 200));
    EXPECT_TRUE(rects[0].stroke.is_empty());

    // In pixels: "ABCD" exactly as in the whole text, nothing of "EFGH"
    // beyond the caret.
    const Frame typed = frame(e, 0.5f);
    const Frame full = frame(e, 1.0f);
    const int x0 = int(std::floor(o.x));
    const int split = int(std::floor(o.x + typed_w));
    const int y0 = int(o.y);
    const int y1 = int(o.y + lh);
    EXPECT_GT(full.count(128, x0, y0, split, y1), 100);
    EXPECT_NEAR(typed.count(128, x0, y0, split, y1), full.count(128, x0, y0, split, y1), 4);
    const int after_caret = int(std::ceil(expected.max.x)) + 2;
    EXPECT_GT(full.count(1, after_caret, 0, 960, 540), 200);
    EXPECT_EQ(typed.count(1, after_caret, 0, 960, 540), 0);
    // The caret is a solid bar.
    EXPECT_EQ(typed.at(std::uint32_t(expected.center().x), std::uint32_t(expected.center().y)),
              Color32::from_rgb(20, 30, 200));
}

// Hebrew is typed from the right: halfway, the first three letters stand at
// the right, where the whole line puts them, and the caret at their left.
TEST_F(TextItems, RightToLeftTextIsTypedFromTheRight) {
    const model::Element e = text_item("אבגדהו", Reveal::Typewriter);
    const Painted painted = paint_direct(e, 0.5f);
    const auto texts = shapes_of<TextShape>(painted.shapes);
    ASSERT_EQ(texts.size(), 1u);
    const auto& glyphs = texts[0].galley->rows.at(0).glyphs;
    ASSERT_EQ(glyphs.size(), 3u);
    const float w = whole(e)->size.x;
    float left = w;
    for (const paint::Glyph& g : glyphs) {
        EXPECT_GE(g.x, w / 3.0f) << std::uint32_t(g.chr);
        left = std::min(left, g.x);
    }
    const auto rects = shapes_of<paint::RectShape>(painted.shapes);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].rect.min.x, origin(e).x + left + 0.05f * FS, 1e-3f);
}

TEST_F(TextItems, TypewriterAtTheStartShowsOnlyTheCaret) {
    const model::Element e = text_item("Hello", Reveal::Typewriter);
    const Painted painted = paint_direct(e, 0.0f, 0.0f);
    for (const auto& t : shapes_of<TextShape>(painted.shapes)) EXPECT_EQ(t.galley->glyph_count(), 0u);
    const auto rects = shapes_of<paint::RectShape>(painted.shapes);
    ASSERT_EQ(rects.size(), 1u);
    const float lh = whole(e)->size.y;
    const Pos2 o = origin(e);
    EXPECT_NEAR(rects[0].rect.min.x, o.x + 0.05f * FS, 1e-3f);
    EXPECT_NEAR(rects[0].rect.min.y, o.y + 0.12f * lh, 1e-3f);

    const Frame f = frame_direct(e, 0.0f, 0.0f);
    const Rect ink = f.ink_bounds(1);
    EXPECT_NEAR(ink.min.x, std::floor(o.x + 0.05f * FS), 1.0f);
    EXPECT_LE(ink.width(), 0.06f * FS + 2.0f);
    EXPECT_NEAR(ink.height(), 0.76f * lh, 2.0f);
}

TEST_F(TextItems, WordByWordShowsWholeWordsRisingAndFading) {
    const model::Element e = text_item("alpha beta gamma", Reveal::WordByWord);
    const Pos2 o = origin(e);
    const auto line = whole(e);
    // At f = 0.5 the front is at 2.25: the words at 1, 0.83 and 0.17.
    const float amounts[3] = {1.0f, 1.25f / 1.5f, 0.25f / 1.5f};
    const std::size_t first_char[3] = {0, 6, 11};
    const char* words[3] = {"alpha", "beta", "gamma"};
    const Painted half = paint_direct(e, 0.5f, 0.5f, Motion::Calm, 0.8f);
    const auto texts = shapes_of<TextShape>(half.shapes);
    ASSERT_EQ(texts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(words[i]);
        const float a = amounts[i];
        EXPECT_EQ(texts[i].galley->job.text, words[i]);
        EXPECT_NEAR(texts[i].pos.x, o.x + line->rows[0].glyphs[first_char[i]].x, 1e-3f);
        EXPECT_NEAR(texts[i].pos.y, o.y + (1.0f - smoothstep(a)) * FS * 0.5f, 1e-3f);
        // Opacity: smoothstep(a) × the item opacity.
        ASSERT_TRUE(texts[i].override_color);
        EXPECT_EQ(*texts[i].override_color, color_with_opacity(e.color, smoothstep(a) * 0.8f));
    }
    EXPECT_FALSE(half.pose.pen_tip);

    // In pixels, at any moment each word is there whole or not at all.
    const Frame full = frame(e, 1.0f);
    const int x_of[4] = {int(o.x + line->rows[0].glyphs[0].x), int(o.x + line->rows[0].glyphs[6].x),
                         int(o.x + line->rows[0].glyphs[11].x), int(std::ceil(o.x + line->size.x)) + 1};
    int previously_shown = 0;
    for (float p : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        SCOPED_TRACE(p);
        const Frame f = frame(e, p);
        int shown = 0;
        for (int w = 0; w < 3; ++w) {
            const int solid = ink_columns(full, x_of[w], x_of[w + 1] - 1, 128);
            const int seen = ink_columns(f, x_of[w], x_of[w + 1] - 1, 1);
            if (seen == 0) continue;
            ++shown;
            // Every solid column of the word has ink: the word is whole.
            for (int x = x_of[w]; x < x_of[w + 1] - 1; ++x) {
                if (full.count(128, x, 0, x + 1) > 0) {
                    EXPECT_GT(f.count(1, x, 0, x + 1), 0) << "column " << x;
                }
            }
            EXPECT_GE(seen, solid);
        }
        EXPECT_GE(shown, previously_shown);
        previously_shown = shown;
    }
    // Early on only the first word has started, below its place.
    const Frame early = frame(e, 0.1f);
    EXPECT_EQ(early.count(1, x_of[1], 0, 960, 540), 0);
    EXPECT_GT(early.ink_bounds(1).min.y, full.ink_bounds(1).min.y + 5.0f);
}

TEST_F(TextItems, CascadeLettersRiseInOneAfterAnother) {
    const model::Element e = text_item("ABCDEF", Reveal::Cascade);
    const Pos2 o = origin(e);
    // At f = 0.3 the front is at 3.6 of 6 + 6: four letters on their way.
    const Painted painted = paint_direct(e, 0.3f);
    const auto texts = shapes_of<TextShape>(painted.shapes);
    ASSERT_EQ(texts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].galley->job.text, std::string(1, char('A' + i)));
        const float a = (3.6f - float(i)) / 6.0f;
        EXPECT_NEAR(texts[i].pos.y, o.y + (1.0f - smoothstep(a)) * FS * 0.5f, 1e-3f);
        if (i > 0) {
            EXPECT_GT(texts[i].pos.y, texts[i - 1].pos.y);
            EXPECT_LT(texts[i].override_color->a, texts[i - 1].override_color->a);
            EXPECT_GT(texts[i].pos.x, texts[i - 1].pos.x);
        }
    }

    // In pixels: the first letter is higher and stronger than the fourth,
    // the last two are not there yet.
    const auto line = whole(e);
    auto x_of = [&](std::size_t i) { return int(o.x + line->rows[0].glyphs[i].x); };
    const Frame f = frame(e, 0.3f);
    const Frame full = frame(e, 1.0f);
    auto top_of = [](const Frame& fr, int x0, int x1) {
        for (int y = 0; y < int(fr.height); ++y)
            if (fr.count(1, x0, y, x1, y + 1) > 0) return y;
        return -1;
    };
    const int top_a = top_of(f, x_of(0), x_of(1));
    const int top_d = top_of(f, x_of(3), x_of(4));
    ASSERT_GE(top_a, 0);
    ASSERT_GE(top_d, 0);
    EXPECT_GT(top_d, top_a + 4);
    EXPECT_GT(top_a, top_of(full, x_of(0), x_of(1)));
    EXPECT_EQ(f.count(1, x_of(4) + 1, 0, 960, 540), 0);

    // Bouncy letters swing above their place before settling.
    const Painted bouncy = paint_direct(e, (0.64f * 6.0f) / 12.0f, 0.5f, Motion::Bouncy);
    const auto swung = shapes_of<TextShape>(bouncy.shapes);
    ASSERT_FALSE(swung.empty());
    EXPECT_LT(swung[0].pos.y, o.y - 0.05f * FS * 0.5f);
}

TEST_F(TextItems, TheHandWritesGlyphByGlyph) {
    // Two five-letter words at f = 0.5: ten glyphs, g = 5, local = 0.
    const model::Element e = text_item("hello world");
    const Pos2 o = origin(e);
    const auto layout = whole(e);
    const paint::Row& row = layout->rows[0];
    const float xe = o.x + row.glyphs[6].x;  // the left edge of "w"
    const Painted painted = paint_direct(e, 0.5f);
    const auto texts = shapes_of<TextShape>(painted.shapes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].galley->job.text, "hello world");
    EXPECT_EQ(texts[0].pos, o);
    const Rect clip = painted.shapes[0].clip_rect;
    EXPECT_NEAR(clip.max.x, xe, 1e-3f);
    EXPECT_NEAR(clip.min.x, o.x - FS, 1e-3f);
    EXPECT_NEAR(clip.min.y, o.y - FS, 1e-3f);
    EXPECT_NEAR(clip.max.y, o.y + row.height + FS, 1e-3f);
    ASSERT_TRUE(painted.pose.pen_tip);
    EXPECT_NEAR(painted.pose.pen_tip->x, xe, 1e-3f);
    EXPECT_NEAR(painted.pose.pen_tip->y, o.y + row.height / 2.0f, 1e-3f);

    // Halfway through "w" the pen is at its middle and bobbing.
    const Painted mid = paint_direct(e, 0.55f);
    const float x_mid = o.x + row.glyphs[6].x + row.glyphs[6].advance * 0.5f;
    EXPECT_NEAR(mid.shapes[0].clip_rect.max.x, x_mid, 1e-2f);
    EXPECT_NEAR(mid.pose.pen_tip->y, o.y + row.height / 2.0f + std::sin(0.5f * 3.0f * PI) * row.height * 0.18f,
                1e-2f);

    // In pixels: "hello" whole, nothing right of the pen.
    const Frame f = frame(e, 0.5f);
    const Frame full = frame(e, 1.0f);
    EXPECT_EQ(f.count(1, int(std::ceil(xe)), 0, 960, 540), 0);
    EXPECT_GT(full.count(1, int(std::ceil(xe)), 0, 960, 540), 100);
    const int x5 = int(std::floor(o.x + row.glyphs[5].x));
    EXPECT_EQ(f.count(1, 0, 0, x5, 540), full.count(1, 0, 0, x5, 540));
}

TEST_F(TextItems, TheHandWritesTheLaterLinesAfterTheEarlierOnes) {
    // "ab\ncd" at f = 0.75: glyph 3 ("d") of four, on the second row.
    const model::Element e = text_item("ab\ncd");
    const Pos2 o = origin(e);
    const auto layout = whole(e);
    ASSERT_EQ(layout->rows.size(), 2u);
    const Painted painted = paint_direct(e, 0.75f);
    const auto texts = shapes_of<TextShape>(painted.shapes);
    ASSERT_EQ(texts.size(), 2u);
    // The rows above are the whole text's glyphs of "ab", where it puts them.
    ASSERT_EQ(texts[0].galley->glyph_count(), 2u);
    EXPECT_EQ(texts[0].galley->rows[0].glyphs[0].chr, U'a');
    EXPECT_EQ(texts[0].galley->rows[0].glyphs[1].chr, U'b');
    EXPECT_EQ(texts[0].pos, o);
    EXPECT_EQ(painted.shapes[0].clip_rect, Rect::from_min_size({0, 0}, {960, 540}));
    EXPECT_EQ(texts[1].galley->job.text, "cd");
    EXPECT_EQ(texts[1].pos, (Pos2{o.x, o.y + layout->rows[1].top}));
    EXPECT_NEAR(painted.shapes[1].clip_rect.max.x, o.x + layout->rows[1].glyphs[1].x, 1e-3f);
    ASSERT_TRUE(painted.pose.pen_tip);
    EXPECT_NEAR(painted.pose.pen_tip->y, o.y + (layout->rows[1].top + layout->rows[1].bottom()) / 2.0f, 1e-3f);
}

TEST_F(TextItems, TextOfOnlySpacesWritesNothing) {
    const Painted painted = paint_direct(text_item("   \n  "), 0.5f);
    EXPECT_TRUE(painted.shown);
    EXPECT_TRUE(painted.shapes.empty());
    EXPECT_FALSE(painted.pose.pen_tip);
}

TEST_F(TextItems, TurnedTextIsDrawnCharacterByCharacterWithThePenAtTheCaret) {
    const model::Element e = text_item("ABCD", Reveal::Draw, "", 90.0f);
    const Pos2 o = origin(e);
    const Painted painted = paint_direct(e, 0.5f);
    const auto texts = shapes_of<TextShape>(painted.shapes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].galley->job.text, "AB");
    EXPECT_NEAR(texts[0].pos.x, o.x, 1e-3f);
    EXPECT_NEAR(texts[0].pos.y, o.y, 1e-3f);
    EXPECT_NEAR(texts[0].angle, PI / 2.0f, 1e-5f);
    EXPECT_TRUE(shapes_of<paint::RectShape>(painted.shapes).empty());
    EXPECT_TRUE(shapes_of<paint::PathShape>(painted.shapes).empty());
    // The pen sits at the end of "AB", near the bottom of the row, turned
    // with the text: a quarter turn clockwise maps (x, y) to (−y, x).
    const float w = texts[0].galley->size.x;
    const float lh = whole(e)->size.y;
    ASSERT_TRUE(painted.pose.pen_tip);
    EXPECT_NEAR(painted.pose.pen_tip->x, o.x - (lh - 0.15f * FS), 1e-2f);
    EXPECT_NEAR(painted.pose.pen_tip->y, o.y + w, 1e-2f);
}

TEST_F(TextItems, RotationTurnsTheTextAboutItsCentre) {
    const model::Element upright = text_item("HELLO WORLD");
    const model::Element turned = text_item("HELLO WORLD", Reveal::Draw, "", 90.0f);
    const Rect a = frame(upright, 1.0f).ink_bounds(64);
    const Rect b = frame(turned, 1.0f).ink_bounds(64);
    ASSERT_FALSE(a.is_empty());
    ASSERT_FALSE(b.is_empty());
    EXPECT_GT(a.width(), 3.0f * a.height());
    EXPECT_GT(b.height(), 3.0f * b.width());
    EXPECT_NEAR(b.height(), a.width(), 3.0f);
    EXPECT_NEAR(b.width(), a.height(), 3.0f);
    EXPECT_NEAR(b.center().y, CENTRE.y, 3.0f);

    // A typed turned text types downwards with its caret at the end of it.
    const model::Element typed = text_item("HELLO WORLD", Reveal::Typewriter, "", 90.0f);
    const Frame half = frame(typed, 0.5f);
    const Rect ink = half.ink_bounds(64);
    EXPECT_NEAR(ink.min.y, b.min.y, 2.0f);
    EXPECT_LT(ink.max.y, b.center().y + 0.1f * b.height());
    EXPECT_NEAR(ink.width(), b.width(), 4.0f);

    // Words rise along the turned text's own "up": towards +x on the screen
    // for a quarter turn clockwise.
    const model::Element words = text_item("HELLO WORLD", Reveal::WordByWord, "", 90.0f);
    const Painted p = paint_direct(words, 0.1f);
    const auto texts = shapes_of<TextShape>(p.shapes);
    ASSERT_EQ(texts.size(), 1u);
    const Pos2 o = origin(words);
    const float a0 = unit_amount(0.1f, 2, 0, 1.5f);
    EXPECT_NEAR(texts[0].pos.x, o.x - (1.0f - smoothstep(a0)) * FS * 0.5f, 1e-3f);
    EXPECT_NEAR(texts[0].pos.y, o.y, 1e-3f);
    EXPECT_NEAR(texts[0].angle, PI / 2.0f, 1e-5f);
}

TEST_F(TextItems, FontNamesChooseTheFace) {
    const Frame proportional = frame(text_item("Hello iii", Reveal::Draw, ""), 1.0f);
    // A family that is not installed is laid out in the proportional font.
    const Frame unknown = frame(text_item("Hello iii", Reveal::Draw, "No Such Family 123"), 1.0f);
    EXPECT_EQ(unknown.rgba, proportional.rgba);
    const Frame clean = frame(text_item("Hello iii", Reveal::Draw, "Clean"), 1.0f);
    EXPECT_EQ(clean.rgba, proportional.rgba);
    const Frame mono = frame(text_item("Hello iii", Reveal::Draw, "Typewriter"), 1.0f);
    EXPECT_NE(mono.rgba, proportional.rgba);
    EXPECT_GT(mono.ink_bounds(64).width(), proportional.ink_bounds(64).width());
}

// --- the stroke font -----------------------------------------------------------

class PenTextItems : public TextItems {
protected:
    // Where a point of the laid-out pen text lands on the screen.
    Pos2 mapped(const model::Element& e, library::Point q) {
        const auto laid = pen_font::pen_text_strokes(text_of(e));
        const float kf = FS / 30.0f;
        Vec2 v{(q.x - laid->width / 2.0f) * kf, (q.y - laid->height / 2.0f) * kf};
        if (e.rotation != 0.0f) v = paint::Rot2::from_angle(e.rotation * DEG_TO_RAD) * v;
        return CENTRE + v;
    }
    static std::size_t stroke_meshes(const std::vector<paint::ClippedShape>& shapes) {
        return shapes_of<paint::Mesh>(shapes).size();
    }
};

TEST_F(PenTextItems, WrittenStrokeByStrokeWithThePenTip) {
    const model::Element e = text_item("Hi pen", Reveal::Draw, std::string(PEN_FONT));
    const auto laid = pen_font::pen_text_strokes(text_of(e));
    ASSERT_GT(laid->strokes.size(), 4u);

    // Ink and strokes only grow as the pen goes on; the pen is always known
    // and close to the ink while it writes.
    std::size_t last_meshes = 0;
    int last_ink = 0;
    for (float f : {0.05f, 0.2f, 0.4f, 0.6f, 0.8f, 0.95f}) {
        SCOPED_TRACE(f);
        const Painted painted = paint_direct(e, f);
        const std::size_t meshes = stroke_meshes(painted.shapes);
        EXPECT_GE(meshes, last_meshes);
        last_meshes = meshes;
        ASSERT_TRUE(painted.pose.pen_tip);
        const Frame fr = frame_direct(e, f);
        const int ink = fr.count(1);
        EXPECT_GE(ink, last_ink);
        last_ink = ink;
        const Pos2 tip = *painted.pose.pen_tip;
        // The tip is within the text's box, give or take the pen's lift.
        const Rect box = Rect::from_center_size(CENTRE, Vec2{laid->width, laid->height} * (FS / 30.0f));
        EXPECT_TRUE(box.expand(8.0f).contains(tip)) << tip.x << "," << tip.y;
    }
    EXPECT_GT(last_meshes, 2u);

    // Written out, the pen rests on the last point of the last stroke, and
    // every stroke is there.
    const Painted done = paint_direct(e, 1.0f);
    EXPECT_EQ(stroke_meshes(done.shapes), laid->strokes.size());
    ASSERT_TRUE(done.pose.pen_tip);
    const Pos2 end = mapped(e, laid->strokes.back().back());
    EXPECT_NEAR(done.pose.pen_tip->x, end.x, 1e-3f);
    EXPECT_NEAR(done.pose.pen_tip->y, end.y, 1e-3f);

    // Through the item painter with the hand: the tip is the one the strokes
    // report once the hand has arrived.
    const ItemPaintContext ctx = context();
    std::optional<Pos2> tip;
    (void)record(*gui, [&](paint::Painter& painter) { tip = draw_board_item(painter, ctx, view, e, true, 0.51f, 0, -1); });
    const Painted same = paint_direct(e, (0.51f - 0.08f) / 0.86f);
    ASSERT_TRUE(tip);
    ASSERT_TRUE(same.pose.pen_tip);
    EXPECT_NEAR(tip->x, same.pose.pen_tip->x, 1e-3f);
    EXPECT_NEAR(tip->y, same.pose.pen_tip->y, 1e-3f);

    // Shown whole (p = 1): every stroke, no pen.
    const Painted whole_text = paint_direct(e, 1.0f, 1.0f);
    EXPECT_EQ(stroke_meshes(whole_text.shapes), laid->strokes.size());
    EXPECT_FALSE(whole_text.pose.pen_tip);
}

TEST_F(PenTextItems, StrokeWidthAndWobbleFollowTheFontSize) {
    const model::Element e = text_item("l", Reveal::Draw, std::string(PEN_FONT));
    ItemPaintContext ctx = context();
    ctx.rough = true;
    ctx.wobble_tick = 3;
    auto draw = [&](const ItemPaintContext& c) {
        ItemPose pose = start_pose(*gui, view, e);
        return record(*gui, [&](paint::Painter& painter) {
            paint_text_item(painter, c, view, e, pose, Rect::nothing(), color_with_opacity(e.color, 1), 1.0f,
                            Reveal::Draw, 1.0f, -1.0f);
        });
    };
    const auto smooth = shapes_of<paint::Mesh>(draw(context()));
    const auto rough = shapes_of<paint::Mesh>(draw(ctx));
    ASSERT_EQ(smooth.size(), rough.size());
    ASSERT_FALSE(smooth.empty());
    // The same stroke painted through paint_stroke with the text's style.
    const auto laid = pen_font::pen_text_strokes("l");
    std::vector<Pos2> points;
    for (const library::Point& q : laid->strokes[0]) points.push_back(mapped(e, q));
    StrokeStyle style;
    style.rough = true;
    style.seed = 3u * 7919u;
    style.amplitude = 0.3f * (FS * 0.055f);
    style.wavelength = 30.0f * (FS / 30.0f);
    style.min_taper = 0.6f;
    const auto expected = shapes_of<paint::Mesh>(record(
        *gui, [&](paint::Painter& painter) { paint_stroke(painter, points, color_with_opacity(e.color, 1), style, FS * 0.055f); }));
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(rough[0].vertices.size(), expected[0].vertices.size());
    for (std::size_t i = 0; i < expected[0].vertices.size(); ++i) {
        EXPECT_NEAR(rough[0].vertices[i].pos.x, expected[0].vertices[i].pos.x, 1e-3f);
        EXPECT_NEAR(rough[0].vertices[i].pos.y, expected[0].vertices[i].pos.y, 1e-3f);
    }
    bool moved = false;
    for (std::size_t i = 0; i < smooth[0].vertices.size(); ++i) moved |= smooth[0].vertices[i].pos != rough[0].vertices[i].pos;
    EXPECT_TRUE(moved);
}

TEST_F(PenTextItems, TypedLetterByLetterAndWordByWord) {
    const model::Element typed = text_item("abcd", Reveal::Typewriter, std::string(PEN_FONT));
    const auto laid = pen_font::pen_text_strokes("abcd");
    ASSERT_EQ(laid->char_strokes.size(), 4u);
    EXPECT_TRUE(paint_direct(typed, 0.0f).shapes.empty());
    // Four letters at f = 0.5: the strokes of the first two.
    const Painted half = paint_direct(typed, 0.5f);
    EXPECT_EQ(stroke_meshes(half.shapes), laid->char_strokes[2]);
    EXPECT_FALSE(half.pose.pen_tip);
    EXPECT_EQ(stroke_meshes(paint_direct(typed, 0.99f).shapes), laid->char_strokes[3]);
    EXPECT_EQ(stroke_meshes(paint_direct(typed, 1.0f).shapes), laid->strokes.size());

    // Cascade looks the same in the stroke font.
    model::Element cascade = typed;
    cascade.reveal = Reveal::Cascade;
    EXPECT_EQ(frame_direct(cascade, 0.5f).rgba, frame_direct(typed, 0.5f).rgba);

    // Word by word: "ab cd ef" at f = 0.5 shows the first word (k = 1).
    const model::Element words = text_item("ab cd ef", Reveal::WordByWord, std::string(PEN_FONT));
    const auto w = pen_font::pen_text_strokes("ab cd ef");
    const Painted one = paint_direct(words, 0.5f);
    EXPECT_EQ(stroke_meshes(one.shapes), w->char_strokes[2]);
    const Painted two = paint_direct(words, 0.7f);
    EXPECT_EQ(stroke_meshes(two.shapes), w->char_strokes[4]);
    // In pixels only the first word's columns have ink.
    const Frame f = frame_direct(words, 0.5f);
    float first_word_right = -1e9f;
    for (std::size_t s = 0; s < w->char_strokes[2]; ++s)
        for (const library::Point& q : w->strokes[s]) first_word_right = std::max(first_word_right, mapped(words, q).x);
    EXPECT_GT(f.count(1), 50);
    EXPECT_EQ(f.count(1, int(std::ceil(first_word_right)) + 4, 0, 960, 540), 0);
}

TEST_F(PenTextItems, TurnedWithTheItem) {
    const model::Element upright = text_item("pen text", Reveal::Draw, std::string(PEN_FONT));
    const model::Element turned = text_item("pen text", Reveal::Draw, std::string(PEN_FONT), 90.0f);
    const Rect a = frame(upright, 1.0f).ink_bounds(64);
    const Rect b = frame(turned, 1.0f).ink_bounds(64);
    ASSERT_FALSE(a.is_empty());
    EXPECT_GT(a.width(), 2.0f * a.height());
    EXPECT_GT(b.height(), 2.0f * b.width());
    EXPECT_NEAR(b.height(), a.width(), 3.0f);
    // The pen follows the turned strokes.
    const auto laid = pen_font::pen_text_strokes("pen text");
    const Painted done = paint_direct(turned, 1.0f);
    ASSERT_TRUE(done.pose.pen_tip);
    const Pos2 end = mapped(turned, laid->strokes.back().back());
    EXPECT_NEAR(done.pose.pen_tip->x, end.x, 1e-3f);
    EXPECT_NEAR(done.pose.pen_tip->y, end.y, 1e-3f);
}

// --- a look by eye -------------------------------------------------------------

std::string write_png_over_white(const std::filesystem::path& path, const Frame& frame) {
    std::vector<std::uint8_t> rgb(std::size_t(frame.width) * frame.height * 3);
    for (std::size_t i = 0; i < std::size_t(frame.width) * frame.height; ++i) {
        const std::uint8_t a = frame.rgba[i * 4 + 3];
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = std::uint8_t(std::min(255, frame.rgba[i * 4 + c] + 255 - a));
    }
    return test_support::write_png_file(path, rgb.data(), frame.width, frame.height, 3);
}

TEST_F(TextItems, ContactSheetOfTextItems) {
    struct Item {
        model::Element e;
        float p;
        Motion motion;
        bool hand;
    };
    auto at = [](model::Element e, model::Pair pos, model::Rgb color) {
        e.pos = pos;
        e.color = color;
        return e;
    };
    const std::string pen(PEN_FONT);
    const Item items[] = {
        {at(text_item("Whole text, Clean"), {-560, -420}, {30, 30, 30}), 1.0f, Motion::Calm, false},
        {at(text_item("Typewriter font typing", Reveal::Typewriter, "Typewriter"), {-420, -260}, {40, 90, 160}), 0.6f,
         Motion::Calm, false},
        {at(text_item("words rise one by one", Reveal::WordByWord), {-500, -100}, {160, 40, 40}), 0.55f, Motion::Calm,
         false},
        {at(text_item("Cascade, bouncy", Reveal::Cascade), {-540, 60}, {30, 120, 60}), 0.45f, Motion::Bouncy, false},
        {at(text_item("The hand writes\nline by line"), {-540, 260}, {20, 20, 20}), 0.7f, Motion::Calm, true},
        {at(text_item("Typed, turned", Reveal::Typewriter, "", -30.0f), {-60, 300}, {0, 110, 110}), 0.7f,
         Motion::Calm, false},
        {at(text_item("Turned twenty", Reveal::Draw, "", 20.0f), {420, -380}, {120, 40, 140}), 1.0f, Motion::Calm,
         false},
        {at(text_item("Pen font writing", Reveal::Draw, pen), {400, -170}, {20, 30, 200}), 0.6f, Motion::Calm, true},
        {at(text_item("pen words appear", Reveal::WordByWord, pen), {400, 10}, {200, 80, 20}), 0.6f, Motion::Calm,
         false},
        {at(text_item("Pen, turned -15", Reveal::Draw, pen, -15.0f), {420, 240}, {10, 10, 10}), 1.0f, Motion::Calm,
         false},
    };
    std::vector<Pos2> tips;
    const Frame sheet = render(*gui, [&](paint::Painter& painter) {
        for (const Item& item : items) {
            const ItemPaintContext ctx = context(item.motion);
            if (auto tip = draw_board_item(painter, ctx, view, item.e, item.hand, item.p, 0.0f, -1.0f)) {
                tips.push_back(*tip);
                painter.circle_stroke(*tip, 5.0f, paint::Stroke{1.5f, Color32::from_rgb(230, 30, 30)});
            }
        }
    });
    EXPECT_EQ(tips.size(), 2u);
    EXPECT_GT(sheet.count(128), 3000);
    EXPECT_EQ(write_png_over_white(std::filesystem::path(OVRANE_BINARY_DIR) / "text_items.png", sheet), "");
}

}  // namespace
}  // namespace ovrane::render
