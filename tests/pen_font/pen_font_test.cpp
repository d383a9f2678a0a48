#include "pen_font/pen_font.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace ovrane::pen_font;

TEST(PenFont, BuiltInFaceParsesToNinetySixGlyphs) {
    const PenFont& font = load_pen_font();
    ASSERT_EQ(font.glyphs.size(), 96u);
    EXPECT_EQ(kPenFontData.size(), 4954u);
    const PenGlyph& space = font.glyphs[0];
    EXPECT_EQ(space.left, -8.0f);
    EXPECT_EQ(space.right, 8.0f);
    EXPECT_TRUE(space.strokes.empty());
    // Every stroke is a polyline; coordinates stay in the face's ranges.
    for (const PenGlyph& g : font.glyphs) {
        EXPECT_GE(g.left, -18.0f);
        EXPECT_LE(g.right, 15.0f);
        for (const Stroke& s : g.strokes) {
            EXPECT_GE(s.size(), 2u);
            for (const Point& p : s) {
                EXPECT_GE(p.x, -16.0f);
                EXPECT_LE(p.x, 15.0f);
                EXPECT_GE(p.y, -16.0f);
                EXPECT_LE(p.y, 21.0f);
            }
        }
    }
    // Code 127 is a hatched block: one long zigzag over the whole cell.
    ASSERT_EQ(font.glyphs[95].strokes.size(), 1u);
    EXPECT_GE(font.glyphs[95].strokes[0].size(), 30u);
    EXPECT_FALSE(font.glyphs[31].strokes.empty());  // "?"
}

TEST(PenFont, ParserToleratesDamage) {
    // A bad count moves on by one byte; a short record makes no glyph; a
    // one-point stroke is dropped; an odd byte at the end is ignored.
    std::string data = "ggggg  !\nggggg  3JZRRSS\nggggg  3JZ RRR\r\nggggg +1KY\nggggg  2KYZ";
    PenFont font = parse_pen_font(data);
    ASSERT_EQ(font.glyphs.size(), 4u);
    EXPECT_EQ(font.glyphs[0].left, -8.0f);
    ASSERT_EQ(font.glyphs[0].strokes.size(), 1u);
    EXPECT_EQ(font.glyphs[0].strokes[0], (Stroke{{0.0f, 0.0f}, {1.0f, 1.0f}}));
    EXPECT_TRUE(font.glyphs[1].strokes.empty());  // the lone point after the lift is dropped
    EXPECT_EQ(font.glyphs[2].left, -7.0f);
    EXPECT_EQ(font.glyphs[2].right, 7.0f);
    EXPECT_EQ(font.glyphs[3].left, -7.0f);  // cut short: bearings only, the odd byte ignored
    EXPECT_TRUE(font.glyphs[3].strokes.empty());
}

TEST(PenFont, LayoutCases) {
    const PenFont& font = load_pen_font();
    auto advance = [&](char c) { return font.glyphs[c - 32].right - font.glyphs[c - 32].left; };

    PenText empty = layout_pen_text(font, "");
    EXPECT_TRUE(empty.strokes.empty());
    EXPECT_EQ(empty.width, 1.0f);
    EXPECT_EQ(empty.height, 34.0f);

    PenText two_lines = layout_pen_text(font, "A\n");
    EXPECT_EQ(two_lines.height, 68.0f);
    EXPECT_EQ(two_lines.width, advance('A'));

    PenText words = layout_pen_text(font, "ab cd");
    EXPECT_EQ(words.word_chars, (std::vector<std::size_t>{0, 2}));
    ASSERT_EQ(words.char_strokes.size(), 4u);
    EXPECT_EQ(words.char_strokes[0], 0u);
    EXPECT_EQ(words.width, advance('a') + advance('b') + advance(' ') + advance('c') + advance('d'));

    PenText space = layout_pen_text(font, " ");
    EXPECT_EQ(space.width, 16.0f);

    // A tab advances like "?" and draws nothing; a letter beyond ASCII draws "?".
    PenText tab = layout_pen_text(font, "\t");
    EXPECT_TRUE(tab.strokes.empty());
    EXPECT_EQ(tab.width, advance('?'));
    PenText accented = layout_pen_text(font, "\xC3\xA9");
    PenText question = layout_pen_text(font, "?");
    EXPECT_EQ(accented.strokes, question.strokes);
    EXPECT_EQ(accented.char_strokes.size(), 1u);

    // Points are placed at pen x - left bearing + glyph x, 34 k + 22 + glyph y.
    PenText second = layout_pen_text(font, "\nI");
    const PenGlyph& i = font.glyphs['I' - 32];
    ASSERT_FALSE(i.strokes.empty());
    EXPECT_EQ(second.strokes[0][0].x, 0.0f - i.left + i.strokes[0][0].x);
    EXPECT_EQ(second.strokes[0][0].y, 34.0f + 22.0f + i.strokes[0][0].y);

    // The pacing table covers the laid-out strokes.
    EXPECT_EQ(words.pacing.gaps.size(), words.strokes.size());
    EXPECT_GT(words.pacing.total, 1.0f);

    // Code 127 draws its hatched block.
    PenText block = layout_pen_text(font, "\x7f");
    EXPECT_EQ(block.strokes.size(), font.glyphs[95].strokes.size());
}

TEST(PenFont, CacheSharesLayoutsAndEmptiesWhenFull) {
    auto first = pen_text_strokes("Shared text");
    auto again = pen_text_strokes("Shared text");
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(first->strokes, layout_pen_text(load_pen_font(), "Shared text").strokes);

    // 257 further texts force at least one clear after "Shared text" was stored.
    for (int k = 0; k < 257; ++k) pen_text_strokes("text number " + std::to_string(k));
    auto later = pen_text_strokes("Shared text");
    EXPECT_NE(later.get(), first.get());
    EXPECT_EQ(later->strokes, first->strokes);  // the old layout stays valid for its holders

    // Concurrent first uses agree.
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<const PenText>> results(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = pen_text_strokes("concurrent layout"); });
    for (auto& th : threads) th.join();
    for (const auto& r : results) EXPECT_EQ(r->strokes, results[0]->strokes);
}
