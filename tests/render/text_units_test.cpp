// The pieces the text entrances reveal: words and letters, their arrival
// window and rise, typed prefixes and the caret, the glyphs the hand writes,
// and the pen font's strokes shown letter by letter or word by word.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "item_support.hpp"
#include "pen_font/pen_font.hpp"
#include "render/motion.hpp"
#include "render/text_units.hpp"

namespace ovrane::render {
namespace {

using model::Motion;

TEST(TextUnits, LinesSplitAtLineFeedsOnly) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n", {"one", ""}},
        {"\n\nx", {"", "", "x"}},
        {"a\r\nb", {"a\r", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_lines(c.text), c.lines);
    }
}

TEST(TextUnits, WordsAndLettersPerLine) {
    struct Case {
        std::string text;
        UnitKind kind;
        std::vector<TextUnit> units;
    };
    const Case cases[] = {
        {"alpha beta gamma", UnitKind::Words, {{0, 0, 5}, {0, 6, 10}, {0, 11, 16}}},
        {"  lead  and trail  ", UnitKind::Words, {{0, 2, 6}, {0, 8, 11}, {0, 12, 17}}},
        {"one two\nthree", UnitKind::Words, {{0, 0, 3}, {0, 4, 7}, {1, 0, 5}}},
        // Words break at every Unicode white space: tab, no-break space (2
        // bytes), ideographic space (3 bytes); punctuation belongs to words.
        {"a\tb\u00a0c\u3000d!", UnitKind::Words, {{0, 0, 1}, {0, 2, 3}, {0, 5, 6}, {0, 9, 11}}},
        {"", UnitKind::Words, {}},
        {" \n\t ", UnitKind::Words, {}},
        {"ab c", UnitKind::Letters, {{0, 0, 1}, {0, 1, 2}, {0, 3, 4}}},
        // A two-byte letter is one unit; the second line counts from 0 again.
        {"\u00e9t\u00e9\nx y", UnitKind::Letters, {{0, 0, 2}, {0, 2, 3}, {0, 3, 5}, {1, 0, 1}, {1, 2, 3}}},
        {"  ", UnitKind::Letters, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_units(c.text, c.kind), c.units);
    }
}

TEST(TextUnits, ArrivalWindowSweepsOverTheUnits) {
    EXPECT_FLOAT_EQ(unit_window(UnitKind::Words), 1.5f);
    EXPECT_FLOAT_EQ(unit_window(UnitKind::Letters), 6.0f);
    struct Case {
        float f;
        std::size_t n;
        std::size_t i;
        float window;
        float a;
    };
    const Case cases[] = {
        // Three words at f = 0.5: the front is at 2.25.
        {0.5f, 3, 0, 1.5f, 1.0f},
        {0.5f, 3, 1, 1.5f, 1.25f / 1.5f},
        {0.5f, 3, 2, 1.5f, 0.25f / 1.5f},
        // Nothing has started at 0; everything has arrived at 1.
        {0.0f, 3, 0, 1.5f, 0.0f},
        {1.0f, 3, 2, 1.5f, 1.0f},
        // Ten letters with a window of six: at f = 0.25 the front is at 4,
        // so about four letters are on their way.
        {0.25f, 10, 0, 6.0f, 4.0f / 6.0f},
        {0.25f, 10, 3, 6.0f, 1.0f / 6.0f},
        {0.25f, 10, 4, 6.0f, 0.0f},
        {1.0f, 10, 9, 6.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<float>{c.f, float(c.n), float(c.i)}));
        EXPECT_NEAR(unit_amount(c.f, c.n, c.i, c.window), c.a, 1e-5f);
    }
}

TEST(TextUnits, RiseEasesCalmlyOrSwingsPastItsPlace) {
    for (float a : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) EXPECT_FLOAT_EQ(unit_rise(Motion::Calm, a), smoothstep(a));
    for (Motion m : {Motion::Lively, Motion::Bouncy}) {
        EXPECT_FLOAT_EQ(unit_rise(m, 0.0f), 0.0f);
        EXPECT_NEAR(unit_rise(m, 1.0f), 1.0f, 1e-6f);
    }
    // Lively and Bouncy pass their place, Bouncy further; Calm never does.
    float peak[3] = {0, 0, 0};
    for (int i = 0; i <= 200; ++i) {
        const float a = float(i) / 200.0f;
        for (int m = 0; m < 3; ++m) peak[m] = std::max(peak[m], unit_rise(Motion(m), a));
    }
    EXPECT_FLOAT_EQ(peak[0], 1.0f);
    EXPECT_NEAR(peak[1], 1.041f, 0.003f);
    EXPECT_NEAR(peak[2], 1.109f, 0.003f);
    // The quintic ease-out: 1 − (1 − a)^5 before the swing starts at 0.35.
    EXPECT_NEAR(unit_rise(Motion::Bouncy, 0.3f), 1.0f - std::pow(0.7f, 5.0f), 1e-6f);
}

