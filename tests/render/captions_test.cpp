// Captions painted through the whole painting path (painter, tessellation,
// glyph atlas, rasteriser) on a grey board, checked by the pixels they leave:
// where the caption sits, which word is lit, what pops and what is enlarged.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/png_writer.hpp"

#include "fonts/font_context.hpp"
#include "model/camera.hpp"
#include "model/project.hpp"
#include "paint/paint_support.hpp"
#include "render/caption_timing.hpp"
#include "render/captions.hpp"

namespace ovrane::render {
namespace {

using model::CaptionStyle;
using model::Motion;
using model::VideoShape;
using paint::Color32;
using paint::FontId;
using paint::Rect;
using paint::testing::Frame;

constexpr Color32 GREY = Color32::from_rgb(128, 128, 128);
// Where each test's narration clip starts.
constexpr float CLIP_START = 1.0f;

bool is_white(Color32 c) { return c.r >= 230 && c.g >= 230 && c.b >= 230; }
bool is_highlight(Color32 c) { return c.r >= 230 && c.g >= 185 && c.g <= 235 && c.b <= 110; }
// The Karaoke box over the grey board: 128 x (255 - 170) / 255.
bool is_box(Color32 c) {
    auto near = [](std::uint8_t v) { return v >= 38 && v <= 47; };
    return near(c.r) && near(c.g) && near(c.b);
}
bool is_dark(Color32 c) { return c.r <= 30 && c.g <= 30 && c.b <= 30; }
bool is_changed(Color32 c) {
    return std::abs(c.r - GREY.r) > 3 || std::abs(c.g - GREY.g) > 3 || std::abs(c.b - GREY.b) > 3;
}

// The pixels of one class: how many, and their bounding box (inclusive).
struct Ink {
    std::size_t count = 0;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;

    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    float cx() const { return float(x0 + x1 + 1) * 0.5f; }
    float cy() const { return float(y0 + y1 + 1) * 0.5f; }
};

template <typename Pred>
Ink ink_of(const Frame& f, Pred pred, int from_y = 0, int to_y = INT_MAX) {
    Ink ink;
    for (int y = std::max(from_y, 0); y < int(f.height) && y < to_y; ++y) {
        for (int x = 0; x < int(f.width); ++x) {
            if (!pred(f.at(std::uint32_t(x), std::uint32_t(y)))) continue;
            ++ink.count;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x);
            ink.y1 = std::max(ink.y1, y);
        }
    }
    return ink;
}

std::string write_rgba_png(const std::filesystem::path& path, const Frame& frame) {
    return test_support::write_png_file(path, frame.rgba.data(), frame.width, frame.height, 4);
}

void save(const Frame& frame, const std::string& name) {
    EXPECT_EQ(write_rgba_png(std::filesystem::path(OVRANE_BINARY_DIR) / name, frame), "");
}

// A project whose one element speaks `line` for `secs` seconds from CLIP_START.
model::Project captioned(VideoShape shape, CaptionStyle style, std::string line, float secs,
                         Motion motion = Motion::Calm) {
    model::Project p;
    p.captions = true;
    p.shape = shape;
    p.caption_style = style;
    p.motion = motion;
    model::Element e;
    e.move_secs = CLIP_START;
    e.draw_secs = 1.0f;
    e.pause_secs = 1.0f;
    model::Narration n;
    n.text = std::move(line);
    n.audio = "media/narration-1.wav";
    n.secs = secs;
    e.narration = n;
    p.elements.push_back(e);
    return p;
}

// The time at which word `word` of the line has been spoken for `into`
// seconds, with the line's time shared out at `unit` seconds per weight unit.
float time_in_word(const std::string& line, std::size_t word, float into, float unit) {
    std::vector<std::string> words = caption_words(line);
    std::size_t before = 0;
    for (std::size_t i = 0; i < word; ++i) before += caption_word_weight(words[i]);
    return CLIP_START - CAPTION_LEAD_SECS + float(before) * unit + into;
}

float line_secs(const std::string& line, float unit) {
    std::size_t total = 0;
    for (const std::string& w : caption_words(line)) total += caption_word_weight(w);
    return float(total) * unit;
}

struct Board {
    std::shared_ptr<paint::PaintContext> ctx = fonts::new_font_context({});
    paint::TextureStore store;

