// Text in scripts the built-in fonts lack (CJK, Devanagari, Thai) and in
// those they carry (Cyrillic, Greek, Hebrew, Arabic) is drawn with real glyphs
// in a still, not with the replacement glyph the fonts fall back to; right-to-
// left lines read from the right, Arabic letters join and Devanagari forms its
// conjuncts; Latin text is placed exactly as it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/export_fixtures.hpp"
#include "export/stills.hpp"
#include "foundation/unicode.hpp"
#include "model/project_file.hpp"
#include "scene/decode_picture.hpp"
#include "support/ink_masks.hpp"
#include "support/test_files.hpp"

namespace ovrane::exporting {
namespace {

namespace fs = std::filesystem;

// One text item in the middle of a plain board, whole from the start.
model::Project text_board(const std::string& text, const std::string& font = "Clean", float size = 160.0f,
                          float zoom = 1.0f) {
    model::Project p = export_testing::end_hold_only(0.5f);
    p.background = {255, 255, 255};
    p.vignette = false;
    p.texture = model::BoardTexture::Clean;
    p.hand_look = model::HandLook::Classic;
    p.zoom_out_at_end = false;
    p.camera_drift = false;
    p.punch_in = false;
    auto item = export_testing::board_item(1, model::TextKind{text, size, font}, {0.0f, 0.0f},
                                           model::Reveal::Instant, 0.0f, 0.05f, 0.1f);
    item.color = {0, 0, 0};
    item.camera = model::Camera{{0.0f, 0.0f}, zoom};
    p.elements = {item};
    p.next_id = 2;
    return p;
}

// Which pixels of a still are ink (dark on the white board).
std::vector<bool> ink_mask(const fs::path& still) {
    auto picture = scene::decode_picture_file(still);
    EXPECT_TRUE(picture);
    std::vector<bool> mask;
    if (!picture) return mask;
    for (std::size_t i = 0; i + 3 < picture->rgba.size(); i += 4)
        mask.push_back(int(picture->rgba[i]) + picture->rgba[i + 1] + picture->rgba[i + 2] < 3 * 128);
    return mask;
}

TEST(StillScripts, EveryScriptDrawsGlyphsNotReplacementBoxes) {
    const fs::path dir = test_support::scratch_dir("still-scripts");
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"cyrillic", "Жизнь"}, {"greek", "Λόγος"}, {"japanese", "ひらがな"}, {"chinese", "中文字"}, {"korean", "한국어"},
        {"hebrew", "שלום"}, {"arabic", "سلام"}, {"devanagari", "नमस्ते"}, {"thai", "สวัสดี"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same number of replacement glyphs: what missing glyphs look like.
        std::string boxes;
        std::size_t pos = 0;
        while (pos < c.text.size()) {
            foundation::decode_utf8(c.text, pos);
            boxes += "\xEF\xBF\xBD";
        }
        const fs::path text_still = dir / (std::string(c.name) + ".png");
        const fs::path box_still = dir / (std::string(c.name) + "-boxes.png");
        ASSERT_TRUE(render_still_frame(text_board(c.text), text_still.string(), 240, model::VideoShape::Wide, 0.3f));
        ASSERT_TRUE(render_still_frame(text_board(boxes), box_still.string(), 240, model::VideoShape::Wide, 0.3f));
        const std::vector<bool> text_ink = ink_mask(text_still);
        const std::vector<bool> box_ink = ink_mask(box_still);
        ASSERT_EQ(text_ink.size(), box_ink.size());
        const auto [text_count, box_count, differ, either] = test_support::compare_ink(text_ink, box_ink);
        ASSERT_GT(box_count, 500u) << "the replacement glyphs are drawn";
        EXPECT_GT(text_count, 300u) << "the text is drawn";
        // Glyphs of the script cover other pixels than the boxes do.
        EXPECT_GT(double(differ), 0.5 * double(either)) << differ << " of " << either << " ink pixels differ";
    }
}

// The ink of a still, with the size of its picture.
struct Ink {
    std::vector<bool> mask;
    int width = 0;
    int height = 0;

