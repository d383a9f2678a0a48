// The toolkit's keyboard activation: Enter on the item that holds the focus
// (the one pressed last) acts as its click, on strip tiles, the board and
// the top bar's buttons.
#include <gtest/gtest.h>

#include "../app/editor_harness.hpp"

namespace {

using namespace ovrane;

struct KeyboardActivation : ::testing::Test, test::EditorUnderTest {
    // The first frame shows the window; the board and the strip fill in on
    // the next.
    KeyboardActivation() {
        frame();
        frame();
    }
};

TEST_F(KeyboardActivation, EnterOnTheFocusedTileOrBoardActsAsItsClick) {
    ASSERT_TRUE(click("tile 3"));
    EXPECT_EQ(app->selection, 2u);
    press(gui::Key::Escape);
    EXPECT_FALSE(app->selection);
    press(gui::Key::Enter);
    EXPECT_EQ(app->selection, 2u);

    // The board, focused by a click on the light bulb: Enter hits at the pointer.
    const render::BoardView view = *app->board_view;
    const paint::Pos2 bulb = view.to_screen(app->project.elements[1].pos);
    harness.mouse = {bulb.x, bulb.y};
    harness.mouse_down = true;
    frame();
    harness.mouse_down = false;
    frame();
    EXPECT_EQ(app->selection, 1u);
    press(gui::Key::Escape);
    EXPECT_FALSE(app->selection);
    press(gui::Key::Enter);
    EXPECT_EQ(app->selection, 1u);

    // A top-bar button keeps the focus its click gave it.
    const model::Project original = model::clone_project(app->project);
    for (float dx : {10.0f, 20.0f}) {
        app->project.elements[0].pos[0] += dx;
        frame();
    }
    ASSERT_EQ(app->undo_stack.size(), 2u);
    ASSERT_TRUE(click("⟲ Undo"));
    EXPECT_EQ(app->undo_stack.size(), 1u);
    press(gui::Key::Enter);
    EXPECT_TRUE(model::projects_equal(app->project, original));
}

}  // namespace
