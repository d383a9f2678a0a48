// Contact sheets of the drawing hand: every look, pen and sleeve, right- and
// left-handed, with shadows, rasterised the way the export paints frames and
// written as PNG files into the build folder for a person to look at. The
// checks read facts off the same pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "model/project.hpp"
#include "render/hand.hpp"
#include "render/hand_gallery.hpp"
#include "render/shaded_hand.hpp"
#include "scene/scene_textures.hpp"
#include "thorvg/engine.hpp"
#include "render/hand_support.hpp"

namespace ovrane::render {
namespace {

using hand_testing::Canvas;
using hand_testing::Image;
using paint::Color32;
using paint::Pos2;

constexpr Color32 BOARD = Color32::from_rgb(250, 248, 242);
constexpr std::uint32_t CELL_W = 190;
constexpr std::uint32_t CELL_H = 160;

constexpr model::Pen PENS[] = {model::Pen::Marker, model::Pen::Pencil, model::Pen::Chalk, model::Pen::BrushPen};
constexpr model::Sleeve SLEEVES[] = {model::Sleeve::BlueShirt, model::Sleeve::WhiteShirt, model::Sleeve::Suit,
                                     model::Sleeve::Hoodie, model::Sleeve::BareArm};

Pos2 cell_tip(bool left) { return {left ? 135.0f : 55.0f, 28.0f}; }

bool is_board(Color32 c) { return c == BOARD; }

// The sheet's columns: the five sleeves right-handed, then left-handed.
struct Column {
    model::Sleeve sleeve;
    bool left;
};
std::vector<Column> columns() {
    std::vector<Column> cols;
    for (const bool left : {false, true})
        for (const auto sleeve : SLEEVES) cols.push_back({sleeve, left});
    return cols;
}

std::filesystem::path sheet_path(const std::string& name) { return std::filesystem::path(OVRANE_BINARY_DIR) / name; }

// Mirrors a cell about the vertical line halfway between the two tips.
Image mirrored(const Image& cell) {
    Image out = cell;
    for (std::uint32_t y = 0; y < cell.height; ++y)
        for (std::uint32_t x = 0; x < cell.width; ++x)
            std::memcpy(&out.rgba[(std::size_t(y) * cell.width + x) * 4],
                        &cell.rgba[(std::size_t(y) * cell.width + (cell.width - 1 - x)) * 4], 4);
    return out;
}

// Pixels that show the board darkened by a black shadow: each channel the
// board's times one factor below 1.
int shadow_pixels(const Image& cell) {
    int n = 0;
    for (std::uint32_t y = 0; y < cell.height; ++y)
        for (std::uint32_t x = 0; x < cell.width; ++x) {
            const Color32 p = cell.at(int(x), int(y));
            const float f = float(p.g) / float(BOARD.g);
            if (!(f > 0.8f && f < 0.99f)) continue;
            n += std::abs(p.r - BOARD.r * f) <= 2.0f && std::abs(p.b - BOARD.b * f) <= 2.0f;
        }
    return n;
}

int differing_pixels(const Image& a, const Image& b, int tolerance) {
    int n = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const Color32 p = a.at(int(x), int(y));
            const Color32 q = b.at(int(x), int(y));
            n += std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance;
        }
    return n;
}

TEST(HandContactSheet, ProceduralLooksInEveryPenAndSleeve) {
    Canvas canvas;
    const float s = 0.42f;
    struct Row {
        model::HandLook look;
        model::Pen pen;
        bool shaded;  // drawn by the shaded painter (Realistic, and the Cartoon preview)
    };
    std::vector<Row> rows;
    for (const auto pen : PENS) rows.push_back({model::HandLook::Classic, pen, false});
    for (const auto pen : PENS) rows.push_back({model::HandLook::Realistic, pen, true});
    for (const auto pen : PENS) rows.push_back({model::HandLook::Cartoon, pen, true});
    const auto cols = columns();
    Image sheet{CELL_W * std::uint32_t(cols.size()), CELL_H * std::uint32_t(rows.size()),
                std::vector<std::uint8_t>(std::size_t(CELL_W) * cols.size() * CELL_H * rows.size() * 4, 255)};

    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<Image> right_cells;
        for (std::size_t c = 0; c < cols.size(); ++c) {
            HandStyle style;
            style.skin = {232, 190, 160};
            style.pen = rows[r].pen;
            style.look = rows[r].look;
            style.sleeve = cols[c].sleeve;
            style.left_handed = cols[c].left;
            style.hand_shadow = true;
            const Pos2 tip = cell_tip(cols[c].left);
            const Image cell = canvas.render(
                [&](paint::Painter& p) {
                    if (rows[r].shaded) {
                        draw_shaded_hand(p, style, tip, s);
                    } else {
                        draw_classic_hand(p, style, tip, s);
                    }
                },
                CELL_W, CELL_H, BOARD);
            hand_testing::blit(sheet, cell, std::uint32_t(c) * CELL_W, std::uint32_t(r) * CELL_H);

            const std::string where = "row " + std::to_string(r) + " column " + std::to_string(c);
            const HandFrame frame = sway_hand_frame(tip, s, 0.0f, cols[c].left);
            // Skin on the palm near the tip.
            const Color32 palm = cell.at(frame.map({150, -26}));
            EXPECT_NEAR(palm.r, 232, 30) << where;
            EXPECT_NEAR(palm.g, 190, 30) << where;
            EXPECT_NEAR(palm.b, 160, 30) << where;
            // The nib touches the board at the tip.
            EXPECT_FALSE(is_board(cell.at(frame.map({4, 0})))) << where;
            // Just beyond the tip, away from the hand, the board shows.
            EXPECT_TRUE(is_board(cell.at(frame.map({-12, 0})))) << where;
            // Shadow: some of the board is darkened, keeping its hue.
            EXPECT_GT(shadow_pixels(cell), 40) << where;
            if (!cols[c].left) {
                right_cells.push_back(cell);
            } else {
                // The left hand is the right hand's mirror image (the tips
                // are placed symmetrically in the cell).
                const Image& right = right_cells[c - std::size(SLEEVES)];
                EXPECT_LT(differing_pixels(cell, mirrored(right), 8), int(CELL_W * CELL_H / 100)) << where;
            }
        }
    }
    ASSERT_TRUE(hand_testing::write_png(sheet_path("hand-contact-sheet-looks.png"), sheet));
}


