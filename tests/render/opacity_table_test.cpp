// Grey levels at opacities 0.1 ... 1.0, painted over white and over black the
// ways a user makes them: an item's own opacity, a PNG with alpha, an SVG
// with fill-opacity and a Lottie with layer opacity (on our stand-in engine
// and on real ThorVG). Every cell must come out as the straight-alpha blend
// g × a + background × (1 - a), within two levels, because the rasteriser
// blends the stored bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "render/board_item.hpp"
#include "render/item_support.hpp"
#include "render/picture_item.hpp"
#include "scene/prepare_textures.hpp"
#include "scene/scene_support.hpp"
#include "support/test_files.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/thorvg_support.hpp"

namespace ovrane::render {
namespace {

namespace fs = std::filesystem;
using paint::Color32;
using paint::Rect;

// Draws one grid of five greys by ten opacities through several painting routes and compares the
// centre pixel of each cell with the arithmetic blend. The table builders describe the same grid
// as RGBA bytes, as SVG text and as Lottie text. table_off renders a paint function over two
// backgrounds and hands each frame to cells_off, which writes a line of text per bad cell, so an
// empty string means success and a failing expectation prints the cells. The vector tests run in a
// process of their own, because a loaded engine belongs to the process and decides what is drawn.
constexpr int CELL = 8;
// The two ends matter: black over black and white over white give the same level at each opacity,
// so such a cell only reveals a wrong alpha on the other background.
constexpr std::array<int, 5> GREYS{0, 64, 128, 192, 255};
constexpr int ROWS = 10;  // opacity (row + 1) / 10
// 5 × 8 = 40 pixels wide and 10 × 8 = 80 high, greys across and opacities down.
constexpr std::uint32_t TABLE_W = GREYS.size() * CELL;
constexpr std::uint32_t TABLE_H = ROWS * CELL;

float opacity_of_row(int row) { return float(row + 1) / 10.0f; }

// The cells of `frame` (the table's top-left at the frame's origin) that are
// more than two levels off the straight-alpha blend over `background`.
std::string cells_off(const scene::testing::Frame& frame, int background, const std::string& what) {
    std::string off;
    int worst = 0;
    for (int row = 0; row < ROWS; ++row) {
        for (std::size_t col = 0; col < GREYS.size(); ++col) {
            const float a = opacity_of_row(row);
            // Grey 64 at 0.5 over white wants 32 + 127.5 = 159.5, so a stored 159 or 160 is
            // equally good.
            const float want = float(GREYS[col]) * a + float(background) * (1.0f - a);
            // Samples pixel 4 of the cell's 8, far enough from its edges that linear filtering and
            // edge smoothing do not mix in a neighbour.
            const Color32 got = frame.at(int(col) * CELL + CELL / 2, row * CELL + CELL / 2);
            for (const std::uint8_t channel : {got.r, got.g, got.b}) {
                // The gap is rounded before it is compared, so 2.4 counts as 2 and passes while
                // 2.5 counts as 3 and fails.
                const int miss = int(std::lround(std::abs(float(channel) - want)));
                worst = std::max(worst, miss);
                if (miss > 2) {
                    off += fmt::format("{} over {}: grey {} at {:.1f} gives {}, straight alpha {:.1f}\n", what,
                                       background, GREYS[col], a, channel, want);
                    // Leaves only the channel loop: a cell is reported once, by its first bad
                    // channel, and the remaining cells are still checked.
                    break;
                }
            }
        }
    }
    return off;
}

// The table as straight-alpha RGBA: grey by column, alpha by row.
std::vector<std::uint8_t> table_rgba() {
    std::vector<std::uint8_t> rgba(std::size_t(TABLE_W) * TABLE_H * 4);
    for (std::uint32_t y = 0; y < TABLE_H; ++y) {
        for (std::uint32_t x = 0; x < TABLE_W; ++x) {
            const auto g = std::uint8_t(GREYS[x / CELL]);
            // Rounding costs up to half a level: 0.5 × 255 = 127.5 is stored as 128. The tolerance
            // in cells_off has room for this.
            const auto a = std::uint8_t(std::lround(opacity_of_row(int(y / CELL)) * 255.0f));
            std::uint8_t* p = &rgba[(std::size_t(y) * TABLE_W + x) * 4];
            // The colour bytes keep the full grey whatever the alpha is, which is how PNG defines
            // its pixels. Multiplying them here would darken the cells twice.
            p[0] = p[1] = p[2] = g;
            p[3] = a;
        }
    }
    return rgba;
}

std::string table_svg() {
    // The viewBox has the same size as the picture, so one SVG unit is one table pixel and the
    // cell positions can be written without scaling.
    std::string svg = fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}">)",
                                  TABLE_W, TABLE_H);
    for (int row = 0; row < ROWS; ++row) {
        for (std::size_t col = 0; col < GREYS.size(); ++col) {
            // The raw string needs its own delimiter: the closing bracket and quote of the rgb
            // fill would end a plain raw literal. One decimal is enough to write the ten opacities
            // exactly.
            svg += fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="rgb({},{},{})" fill-opacity="{:.1f}"/>)svg",
                               int(col) * CELL, row * CELL, CELL, CELL, GREYS[col], GREYS[col], GREYS[col],
                               opacity_of_row(row));
        }
    }
    return svg + "</svg>";
}