    bool at(int x, int y) const { return mask[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // The inked box: x0, y0, x1, y1 (one past).
    std::array<int, 4> box() const {
        std::array<int, 4> b{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y)) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
        return b;
    }
    // Ink pixels within a box.
    std::size_t count(int x0, int y0, int x1, int y1) const {
        std::size_t n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y);
        return n;
    }
    // Pieces of ink that touch nowhere (eight neighbours), ignoring specks
    // of a few pixels.
    std::size_t pieces() const {
        std::vector<bool> seen(mask.size(), false);
        std::size_t found = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!at(x, y) || seen[std::size_t(y * width + x)]) continue;
                std::size_t size = 0;
                std::vector<std::pair<int, int>> stack{{x, y}};
                seen[std::size_t(y * width + x)] = true;
                while (!stack.empty()) {
                    const auto [px, py] = stack.back();
                    stack.pop_back();
                    ++size;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = px + dx, ny = py + dy;
                            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                            if (!at(nx, ny) || seen[std::size_t(ny * width + nx)]) continue;
                            seen[std::size_t(ny * width + nx)] = true;
                            stack.push_back({nx, ny});
                        }
                }
                found += size > 6;
            }
        return found;
    }
};

Ink still_ink(const model::Project& project, const fs::path& path, model::VideoShape shape = model::VideoShape::Wide,
              int quality = 240) {
    Ink ink;
    EXPECT_TRUE(render_still_frame(project, path.string(), quality, shape, 0.3f));
    if (auto picture = scene::decode_picture_file(path)) {
        ink.width = int(picture->width);
        ink.height = int(picture->height);
    }
    ink.mask = ink_mask(path);
    return ink;
}

// A row of text in a still: the band of ink down, where its ink starts and
// ends across, and its words (pieces of ink apart by more than a letter gap).
struct InkRow {
    int top = 0;
    int bottom = 0;  // one past
    int left = 0;
    int right = 0;  // one past
    std::size_t words = 0;
};

// The rows of ink top to bottom. Bands apart by less than `join` pixels are
// one row (marks above and below their letters).
std::vector<InkRow> ink_rows(const Ink& ink, int join) {
    std::vector<InkRow> rows;
    int gap = join + 1;
    for (int y = 0; y < ink.height; ++y) {
        if (ink.count(0, y, ink.width, y + 1) == 0) {
            ++gap;
            continue;
        }
        if (rows.empty() || gap > join) rows.push_back(InkRow{y, y + 1, ink.width, 0, 0});
        rows.back().bottom = y + 1;
        gap = 0;
    }
    for (InkRow& row : rows) {
        const int word_gap = std::max(3, (row.bottom - row.top) / 5);
        int blank = word_gap;
        for (int x = 0; x < ink.width; ++x) {
            if (ink.count(x, row.top, x + 1, row.bottom) == 0) {
                ++blank;
                continue;
            }
            row.left = std::min(row.left, x);
            row.right = x + 1;
            if (blank >= word_gap) ++row.words;
            blank = 0;
        }
    }
    return rows;
}

// A right-to-left paragraph of several lines ends every row at the right,
// where it starts; a left-to-right one starts every row at the left. Made
// wide and shown wide, reframed tall and square.
TEST(StillScripts, RowsStandAtTheirParagraphsStart) {
    const fs::path dir = test_support::scratch_dir("still-row-starts");
    struct Case {
        const char* name;
        std::string text;
        bool right_to_left;
    };
    const Case cases[] = {{"hebrew", "שלום עולם ומלואו\nשלום", true}, {"latin", "Hello wide world\nHello", false}};
    for (const Case& c : cases) {
        for (const auto& [shape_name, shape] : {std::pair{"wide", model::VideoShape::Wide},
                                                {"tall", model::VideoShape::Tall},
                                                {"square", model::VideoShape::Square}}) {
            SCOPED_TRACE(std::string(c.name) + " " + shape_name);
            const Ink ink = still_ink(text_board(c.text, "Clean", 84.0f), dir / (std::string(c.name) + shape_name + ".png"),
                                      shape, 480);
            const std::vector<InkRow> rows = ink_rows(ink, 2);
            ASSERT_EQ(rows.size(), 2u);
            const InkRow& longer = rows[0];
            const InkRow& shorter = rows[1];
            ASSERT_GT(longer.right - longer.left, 2 * (shorter.right - shorter.left));
            const int start_apart = c.right_to_left ? longer.right - shorter.right : shorter.left - longer.left;
            const int end_apart = c.right_to_left ? shorter.left - longer.left : longer.right - shorter.right;
            EXPECT_LE(std::abs(start_apart), 2) << "the rows start together";
            EXPECT_GT(end_apart, (longer.right - longer.left) / 2) << "the short row ends early";
        }
    }
}