TEST(TextUnits, TypedPrefixCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        float f;
        std::string typed;
    };
    const Case cases[] = {
        {"Hello", 0.0f, ""},
        {"Hello", 0.19f, ""},
        {"Hello", 0.2f, "H"},
        {"Hello", 0.5f, "He"},
        {"Hello", 0.99f, "Hell"},
        {"Hello", 1.0f, "Hello"},
        // Line feeds count as characters: "ab\ncd" is five.
        {"ab\ncd", 0.6f, "ab\n"},
        // Four characters in seven bytes.
        {"\u00e9\u00e9\u00e9x", 0.5f, "\u00e9\u00e9"},
        {"", 0.5f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @ " + std::to_string(c.f));
        EXPECT_EQ(typed_prefix(c.text, c.f), c.typed);
    }
}

TEST(TextUnits, CaretStandsAfterTheLastTypedCharacter) {
    auto gui = testing::new_context();
    const paint::FontId font = paint::FontId::proportional(40.0f);
    const auto one = gui->layout_no_wrap("Hi", font, paint::Color32::black());
    EXPECT_EQ(typed_caret(*one, 2, 99.0f), (TypedCaret{one->size.x, 0.0f, one->size.y}));
    EXPECT_EQ(typed_caret(*one, 1, 99.0f), (TypedCaret{one->rows[0].glyphs[1].x, 0.0f, one->size.y}));
    // After a typed line feed the caret waits at the start of the next row.
    const auto two = gui->layout_no_wrap("Hi\nyo", font, paint::Color32::black());
    ASSERT_EQ(two->rows.size(), 2u);
    EXPECT_EQ(typed_caret(*two, 3, 99.0f), (TypedCaret{0.0f, two->rows[1].top, two->rows[1].bottom()}));
    // Nothing typed: at the origin, one row high.
    const auto none = gui->layout_no_wrap("", font, paint::Color32::black());
    const TypedCaret at = typed_caret(*none, 0, 99.0f);
    EXPECT_FLOAT_EQ(at.x, 0.0f);
    EXPECT_FLOAT_EQ(at.top, 0.0f);
    EXPECT_NEAR(at.bottom, gui->row_height(font), 1e-4f);
    EXPECT_EQ(typed_caret(paint::Galley{}, 0, 42.0f), (TypedCaret{0.0f, 0.0f, 42.0f}));

    // Hebrew is typed from the right: the caret starts at the right end and
    // stands at the left edge of the last letter typed, which stays where
    // the whole line puts it.
    const auto hebrew = gui->layout_no_wrap("שלום", font, paint::Color32::black());
    EXPECT_NEAR(typed_caret(*hebrew, 0, 99.0f).x, hebrew->size.x, 1e-3f);
    const auto first = glyphs_between(*hebrew, 0, 2);
    ASSERT_EQ(first->rows[0].glyphs.size(), 1u);
    const paint::Glyph& shin = first->rows[0].glyphs[0];
    EXPECT_EQ(shin.chr, U'ש');
    EXPECT_NEAR(shin.x + shin.advance, hebrew->size.x, 1e-3f);
    EXPECT_FLOAT_EQ(typed_caret(*hebrew, 2, 99.0f).x, shin.x);
    EXPECT_NEAR(typed_caret(*hebrew, 8, 99.0f).x, 0.0f, 1e-3f);
}

