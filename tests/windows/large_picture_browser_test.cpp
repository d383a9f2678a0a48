// The real editor window under Xvfb opening a project whose picture item's
// file holds 18000 x 18000 pixels in a few megabytes: the board shows the
// picture, and the editor's memory (with the X server's) stays far below
// what the picture's pixels would take (1.3 GB, more while copied).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../cli/entry_support.hpp"
#include "scene/decode_picture.hpp"
#include "support/capped_run.hpp"
#include "support/large_pictures.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

TEST(EditorWindow, AHugePictureIsShownWithoutTakingItsPixelsMemory) {
    const fs::path dir = test_support::scratch_dir("window-huge-picture");
    const test_support::Rgb green{30, 150, 60}, violet{120, 40, 200};
    ASSERT_TRUE(test_support::write_rows_png(dir / "huge.png", 18000, 18000,
                                             test_support::two_colour_row(18000, green, violet)));
    ASSERT_EQ(test::run_ovrane({"tool", "create_project", "huge.strovel"}, {}, dir).code, 0);
    const test::EntryRun added =
        test::run_ovrane({"tool", "add_image", "huge.strovel", "path=" + (dir / "huge.png").string(), "width=900"},
                         {}, dir);
    ASSERT_EQ(added.code, 0) << added.err;
    const test_support::CappedRun run = test_support::run_capped(
        "xvfb-run",
        {"-a", "-s", "-screen 0 1600x1000x24", test::ovrane_binary().string(), "huge.strovel", "--preview-at", "30",
         "--screenshot", "shot.png"},
        dir, RLIM_INFINITY);
    ASSERT_EQ(run.code, 0) << run.err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (The sanitizers' own memory would be counted too.)
    EXPECT_LT(run.peak_mb, 600.0);
#endif
    const auto shot = scene::decode_picture_file(dir / "shot.png");
    ASSERT_TRUE(shot);
    std::size_t greens = 0, violets = 0;
    for (std::size_t i = 0; i < shot->rgba.size(); i += 4) {
        const auto near = [&](test_support::Rgb c) {
            return std::abs(shot->rgba[i] - c.r) <= 6 && std::abs(shot->rgba[i + 1] - c.g) <= 6 &&
                   std::abs(shot->rgba[i + 2] - c.b) <= 6;
        };
        greens += near(green);
        violets += near(violet);
    }
    EXPECT_GT(greens, 50000u);
    EXPECT_GT(violets, 50000u);
}

}  // namespace
