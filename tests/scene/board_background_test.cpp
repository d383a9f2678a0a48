// The board's fill, paper grain and vignette.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "scene/board_background.hpp"
#include "scene/scene_support.hpp"

namespace ovrane::scene {
namespace {

using paint::Color32;
using paint::Rect;

TEST(BoardGrain, FollowsTheSeededNoiseExactly) {
    // The generator's first states from the fixed seed, and the values they
    // give.
    GrainRandom random;
    // The value handed out is the state after the step divided by 2^32: 3777279546 / 4294967296 is
    // about 0.8794664. The state is checked as an integer, so a wrong step shows up exactly and
    // not only within float tolerance.
    const float first = random.next();
    EXPECT_EQ(random.state, 3777279546u);
    EXPECT_FLOAT_EQ(first, 0.8794664144515991f);
    (void)random.next();
    EXPECT_EQ(random.state, 2342155435u);
    (void)random.next();
    EXPECT_EQ(random.state, 1692513196u);

    // Pixels worked out by hand from the lattice and the noise, as
    // (colour channel, alpha): white of opacity g premultiplied in sRGB.
    const paint::ColorImage grain = make_board_grain();
    ASSERT_EQ(grain.width(), 256u);
    ASSERT_EQ(grain.height(), 256u);
    struct Case {
        int x, y;
        std::uint8_t c, a;
    };
    // The picks take in two opposite corners of the tile and points between them, so a shifted
    // lattice or swapped axes would show. The colour is the sRGB encoding of the opacity: 170 /
    // 255 is 0.667 in linear light, which encodes to 0.836, or 213.
    for (const Case& k : {Case{0, 0, 213, 170}, Case{1, 0, 206, 158}, Case{17, 3, 88, 25}, Case{128, 128, 92, 27},
                          Case{255, 255, 197, 143}, Case{100, 200, 230, 201}, Case{37, 250, 223, 189},
                          Case{165, 76, 239, 220}}) {
        // Pixels lie row by row, 256 to a row, so (17, 3) is at 3 × 256 + 17 = 785.
        const Color32 px = grain.pixels[std::size_t(k.y) * 256 + std::size_t(k.x)];
        EXPECT_EQ(px, Color32::from_rgba_premultiplied(k.c, k.c, k.c, k.a)) << k.x << "," << k.y;
    }
    // The sum covers the 65536 pixels where the list above samples only eight. The expected total
    // means an average opacity of about 104 out of 255, so a small drift in the noise changes it
    // even if the sampled pixels stay put.
    std::uint64_t alpha_sum = 0;
    for (const Color32& px : grain.pixels) {
        alpha_sum += px.a;
        // Every pixel is white at its own opacity, its colour the sRGB
        // encoding of that opacity.
        const std::uint8_t c = paint::srgb_u8_from_linear(float(px.a) / 255.0f);
        ASSERT_EQ(px, Color32::from_rgba_premultiplied(c, c, c, px.a));
    }
    EXPECT_EQ(alpha_sum, 6823909u);
}

TEST(BoardGrain, IsTheSameImageEveryTime) {
    // Two separate calls must agree, so the generator has to start from its fixed seed in each
    // call and carry no state over from the one before.
    const paint::ColorImage a = make_board_grain();
    const paint::ColorImage b = make_board_grain();
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(BoardGrain, TintFollowsTheBoardStyleAndBrightness) {
    struct Case {
        model::BoardTexture texture;
        model::Rgb background;
        Color32 tint;
    };
    // The light tints follow the same convention as the grain's pixels: white at a low opacity,
    // with the colour channels holding the sRGB encoding of that opacity. That is why they exceed
    // the alpha: 14 / 255 encodes to 66 and 26 / 255 to 90. Black stays 0 at any opacity.
    const Color32 darken = Color32::from_rgba_premultiplied(0, 0, 0, 12);
    const Color32 lighten = Color32::from_rgba_premultiplied(66, 66, 66, 14);
    const Color32 chalk = Color32::from_rgba_premultiplied(90, 90, 90, 26);
    for (const Case& c : {
             Case{model::BoardTexture::Paper, {255, 255, 255}, darken},
             // Brightness exactly 128 is not above it.
             Case{model::BoardTexture::Paper, {128, 128, 128}, lighten},
             Case{model::BoardTexture::Paper, {129, 129, 129}, darken},
             Case{model::BoardTexture::Paper, {20, 40, 30}, lighten},
             // Green weighs most: (0, 255, 0) is 150.45 bright, (255, 0, 0) 76.5.
             Case{model::BoardTexture::Paper, {0, 255, 0}, darken},
             Case{model::BoardTexture::Paper, {255, 0, 0}, lighten},
             Case{model::BoardTexture::Chalk, {255, 255, 255}, chalk},
             Case{model::BoardTexture::Chalk, {30, 50, 40}, chalk},
         }) {
        // Chalk gives one tint for the light and the dark background alike; for Paper the
        // brightness decides, with the switch between 128 and 129.
        EXPECT_EQ(grain_tint(c.texture, c.background), c.tint)
            << int(c.background.r) << "," << int(c.background.g) << "," << int(c.background.b);
    }
}

TEST(BoardGrain, TilesKeepTheirDensityWithAFloor) {
    struct Case {
        float w, h, u, v;
    };
    // The expected repeats fit a tile of 256 points on a board whose shorter side is 1080, scaled
    // with that side. So 1920 / 256 = 7.5 and 1080 / 256 = 4.21875, while 960 × 540 has tiles of
    // 128 and the same repeats. At 270 the tile is 64 points: 270 / 64 = 4.21875 and 480 / 64 =
    // 7.5.
    for (const Case& c : {Case{1920, 1080, 7.5f, 4.21875f}, Case{270, 480, 4.21875f, 7.5f},
                          Case{960, 540, 7.5f, 4.21875f}, Case{1080, 1080, 4.21875f, 4.21875f},
                          // A NaN height leaves the width to size the tiles.
                          Case{1080, NAN, 4.21875f, NAN}}) {
        const paint::Vec2 r = grain_repeat(c.w, c.h);
        EXPECT_FLOAT_EQ(r.x, c.u) << c.w << "x" << c.h;
        // NaN is unequal to itself, so a float comparison could not pass here and the case needs
        // its own check.
        if (std::isnan(c.v)) {
            EXPECT_TRUE(std::isnan(r.y));
        } else {
            EXPECT_FLOAT_EQ(r.y, c.v) << c.w << "x" << c.h;
        }
    }
}

TEST(BoardBackground, FillsAndLaysTheTintedGrainOver) {
    auto ctx = testing::new_context();
    SceneTextures textures;
    const Rect rect = Rect::from_min_size({10, 20}, {1920, 1080});
    // The textures are captured by reference, so the same lambda paints without grain now and with
    // it once board_grain is set below.
    const auto paint = [&](model::BoardTexture texture) {
        return testing::record(*ctx, [&](paint::Painter& p) {
            paint_board_background(textures, texture, {255, 255, 255}, p, rect);
        });
    };
    // Before the grain exists, and on a Clean board: the fill only.
    auto shapes = paint(model::BoardTexture::Paper);
    ASSERT_EQ(shapes.size(), 1u);
    auto fill = std::get<paint::RectShape>(shapes[0].shape);
    EXPECT_EQ(fill.rect, rect);
    EXPECT_EQ(fill.fill, Color32::white());
    EXPECT_TRUE(fill.rounding.is_zero());
    EXPECT_TRUE(fill.stroke.is_empty());

    textures.board_grain = ctx->load_texture("board-grain", make_board_grain(), paint::TextureOptions::linear_repeat());
    // The grain is loaded by now, so the single shape is due to the Clean style and not to a
    // missing texture.
    EXPECT_EQ(paint(model::BoardTexture::Clean).size(), 1u);

    shapes = paint(model::BoardTexture::Paper);
    ASSERT_EQ(shapes.size(), 2u);
    const auto grain = std::get<paint::RectShape>(shapes[1].shape);
    EXPECT_EQ(grain.rect, rect);
    EXPECT_EQ(grain.fill_texture_id, textures.board_grain->id());
    // The coordinates run past 1, so the tiling depends on the texture being loaded with a
    // repeating wrap mode; a clamped one would smear its edge over most of the board.
    EXPECT_EQ(grain.uv, Rect::from_min_max({0, 0}, {7.5f, 4.21875f}));
    EXPECT_EQ(grain.fill, Color32::from_rgba_premultiplied(0, 0, 0, 12));
}

TEST(BoardBackground, GrainTilesAcrossTheBoardOnScreen) {
    testing::Canvas canvas;
    SceneTextures textures;
    textures.board_grain =
        canvas.ctx->load_texture("board-grain", make_board_grain(), paint::TextureOptions::linear_repeat());
    const Rect rect = Rect::from_min_size({0, 0}, {540, 270});
    const auto board = [&](model::BoardTexture texture, model::Rgb bg) {
        return canvas.render([&](paint::Painter& p) { paint_board_background(textures, texture, bg, p, rect); }, 540, 270);
    };
    // 540 × 270 has tiles of 64 points (the floor), so the pattern repeats
    // every 64 pixels across and down.
    const testing::Frame paper = board(model::BoardTexture::Paper, {250, 248, 240});
    // The loops visit 29 rows and 80 columns, 2320 points in all. The shifted partner reaches at
    // most (459, 260), which is still inside the 540 × 270 frame.
    int same = 0;
    int darker = 0;
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 400; x += 5) {
            same += paper.at(x, y) == paper.at(x + 64, y + 64);
            darker += paper.at(x, y).r < 250;
        }
    // Nine in ten points, 2088 of 2320, must match their neighbour one tile away. The margin
    // leaves room for differences in sampling and rounding.
    EXPECT_GT(same, 29 * 80 * 9 / 10);
    EXPECT_GT(darker, 29 * 80 / 2);  // the grain darkens a light board
    for (int x = 0; x < 540; x += 9) ASSERT_EQ(paper.at(x, 100).a, 255);

    // A dark board is lightened, a Clean one left flat.
    const testing::Frame dark = board(model::BoardTexture::Paper, {20, 30, 25});
    EXPECT_GT(dark.count(0, 0, 540, 270, [](Color32 c) { return c.r > 20; }), 540 * 270 / 2);
    const testing::Frame clean = board(model::BoardTexture::Clean, {20, 30, 25});
    EXPECT_EQ(clean.count(0, 0, 540, 270, [](Color32 c) { return c == Color32::from_rgb(20, 30, 25); }), 540 * 270);
}

TEST(Vignette, IsAMeshOfFourTrapezoids) {
    // The inner rectangle is inset by 22% of the width and 20% of the height: 220 of 1000 and 100
    // of 500.
    const paint::Mesh mesh = vignette_mesh(Rect::from_min_max({0, 0}, {1000, 500}));
    ASSERT_EQ(mesh.vertices.size(), 8u);
    ASSERT_EQ(mesh.indices.size(), 24u);
    const paint::Pos2 expected[8] = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}, {220, 100}, {780, 100}, {780, 400}, {220, 400}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(mesh.vertices[i].pos.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(mesh.vertices[i].pos.y, expected[i].y) << i;
        // Vertices 0 to 3 are the outer corners, clockwise from the top left, and 4 to 7 the inner
        // ones in the same order. Only the outer ones are dark, so the shade fades across each
        // trapezoid.
        EXPECT_EQ(mesh.vertices[i].color, i < 4 ? Color32::from_black_alpha(32) : Color32::transparent()) << i;
        EXPECT_EQ(mesh.vertices[i].uv, paint::WHITE_UV);
    }
    // Side i joins outer corners i and n = (i + 1) % 4 to the inner corners n + 4 and i + 4, as
    // triangles (i, n, n + 4) and (i, n + 4, i + 4). The last side wraps round: 3, 0, 4 and 3, 4,
    // 7. No triangle covers the inner rectangle.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7}));
}

TEST(Vignette, DarkensTheEdgesAndLeavesTheMiddleUntouched) {
    testing::Canvas canvas;
    const Color32 board = Color32::from_rgb(200, 200, 200);
    const testing::Frame frame = canvas.render(
        [&](paint::Painter& p) { paint_vignette(p, Rect::from_min_max({0, 0}, {1000, 500})); }, 1000, 500, board);
    // The inner rectangle from (220, 100) to (780, 400) keeps the board.
    EXPECT_EQ(frame.count(221, 101, 779, 399, [&](Color32 c) { return c != board; }), 0);
    // Darkest at the corners, fading toward the inner rectangle.
    const int corner = frame.at(0, 0).r;
    EXPECT_LT(corner, 200);
    // Black at alpha 32 leaves 223 / 255 of the board, so 200 becomes about 174.
    EXPECT_NEAR(corner, 200 * (255 - 32) / 255, 2);
    for (auto [x, y] : {std::pair{999, 0}, std::pair{999, 499}, std::pair{0, 499}}) {
        EXPECT_LE(std::abs(frame.at(x, y).r - corner), 1) << x << "," << y;
    }
    // This point is halfway across the left trapezoid, which is 220 wide at mid height, so it must
    // lie strictly between the corner's shade and the board's.
    EXPECT_GT(frame.at(110, 250).r, corner);
    EXPECT_LT(frame.at(110, 250).r, 200);
    EXPECT_LT(frame.at(50, 250).r, frame.at(150, 250).r);
}

}  // namespace
}  // namespace ovrane::scene
