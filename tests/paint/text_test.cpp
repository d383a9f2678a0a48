// Text layout with the built-in families, fallback fonts, families installed
// at run time, the glyph atlas and the texture changes a consumer sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "foundation/line_breaks.hpp"
#include "foundation/unicode.hpp"
#include "paint/bidi.hpp"
#include "paint/fonts.hpp"
#include "paint_support.hpp"

namespace ovrane::paint {
namespace {

// DejaVu Sans has 2048 units per em and a line height of 2384 units; the
// advance widths of "Hello world" add up to 11481 units (no kerning pairs).
constexpr float UNITS = 2048.0f;
constexpr float LINE = 2384.0f;

std::string row_text(const Galley& g, const Row& row) {
    std::string s;
    for (const Glyph& gl : row.glyphs) {
        std::size_t end = gl.byte_index + 1;
        while (end < g.job.text.size() && (std::uint8_t(g.job.text[end]) & 0xC0) == 0x80) ++end;
        s += g.job.text.substr(gl.byte_index, end - gl.byte_index);
    }
    return s;
}

std::vector<std::uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TextLayout, KnownStringAtTwoSizes) {
    PaintContext ctx;
    for (float size : {64.0f, 32.0f}) {
        auto g = ctx.layout_no_wrap("Hello world", FontId::proportional(size), Color32::black());
        ASSERT_EQ(g->rows.size(), 1u);
        EXPECT_FLOAT_EQ(g->size.x, 11481.0f * size / UNITS);
        EXPECT_FLOAT_EQ(g->size.y, LINE * size / UNITS);
        EXPECT_EQ(g->rows[0].glyphs.size(), 11u);
        EXPECT_FLOAT_EQ(g->rows[0].glyphs[1].x, 1540.0f * size / UNITS);  // after "H"
    }
    // Kerning pairs pull letters together: "AV" is narrower than its two advances.
    auto av = ctx.layout_no_wrap("AV", FontId::proportional(64), Color32::black());
    EXPECT_FLOAT_EQ(av->size.x, (1401.0f + 1401.0f - 131.0f) * 64 / UNITS);
}

TEST(TextLayout, WrapsBetweenWordsAtTwoSizes) {
    PaintContext ctx;
    const std::string text = "the quick brown fox jumps over the lazy dog";
    struct Case {
        float size;
        std::vector<std::string> rows;
        float widest;
    };
    const Case cases[] = {
        {32, {"the quick ", "brown fox ", "jumps over ", "the lazy dog"}, 197.296875f},
        {16, {"the quick brown fox ", "jumps over the lazy dog"}, 193.1640625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto g = ctx.layout_wrapped(text, FontId::proportional(c.size), Color32::black(), 200);
        ASSERT_EQ(g->rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(row_text(*g, g->rows[i]), c.rows[i]);
            EXPECT_LE(g->rows[i].width, 200.0f);
            EXPECT_FLOAT_EQ(g->rows[i].top, float(i) * LINE * c.size / UNITS);
            EXPECT_FALSE(g->rows[i].ends_with_newline);
        }
        EXPECT_FLOAT_EQ(g->size.x, c.widest);
        EXPECT_FLOAT_EQ(g->size.y, float(c.rows.size()) * LINE * c.size / UNITS);
    }
    // A word longer than the width breaks inside the word, one glyph at least per row.
    auto narrow = ctx.layout_wrapped("abcdefgh", FontId::proportional(32), Color32::black(), 40);
    EXPECT_GT(narrow->rows.size(), 2u);
    auto none = ctx.layout_wrapped("abc", FontId::proportional(32), Color32::black(), 0);
    EXPECT_EQ(none->rows.size(), 3u);
}

// Thai and Japanese have no spaces: rows break between Thai words and
// between Japanese characters (never before a closing mark), where the line
// breaker allows, not inside a word.
TEST(TextLayout, WrapsWhereEachScriptAllows) {
    PaintContext ctx;
    struct Case {
        const char* what;
        std::string text;
        float width;
    };
    const Case cases[] = {
        {"thai", "ใบไม้เป็นสีเขียวเพราะสะท้อนแสงสีเขียว", 150},
        {"japanese", "葉っぱは緑の光を跳ね返すので緑に見えます。", 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = ctx.layout_wrapped(c.text, FontId::proportional(32), Color32::black(), c.width);
        ASSERT_GE(g->rows.size(), 2u);
        const std::vector<std::size_t> breaks = foundation::line_break_offsets(c.text);
        std::uint32_t end = 0;  // past the rows above
        for (std::size_t i = 0; i < g->rows.size(); ++i) {
            const Row& row = g->rows[i];
            EXPECT_LE(row.width, c.width) << i;
            const auto [first, last] = std::ranges::minmax(row.glyphs, {}, &Glyph::byte_index);
            EXPECT_GE(first.byte_index, end) << "rows follow each other";
            if (i > 0) {
                EXPECT_TRUE(std::ranges::binary_search(breaks, first.byte_index)) << "row " << i;
            }
            end = last.byte_index + 1;
        }
    }
}

TEST(TextLayout, LineBreaksAndEmptyText) {
    PaintContext ctx;
    const FontId f = FontId::proportional(64);
    struct Case {
        std::string text;
        std::size_t rows;
    };
    for (const Case& c : {Case{"", 1}, Case{"a", 1}, Case{"a\nb", 2}, Case{"a\n", 2}, Case{"\n\n", 3}}) {
        auto g = ctx.layout_no_wrap(c.text, f, Color32::black());
        EXPECT_EQ(g->rows.size(), c.rows) << c.text;
        EXPECT_FLOAT_EQ(g->size.y, float(c.rows) * LINE * 64 / UNITS) << c.text;
    }
    auto g = ctx.layout_no_wrap("ab c\nd\u00e9f", f, Color32::black());
    EXPECT_TRUE(g->rows[0].ends_with_newline);
    EXPECT_EQ(g->rows[0].glyphs.size(), 4u);  // the space has a glyph, the line break none
    EXPECT_FALSE(g->rows[0].glyphs[2].visible);
    ASSERT_EQ(g->rows[1].glyphs.size(), 3u);
    EXPECT_EQ(g->rows[1].glyphs[1].chr, U'\u00e9');
    EXPECT_EQ(g->rows[1].glyphs[1].byte_index, 6u);
    EXPECT_EQ(g->rows[1].glyphs[2].byte_index, 8u);
    EXPECT_EQ(g->glyph_count(), 7u);
    // A glyph's cell is its advance across and its row's height down.
    Rect cell = g->rows[1].glyph_rect(g->rows[1].glyphs[0]);
    EXPECT_FLOAT_EQ(cell.min.y, LINE * 64 / UNITS);
    EXPECT_FLOAT_EQ(cell.height(), LINE * 64 / UNITS);
    EXPECT_FLOAT_EQ(cell.width(), 1300.0f * 64 / UNITS);
}

// A text too long to hold all its glyphs is measured a line at a time, to
// the size its galley has: lines of any script and height, empty lines, a
// last line break, one line without any, a line break after a carriage
// return; and again from what was kept, or anew after a change.
TEST(TextLayout, ALongTextMeasuresAsItsGalley) {
    PaintContext ctx;
    const auto longer = [](std::string unit, std::string end = "") {
        std::string text;
        while (text.size() < 40000) text += unit;
        return text + end;
    };
    const std::string cases[] = {
        longer("Line of words to measure\n"),
        longer("short\n\nand a much longer line after an empty one\n", "end"),
        longer("no line breaks at all, only words "),
        longer("Hi \u0645\u0631\u062d\u0628\u0627 with Latin, \u0928\u092e\u0938\u094d\u0924\u0947 \U0001F600\n"),
        longer("windows lines\r\n"),
        longer("\n"),
    };
    // A line too long to lay out whole adds up its pieces' widths: the same
    // advances, summed in another order.
    const auto expect_size = [](Vec2 measured, Vec2 whole, const std::string& text) {
        EXPECT_NEAR(measured.x, whole.x, whole.x * 1e-6f) << text.substr(0, 40);
        EXPECT_EQ(measured.y, whole.y) << text.substr(0, 40);
    };
    for (const FontId& f : {FontId::proportional(64), FontId::monospace(20)}) {
        for (const std::string& text : cases) {
            const Vec2 whole = ctx.layout_no_wrap(text, f, Color32::black())->size;
            expect_size(ctx.text_size_no_wrap(text, f), whole, text);
            expect_size(ctx.text_size_no_wrap(text, f), whole, text);
            // The same length, another first letter.
            const std::string changed = "W" + text.substr(1);
            expect_size(ctx.text_size_no_wrap(changed, f), ctx.layout_no_wrap(changed, f, Color32::black())->size,
                        text);
        }
    }
}

// A line too long to lay out whole is laid out in pieces side by side: cut
// after white space where the line has words, else before a letter (never
// between a letter and its marks), each at most LONG_TEXT_BYTES, covering
// the line, in reading order from its start: the left for a line read left
// to right, the right for one read right to left.
TEST(TextLayout, ALongLineIsMeasuredInPiecesCutAfterItsWords) {
    PaintContext ctx;
    const auto longer = [](std::string unit) {
        std::string text;
        while (text.size() < 3 * LONG_TEXT_BYTES + 1000) text += unit;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool words;
        bool right_to_left;
    };
    const Case cases[] = {
        {"words", longer("a line of words without a break "), true, false},
        {"right to left", longer("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd "), true, true},
        {"one word", longer("Sphinxofblackquartz"), false, false},
        {"marked letters", longer("e\u0301a\u0300\u0323"), false, false},
    };
    const FontId font = FontId::proportional(64);
    for (const Case& c : cases) {
        const auto measured = ctx.measure_lines_no_wrap(c.text, font);
        ASSERT_EQ(measured->lines.size(), 1u) << c.name;
        const LineBox& line = measured->lines.front();
        const std::span<const LinePiece> pieces = measured->pieces_of(0);
        ASSERT_GE(pieces.size(), 4u) << c.name;
        std::size_t at = 0;
        float width = 0.0f;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const LinePiece& piece = pieces[i];
            EXPECT_EQ(piece.start, at) << c.name << " " << i;
            EXPECT_LE(piece.end - piece.start, LONG_TEXT_BYTES) << c.name << " " << i;
            at = piece.end;
            width += piece.width;
            if (i + 1 == pieces.size()) continue;
            EXPECT_GE(piece.end - piece.start, LONG_TEXT_BYTES / 2) << c.name << " " << i;
            if (c.words) {
                EXPECT_EQ(c.text[piece.end - 1], ' ') << c.name << " " << i;
            } else {
                std::size_t next = piece.end;
                EXPECT_FALSE(joins_previous(foundation::decode_utf8(c.text, next))) << c.name << " " << i;
            }
            // Pieces follow one another in reading order.
            const LinePiece& after = pieces[i + 1];
            if (c.right_to_left)
                EXPECT_NEAR(after.x + after.width, piece.x, 0.01f) << c.name << " " << i;
            else
                EXPECT_NEAR(piece.x + piece.width, after.x, 0.01f) << c.name << " " << i;
        }
        EXPECT_EQ(at, c.text.size()) << c.name;
        EXPECT_NEAR(width, line.width, 0.01f) << c.name;
        EXPECT_NEAR(c.right_to_left ? pieces.front().x + pieces.front().width : pieces.front().x,
                    c.right_to_left ? line.width : 0.0f, 0.01f)
            << c.name;
        const Vec2 whole = ctx.layout_no_wrap(c.text, font, Color32::black())->size;
        // A row read right to left is put in order from its cells' widths,
        // each taken from float positions: far along the row, a few parts in
        // ten thousand off.
        EXPECT_NEAR(measured->size.x, whole.x, whole.x * (c.right_to_left ? 1e-3f : 1e-6f)) << c.name;
        EXPECT_EQ(measured->size.y, whole.y) << c.name;
    }
}

TEST(TextLayout, ColourRunsAndCentredRows) {
    PaintContext ctx;
    LayoutJob job;
    job.append("red ", {FontId::proportional(20), Color32::from_rgb(255, 0, 0)});
    job.append("blue words here", {FontId::proportional(20), Color32::from_rgb(0, 0, 255)});
    job.wrap_width = 90;
    job.halign = Align::Center;
    auto g = ctx.layout_text(job);
    ASSERT_GE(g->rows.size(), 2u);
    EXPECT_EQ(g->rows[0].glyphs[0].color, Color32::from_rgb(255, 0, 0));
    EXPECT_EQ(g->rows[0].glyphs[0].section, 0u);
    EXPECT_EQ(g->rows.back().glyphs.back().color, Color32::from_rgb(0, 0, 255));
    for (const Row& r : g->rows) EXPECT_FLOAT_EQ(r.left + r.width / 2, g->size.x / 2);
    EXPECT_FLOAT_EQ(g->rows[0].glyphs[0].x, g->rows[0].left);
    // The same job answers the same galley.
    EXPECT_EQ(ctx.layout_text(job).get(), g.get());
}

TEST(TextFonts, MissingGlyphsFallBackAndInstalledFamiliesAreUsed) {
    PaintContext ctx;
    const FontId prop = FontId::proportional(32);
    // U+1F680 is not in DejaVu Sans: the symbol font draws it.
    auto smile = ctx.layout_no_wrap("A\U0001F680", prop, Color32::black());
    const auto& gs = smile->rows[0].glyphs;
    ASSERT_EQ(gs.size(), 2u);
    EXPECT_NE(gs[0].face, gs[1].face);
    EXPECT_TRUE(gs[1].visible);
    EXPECT_GT(gs[1].advance, 10.0f);
    EXPECT_NE(gs[1].glyph_index, 0u);
    // A character no built-in font has shows the replacement character.
    auto unknown = ctx.layout_no_wrap("\ue000", prop, Color32::black());
    auto fffd = ctx.layout_no_wrap("\ufffd", prop, Color32::black());
    EXPECT_EQ(unknown->rows[0].glyphs[0].glyph_index, fffd->rows[0].glyphs[0].glyph_index);
    EXPECT_NE(unknown->rows[0].glyphs[0].glyph_index, 0u);

    // Monospace: every glyph advances 1233 units.
    auto mono = ctx.layout_no_wrap("iWi", FontId::monospace(32), Color32::black());
    EXPECT_FLOAT_EQ(mono->size.x, 3 * 1233.0f * 32 / UNITS);

    // A family installed from file bytes; unknown names fall back to the proportional family.
    EXPECT_FALSE(ctx.has_font_family("Mono Copy"));
    auto before = ctx.layout_no_wrap("A", FontId::named("Mono Copy", 32), Color32::black());
    EXPECT_FLOAT_EQ(before->size.x, 1401.0f * 32 / UNITS);
    ASSERT_TRUE(ctx.add_font_family("Mono Copy", read_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")));
    EXPECT_TRUE(ctx.has_font_family("Mono Copy"));
    auto after = ctx.layout_no_wrap("A\U0001F680", FontId::named("Mono Copy", 32), Color32::black());
    EXPECT_FLOAT_EQ(after->rows[0].glyphs[0].advance, 1233.0f * 32 / UNITS);
    EXPECT_EQ(after->rows[0].glyphs[1].face, gs[1].face);  // still falls back for symbols

    auto bad = ctx.add_font_family("Broken", std::vector<std::uint8_t>{'w', 'O', 'F', '2', 0, 1, 2, 3});
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("\"Broken\""), std::string::npos);
    EXPECT_FALSE(ctx.has_font_family("Broken"));
}

// East Asian text comes from one design: the symbol font's scattering of
// kana and ideographs must not interleave with the CJK fallback's.
TEST(TextFonts, EastAsianLinesComeFromOneFace) {
    PaintContext ctx;
    const char* lines[] = {"日本語のテキスト", "中文字幕", "한국어 안녕하세요", "「東京」、ですね。"};
    for (const char* line : lines) {
        for (const FontId& font : {FontId::proportional(32), FontId::monospace(32)}) {
            auto g = ctx.layout_no_wrap(line, font, Color32::black());
            std::set<std::uint32_t> faces;
            for (const Glyph& gl : g->rows[0].glyphs)
                if (gl.visible) faces.insert(gl.face);
            EXPECT_EQ(faces.size(), 1u) << line;
        }
    }
    EXPECT_TRUE(is_east_asian(U'の'));
    EXPECT_TRUE(is_east_asian(U'中'));
    EXPECT_TRUE(is_east_asian(U'한'));
    EXPECT_FALSE(is_east_asian(U'Ж'));
    EXPECT_FALSE(is_east_asian(U'\U0001F680'));
}

// The characters of a row as they stand, left to right (one per glyph).
std::u32string visual_order(const Row& row) {
    std::u32string s;
    for (const Glyph& g : row.glyphs) s += g.chr;
    return s;
}

// Lines in right-to-left scripts, alone and mixed with left-to-right text,
// read the way the Unicode bidirectional algorithm orders them.
TEST(TextScripts, RightToLeftRunsStandInReadingOrderFromTheRight) {
    PaintContext ctx;
    struct Case {
        std::string text;
        std::u32string left_to_right;  // the characters as they must stand
        std::uint8_t paragraph_level;
    };
    const Case cases[] = {
        {"אב", U"בא", 1},
        {"با", U"اب", 1},
        {"Price: 20 שקל", U"Price: 20 לקש", 0},
        {"שלום world", U"world םולש", 1},
        {"שקל 20", U"20 לקש", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto g = ctx.layout_no_wrap(c.text, FontId::proportional(32), Color32::black());
        ASSERT_EQ(g->rows.size(), 1u);
        const Row& row = g->rows[0];
        EXPECT_EQ(visual_order(row), c.left_to_right);
        EXPECT_EQ(row.level, c.paragraph_level);
        // Cells follow each other without overlapping or gaps wider than kerning.
        for (std::size_t i = 1; i < row.glyphs.size(); ++i) {
            const float end = row.glyphs[i - 1].x + row.glyphs[i - 1].advance;
            EXPECT_NEAR(row.glyphs[i].x, end, 2.0f) << i;
        }
        EXPECT_NEAR(row.width, row.glyphs.back().x + row.glyphs.back().advance, 1e-3f);
    }
    // A wrapped right-to-left paragraph keeps its words' reading order row by row.
    auto wrapped = ctx.layout_wrapped("אחד שתיים שלוש", FontId::proportional(32), Color32::black(), 120);
    ASSERT_GE(wrapped->rows.size(), 2u);
    EXPECT_EQ(wrapped->rows[0].glyphs.front().chr, U'ד') << "the first word's last letter stands at the left";
    for (const Row& row : wrapped->rows) EXPECT_LE(row.width, 120.0f);
}

// Rows stand at their paragraph's start: a right-to-left paragraph's rows end
// at the right edge, a left-to-right paragraph's begin at the left, in one
// galley; the end alignment turns both around.
TEST(TextScripts, RightToLeftRowsStandAtTheRight) {
    PaintContext ctx;
    const std::string text = "שלום עולם ומלואו\nשלום\nShalom";
    for (const Align align : {Align::Min, Align::Max}) {
        LayoutJob job = LayoutJob::simple(text, FontId::proportional(32), Color32::black());
        job.halign = align;
        auto g = ctx.layout_text(job);
        ASSERT_EQ(g->rows.size(), 3u);
        const bool start = align == Align::Min;
        for (std::size_t i = 0; i < 3; ++i) {
            const Row& row = g->rows[i];
            const bool right_to_left = i < 2;
            EXPECT_EQ(row.level & 1u, right_to_left ? 1u : 0u) << i;
            const bool at_right = right_to_left == start;
            EXPECT_NEAR(row.left, at_right ? g->size.x - row.width : 0.0f, 1e-3f) << i;
            // The glyphs stand within the row.
            EXPECT_NEAR(std::ranges::min(row.glyphs, {}, &Glyph::x).x, row.left, 1e-3f) << i;
        }
        EXPECT_GT(g->size.x - g->rows[1].width, 50.0f) << "the short row is much shorter than the galley";
    }
    // Wrapped rows of a right-to-left paragraph end at the right too.
    auto wrapped = ctx.layout_wrapped("אחד שתיים שלוש ארבע", FontId::proportional(32), Color32::black(), 130);
    ASSERT_GE(wrapped->rows.size(), 2u);
    for (const Row& row : wrapped->rows) EXPECT_NEAR(row.left + row.width, wrapped->size.x, 1e-3f);
}

// Scripts the built-in fonts lack come from the installed fonts, and every
// letter has its own glyph: none is the replacement glyph, no two differ only
// in name.
TEST(TextScripts, EveryLetterHasItsOwnGlyph) {
    PaintContext ctx;
    const auto replacement = ctx.layout_no_wrap("\uFFFD", FontId::proportional(32), Color32::black());
    const Glyph& box = replacement->rows[0].glyphs.at(0);
    const char* lines[] = {"אבגד", "ا د ر ز", "कखगघ", "กขคง"};
    for (const char* line : lines) {
        for (const FontId& font : {FontId::proportional(32), FontId::monospace(32)}) {
            SCOPED_TRACE(line);
            auto g = ctx.layout_no_wrap(line, font, Color32::black());
            std::set<std::pair<std::uint32_t, std::uint32_t>> drawn;
            std::set<char32_t> letters;
            for (const Glyph& gl : g->rows[0].glyphs) {
                if (!gl.visible) continue;
                EXPECT_FALSE(gl.face == box.face && gl.glyph_index == box.glyph_index);
                EXPECT_NE(gl.glyph_index, 0u);
                drawn.insert({gl.face, gl.glyph_index});
                letters.insert(gl.chr);
            }
            EXPECT_EQ(letters.size(), 4u);
            EXPECT_EQ(drawn.size(), letters.size());
        }
    }
}

// Letters that change with their neighbours are shaped: Arabic letters take
// their joined forms, Devanagari forms conjuncts and puts the i vowel sign
// before its consonant, Thai marks sit on their letters.
TEST(TextScripts, ShapingJoinsArabicAndFormsConjuncts) {
    PaintContext ctx;
    const FontId font = FontId::proportional(48);
    const auto glyph_of = [&](const std::string& text) {
        auto g = ctx.layout_no_wrap(text, font, Color32::black());
        return g->rows[0].glyphs.at(0).glyph_index;
    };
    // Seen, lam, meem joined: each differs from the letter alone.
    auto joined = ctx.layout_no_wrap("سلم", font, Color32::black());
    const std::u32string letters = U"سلم";
    for (char32_t letter : letters) {
        std::string alone;
        foundation::append_utf8(alone, letter);
        const auto it = std::ranges::find(joined->rows[0].glyphs, letter, &Glyph::chr);
        ASSERT_NE(it, joined->rows[0].glyphs.end());
        EXPECT_NE(it->glyph_index, glyph_of(alone)) << std::uint32_t(letter);
    }
    // Ka, virama, ssa: one conjunct, no visible virama, narrower than its parts.
    auto kssa = ctx.layout_no_wrap("क्ष", font, Color32::black());
    auto parts = ctx.layout_no_wrap("क्\u200Cष", font, Color32::black());  // the joiner breaks the conjunct
    std::size_t visible = 0;
    for (const Glyph& gl : kssa->rows[0].glyphs) visible += gl.visible;
    EXPECT_EQ(visible, 1u);
    EXPECT_LT(kssa->size.x, 0.8f * parts->size.x);
    // Ka with the i sign: both glyphs are one cluster, the sign standing first.
    auto ki = ctx.layout_no_wrap("कि", font, Color32::black());
    ASSERT_EQ(ki->rows[0].glyphs.size(), 2u);
    EXPECT_EQ(ki->rows[0].glyphs[0].byte_index, ki->rows[0].glyphs[1].byte_index);
    EXPECT_NE(ki->rows[0].glyphs[0].glyph_index, glyph_of("क"));
    EXPECT_EQ(ki->rows[0].glyphs[1].glyph_index, glyph_of("क"));
    // A Thai tone mark over a vowel sign is lifted above it.
    auto stacked = ctx.layout_no_wrap("ที่", font, Color32::black());
    auto plain = ctx.layout_no_wrap("ท่", font, Color32::black());
    ASSERT_EQ(stacked->rows[0].glyphs.size(), 3u);
    ASSERT_EQ(plain->rows[0].glyphs.size(), 2u);
    const Glyph& high = stacked->rows[0].glyphs[2];
    const Glyph& low = plain->rows[0].glyphs[1];
    EXPECT_TRUE(high.glyph_index != low.glyph_index || high.offset.y < low.offset.y - 1.0f);
}

TEST(TextFonts, SizeBucketsKeepWholeSizesExact) {
    struct Case {
        float wanted;
        float bucket;
    };
    for (Case c : {Case{12, 12}, Case{13, 13}, Case{64, 64}, Case{21.6f, 21.5f}, Case{100.3f, 100},
                   Case{101, 102}, Case{7.3f, 7.25f}, Case{5000, 512}, Case{0, 0}, Case{-3, 0}}) {
        EXPECT_FLOAT_EQ(glyph_size_bucket(c.wanted), c.bucket) << c.wanted;
    }
}

TEST(TextAtlas, GlyphsEnterTheAtlasAsTextureChanges) {
    PaintContext ctx;
    const Rect screen = Rect::from_min_size({0, 0}, {200, 100});
    FullOutput first = ctx.run({screen, 1.0f, 8192}, nullptr);
    // The first pass hands over the whole atlas, whose top-left texels are white.
    ASSERT_EQ(first.textures_delta.set.size(), 1u);
    EXPECT_EQ(first.textures_delta.set[0].first, TextureId::font());
    const ImageDelta& whole = first.textures_delta.set[0].second;
    EXPECT_TRUE(whole.is_whole());
    const auto& atlas = std::get<FontImage>(whole.image);
    EXPECT_EQ(atlas.coverage[0], 255);
    EXPECT_EQ(atlas.coverage[atlas.width() + 1], 255);

    FullOutput text = ctx.run({screen, 1.0f, 8192}, [](PaintContext& c) {
        c.layer_painter(LayerId::background()).text({10.3f, 20.7f}, "Hi", FontId::proportional(30), Color32::black());
    });
    // New glyphs come as a region of the atlas.
    ASSERT_EQ(text.textures_delta.set.size(), 1u);
    const ImageDelta& region = text.textures_delta.set[0].second;
    ASSERT_TRUE(region.pos.has_value());
    const auto& sub = std::get<FontImage>(region.image);
    int covered = 0;
    for (auto c : sub.coverage) covered += c > 0;
    EXPECT_GT(covered, 100);
    FontImage now = ctx.font_atlas_image();
    for (std::size_t y = 0; y < sub.height(); ++y)
        for (std::size_t x = 0; x < sub.width(); ++x)
            ASSERT_EQ(sub.coverage[y * sub.width() + x], now.coverage[((*region.pos)[1] + y) * now.width() + (*region.pos)[0] + x]);

    // The glyph quads sit on whole pixels and sample inside the atlas.
    auto prims = ctx.tessellate(text.shapes, 1.0f);
    ASSERT_EQ(prims.size(), 1u);
    const Mesh& m = std::get<Mesh>(prims[0].primitive);
    EXPECT_EQ(m.vertices.size(), 8u);
    for (const Vertex& v : m.vertices) {
        EXPECT_EQ(v.pos.x, std::round(v.pos.x));
        EXPECT_EQ(v.pos.y, std::round(v.pos.y));
        EXPECT_GT(v.uv.x, 0.0f);
        EXPECT_LT(v.uv.y, 1.0f);
    }
    // Painting the same text again changes nothing.
    FullOutput again = ctx.run({screen, 1.0f, 8192}, [](PaintContext& c) {
        c.layer_painter(LayerId::background()).text({50, 50}, "Hi", FontId::proportional(30), Color32::black());
    });
    EXPECT_TRUE(again.textures_delta.is_empty());
}

TEST(TextAtlas, GrowsWhenNeededAndStartsAgainWhenFull) {
    // A small atlas: large glyphs first make it grow, then overflow it.
    PaintContext ctx(512);
    const RawInput input{Rect::from_min_size({0, 0}, {800, 600}), 1.0f, 512};
    FullOutput first = ctx.run(input, nullptr);
    const std::size_t start_height = std::get<FontImage>(first.textures_delta.set.at(0).second.image).height();
    FullOutput grown = ctx.run(input, [](PaintContext& c) {
        c.layer_painter(LayerId::background()).text({0, 0}, "ABCDEFGHIJKLMNOP", FontId::proportional(120), Color32::black());
    });
    ASSERT_EQ(grown.textures_delta.set.size(), 1u);
    const ImageDelta& whole = grown.textures_delta.set[0].second;
    EXPECT_TRUE(whole.is_whole());  // a taller atlas goes out whole
    EXPECT_GT(std::get<FontImage>(whole.image).height(), start_height);
    EXPECT_LE(std::get<FontImage>(whole.image).height(), 512u);

    // Far more than fits: painting still works and later text shows again.
    for (int round = 0; round < 3; ++round) {
        FullOutput out = ctx.run(input, [](PaintContext& c) {
            c.layer_painter(LayerId::background()).text({0, 0}, "IJKLMNOPQRSTUVWXYZ", FontId::proportional(220), Color32::black());
        });
        auto prims = ctx.tessellate(out.shapes, 1.0f);
        for (const auto& prim : prims) {
            for (const Vertex& v : std::get<Mesh>(prim.primitive).vertices) {
                EXPECT_GE(v.uv.x, 0.0f);
                EXPECT_LE(v.uv.y, 1.0f);
            }
        }
    }
    TextureStore store;
    testing::Frame f(200, 120, Color32::white());
    testing::render(ctx, store, f, [](Painter& p) { p.text({10, 10}, "Hi", FontId::proportional(40), Color32::black()); });
    int ink = 0;
    for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x) ink += f.at(x, y).r < 128;
    EXPECT_GT(ink, 100);
    FontImage atlas = ctx.font_atlas_image();
    EXPECT_EQ(atlas.coverage[0], 255);  // the white texel survives a restart
}

// A small atlas run full again and again, at every point of a pass: each
// pass still draws every glyph where it belongs, as a fresh context draws
// it, whatever the context met before.
TEST(TextAtlas, APassThatFillsTheAtlasDrawsAsOnAFreshOne) {
    constexpr std::uint32_t side = 256;
    auto words = [](int pass) {
        return [pass](Painter& p) {
            p.text({4.0f, 50.0f}, "Other letters came first: QXZ&%", FontId::proportional(20.0f + 0.7f * float(pass)),
                   Color32::black());
            p.text({4.0f, 4.0f}, "Hello brave new world", FontId::proportional(30.0f), Color32::black());
        };
    };
    PaintContext used(side);
    TextureStore used_store;
    int restarts = 0;
    for (int pass = 0; pass < 60; ++pass) {
        testing::Frame drawn(420, 100, Color32::white());
        const TexturesDelta delta = testing::render(used, used_store, drawn, words(pass), side);
        // The atlas cannot grow: a whole one after the first is a restart.
        restarts += pass > 0 && std::ranges::any_of(delta.set, [](const auto& change) {
            return change.first == TextureId::font() && change.second.is_whole();
        });
        PaintContext fresh(side);
        TextureStore fresh_store;
        testing::Frame expected(420, 100, Color32::white());
        testing::render(fresh, fresh_store, expected, words(pass), side);
        ASSERT_EQ(drawn.rgba, expected.rgba) << "pass " << pass;
    }
    EXPECT_GE(restarts, 4);
}

TEST(TextAtlas, TextRendersAtAnySize) {
    PaintContext ctx;
    TextureStore store;
    for (float size : {12.0f, 200.0f}) {
        testing::Frame f(400, 300, Color32::white());
        Rect r;
        testing::render(ctx, store, f, [&](Painter& p) { r = p.text({10, 10}, "Hx", FontId::proportional(size), Color32::black()); });
        int ink = 0, outside = 0;
        for (std::uint32_t y = 0; y < f.height; ++y) {
            for (std::uint32_t x = 0; x < f.width; ++x) {
                bool dark = f.at(x, y).r < 128;
                bool in = r.expand(1).contains({float(x) + 0.5f, float(y) + 0.5f});
                ink += dark && in;
                outside += dark && !in;
            }
        }
        EXPECT_EQ(outside, 0) << size;
        // Ink fills a plausible share of the cell of "Hx".
        float share = float(ink) / (r.width() * r.height());
        EXPECT_GT(share, 0.08f) << size;
        EXPECT_LT(share, 0.4f) << size;
    }
}

TEST(TextureManager, RecordsSetsAndFreesForItsConsumer) {
    PaintContext ctx;
    ctx.run({}, nullptr);  // the atlas goes out first
    TextureId id;
    {
        TextureHandle h = ctx.load_texture("picture", ColorImage::filled(3, 2, Color32::white()), TextureOptions::linear());
        id = h.id();
        EXPECT_EQ(h.size(), (std::array<std::size_t, 2>{3, 2}));
        EXPECT_EQ(h.name(), "picture");
        TextureHandle copy = h;
        copy.set_partial({1, 1}, ColorImage::filled(1, 1, Color32::black()), TextureOptions::linear());
        FullOutput out = ctx.run({}, nullptr);
        ASSERT_EQ(out.textures_delta.set.size(), 2u);
        EXPECT_EQ(out.textures_delta.set[0].first, id);
        EXPECT_TRUE(out.textures_delta.set[0].second.is_whole());
        EXPECT_EQ(out.textures_delta.set[1].second.pos, (std::array<std::size_t, 2>{1, 1}));
        EXPECT_TRUE(out.textures_delta.free.empty());
        h.set(ColorImage::filled(5, 5, Color32::white()), TextureOptions::linear_repeat());
        EXPECT_EQ(copy.size(), (std::array<std::size_t, 2>{5, 5}));
        EXPECT_EQ(ctx.texture_meta(id)->options.wrap_mode, TextureWrapMode::Repeat);
    }
    // The last handle is gone: the texture is freed, once.
    FullOutput out = ctx.run({}, nullptr);
    ASSERT_EQ(out.textures_delta.free.size(), 1u);
    EXPECT_EQ(out.textures_delta.free[0], id);
    EXPECT_FALSE(ctx.texture_meta(id).has_value());
    // Straight alpha pictures are premultiplied on the way in.
    std::uint8_t rgba[8] = {255, 255, 255, 0, 255, 255, 255, 128};
    ColorImage img = ColorImage::from_rgba_unmultiplied(2, 1, rgba);
    EXPECT_EQ(img.pixels[0], Color32::transparent());
    EXPECT_EQ(img.pixels[1], Color32::from_white_alpha(128));
    // Bytes short of the size leave the rest of the picture clear.
    ColorImage short_input = ColorImage::from_rgba_unmultiplied(3, 1, rgba);
    ASSERT_EQ(short_input.pixels.size(), 3u);
    EXPECT_EQ(short_input.pixels[1], Color32::from_white_alpha(128));
    EXPECT_EQ(short_input.pixels[2], Color32::transparent());
}

TEST(TextThreads, ContextsOnSeparateThreadsLayOutAlike) {
    std::vector<float> widths(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&widths, i] {
            PaintContext ctx;
            float total = 0;
            for (int k = 0; k < 200; ++k) {
                auto g = ctx.layout_wrapped("The quick brown fox \u2605 " + std::to_string(k), FontId::proportional(10 + float(k % 40)),
                                            Color32::black(), 300);
                total += g->size.x;
                ctx.run({}, [&](PaintContext& c) { c.layer_painter(LayerId::background()).galley({0, 0}, g); });
            }
            widths[std::size_t(i)] = total;
        });
    }
    for (auto& t : threads) t.join();
    for (float w : widths) EXPECT_EQ(w, widths[0]);
}

TEST(Colours, PremultiplyingOnTheStoredBytes) {
    // Each channel times alpha / 255, rounded to nearest, as the blend over a
    // background takes the bytes: white at half opacity is 128, not brighter.
    EXPECT_EQ(Color32::from_white_alpha(128), Color32(128, 128, 128, 128));
    EXPECT_EQ(Color32::from_rgba_unmultiplied(128, 64, 255, 128), Color32(64, 32, 128, 128));
    EXPECT_EQ(Color32::from_rgba_unmultiplied(0, 0, 0, 77), Color32(0, 0, 0, 77));
    EXPECT_EQ(Color32::from_rgba_unmultiplied(10, 20, 30, 255), Color32(10, 20, 30, 255));
    EXPECT_EQ(Color32::from_rgba_unmultiplied(10, 20, 30, 0), Color32::transparent());
    EXPECT_EQ(Color32::from_white_alpha(1).r, 1);
    EXPECT_EQ(Color32::from_rgba_unmultiplied(1, 2, 3, 127), Color32(0, 1, 1, 127));  // 0.498, 0.996, 1.494
    // No channel ever exceeds its alpha.
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const Color32 p = Color32::from_rgba_unmultiplied(std::uint8_t(c), 0, 0, std::uint8_t(a));
            ASSERT_EQ(int(p.r), (c * a + 127) / 255) << c << " at " << a;
            ASSERT_LE(p.r, p.a);
        }
    }
    EXPECT_EQ(srgb_u8_from_linear(0.002f), 7);      // 0.002 x 3294.6 + 0.5
    EXPECT_EQ(srgb_u8_from_linear(1.0f), 255);
    EXPECT_EQ(srgb_u8_from_linear(0.0f), 0);
    EXPECT_EQ(Color32::from_rgb(200, 100, 0).gamma_multiply(0.5f), Color32(100, 50, 0, 128));
}

}  // namespace
}  // namespace ovrane::paint