    // The captions of `project` at t on the board rectangle, in a grey frame.
    Frame paint(const model::Project& project, const Rect& board, std::uint32_t width, std::uint32_t height, float t) {
        Frame f(width, height, GREY);
        paint::testing::render(*ctx, store, f,
                               [&](paint::Painter& painter) { paint_captions(painter, *ctx, project, board, t); });
        return f;
    }
    float text_width(const std::string& text, float size) {
        return ctx->layout_no_wrap(text, FontId::proportional(size), CAPTION_WHITE)->size.x;
    }
};

TEST(CaptionPainting, KaraokeBoxSitsOnTheAnchorAndLightsTheSpokenWord) {
    Board b;
    const std::string line = "Solar power lights homes";
    const float unit = 0.1f;
    const model::Project project = captioned(VideoShape::Wide, CaptionStyle::Karaoke, line, line_secs(line, unit));
    const Rect board = Rect::from_min_size({40, 30}, {960, 540});
    const CaptionFrame cf = caption_frame(VideoShape::Wide, board);
    const float f = cf.font_size;
    const float text_w = b.text_width(line, f);
    const std::vector<std::string> words = caption_words(line);

    for (std::size_t k : {0u, 1u, 3u}) {
        SCOPED_TRACE(k);
        Frame frame = b.paint(project, board, 1040, 600, time_in_word(line, k, 0.3f, unit));
        if (k == 1) save(frame, "captions_karaoke_wide.png");

        // The box: everything painted lies in it, centred on the anchor, the
        // text's size plus 1.2 F across and 0.6 F down.
        Ink all = ink_of(frame, is_changed);
        EXPECT_NEAR(all.cx(), cf.anchor.x, 1.0f);
        EXPECT_NEAR(all.cy(), cf.anchor.y, 1.0f);
        EXPECT_NEAR(float(all.width()), text_w + 1.2f * f, 2.0f);
        EXPECT_NEAR(float(all.height()), b.ctx->row_height(FontId::proportional(f)) + 0.6f * f, 2.0f);
        EXPECT_GT(ink_of(frame, is_box).count, std::size_t(0.6f * float(all.width() * all.height())));
        // Rounded corners of radius 0.45 F (10 points here).
        EXPECT_FALSE(is_box(frame.at(std::uint32_t(all.x0 + 1), std::uint32_t(all.y0 + 1))));
        EXPECT_FALSE(is_box(frame.at(std::uint32_t(all.x1 - 1), std::uint32_t(all.y1 - 1))));
        EXPECT_TRUE(is_box(frame.at(std::uint32_t(all.x0 + 12), std::uint32_t(all.y0 + 3))));
        EXPECT_TRUE(is_box(frame.at(std::uint32_t(all.x0 + 3), std::uint32_t(all.y0 + 12))));

        // Only the spoken word is lit, where that word stands in the line.
        std::string before;
        for (std::size_t i = 0; i < k; ++i) before += words[i] + " ";
        const float left = cf.anchor.x - text_w * 0.5f + (before.empty() ? 0.0f : b.text_width(before, f));
        const float right = left + b.text_width(words[k], f);
        Ink lit = ink_of(frame, is_highlight);
        ASSERT_GT(lit.count, 20u);
        EXPECT_GE(float(lit.x0), left - 1.0f);
        EXPECT_LE(float(lit.x1), right + 1.0f);
        EXPECT_GT(float(lit.width()), 0.7f * (right - left));
        // The other words stay white on both sides of it.
        Ink white = ink_of(frame, is_white);
        ASSERT_GT(white.count, 20u);
        if (k > 0) {
            EXPECT_LT(float(white.x0), left);
        }
        if (k + 1 < words.size()) {
            EXPECT_GT(float(white.x1), right);
        }
    }
}

TEST(CaptionPainting, KaraokeWrapsALongChunkIntoCentredRowsInOneBox) {
    Board b;
    const std::string line = "Extraordinary photovoltaic installations dramatically reduce household electricity";
    const model::Project project = captioned(VideoShape::Wide, CaptionStyle::Karaoke, line, line_secs(line, 0.1f));
    const Rect board = Rect::from_min_size({10, 10}, {400, 300});
    const CaptionFrame cf = caption_frame(VideoShape::Wide, board);
    const float f = cf.font_size;
    ASSERT_GT(b.text_width(line, f), cf.line_width);  // too long for one row

    Frame frame = b.paint(project, board, 420, 320, time_in_word(line, 0, 0.2f, 0.1f));
    Ink all = ink_of(frame, is_changed);
    EXPECT_NEAR(all.cx(), cf.anchor.x, 1.0f);
    EXPECT_NEAR(all.cy(), cf.anchor.y, 1.0f);
    EXPECT_NEAR(float(all.height()), 2.0f * b.ctx->row_height(FontId::proportional(f)) + 0.6f * f, 2.0f);
    EXPECT_LE(float(all.width()), cf.line_width + 1.2f * f + 1.0f);
    // Each row of text is centred on the anchor.
    const int middle = int(cf.anchor.y);
    auto text = [](Color32 c) { return is_white(c) || is_highlight(c); };
    Ink top = ink_of(frame, text, 0, middle);
    Ink bottom = ink_of(frame, text, middle, INT_MAX);
    ASSERT_GT(top.count, 20u);
    ASSERT_GT(bottom.count, 20u);
    EXPECT_NEAR(top.cx(), cf.anchor.x, 3.0f);
    EXPECT_NEAR(bottom.cx(), cf.anchor.x, 3.0f);
    // The first word is lit, at the start of the top row.
    Ink lit = ink_of(frame, is_highlight);
    EXPECT_LT(lit.y1, middle);
    EXPECT_LE(lit.x0, top.x0 + 1);
}

TEST(CaptionPainting, PopWordsArriveInTheirPlacesAndPopFromSixTenths) {
    Board b;
    const std::string line = "Big bold words";
    const float unit = 0.1f;
    const model::Project project = captioned(VideoShape::Tall, CaptionStyle::Pop, line, line_secs(line, unit));
    const Rect board = Rect::from_min_size({30, 20}, {540, 960});
    const CaptionFrame cf = caption_frame(VideoShape::Tall, board);
    const float k_size = 1.12f * cf.font_size;
    const std::vector<CaptionCell> cells = place_caption_words(*b.ctx, caption_words(line), CaptionStyle::Pop, cf);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].text, "BIG");
    auto paint = [&](std::size_t word, float into) { return b.paint(project, board, 600, 1000, time_in_word(line, word, into, unit)); };

    // The first word alone, lit, in capitals (no descender below "BIG"),
    // outlined in dark without a box.
    Frame first = paint(0, 0.3f);
    Ink lit = ink_of(first, is_highlight);
    ASSERT_GT(lit.count, 20u);
    EXPECT_EQ(ink_of(first, is_white).count, 0u);
    EXPECT_GT(float(lit.height()), 0.6f * k_size);
    EXPECT_LT(float(lit.height()), 0.8f * k_size);
    EXPECT_GT(ink_of(first, is_dark).count, lit.count / 3);
    EXPECT_LT(ink_of(first, is_box).count, lit.count / 4);
    Ink first_all = ink_of(first, is_changed);
    EXPECT_TRUE(cells[0].cell.expand(0.1f * cf.font_size + 2.0f).contains({float(first_all.x0), float(first_all.y0)}));

    // All three words: the earlier ones white, the last lit, none of them moved.
    Frame last = paint(2, 0.3f);
    save(last, "captions_pop_tall.png");
    Ink white = ink_of(last, is_white);
    Ink lit_last = ink_of(last, is_highlight);
    ASSERT_GT(white.count, 20u);
    ASSERT_GT(lit_last.count, 20u);
    EXPECT_GE(float(lit_last.x0), cells[2].cell.min.x - 1.0f);
    EXPECT_LE(float(lit_last.x1), cells[2].cell.max.x + 1.0f);
    EXPECT_LT(float(white.x1), cells[2].cell.min.x);
    EXPECT_EQ(ink_of(last, is_changed).x0, first_all.x0);
    // The whole block is centred on the anchor, with no box behind it.
    Ink all = ink_of(last, is_changed);
    EXPECT_NEAR(all.cx(), cf.anchor.x, 0.1f * cf.font_size + 1.0f);
    EXPECT_NEAR(all.cy(), cf.anchor.y, 0.3f * cf.font_size);
    EXPECT_LT(ink_of(last, is_box).count, std::size_t(0.1f * float(all.width() * all.height())));

    // The second word pops about its cell's centre from 0.6 of its size.
    Ink small = ink_of(paint(1, 0.002f), is_highlight);
    Ink full = ink_of(paint(1, 0.3f), is_highlight);
    ASSERT_GT(small.count, 10u);
    EXPECT_NEAR(float(small.height()) / float(full.height()), 0.6f, 0.07f);
    EXPECT_NEAR(float(small.width()) / float(full.width()), 0.6f, 0.07f);
    EXPECT_NEAR(small.cx(), full.cx(), 1.5f);
    EXPECT_NEAR(small.cy(), full.cy(), 1.5f);
    EXPECT_NEAR(full.cx(), cells[1].cell.center().x, 2.0f);
}

