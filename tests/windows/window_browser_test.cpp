// The real editor window under Xvfb: a screenshot run leaves a 1360x820 PNG
// with the editing screen's panel fills, and writes no autosave.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "../cli/entry_support.hpp"
#include "app/editor_app.hpp"
#include "model/card_templates.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "png_read.hpp"
#include "support/test_files.hpp"
#include "web/browser.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

// Runs the program under a fresh Xvfb server with a screen of `screen` pixels.
platform::Output run_under_xvfb(std::vector<std::string> args, const std::string& screen = "1600x1000") {
    platform::Command command;
    command.program = "xvfb-run";
    command.args = {"-a", "-s", "-screen 0 " + screen + "x24", test::ovrane_binary().string()};
    command.args.insert(command.args.end(), args.begin(), args.end());
    auto run = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = std::chrono::minutes(3)});
    if (!run) {
        ADD_FAILURE() << run.error();
        return {};
    }
    return std::move(*run);
}

std::array<int, 3> rgb_at(const test::RgbaPicture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* px = p.at(x, y);
    return {px[0], px[1], px[2]};
}

TEST(EditorWindow, ScreenshotRunUnderXvfb) {
    test::TempFolder temp;
    const fs::path shot = temp.path / "out" / "s.png";
    const platform::Output run = run_under_xvfb({"--screenshot", shot.string()});
    ASSERT_TRUE(run.success()) << run.err;
    const test::RgbaPicture picture = test::read_png_rgba(test_support::slurp(shot));
    ASSERT_EQ(picture.width, 1360u);
    ASSERT_EQ(picture.height, 820u);
    // The fills of the five areas, sampled away from their contents.
    EXPECT_EQ(rgb_at(picture, 680, 3), (std::array<int, 3>{255, 255, 255})) << "top bar";
    EXPECT_EQ(rgb_at(picture, 680, 816), (std::array<int, 3>{236, 237, 241})) << "shot strip";
    EXPECT_EQ(rgb_at(picture, 3, 400), (std::array<int, 3>{246, 246, 248})) << "left panel";
    EXPECT_EQ(rgb_at(picture, 1356, 400), (std::array<int, 3>{246, 246, 248})) << "right panel";
    const fs::path autosave = fs::path(std::getenv("XDG_DATA_HOME")) / "Ovrane" / "autosave";
    EXPECT_TRUE(!fs::exists(autosave) || fs::is_empty(autosave));

    // The screenshot run selects the second item: its strip tile carries the
    // selected fill and an orange outline, the first tile neither, and the
    // board shows an orange outline around the light bulb (upper right).
    const auto near = [](std::array<int, 3> a, std::array<int, 3> b, int tolerance) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > tolerance) return false;
        return true;
    };
    const std::array<int, 3> orange{232, 112, 46}, selected_fill{253, 232, 218};
    // Columns mostly of the selected fill (anti-aliased orange text on white
    // comes near that colour at single pixels).
    std::uint32_t fill_min_x = 1360, fill_max_x = 0, fill_count = 0;
    for (std::uint32_t x = 0; x < 1360; ++x) {
        std::uint32_t column = 0;
        for (std::uint32_t y = 672; y < 820; ++y) column += near(rgb_at(picture, x, y), selected_fill, 3);
        if (column < 30) continue;
        fill_min_x = std::min(fill_min_x, x);
        fill_max_x = std::max(fill_max_x, x);
        fill_count += column;
    }
    EXPECT_GT(fill_count, 2000u) << "selected tile fill";
    EXPECT_GT(fill_min_x, 134u) << "the first tile is not selected";
    EXPECT_LT(fill_max_x - fill_min_x, 124u) << "one tile only";
    std::uint32_t edge_orange = 0;
    for (std::uint32_t y = 672; y < 820; ++y)
        for (std::uint32_t x = fill_min_x - 3; x <= fill_min_x; ++x) edge_orange += near(rgb_at(picture, x, y), orange, 12);
    EXPECT_GT(edge_orange, 60u) << "orange outline on the tile's left edge";

    const std::uint32_t bx0 = 222, bx1 = 1360 - 272, by0 = 46, by1 = 820 - 150;
    std::uint32_t upper_right = 0, elsewhere = 0;
    for (std::uint32_t y = by0; y < by1; ++y)
        for (std::uint32_t x = bx0; x < bx1; ++x)
            if (near(rgb_at(picture, x, y), orange, 12))
                ++((x > (bx0 + bx1) / 2 && y < (by0 + by1) / 2) ? upper_right : elsewhere);
    EXPECT_GT(upper_right, 300u) << "selection outline, handles and badge around the second item";
    EXPECT_LT(elsewhere, upper_right / 4) << "no other item is outlined";
}

TEST(EditorWindow, OpensWithinAScreenSmallerThanItsDefaultSize) {
    test::TempFolder temp;
    const fs::path shot = temp.path / "small.png";
    const platform::Output run = run_under_xvfb({"--screenshot", shot.string()}, "1100x700");
    ASSERT_TRUE(run.success()) << run.err;
    const test::RgbaPicture picture = test::read_png_rgba(test_support::slurp(shot));
    EXPECT_EQ(picture.width, 1100u);
    EXPECT_EQ(picture.height, 700u);
    // The right panel's fill reaches the window's right edge: nothing of the
    // editor lies beyond the screen.
    EXPECT_EQ(rgb_at(picture, 1096, 400), (std::array<int, 3>{246, 246, 248}));
}