// The writing hand goes through each row in reading order: left to right in
// Latin, right to left in Hebrew and Arabic, and a shaped cluster (a
// conjunct, a consonant with its vowel sign) is written as one.
TEST(TextUnits, GlyphsAreWrittenInReadingOrder) {
    auto gui = testing::new_context();
    const paint::FontId font = paint::FontId::proportional(40.0f);
    struct Case {
        std::string text;
        std::size_t spans;
        bool right_to_left;
    };
    const Case cases[] = {{"Hello", 5, false}, {"שלום", 4, true}, {"سلم", 3, true}, {"क्षि", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto g = gui->layout_no_wrap(c.text, font, paint::Color32::black());
        const std::vector<GlyphSpan> spans = glyph_spans(*g);
        ASSERT_EQ(spans.size(), c.spans);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].right_to_left, c.right_to_left);
            EXPECT_LT(spans[i].x0, spans[i].x1);
            if (i == 0) continue;
            EXPECT_GT(spans[i].byte_index, spans[i - 1].byte_index);
            if (c.right_to_left) {
                EXPECT_LE(spans[i].x1, spans[i - 1].x0 + 1.0f) << "each letter left of the one before";
            } else {
                EXPECT_GE(spans[i].x0, spans[i - 1].x1 - 1.0f);
            }
        }
    }
    // Words rise in at their places in the line, glyphs joined as in the line.
    const auto line = gui->layout_no_wrap("سلم بكم", font, paint::Color32::black());
    EXPECT_FALSE(glyph_per_character(*line));
    EXPECT_TRUE(glyph_per_character(*gui->layout_no_wrap("Hi there", font, paint::Color32::black())));
    const auto word = glyphs_between(*line, 0, std::string("سلم").size());
    ASSERT_EQ(word->rows[0].glyphs.size(), 3u);
    for (const paint::Glyph& g : word->rows[0].glyphs) EXPECT_GT(g.x, line->size.x / 3.0f) << "the first word stands right";
}

TEST(TextUnits, GlyphListSkipsWhiteSpaceRowByRow) {
    auto gui = testing::new_context();
    const auto g = gui->layout_no_wrap("ab c\n\td", paint::FontId::monospace(20.0f), paint::Color32::black());
    const std::vector<GlyphSpan> spans = glyph_spans(*g);
    ASSERT_EQ(spans.size(), 4u);
    const float adv = g->rows[0].glyphs[0].advance;
    EXPECT_GT(adv, 0.0f);
    const std::vector<GlyphSpan> expected = {
        {0, 0.0f, adv}, {0, adv, 2 * adv}, {0, 3 * adv, 4 * adv},
        // The tab takes four spaces' width and is not a glyph to write.
        {1, 4 * adv, 5 * adv}};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spans[i].row, expected[i].row);
        EXPECT_NEAR(spans[i].x0, expected[i].x0, 1e-3f);
        EXPECT_NEAR(spans[i].x1, expected[i].x1, 1e-3f);
    }
    EXPECT_TRUE(glyph_spans(*gui->layout_no_wrap("  \n ", paint::FontId::monospace(20.0f),
                                                 paint::Color32::black()))
                    .empty());
}

TEST(TextUnits, GlyphStepAndHowMuchOfItIsWritten) {
    struct Case {
        float f;
        std::size_t n;
        GlyphStep step;
    };
    const Case cases[] = {
        {0.0f, 10, {0, 0.0f}},
        {0.5f, 10, {5, 0.0f}},  // the pen at the left edge of the sixth glyph
        {0.55f, 10, {5, 0.5f}},
        {0.99f, 10, {9, 0.9f}},
        {1.0f, 10, {9, 1.0f}},  // the last glyph whole
        {1.0f, 1, {0, 1.0f}},
        {0.25f, 1, {0, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.f) + " of " + std::to_string(c.n));
        const GlyphStep s = glyph_step(c.f, c.n);
        EXPECT_EQ(s.index, c.step.index);
        EXPECT_NEAR(s.local, c.step.local, 1e-4f);
    }
}

TEST(TextUnits, WordStrokeCountsAreTheStrokesBeforeEachWord) {
    const auto laid = pen_font::pen_text_strokes("ab cd\nef");
    ASSERT_EQ(laid->char_strokes.size(), 6u);
    ASSERT_EQ(laid->word_chars, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(word_stroke_counts(*laid),
              (std::vector<std::size_t>{0, laid->char_strokes[2], laid->char_strokes[4]}));
    EXPECT_GT(laid->char_strokes[4], laid->char_strokes[2]);
    EXPECT_TRUE(word_stroke_counts(*pen_font::pen_text_strokes("   ")).empty());
}

TEST(TextUnits, PenStrokesShownUnitByUnit) {
    // Four letters of 2, 1, 3 and 2 strokes: 8 strokes in all.
    const std::vector<std::size_t> letters = {0, 2, 3, 6};
    struct Case {
        float f;
        std::size_t shown;
    };
    const Case cases[] = {
        {0.0f, 0}, {0.24f, 0}, {0.25f, 2}, {0.5f, 3}, {0.74f, 3}, {0.75f, 6}, {0.99f, 6}, {1.0f, 8}, {1.5f, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(pen_strokes_shown(letters, 8, c.f), c.shown);
    }
    // No units (a text of spaces): everything, which is nothing.
    EXPECT_EQ(pen_strokes_shown({}, 0, 0.3f), 0u);
}

}  // namespace
}  // namespace ovrane::render