TEST(CaptionPainting, KeywordsShowTheWholeChunkWithTheKeyWordsEnlarged) {
    Board b;
    // "1000" and "hills" are the key words; "All" scores too low.
    const std::string line = "All 1000 hills";
    const model::Project project = captioned(VideoShape::Square, CaptionStyle::Keywords, line, line_secs(line, 0.1f));
    const Rect board = Rect::from_min_size({20, 20}, {720, 720});
    const CaptionFrame cf = caption_frame(VideoShape::Square, board);

    Frame frame = b.paint(project, board, 760, 760, time_in_word(line, 0, 0.1f, 0.1f));
    save(frame, "captions_keywords_square.png");
    Ink white = ink_of(frame, is_white);
    Ink lit = ink_of(frame, is_highlight);
    ASSERT_GT(white.count, 20u);
    ASSERT_GT(lit.count, 20u);
    // Every word shows while the first is spoken; the key words stand right of
    // "All" on one row, 1.3 times as tall ("l" against "l").
    EXPECT_LT(white.x1, lit.x0);
    EXPECT_NEAR(float(lit.height()) / float(white.height()), 1.3f, 0.08f);
    EXPECT_NEAR(float(lit.y0 + lit.y1) * 0.5f, float(white.y0 + white.y1) * 0.5f, 0.15f * cf.font_size);
    // Outlined, without a box.
    EXPECT_GT(ink_of(frame, is_dark).count, white.count / 3);
    Ink all = ink_of(frame, is_changed);
    EXPECT_NEAR(all.cx(), cf.anchor.x, 0.1f * cf.font_size + 1.0f);
    EXPECT_LT(ink_of(frame, is_box).count, std::size_t(0.1f * float(all.width() * all.height())));
}

