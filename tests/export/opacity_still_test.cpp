// A PNG of grey levels at opacities 0.1 ... 1.0 placed on a plain white and a
// plain black board and painted by the export's frame renderer: every cell
// must show the straight-alpha blend g × a + board × (1 - a) within two
// levels, as any picture viewer shows the file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "export/export_fixtures.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "scene/scene_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::exporting {
namespace {

namespace fs = std::filesystem;

// Each value is one column. The ends pin the extremes: grey 0 on black and 255 on white must look
// the same at each opacity, while on the other board they cross the whole range.
constexpr std::array<int, 5> GREYS{0, 64, 128, 192, 255};
constexpr int ROWS = 10;  // opacity (row + 1) / 10
constexpr std::uint32_t CELL = 16;
// An opaque red frame one cell wide around the table shows where it landed.
constexpr std::uint32_t COLS_IN = GREYS.size() + 2, ROWS_IN = ROWS + 2;

float opacity_of_row(int row) { return float(row + 1) / 10.0f; }

std::vector<std::uint8_t> framed_table() {
    const std::uint32_t w = COLS_IN * CELL, h = ROWS_IN * CELL;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t col = x / CELL, row = y / CELL;
            std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
            // The border is handled first because for col 0 the unsigned col - 1 below would wrap
            // and index far outside GREYS.
            if (col == 0 || row == 0 || col == COLS_IN - 1 || row == ROWS_IN - 1) {
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
                continue;
            }
            p[0] = p[1] = p[2] = std::uint8_t(GREYS[col - 1]);
            // The colour stays unmultiplied and only alpha carries the opacity, rounded to a byte:
            // 0.5 becomes 128. That rounding can move the blend by up to half a level, which the
            // tolerance has to take in.
            p[3] = std::uint8_t(std::lround(opacity_of_row(int(row) - 1) * 255.0f));
        }
    }
    return rgba;
}

// Texture, vignette, hand and camera movement are switched off because each could change or shift
// the pixels that are compared with the plain blend.
model::Project board_with(const fs::path& png, model::Rgb board) {
    model::Project p = model::default_project();
    p.background = board;
    p.texture = model::BoardTexture::Clean;
    p.vignette = false;
    p.hand = model::Pen::None;
    p.zoom_out_at_end = false;
    p.camera_drift = false;
    p.end_hold_secs = 0.5f;
    model::Element e;
    e.id = 1;
    // 700 × 1200 keeps the 7 : 12 shape of the table, so its cells stay square, 100 units a side.
    e.kind = model::ImageKind{png.string(), 700.0f, 1200.0f};
    e.reveal = model::Reveal::Pop;
    e.draw_secs = 0.2f;
    e.camera = model::Camera{{0.0f, 0.0f}, 1.0f};
    p.elements = {e};
    p.next_id = 2;
    return p;
}

TEST(OpacityStill, APngWithAlphaOnWhiteAndBlackBoards) {
    export_testing::use_built_vector_engine();
    const fs::path png = test_support::scratch_dir("opacity-still") / "table.png";
    ASSERT_TRUE(scene::testing::write_png(png, COLS_IN * CELL, ROWS_IN * CELL, framed_table()));
    for (const int board : {255, 0}) {
        SCOPED_TRACE(board);
        const auto b = std::uint8_t(board);
        const model::Project project = board_with(png, {b, b, b});
        offscreen::FrameRenderer renderer =
            offscreen::new_frame_renderer(model::beat_snapped_copy(project), 720, model::VideoShape::Wide);
        // Taken 0.05 s before the end, when the 0.2 s entrance should be over and the picture at
        // rest.
        const std::vector<std::uint8_t> frame =
            offscreen::run_offscreen_frame(renderer, model::video_length(project) - 0.05f);
        const auto at = [&](std::uint32_t x, std::uint32_t y) { return &frame[(std::size_t(y) * renderer.width + x) * 4]; };
        // The red frame's bounds.
        std::uint32_t x0 = renderer.width, y0 = renderer.height, x1 = 0, y1 = 0;
        // The bounds start inverted, so a frame without red leaves x0 above x1 and the assertion
        // below stops the test before any division or sampling. Greys can't pass the colour test,
        // as their three channels are equal.
        for (std::uint32_t y = 0; y < renderer.height; ++y) {
            for (std::uint32_t x = 0; x < renderer.width; ++x) {
                const std::uint8_t* p = at(x, y);
                if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        }
        ASSERT_LT(x0, x1) << "the picture is not on the frame";
        // x1 and y1 are the last red pixels themselves, hence the + 1. The span covers the border
        // cells too, so it is divided by 7 and 12, not by 5 and 10.
        const float cell_w = float(x1 + 1 - x0) / float(COLS_IN), cell_h = float(y1 + 1 - y0) / float(ROWS_IN);
        ASSERT_GT(cell_w, 8.0f);
        ASSERT_GT(cell_h, 8.0f);
        std::string off;
        for (int row = 0; row < ROWS; ++row) {
            for (std::size_t col = 0; col < GREYS.size(); ++col) {
                const float a = opacity_of_row(row);
                const float want = float(GREYS[col]) * a + float(board) * (1.0f - a);
                // Of the 1.5 cells, one skips the red border and the half reaches the cell's
                // centre, away from edges where scaling mixes neighbours.
                const std::uint8_t* p = at(x0 + std::uint32_t((float(col) + 1.5f) * cell_w),
                                           y0 + std::uint32_t((float(row) + 1.5f) * cell_h));
                // One channel is enough for a grey. For example, 64 at 0.5 on white must give 32 +
                // 127.5 = 159.5.
                if (std::abs(float(p[1]) - want) > 2.0f) {
                    off += fmt::format("grey {} at {:.1f}: {}, straight alpha {:.1f}\n", GREYS[col], a, p[1], want);
                }
            }
        }
        // Misses are gathered as text so that a failing run lists each wrong cell of this board,
        // not just the first.
        EXPECT_EQ(off, "");
    }
}

}  // namespace
}  // namespace ovrane::exporting