// Reframed tall or square, a title that would wrap one word a line has fuller
// lines: every row of ink holds two words or more. Thai and Japanese, which
// have no spaces, wrap into several rows, each at a readable height.
TEST(StillScripts, ReframedTextWrapsIntoFullLinesAtAReadableSize) {
    const fs::path dir = test_support::scratch_dir("still-reframed-wrap");
    struct Case {
        const char* name;
        std::string text;
        float zoom;
        bool spaced;
    };
    const Case cases[] = {
        {"question", "Why are leaves green?", 1.24f, true},
        {"takeaway", "Small, automatic, every week.", 1.1f, true},
        {"three", "Pay yourself first.", 1.41f, true},
        {"rule", "Rent while you're moving, buy when you're staying.", 1.03f, true},
        {"thai", "ใบไม้เป็นสีเขียวเพราะสะท้อนแสงสีเขียวกลับมา", 1.0f, false},
        {"japanese", "葉っぱは緑の光を跳ね返すので緑に見えます。", 1.0f, false},
    };
    for (const Case& c : cases) {
        for (const auto& [shape_name, shape] : {std::pair{"tall", model::VideoShape::Tall},
                                                {"square", model::VideoShape::Square}}) {
            SCOPED_TRACE(std::string(c.name) + " " + shape_name);
            const Ink ink = still_ink(text_board(c.text, "Clean", 84.0f, c.zoom),
                                      dir / (std::string(c.name) + shape_name + ".png"), shape, 480);
            const std::vector<InkRow> rows = ink_rows(ink, 5);
            ASSERT_FALSE(rows.empty());
            for (const InkRow& row : rows) {
                if (c.spaced) {
                    EXPECT_GE(row.words, 2u) << "a row of one word at y " << row.top;
                }
                // Ink at least a sixteenth of the frame's width high (a
                // sentence shrunk into one line is 20 pixels of 480).
                EXPECT_GE(row.bottom - row.top, ink.width / 16) << "row at y " << row.top;
                EXPECT_GT(row.left, 0);
                EXPECT_LT(row.right, ink.width);
            }
            if (!c.spaced) {
                EXPECT_GE(rows.size(), 2u) << "a sentence wraps";
            }
        }
    }
}

// Hebrew "אי" has the alef on the right and the small yod, high on the line,
// on the left: the lower half of the ink's left quarter is empty.
TEST(StillScripts, RightToLeftWordsReadFromTheRight) {
    const fs::path dir = test_support::scratch_dir("still-right-to-left");
    struct Case {
        const char* name;
        std::string text;
        bool low;  // which half of the inked box tells the letters apart
    };
    for (const Case& c : {Case{"hebrew", "אי", true}}) {
        SCOPED_TRACE(c.name);
        const Ink ink = still_ink(text_board(c.text), dir / (std::string(c.name) + ".png"));
        ASSERT_FALSE(ink.mask.empty());
        const auto [x0, y0, x1, y1] = ink.box();
        ASSERT_LT(x0, x1);
        const int quarter = (x1 - x0) / 4, mid_y = (y0 + y1) / 2;
        const int top = c.low ? mid_y : y0;
        const int bottom = c.low ? y1 : mid_y;
        const std::size_t left = ink.count(x0, top, x0 + quarter, bottom);
        const std::size_t right = ink.count(x1 - quarter, top, x1, bottom);
        EXPECT_GT(right, 10u);
        EXPECT_GT(right, 3 * left) << "the alef stands on the right: " << left << " left, " << right << " right";
    }
}