TEST(CaptionPainting, EveryShapeAndStyleSitsInTheCaptionBand) {
    const std::string line = "Go now";
    for (VideoShape shape : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square}) {
        for (CaptionStyle style : {CaptionStyle::Auto, CaptionStyle::Karaoke, CaptionStyle::Pop, CaptionStyle::Keywords}) {
            SCOPED_TRACE(std::string(model::stored_name(shape)) + " " + std::string(model::stored_name(style)));
            Board b;
            auto frame_size = model::shape_frame_size(shape);
            const Rect board = Rect::from_min_size({17, 11}, {frame_size[0] / 4, frame_size[1] / 4});
            const CaptionFrame cf = caption_frame(shape, board);
            const model::Project project = captioned(shape, style, line, line_secs(line, 0.1f));
            Frame frame = b.paint(project, board, std::uint32_t(board.max.x + 17), std::uint32_t(board.max.y + 11),
                                  time_in_word(line, 1, 0.1f, 0.1f));

            Ink all = ink_of(frame, is_changed);
            ASSERT_GT(all.count, 20u);
            const bool karaoke = effective_caption_style(style, shape) == CaptionStyle::Karaoke;
            EXPECT_NEAR(all.cx(), cf.anchor.x, karaoke ? 1.0f : 0.1f * cf.font_size + 1.0f);
            EXPECT_LE(float(all.y0), cf.anchor.y);
            EXPECT_GE(float(all.y1), cf.anchor.y);
            // Below the part of the frame that framed content keeps to when
            // captions are on, and inside the board.
            const model::SafeArea& safe = model::safe_area(shape, true);
            const float band_top = shape == VideoShape::Wide ? 0.8f : safe.y1;
            EXPECT_GT(float(all.y0), board.min.y + band_top * board.height());
            EXPECT_LT(float(all.y1), board.max.y);
            EXPECT_GT(float(all.x0), board.min.x);
            EXPECT_LT(float(all.x1), board.max.x);
            // Karaoke has its box; the others are outlined words.
            const std::size_t area = std::size_t(all.width() * all.height());
            if (karaoke) {
                EXPECT_GT(ink_of(frame, is_box).count, area / 2);
            } else {
                EXPECT_LT(ink_of(frame, is_box).count, area / 10);
                EXPECT_GT(ink_of(frame, is_dark).count, 10u);
            }
            // "now" is lit, except in Keywords where neither word is a key word.
            Ink lit = ink_of(frame, is_highlight);
            if (style == CaptionStyle::Keywords) {
                EXPECT_EQ(lit.count, 0u);
            } else {
                ASSERT_GT(lit.count, 5u);
                EXPECT_GT(lit.cx(), cf.anchor.x);
            }
        }
    }
}

