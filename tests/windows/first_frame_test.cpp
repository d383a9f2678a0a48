// The editor's first frame on a large project: the window's panels show at
// once, with the board's paper and no items yet; the frame asks for the next
// one straight away, and that one fills the board and the shot strip.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "../app/editor_harness.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "support/test_files.hpp"
#include "windows/update.hpp"

namespace {

using namespace ovrane;

model::Project many_items(int count) {
    model::Project p = model::default_project();
    for (int i = 0; i < count; ++i) {
        const model::Pair pos{float((i % 10) * 220 - 1000), float((i / 10) * 160 - 760)};
        p.elements.push_back(i % 2 == 0 ? model::new_element(p, model::DrawingKind{"Light bulb"}, pos)
                                        : model::new_element(p, model::TextKind{fmt::format("Idea {}", i), 40.0f, "Clean"}, pos));
    }
    return p;
}

// Pixels of the board area (between the side panels, under the top bar)
// that differ from the paper.
int ink_on_board(const gui::Harness& harness, const std::vector<std::uint8_t>& pixels, model::Rgb paper) {
    int ink = 0;
    const auto width = std::size_t(harness.width);
    for (std::size_t y = 60; y + 160 < std::size_t(harness.height); y += 2)
        for (std::size_t x = 240; x + 290 < width; x += 2) {
            const std::uint8_t* p = &pixels[(y * width + x) * 4];
            ink += std::abs(p[0] - paper.r) + std::abs(p[1] - paper.g) + std::abs(p[2] - paper.b) > 60;
        }
    return ink;
}

TEST(FirstFrame, ThePanelsShowBeforeTheBoardIsFilledAndTheNextFrameFillsIt) {
    const auto file = test_support::scratch_dir("first-frame") / "Many.strovel";
    const model::Project project = many_items(1000);
    ASSERT_TRUE(platform::write_file_atomic(file, model::write_project_pretty(project)));
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    ASSERT_EQ(editor.app->project.elements.size(), 1000u);
    // The view shows every item, so the filled board has ink in it.
    editor.app->board_zoom = 0.2f;

    editor.frame();
    EXPECT_FALSE(windows::board_filled(*editor.app));
    EXPECT_TRUE(editor.harness.find("✚ Text")) << "the left panel shows";
    EXPECT_TRUE(editor.harness.find("▶ Play")) << "the top bar shows";
    ASSERT_TRUE(editor.harness.ui.viewport.repaint_after);
    EXPECT_EQ(*editor.harness.ui.viewport.repaint_after, 0.0) << "the next frame is asked for at once";
    const model::Rgb paper = editor.app->project.background;
    EXPECT_EQ(ink_on_board(editor.harness, editor.harness.rasterise(), paper), 0) << "the board's paper only";

    editor.frame();
    EXPECT_TRUE(windows::board_filled(*editor.app));
    EXPECT_GT(ink_on_board(editor.harness, editor.harness.rasterise(), paper), 100) << "the items are drawn";
}

}  // namespace