// Seen, lam and meem joined make one run of ink (no dots to break it); alone
// they are three.
TEST(StillScripts, ArabicLettersJoinIntoOneRunOfInk) {
    const fs::path dir = test_support::scratch_dir("still-arabic");
    EXPECT_EQ(still_ink(text_board("سلم"), dir / "joined.png").pieces(), 1u);
    EXPECT_EQ(still_ink(text_board("س ل م"), dir / "apart.png").pieces(), 3u);
}

// Ka, virama and ssa draw one conjunct, much narrower than the three drawn
// apart (the zero-width non-joiner asks for them apart).
TEST(StillScripts, DevanagariConjunctsAreDrawn) {
    const fs::path dir = test_support::scratch_dir("still-conjunct");
    const Ink conjunct = still_ink(text_board("क्ष"), dir / "conjunct.png");
    const Ink apart = still_ink(text_board("क्\u200Cष"), dir / "apart.png");
    const auto c = conjunct.box();
    const auto a = apart.box();
    ASSERT_LT(c[0], c[2]);
    EXPECT_LT(c[2] - c[0], (a[2] - a[0]) * 4 / 5);
    EXPECT_GT(conjunct.count(c[0], c[1], c[2], c[3]), 100u);
}

// Different letters of each script look different in a still (replacement
// boxes would all look alike).
TEST(StillScripts, DifferentLettersAreDrawnDifferently) {
    const fs::path dir = test_support::scratch_dir("still-letters");
    const std::vector<std::vector<std::string>> scripts = {
        {"א", "ב", "ג"}, {"د", "ر", "و"}, {"क", "ख", "ग"}, {"ก", "ข", "ค"}};
    int n = 0;
    for (const auto& letters : scripts) {
        std::vector<std::vector<bool>> inks;
        for (const std::string& letter : letters)
            inks.push_back(still_ink(text_board(letter), dir / (std::to_string(n++) + ".png")).mask);
        for (std::size_t i = 0; i < inks.size(); ++i)
            for (std::size_t j = i + 1; j < inks.size(); ++j) {
                SCOPED_TRACE(letters[i] + " " + letters[j]);
                const auto [first, second, differ, either] = test_support::compare_ink(inks[i], inks[j]);
                EXPECT_GT(first, 40u);
                EXPECT_GT(double(differ), 0.3 * double(either));
            }
    }
}

// Latin text, in the proportional and the monospace family, whole and
// wrapped, is placed exactly as before lines were ordered and shaped: stills
// of a project match the pictures the program made of it then, pixel for
// pixel, in every shape (tall and square as re-wrapped since into fuller
// lines, no word alone), taken once everything is drawn and the camera has
// settled (reframed, the move to the second line takes its time).
TEST(StillScripts, LatinStillsMatchTheirReferencesExactly) {
    const fs::path fixtures = fs::path(OVRANE_FIXTURES) / "export";
    std::ifstream in(fixtures / "latin_text.strovel");
    const std::string json{std::istreambuf_iterator<char>(in), {}};
    auto project = model::parse_project_json(json);
    ASSERT_TRUE(project);
    const fs::path dir = test_support::scratch_dir("still-latin");
    for (const auto& [name, shape] : {std::pair{"wide", model::VideoShape::Wide}, {"tall", model::VideoShape::Tall},
                                      {"square", model::VideoShape::Square}}) {
        SCOPED_TRACE(name);
        const fs::path still = dir / (std::string(name) + ".png");
        ASSERT_TRUE(render_still_frame(*project, still.string(), 240, shape, 0.7f));
        auto now = scene::decode_picture_file(still);
        auto reference = scene::decode_picture_file(fixtures / (std::string("latin-still-") + name + ".png"));
        ASSERT_TRUE(now);
        ASSERT_TRUE(reference);
        EXPECT_EQ(now->width, reference->width);
        EXPECT_EQ(now->height, reference->height);
        EXPECT_TRUE(now->rgba == reference->rgba) << "the still differs from its reference";
    }
}

}  // namespace
}  // namespace ovrane::exporting