TEST(CaptionPainting, FollowsTheVoiceEightyMillisecondsAhead) {
    Board b;
    // "Hello you" over 1.2 s: "Hello" for 0.72 s, then "you".
    const model::Project project = captioned(VideoShape::Wide, CaptionStyle::Karaoke, "Hello you", 1.2f);
    const Rect board = Rect::from_min_size({0, 0}, {480, 270});
    const float anchor_x = caption_frame(VideoShape::Wide, board).anchor.x;
    auto lit_at = [&](float t) { return ink_of(b.paint(project, board, 480, 270, t), is_highlight); };

    Ink hello = lit_at(CLIP_START + 0.72f - CAPTION_LEAD_SECS - 0.02f);
    Ink you = lit_at(CLIP_START + 0.72f - CAPTION_LEAD_SECS + 0.02f);
    ASSERT_GT(hello.count, 5u);
    ASSERT_GT(you.count, 5u);
    EXPECT_LT(hello.cx(), anchor_x);
    EXPECT_GT(you.cx(), anchor_x);
    EXPECT_GT(ink_of(b.paint(project, board, 480, 270, CLIP_START - CAPTION_LEAD_SECS + 0.005f), is_changed).count,
              100u);
}

TEST(CaptionPainting, PaintsNothingWithoutASpokenLine) {
    Board b;
    const Rect board = Rect::from_min_size({0, 0}, {480, 270});
    const model::Project project = captioned(VideoShape::Wide, CaptionStyle::Karaoke, "Hello you", 1.2f);
    model::Project off = project;
    off.captions = false;
    model::Project no_clip = project;
    no_clip.elements[0].narration->audio.reset();
    model::Project silent = project;
    silent.elements[0].narration->text = "  ";
    struct Case {
        const char* what;
        const model::Project* project;
        float t;
    } cases[] = {
        {"before the clip's lead", &project, CLIP_START - CAPTION_LEAD_SECS - 0.01f},
        {"after the clip", &project, CLIP_START + 1.2f},
        {"captions off", &off, CLIP_START + 0.3f},
        {"no clip", &no_clip, CLIP_START + 0.3f},
        {"no words", &silent, CLIP_START + 0.3f},
    };
    for (const Case& c : cases) {
        Frame frame = b.paint(*c.project, board, 480, 270, c.t);
        EXPECT_EQ(ink_of(frame, is_changed).count, 0u) << c.what;
    }
}

}  // namespace
}  // namespace ovrane::render