// One shape layer per cell, a filled square at the layer's own opacity.
std::string table_lottie() {
    std::string layers;
    // Layer indices start at 1 and stay unique. The squares do not overlap, so the stacking order
    // of the layers has no effect on the result.
    int index = 1;
    for (int row = 0; row < ROWS; ++row) {
        for (std::size_t col = 0; col < GREYS.size(); ++col) {
            if (!layers.empty()) layers += ",";
            // Lottie colours run from 0 to 1, so grey 64 is written as about 0.251.
            const float g = float(GREYS[col]) / 255.0f;
            // Doubled braces are literal braces to fmt. The layer's opacity is a percentage, 10
            // for the first row, while the fill inside stays at 100, so only the layer's opacity
            // is tested. A Lottie rectangle is placed by its centre, hence the added half cell:
            // the first square sits at (4, 4) with size 8 × 8.
            layers += fmt::format(
                R"({{"ddd":0,"ind":{},"ty":4,"sr":1,"ks":{{"o":{{"a":0,"k":{}}},"r":{{"a":0,"k":0}},)"
                R"("p":{{"a":0,"k":[0,0,0]}},"a":{{"a":0,"k":[0,0,0]}},"s":{{"a":0,"k":[100,100,100]}}}},"ao":0,)"
                R"("shapes":[{{"ty":"rc","d":1,"p":{{"a":0,"k":[{},{}]}},"s":{{"a":0,"k":[{},{}]}},"r":{{"a":0,"k":0}}}},)"
                R"({{"ty":"fl","c":{{"a":0,"k":[{},{},{},1]}},"o":{{"a":0,"k":100}},"r":1}}],)"
                R"("ip":0,"op":1,"st":0,"bm":0}})",
                index++, (row + 1) * 10, int(col) * CELL + CELL / 2, row * CELL + CELL / 2, CELL, CELL, g, g, g);
        }
    }
    // The animation runs from frame 0 up to, but not including, frame 1, so frame 0 is the whole
    // of it.
    return fmt::format(R"({{"v":"5.5.2","fr":30,"ip":0,"op":1,"w":{},"h":{},"ddd":0,"assets":[],"layers":[{}]}})",
                       TABLE_W, TABLE_H, layers);
}

// Paints with `paint_fn` over white and over black and collects the cells
// that are off.
std::string table_off(scene::testing::Canvas& canvas, const std::function<void(paint::Painter&)>& paint_fn,
                      const std::string& what) {
    std::string off;
    // Both backgrounds are needed. A white cell over white is 255 whatever its alpha is; over
    // black the same cell at 0.1 must drop to 25.5.
    for (const int background : {255, 0}) {
        const auto bg = std::uint8_t(background);
        // The frame is exactly as large as the table, so cells_off can turn a row and column
        // straight into pixel coordinates.
        const scene::testing::Frame frame = canvas.render(paint_fn, TABLE_W, TABLE_H, Color32::from_rgb(bg, bg, bg));
        off += cells_off(frame, background, what);
    }
    return off;
}

Rect table_rect() { return Rect::from_min_size({0.0f, 0.0f}, {float(TABLE_W), float(TABLE_H)}); }

