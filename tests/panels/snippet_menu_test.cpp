// "✚ Add a snippet…": the menu's groups and buttons, and a snippet added as
// a new shot that becomes the selection, with the board moved to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "app/history.hpp"
#include "app/editor_harness.hpp"
#include "model/camera.hpp"
#include "panels/snippet_menu.hpp"
#include "reframe/reframe.hpp"

namespace {

using namespace ovrane;

// The editor with only the menu in a panel of its own.
struct SnippetMenu : ::testing::Test {
    test::EditorUnderTest editor;
    // Bound to the app inside the editor above, so it has to be declared after it: members are set
    // up in the order they are declared.
    app::EditorApp& a = *editor.app;
    void SetUp() override {
        // The usual update is replaced before the first frame, so the other panels are never drawn
        // and no label of theirs can be found in place of the menu's.
        editor.callbacks.update = [this](gui::Ui& ui) {
            ImGui::SetNextWindowPos(ImVec2(0, 46));
            ImGui::SetNextWindowSize(ImVec2(222, 600));
            ImGui::Begin("left panel");
            panels::snippet_menu_ui(a, ui);
            ImGui::End();
        };
        editor.frame();
    }
    float top_of(std::string_view label) const {
        const gui::WidgetRecord* w = editor.harness.find(label);
        // A missing label gives -1, which is also where the order check starts, so an absent entry
        // fails there as surely as one out of place.
        return w ? w->rect[1] : -1.0f;
    }
};

TEST_F(SnippetMenu, GroupsInVideoOrderWithTheirSnippets) {
    EXPECT_FALSE(editor.harness.find("Hook question"));
    ASSERT_TRUE(editor.click("✚ Add a snippet…"));
    editor.frame();
    const std::vector<std::string> shown = {
        "OPEN THE VIDEO", "Hook question",  "Promise",      "Meet someone",     "EXPLAIN",
        "Definition",     "Three points",   "Cause and effect", "Before and after", "Myth and fact",
        "Common mistake", "Turning point",  "Steps",        "Compare",          "Timeline",
        "PROVE IT",       "Big number",     "Chart",        "Quote",            "END THE VIDEO",
        "Recap",          "Takeaway",       "Call to action"};
    // Each label must lie strictly below the one before. That checks headings and buttons in a
    // single pass, and two entries on the same row would fail.
    float previous = -1.0f;
    for (const std::string& label : shown) {
        const float top = top_of(label);
        EXPECT_GT(top, previous) << label;
        previous = top;
    }
    const gui::WidgetRecord* menu = editor.harness.find("Hook question");
    ASSERT_TRUE(menu);
    EXPECT_GE(menu->rect[0], 0.0f);
}

TEST_F(SnippetMenu, SnippetOnAnEmptyProjectIsSelectedAndFramed) {
    a.project.elements.clear();
    // Commits the clearing as a step of its own. Without it the clearing and the snippet could
    // merge into one step, and the undo at the end would bring back the starter items instead of
    // an empty board.
    app::commit_undo_step(a);
    const std::size_t undo_depth = a.undo_stack.size();
    ASSERT_TRUE(editor.click("✚ Add a snippet…"));
    editor.frame();
    ASSERT_TRUE(editor.click("Hook question"));
    ASSERT_FALSE(a.project.elements.empty());
    EXPECT_EQ(a.selection, 0u);
    EXPECT_TRUE(a.text_focus_request);
    // The expected view is worked out from the new first element with the app's own text measure,
    // so the board's centre and zoom can be compared exactly.
    const model::Camera view = model::camera_for_element(a.project, 0, reframe::element_measure(*a.gui));
    EXPECT_EQ(a.board_center, view.center);
    EXPECT_EQ(a.board_zoom, view.zoom);
    // The menu closed with the choice.
    editor.frame();
    EXPECT_FALSE(editor.harness.find("Promise"));
    // The whole shot is one undo step.
    EXPECT_EQ(a.undo_stack.size(), undo_depth + 1);
    app::undo(a);
    EXPECT_TRUE(a.project.elements.empty());
}

TEST_F(SnippetMenu, SnippetGoesAfterEverythingOnTheBoard) {
    const std::size_t before = a.project.elements.size();
    // An item in the middle is selected on purpose: the snippet must still go to the end, so the
    // new selection is the old item count, the index of its first element.
    a.selection = 1;
    panels::add_chosen_snippet(a, editor.harness.ui, "takeaway");
    ASSERT_GT(a.project.elements.size(), before);
    EXPECT_EQ(a.selection, before);
}

TEST_F(SnippetMenu, UnknownSnippetOnlySetsTheStatus) {
    const model::Project before = model::clone_project(a.project);
    panels::add_chosen_snippet(a, editor.harness.ui, "no_such_snippet");
    EXPECT_TRUE(model::projects_equal(a.project, before));
    ASSERT_TRUE(a.status);
    // The message for an unknown name lists the ones that exist; finding one of them in it is
    // enough, so its wording can change freely.
    EXPECT_NE(a.status->find("call_to_action"), std::string::npos) << *a.status;
    EXPECT_FALSE(a.selection);
}

}  // namespace
