// Keyboard shortcuts: what a frame's presses ask for (and which are taken
// from the frame), and what the editor does with them.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/shortcuts.hpp"
#include "editor_harness.hpp"
#include "gui/widgets.hpp"
#include "model/project.hpp"

namespace {

using namespace ovrane;
using gui::Key;
using gui::KeyPress;

TEST(Shortcuts, ReadingTable) {
    struct Row {
        std::vector<KeyPress> keys;
        bool text_field;
        app::ShortcutRequests expected;
        std::size_t keys_left;
    };
    const KeyPress ctrl_shift_z{Key::Z, true, true}, ctrl_z{Key::Z, true, false}, ctrl_y{Key::Y, true, false};
    const Row rows[] = {
        {{ctrl_shift_z}, false, {.redo = true}, 0},
        {{ctrl_z}, false, {.undo = true}, 0},
        {{ctrl_y}, false, {.redo = true}, 0},
        // Ctrl+Y is left alone when Ctrl+Shift+Z already asked for redo.
        {{ctrl_shift_z, ctrl_y}, false, {.redo = true}, 1},
        {{ctrl_shift_z, ctrl_z}, false, {.redo = true, .undo = true}, 0},
        {{{Key::S, true, false}}, false, {.save = true}, 0},
        {{{Key::Backspace, false, false}}, false, {.remove = true}, 1},
        {{{Key::Delete, true, true}}, false, {.remove = true}, 1},
        {{{Key::D, true, false}}, false, {.duplicate = true}, 0},
        {{{Key::D, false, false}}, false, {}, 1},
        {{{Key::Space, false, true}}, false, {.space = true}, 1},
        {{{Key::Escape, false, false}}, false, {.escape = true}, 1},
        // Typing in a text field: nothing is read and nothing is taken but
        // the save chords.
        {{ctrl_z, {Key::Backspace, false, false}, {Key::Space, false, false}}, true, {}, 3},
        {{{Key::S, true, false}, {Key::D, true, false}}, true, {.save = true}, 1},
        {{{Key::S, true, true}}, true, {.save = true}, 0},
        {{{Key::S, false, false}}, true, {}, 1},
    };
    for (const Row& r : rows) {
        gui::FrameInput input;
        input.keys = r.keys;
        EXPECT_EQ(app::read_shortcuts(input, r.text_field), r.expected) << testing::PrintToString(r.keys.size());
        EXPECT_EQ(input.keys.size(), r.keys_left);
    }
}

struct Editor : test::EditorUnderTest {
    Editor() { frame(); }
    void keys(std::vector<KeyPress> presses) {
        harness.ui.input.keys = std::move(presses);
        frame();
    }
};

TEST(Shortcuts, EditingScreenActions) {
    Editor e;
    app::EditorApp& a = *e.app;
    a.selection = 1;
    const std::uint64_t removed = a.project.elements[1].id;
    e.keys({{Key::Delete}});
    EXPECT_EQ(a.project.elements.size(), 4u);
    EXPECT_EQ(a.selection, std::nullopt);
    e.keys({{Key::Z, true, false}});
    ASSERT_EQ(a.project.elements.size(), 5u);
    EXPECT_EQ(a.project.elements[1].id, removed);
    e.keys({{Key::Z, true, true}});
    EXPECT_EQ(a.project.elements.size(), 4u);
    e.keys({{Key::Y, true, false}});  // nothing left to redo
    EXPECT_EQ(a.project.elements.size(), 4u);

    // A selection past the last item removes nothing and is cleared.
    a.selection = 7;
    e.keys({{Key::Backspace}});
    EXPECT_EQ(a.project.elements.size(), 4u);
    EXPECT_EQ(a.selection, std::nullopt);

    a.selection = 0;
    e.keys({{Key::D, true, false}});
    EXPECT_EQ(a.project.elements.size(), 5u);
    EXPECT_EQ(a.selection, std::optional<std::size_t>(1));
    e.keys({{Key::Escape}});
    EXPECT_EQ(a.selection, std::nullopt);

    // With a prompt pending the presses are dropped.
    a.selection = 0;
    a.pending_prompt = app::PendingAction::Quit;
    e.keys({{Key::D, true, false}, {Key::Delete}});
    EXPECT_EQ(a.project.elements.size(), 5u);
    a.pending_prompt.reset();

    e.keys({{Key::Space}});
    EXPECT_TRUE(a.watching);
    EXPECT_LT(a.watch_time, 0.05f);  // from the start (the clock ran one frame)
    // In watch mode Delete does nothing and Escape leaves.
    e.keys({{Key::Delete}});
    EXPECT_EQ(a.project.elements.size(), 5u);
    e.keys({{Key::Escape}});
    EXPECT_FALSE(a.watching);

    a.project.elements.clear();
    a.selection.reset();
    e.keys({{Key::Space}});
    EXPECT_FALSE(a.watching);
}

}  // namespace

namespace {

bool popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// Escape on an open colour picker closes the picker and nothing else: the
// selection stays, the board colour stays, and the next Escape is the
// editor's again.
TEST(Shortcuts, EscapeOnAColourPickerClosesOnlyThePicker) {
    struct Row {
        std::optional<std::size_t> selection;
        std::string_view section;
        std::string_view button;
    };
    const Row rows[] = {
        {1, "Content", "##ink"},                    // the inspector's ink colour
        {std::nullopt, "Background", "Board colour"},  // the scene settings' board colour
    };
    for (const Row& row : rows) {
        test::EditorUnderTest e;
        app::EditorApp& a = *e.app;
        a.selection = row.selection;
        gui::set_section_open(row.section, true);
        e.frame();
        ASSERT_TRUE(e.click(row.button)) << row.button;
        e.frame();
        ASSERT_TRUE(popup_open()) << row.button;
        const model::Project before = model::clone_project(a.project);
        e.press(Key::Escape);
        e.frame();
        EXPECT_FALSE(popup_open()) << row.button;
        EXPECT_EQ(a.selection, row.selection) << row.button;
        EXPECT_TRUE(model::projects_equal(a.project, before)) << row.button;
        e.press(Key::Escape);
        EXPECT_EQ(a.selection, std::nullopt) << row.button;
    }
}

}  // namespace