// A finished picture item filling the table.
void paint_whole_picture(paint::Painter& painter, const ItemPaintContext& ctx, const model::Element& element,
                         float opacity, const Rect& rect) {
    // The pose carries the item's own fade. The PNG and vector tests pass 1 here, so their
    // transparency comes from the picture alone.
    ItemPose pose;
    pose.opacity = opacity;
    (void)paint_picture_item(painter, ctx, testing::wide_view(float(TABLE_W), float(TABLE_H)), element, pose, rect,
                             Color32::black(), 1.0f, model::Reveal::Draw, 1.0f, 0.0f);
}

// The vector table drawn by whichever engine this process loaded.
std::string vector_table_off(const fs::path& folder, const std::string& engine) {
    std::string off;
    scene::testing::Canvas canvas;
    scene::SceneTextures textures;
    ItemPaintContext ctx = testing::item_context(canvas.ctx);
    // Serves the frames the painter asks for through the same cache function the picture tests
    // use. Requested sizes go up in steps of 16, so at one pixel per point the 40 × 80 table is
    // asked for at 48 × 80 and scaled onto its rectangle.
    ctx.frame_texture = [&](std::string_view key, std::uint32_t w, std::uint32_t h, float frame) {
        return picture_texture(textures, *canvas.ctx, key, w, h, frame);
    };
    const fs::path svg = folder / "table.svg";
    const fs::path lottie = folder / "table.json";
    thorvg::testing::write_text(svg, table_svg());
    thorvg::testing::write_text(lottie, table_lottie());
    for (const fs::path& path : {svg, lottie}) {
        model::Element element = testing::picture(float(TABLE_W), float(TABLE_H));
        // The last two zeros leave out the frame count and rate, which makes this a still picture:
        // the painter asks for frame 0, the one rendered directly below.
        element.kind = model::VectorKind{path.string(), float(TABLE_W), float(TABLE_H), 0.0f, 0.0f};
        // Asks the engine directly first. Without a frame the painter would draw its placeholder,
        // and the report would list wrong greys instead of the real cause.
        const auto frame = thorvg::render_vector_frame(path, TABLE_W, TABLE_H, 0.0f);
        if (!frame) {
            off += fmt::format("{} drew nothing of {}\n", engine, path.filename().string());
            continue;
        }
        off += table_off(
            canvas, [&](paint::Painter& painter) { paint_whole_picture(painter, ctx, element, 1.0f, table_rect()); },
            fmt::format("{} on {}", path.extension().string(), engine));
    }
    return off;
}

// Covers two routes to a faded item: a texture tinted by the pose's opacity, and a plain fill
// whose colour already contains the opacity.
TEST(OpacityTable, AnItemsOpacityOverWhiteAndBlack) {
    scene::testing::Canvas canvas;
    // A fading picture: one opaque row of the greys, tinted by each row's
    // opacity.
    std::vector<std::uint8_t> row_rgba(std::size_t(TABLE_W) * CELL * 4, 255);
    for (std::size_t i = 0; i < row_rgba.size(); i += 4) {
        // i / 4 is the pixel, the remainder its x, and the division by CELL its column: pixel 53
        // has x = 13, column 1, grey 64. Alpha keeps the 255 the vector was filled with.
        const auto g = std::uint8_t(GREYS[(i / 4) % TABLE_W / CELL]);
        row_rgba[i] = row_rgba[i + 1] = row_rgba[i + 2] = g;
    }
    const paint::TextureHandle grey_row = canvas.ctx->load_texture(
        "greys", paint::ColorImage::from_rgba_unmultiplied(TABLE_W, CELL, row_rgba), paint::TextureOptions::linear());
    ItemPaintContext ctx = testing::item_context(canvas.ctx);
    // Returns the same texture for whatever key is asked, so the element's file name plays no
    // part.
    ctx.picture_lookup = [&](std::string_view) -> std::optional<paint::TextureHandle> { return grey_row; };
    const model::Element element = testing::picture(float(TABLE_W), float(CELL));
    const std::string faded = table_off(
        canvas,
        [&](paint::Painter& painter) {
            // One opaque strip is painted ten times, each time a cell lower and with the next
            // opacity, which builds the whole table from a single texture.
            for (int row = 0; row < ROWS; ++row) {
                paint_whole_picture(painter, ctx, element, opacity_of_row(row),
                                    Rect::from_min_size({0.0f, float(row * CELL)}, {float(TABLE_W), float(CELL)}));
            }
        },
        "faded picture");
    EXPECT_EQ(faded, "");

    // An item's colour at its opacity, as drawings, texts and marks take it.
    const std::string coloured = table_off(
        canvas,
        [&](paint::Painter& painter) {
            for (int row = 0; row < ROWS; ++row) {
                for (std::size_t col = 0; col < GREYS.size(); ++col) {
                    const auto g = std::uint8_t(GREYS[col]);
                    painter.rect_filled(
                        Rect::from_min_size({float(int(col) * CELL), float(row * CELL)}, {float(CELL), float(CELL)}),
                        paint::Rounding::same(0), color_with_opacity({g, g, g}, opacity_of_row(row)));
                }
            }
        },
        "item colour");
    EXPECT_EQ(coloured, "");
}