TEST(HandContactSheet, GalleryPicturesInEverySleeve) {
    ASSERT_TRUE(hand_testing::load_engine());
    Canvas canvas;
    scene::SceneTextures textures;
    const float s = 0.36f;
    const auto cols = columns();
    const std::size_t rows = HAND_GALLERY.size();
    Image sheet{CELL_W * std::uint32_t(cols.size()), CELL_H * std::uint32_t(rows),
                std::vector<std::uint8_t>(std::size_t(CELL_W) * cols.size() * CELL_H * rows * 4, 255)};
    for (std::size_t r = 0; r < rows; ++r) {
        const HandAsset& asset = HAND_GALLERY[r];
        for (std::size_t c = 0; c < cols.size(); ++c) {
            model::Project project;
            project.hand_look = model::HandLook::Asset;
            project.hand_asset = std::string(asset.id);
            project.sleeve = cols[c].sleeve;
            project.left_handed = cols[c].left;
            project.hand_shadow = true;
            // The emoji hands write upwards from their lower left corner, the
            // photo hand downwards from its upper left corner (its arm runs
            // out of the cell).
            const bool photo = !asset.png.empty();
            const Pos2 at = photo ? cell_tip(cols[c].left)
                                  : cell_tip(cols[c].left) + paint::Vec2{cols[c].left ? 20.0f : -20.0f, 90.0f};
            const Image cell = canvas.render(
                [&](paint::Painter& p) { paint_hand(textures, *canvas.ctx, p, project, at, s, 0.0f); }, CELL_W,
                CELL_H, BOARD);
            hand_testing::blit(sheet, cell, std::uint32_t(c) * CELL_W, std::uint32_t(r) * CELL_H);

            const std::string where = std::string(asset.id) + " column " + std::to_string(c);
            ASSERT_FALSE(textures.thorvg_wanted) << where;
            // The picture's pen tip is on the tip: ink there, and ink only
            // on the hand's side of it.
            const float height = 330.0f * asset.scale * s;
            const float side = cols[c].left ? -1.0f : 1.0f;
            const paint::Vec2 along_pen = photo ? paint::Vec2{side * 1.0f, 2.0f} : paint::Vec2{side * 1.0f, -1.0f};
            EXPECT_FALSE(is_board(cell.at(at + along_pen))) << where;
            EXPECT_TRUE(is_board(cell.at(at + paint::Vec2{side * -6.0f, photo ? -4.0f : 4.0f}))) << where;
            if (!asset.png.empty() || cols[c].sleeve == model::Sleeve::BareArm) continue;
            // SVG hands wear the sleeve, drawn from the wrist at the right
            // edge (left edge for a left hand) of the picture.
            const float w = height;
            const float fx = cols[c].left ? 1.0f - asset.tip_x : asset.tip_x;
            const float wrist_x = cols[c].left ? 1.0f - asset.wrist_x : asset.wrist_x;
            // 0.3 picture widths along the band from where it starts.
            const float x = at.x - w * fx + w * wrist_x + side * 0.25f * w;
            const float y = at.y - height * asset.tip_y + height * (asset.sleeve_top + asset.sleeve_bottom) / 2.0f +
                            0.3f * 0.42f * w;
            if (x < 0 || x >= CELL_W || y >= CELL_H) continue;
            const Color32 sleeve = cell.at(Pos2{x, y});
            const Color32 want = cols[c].sleeve == model::Sleeve::BlueShirt    ? Color32::from_rgb(74, 116, 178)
                                 : cols[c].sleeve == model::Sleeve::WhiteShirt ? Color32::from_rgb(240, 242, 246)
                                 : cols[c].sleeve == model::Sleeve::Suit       ? Color32::from_rgb(44, 50, 66)
                                                                               : Color32::from_rgb(124, 128, 136);
            EXPECT_EQ(sleeve, want) << where;
        }
    }
    ASSERT_TRUE(hand_testing::write_png(sheet_path("hand-contact-sheet-pictures.png"), sheet));
}

}  // namespace
}  // namespace ovrane::render
