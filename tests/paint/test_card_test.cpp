// A test card painted through the whole path (painter, tessellation, glyph
// atlas, texture changes, rasteriser) and written as a PNG for people to look
// at, with pixel facts checked at known points.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include <fmt/format.h>

#include "paint_support.hpp"

namespace ovrane::paint {
namespace {

using testing::Frame;

constexpr Color32 PAPER = Color32::from_rgb(246, 243, 236);
constexpr Color32 INK = Color32::from_rgb(30, 34, 48);
constexpr Color32 RED = Color32::from_rgb(214, 64, 52);
constexpr Color32 BLUE = Color32::from_rgb(40, 96, 200);
constexpr Color32 GREEN = Color32::from_rgb(46, 150, 90);
constexpr Color32 GOLD = Color32::from_rgb(240, 180, 40);

bool near(Color32 a, Color32 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// A checker of 2 x 2 texels, tiled.
ColorImage checker_tile() {
    ColorImage img = ColorImage::filled(2, 2, Color32::from_rgb(250, 250, 250));
    img.pixels[1] = img.pixels[2] = Color32::from_rgb(60, 120, 200);
    return img;
}

// Fine rings that shimmer when drawn small without mip levels.
ColorImage rings(std::size_t side) {
    ColorImage img = ColorImage::filled(side, side, Color32::black());
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            float dx = float(x) - float(side) / 2, dy = float(y) - float(side) / 2;
            float r = std::sqrt(dx * dx + dy * dy);
            bool ring = int(r / 2.0f) % 2 == 0;
            auto c = std::uint8_t(80 + 175 * float(x) / float(side));
            img.pixels[y * side + x] = ring ? Color32::from_rgb(c, 40, std::uint8_t(255 - c)) : Color32::white();
        }
    }
    return img;
}

TEST(PaintTestCard, PaintsShapesTextAndTexturesIntoAPng) {
    PaintContext ctx;
    TextureStore store;
    Frame frame(1280, 960, Color32::transparent());

    TextureHandle tile = ctx.load_texture("checker", checker_tile(), TextureOptions::linear_repeat());
    TextureHandle picture = ctx.load_texture("rings", rings(512), TextureOptions::linear());
    Rect big_text_rect;
    Rect tiled = Rect::from_min_size({40, 700}, {252, 126});

    testing::render(ctx, store, frame, [&](Painter& p) {
        p.rect_filled(Rect::from_min_size({0, 0}, {1280, 960}), {}, PAPER);

        // Shapes.
        p.circle_filled({80, 80}, 50, RED);
        p.circle({200, 80}, 40, Color32::from_rgba_unmultiplied(40, 96, 200, 128), Stroke{4, INK});
        p.circle_stroke({300, 80}, 30, Stroke{1.5f, INK});
        p.rect(Rect::from_min_size({360, 30}, {140, 100}), Rounding::same(18), GOLD, Stroke{3, INK});
        p.rect_filled(Rect::from_min_size({520, 30}, {100, 100}), {}, GREEN);
        std::vector<Pos2> hexagon;
        for (int i = 0; i < 6; ++i) {
            float a = float(i) * std::numbers::pi_v<float> / 3.0f;
            hexagon.push_back({700 + 50 * std::cos(a), 80 + 50 * std::sin(a)});
        }
        p.convex_polygon(hexagon, Color32::from_rgba_unmultiplied(214, 64, 52, 160), Stroke{2, INK});
        p.line({{780, 130}, {810, 40}, {840, 130}, {870, 40}, {900, 130}}, Stroke{6, BLUE});
        Mesh fan;
        fan.colored_vertex({1000, 80}, Color32::white());
        for (int i = 0; i <= 24; ++i) {
            float a = float(i) * std::numbers::pi_v<float> / 12.0f;
            Color32 c = i % 3 == 0 ? RED : (i % 3 == 1 ? GREEN : BLUE);
            fan.colored_vertex({1000 + 55 * std::cos(a), 80 + 55 * std::sin(a)}, c);
            if (i > 0) fan.add_triangle(0, std::uint32_t(i), std::uint32_t(i + 1));
        }
        p.mesh(std::move(fan));

        // Strokes of several widths, straight and slanted.
        float widths[] = {0.5f, 1, 2, 3, 5, 8, 13, 21};
        for (int i = 0; i < 8; ++i) {
            float y = 180 + float(i) * 30;
            p.line_segment({40, y}, {440, y}, Stroke{widths[i], INK});
            p.line_segment({480, y - 10}, {880, y + 10}, Stroke{widths[i], RED});
        }
        p.line({{920, 180}, {1240, 180}, {1240, 400}, {920, 400}, {1080, 300}}, Stroke{4, GREEN});

        // Text from 12 to 200 pixels, the two built-in families, symbols and a turn.
        float y = 440;
        for (float size : {12.0f, 16.0f, 20.0f, 28.0f, 40.0f}) {
            Rect r = p.text({40, y}, fmt::format("Clean {} px: the quick brown fox", size), FontId::proportional(size), INK);
            y = r.max.y + 4;
        }
        p.text({40, y}, "Typewriter 0O1lI {}[] -> ok", FontId::monospace(22), BLUE);
        p.text({720, 430}, "Symbols: \u2605 \u2713 \u263A \u2602 \u266B \u2190\u2191\u2192", FontId::proportional(28),
               INK);
        auto turned = ctx.layout_no_wrap("turned text", FontId::proportional(30), RED);
        p.galley({1110, 520}, turned, -0.5f);
        auto big = ctx.layout_no_wrap("Ag", FontId::proportional(200), INK);
        big_text_rect = big->rect().translate({990, 640});
        p.galley(big_text_rect.min, big);
        LayoutJob job;
        job.append("A wrapped paragraph with ", {FontId::proportional(24), INK});
        job.append("coloured", {FontId::proportional(24), RED});
        job.append(" words, centred row by row inside its width.", {FontId::proportional(24), INK});
        job.wrap_width = 360;
        job.halign = Align::Center;
        p.galley({720, 490}, ctx.layout_text(std::move(job)));

        // Textures: a tiled checker and a picture drawn small with mip levels.
        p.image(tile.id(), tiled, Rect::from_min_max({0, 0}, {6, 3}), Color32::white());
        p.image(picture.id(), Rect::from_min_size({330, 690}, {256, 256}), Rect::from_min_max({0, 0}, {1, 1}),
                Color32::white());
        p.image(picture.id(), Rect::from_min_size({610, 690}, {128, 128}), Rect::from_min_max({0, 0}, {1, 1}),
                Color32::white());
        p.image(picture.id(), Rect::from_min_size({760, 690}, {64, 64}), Rect::from_min_max({0, 0}, {1, 1}),
                Color32::white());
        p.image(picture.id(), Rect::from_min_size({610, 850}, {160, 80}), Rect::from_min_max({0.25f, 0.25f}, {0.75f, 0.5f}),
                Color32::from_white_alpha(128));
    });

    std::filesystem::path out = std::filesystem::path(OVRANE_BINARY_DIR) / "paint_test_card.png";
    ASSERT_EQ(testing::write_png(out, frame), "");
    EXPECT_GT(std::filesystem::file_size(out), 10000u);

    // The background fill is opaque from the very first pixel.
    EXPECT_EQ(frame.at(0, 0), PAPER);
    EXPECT_EQ(frame.at(1279, 959), PAPER);
    EXPECT_EQ(frame.at(1270, 140), PAPER);
    // Filled shapes carry their colour inside, and the paper shows outside.
    EXPECT_EQ(frame.at(80, 80), RED);
    EXPECT_EQ(frame.at(80, 34), RED);
    EXPECT_EQ(frame.at(80, 27), PAPER);
    EXPECT_EQ(frame.at(570, 80), GREEN);
    EXPECT_EQ(frame.at(430, 80), GOLD);
    EXPECT_EQ(frame.at(361, 31), PAPER);  // rounded away at the corner
    EXPECT_EQ(frame.at(430, 30), INK);    // on the outline
    // Half-transparent blue over paper inside the stroked circle.
    Color32 over = frame.at(200, 80);
    EXPECT_TRUE(near(over, Color32{uint8_t(over.r), uint8_t(over.g), uint8_t(over.b), 255}, 0));
    EXPECT_LT(over.r, PAPER.r);
    EXPECT_GT(over.b, over.r);
    // Strokes: the 21-pixel line covers its centre row and ten rows either side.
    EXPECT_EQ(frame.at(240, 390), INK);
    EXPECT_EQ(frame.at(240, 380), INK);
    EXPECT_EQ(frame.at(240, 399), INK);
    EXPECT_NE(frame.at(240, 402), INK);
    // A 1-pixel line on a pixel edge shows two half-covered rows.
    Color32 half = frame.at(240, 209);
    EXPECT_TRUE(near(half, Color32{138, 139, 142, 255}, 3)) << int(half.r) << "," << int(half.g) << "," << int(half.b);
    EXPECT_EQ(frame.at(240, 210), half);
    // The big text puts ink inside its galley and nothing right below it.
    int inked = 0;
    for (int y = int(big_text_rect.min.y); y < int(big_text_rect.max.y); ++y)
        for (int x = int(big_text_rect.min.x); x < int(big_text_rect.max.x); ++x) inked += frame.at(x, y) == INK;
    EXPECT_GT(inked, 5000);
    for (int x = int(big_text_rect.min.x); x < int(big_text_rect.max.x); ++x)
        EXPECT_EQ(frame.at(x, int(big_text_rect.max.y) + 25), PAPER);
    // Tiled checker: 21-pixel texels alternate; their middle pixels are exact.
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 6; ++j) {
            Color32 c = frame.at(int(tiled.min.x) + 10 + 21 * i, int(tiled.min.y) + 10 + 21 * j);
            Color32 want = (i + j) % 2 ? Color32::from_rgb(60, 120, 200) : Color32::from_rgb(250, 250, 250);
            EXPECT_TRUE(near(c, want, 2)) << i << "," << j;
        }
    }
    // The picture drawn at an eighth of its size averages its rings: no pure
    // white or ring colour survives in its middle.
    Color32 small = frame.at(792, 722);
    EXPECT_GT(small.g, 100);
    EXPECT_LT(small.g, 200);
    // Every pixel is opaque: nothing was painted transparent over the paper.
    for (std::size_t i = 3; i < frame.rgba.size(); i += 4) ASSERT_EQ(frame.rgba[i], 255);
}

}  // namespace
}  // namespace ovrane::paint