TEST(OpacityTable, APngWithAlphaOverWhiteAndBlack) {
    const fs::path folder = test_support::scratch_dir("opacity-table-png");
    const fs::path png = folder / "table.png";
    // The file is the point of this test: the pixels pass through PNG encoding, the scene's own
    // loading and the lookup by path before they are painted.
    ASSERT_TRUE(scene::testing::write_png(png, TABLE_W, TABLE_H, table_rgba()));
    scene::testing::Canvas canvas;
    model::Project project = model::default_project();
    model::Element element = testing::picture(float(TABLE_W), float(TABLE_H));
    element.kind = model::ImageKind{png.string(), float(TABLE_W), float(TABLE_H)};
    project.elements = {element};
    scene::SceneTextures textures;
    scene::prepare_scene_textures(textures, canvas.ctx, project);
    // Stops here when the picture did not load, since a placeholder box would otherwise be
    // measured as if it were the table.
    ASSERT_TRUE(lookup_picture_texture(textures, png.string()));
    ItemPaintContext ctx = testing::item_context(canvas.ctx);
    ctx.picture_lookup = [&](std::string_view key) { return lookup_picture_texture(textures, key); };
    EXPECT_EQ(table_off(
                  canvas, [&](paint::Painter& painter) { paint_whole_picture(painter, ctx, element, 1.0f, table_rect()); },
                  "png"),
              "");
}

// GoogleTest runs suites whose name ends in DeathTest before the others, so the child starts
// before the ordinary tests have changed this process.
TEST(OpacityTableDeathTest, AnSvgAndALottieOnOurOwnEngine) {
    const fs::path folder = test_support::scratch_dir("opacity-table-own");
    OVRANE_IN_FRESH_PROCESS({
        thorvg::testing::ChildChecks checks;
        checks.check(scene::testing::load_own_vector_engine(), "our engine loads");
        const std::string off = vector_table_off(folder, "our engine");
        checks.check(off.empty(), off);
        checks.finish();
    });
}

// The engine users install, when the shared build of it is beside the repo.
TEST(OpacityTableDeathTest, AnSvgAndALottieOnThorvg) {
    // lexically_normal removes the parent steps as text, without looking at the disk; whether the
    // library exists is asked next.
    const fs::path thorvg = (fs::path(OVRANE_FIXTURES) / ".." / ".." / ".." / "shared" / "thorvg" / "libthorvg-1.so").lexically_normal();
    if (!fs::exists(thorvg)) GTEST_SKIP() << "no ThorVG at " << thorvg;
    const fs::path folder = test_support::scratch_dir("opacity-table-thorvg");
    // The environment variable is set before the engine starts, so the child is pointed at this
    // library, and availability is checked before the table is painted.
    OVRANE_IN_FRESH_PROCESS({
        thorvg::testing::ChildChecks checks;
        ::setenv("STROV_THORVG", thorvg.c_str(), 1);
        thorvg::thorvg_init_engine();
        checks.check(thorvg::thorvg_available(), "ThorVG loads");
        const std::string off = vector_table_off(folder, "ThorVG");
        checks.check(off.empty(), off);
        checks.finish();
    });
}

}  // namespace
}  // namespace ovrane::render