// How far the watch screen's tall frame (in a screenshot of the window) is
// from a still of the same moment 418 pixels wide: the mean difference of all
// pixels, and of the still's ink (pixels well below the board's light paper).
struct FrameDifference {
    double mean = 0.0;
    double on_ink = 0.0;
    std::size_t ink = 0;
};

FrameDifference tall_watch_against_still(const test::RgbaPicture& watch, const test::RgbaPicture& still) {
    // The player's frame: the area above the 54-point bar shrunk by 12, the
    // largest 9:16 rectangle in it, centred: 417.375 × 742 at (471.3125, 12).
    const float frame_x = 471.3125f, frame_y = 12.0f, frame_w = 417.375f;
    double total = 0.0, on_ink = 0.0;
    std::size_t count = 0, ink = 0;
    for (std::uint32_t y = 0; y < still.height; ++y) {
        for (std::uint32_t x = 0; x < still.width; ++x) {
            const auto sx = std::uint32_t(frame_x + (float(x) + 0.5f) * frame_w / float(still.width));
            const auto sy = std::uint32_t(frame_y + float(y));
            const std::uint8_t* s = still.at(x, y);
            const std::uint8_t* w = watch.at(sx, sy);
            double d = 0.0;
            for (int c = 0; c < 3; ++c) d += std::abs(int(s[c]) - int(w[c]));
            d /= 3.0;
            total += d;
            ++count;
            if (s[0] < 190 && s[1] < 190 && s[2] < 190) {
                on_ink += d;
                ++ink;
            }
        }
    }
    return {total / double(count), ink > 0 ? on_ink / double(ink) : 0.0, ink};
}

// The watch screen and the still of one project at one moment, both tall.
struct TallPair {
    test::RgbaPicture watch;
    test::RgbaPicture still;
};

std::optional<TallPair> tall_watch_and_still(const model::Project& p, const std::string& at) {
    test::TempFolder temp;
    const fs::path project = temp.path / "p.strovel";
    test_support::spit(project, model::write_project_pretty(p));
    const fs::path watch = temp.path / "w.png";
    const fs::path still = temp.path / "s.png";
    const platform::Output shown =
        run_under_xvfb({project.string(), "--preview-at", at, "--shape", "tall", "--screenshot", watch.string()});
    if (!shown.success()) {
        ADD_FAILURE() << shown.err;
        return std::nullopt;
    }
    const test::EntryRun made = test::run_ovrane(
        {project.string(), "--still", still.string(), "--preview-at", at, "--shape", "tall", "--quality", "418"});
    if (made.code != 0) {
        ADD_FAILURE() << made.err;
        return std::nullopt;
    }
    TallPair pair{test::read_png_rgba(test_support::slurp(watch)), test::read_png_rgba(test_support::slurp(still))};
    EXPECT_EQ(pair.watch.width, 1360u);
    EXPECT_EQ(pair.still.width, 418u);
    EXPECT_EQ(pair.still.height, 742u);
    if (pair.watch.width != 1360u || pair.still.width != 418u || pair.still.height != 742u) return std::nullopt;
    return pair;
}

// The watch screen's frame against the still of the same moment: a Fade
// item halfway in shows whether premultiplied colours blend as the
// rasteriser blends them.
TEST(EditorWindow, WatchScreenMatchesTheStill) {
    model::Project p = app::starter_project();
    model::Element& first = p.elements[0];
    first.reveal = model::Reveal::Fade;
    first.move_secs = 0.0f;
    first.draw_secs = 2.0f;
    first.pause_secs = 1.0f;
    const std::optional<TallPair> pair = tall_watch_and_still(p, "1");
    ASSERT_TRUE(pair);
    const FrameDifference difference = tall_watch_against_still(pair->watch, pair->still);
    EXPECT_LT(difference.mean, 3.0);
    ASSERT_GT(difference.ink, 200u) << "the half-faded item is on the frame";
    EXPECT_LT(difference.on_ink, 10.0);
}

// A wide card watched tall shows as the still shows it: laid out at the
// narrow cards' width, its words where the still has them.
TEST(EditorWindow, TallWatchScreenShowsAWideCardAsTheStillDoes) {
    if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
    model::Project p = model::default_project();
    model::Card card = *model::new_card_from_template("compare");
    card.animate = false;
    model::Element e = model::new_element(p, model::WebKind{card, 1200.0f, 600.0f, -1.0f, 25.0f}, {0.0f, 0.0f});
    e.reveal = model::Reveal::Instant;
    e.move_secs = 0.0f;
    e.draw_secs = 0.5f;
    e.pause_secs = 2.0f;
    p.elements.push_back(std::move(e));
    const std::optional<TallPair> pair = tall_watch_and_still(p, "1.5");
    ASSERT_TRUE(pair);
    const FrameDifference difference = tall_watch_against_still(pair->watch, pair->still);
    ASSERT_GT(difference.ink, 1000u) << "the card's words are on the frame";
    EXPECT_LT(difference.on_ink, 20.0);
    EXPECT_LT(difference.mean, 4.0);
}

TEST(EditorWindow, NoDisplayIsAnError) {
    const test::EntryRun run = test::run_ovrane({}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
}

}  // namespace
