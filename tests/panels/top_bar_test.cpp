// The top bar through the headless harness: what is greyed or absent, what
// the buttons and the File menu set, the right-hand group's length, task
// and status, and the length and start-time sums.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "../app/editor_harness.hpp"
#include "app/engine_tasks.hpp"
#include "app/history.hpp"
#include "model/timing.hpp"
#include "panels/top_bar.hpp"

namespace {

using namespace ovrane;

struct TopBar : ::testing::Test, test::EditorUnderTest {
    TopBar() { frame(); }
    bool shown(std::string_view label) const { return harness.find(label) != nullptr; }
    void open_file_menu() {
        ASSERT_TRUE(click("File"));
        frame();
    }
};

TEST(TopBarText, LengthReadsMinutesAndTenthsAndStartTimesSumTheItemsBefore) {
    const std::vector<std::pair<float, std::string>> lengths{
        {65.3f, "⏱ 1:05.3"}, {7.0f, "⏱ 0:07.0"}, {0.0f, "⏱ 0:00.0"}, {-4.0f, "⏱ 0:00.0"},
        {59.96f, "⏱ 1:00.0"}, {3600.0f, "⏱ 60:00.0"}, {std::nanf(""), "⏱ 0:00.0"}};
    for (const auto& [secs, text] : lengths) EXPECT_EQ(panels::length_label(secs), text) << secs;

    model::Project p = app::starter_project();
    for (auto& e : p.elements) {
        e.move_secs = 1.0f;
        e.draw_secs = 2.0f;
        e.pause_secs = 0.5f;
    }
    EXPECT_EQ(panels::selected_start_time(p, 0), 0.0f);
    EXPECT_EQ(panels::selected_start_time(p, 2), 7.0f);
}

TEST_F(TopBar, AnEmptyProjectGreysPlayAndExportButTheMenuStillOpensTheExportWindow) {
    app->project.elements.clear();
    app->undo_snapshot = model::clone_project(app->project);
    frame();
    ASSERT_TRUE(click("▶ Play"));
    ASSERT_TRUE(click("⬇ Export video"));
    ASSERT_TRUE(click("▶ From here"));
    EXPECT_FALSE(app->watching);
    EXPECT_FALSE(app->windows.export_video);
    app->project.end_hold_secs = 0.0f;
    frame();
    EXPECT_TRUE(shown("⏱ 0:00.0"));
    open_file_menu();
    ASSERT_TRUE(click("Export video…"));
    EXPECT_TRUE(app->windows.export_video);
}

// "From here" is greyed while nothing is selected, and the buttons after it
// stand where they stood when a selection makes it live, at the smallest
// window and the default one.
TEST(TopBarPlaces, FromHereIsLiveWithASelectionAndTheButtonsKeepTheirPlaces) {
    for (const auto& [width, height] : {std::pair{960.0f, 600.0f}, std::pair{1360.0f, 820.0f}}) {
        SCOPED_TRACE(std::to_string(int(width)));
        test::EditorUnderTest editor;
        editor.harness.width = width;
        editor.harness.height = height;
        editor.frame();
        ASSERT_TRUE(editor.click("▶ From here"));
        EXPECT_FALSE(editor.app->watching) << "nothing to play from";
        const std::vector<const char*> after{"▶ From here", "⬇ Export video", "🎤 Voice & music", "📋 Templates",
                                             "🎬 Director", "🔌 Agents"};
        std::vector<std::array<float, 4>> unselected;
        for (const char* label : after) unselected.push_back(editor.harness.find(label)->rect);

        editor.app->selection = 0;
        editor.frame();
        for (std::size_t i = 0; i < after.size(); ++i) {
            const gui::WidgetRecord* w = editor.harness.find(after[i]);
            ASSERT_TRUE(w) << after[i];
            EXPECT_EQ(w->rect, unselected[i]) << after[i] << " moved";
        }
        ASSERT_TRUE(editor.click("▶ From here"));
        EXPECT_TRUE(editor.app->watching);
        EXPECT_EQ(editor.app->watch_time, 0.0f);
    }
}

TEST_F(TopBar, UndoIsLiveForAnEditNotYetCommittedAndWindowButtonsOnlyOpen) {
    const model::Project before = model::clone_project(app->project);
    app->project.elements[1].pos[0] += 50.0f;
    ASSERT_TRUE(click("⟲ Undo"));
    EXPECT_TRUE(model::projects_equal(app->project, before));

    for (const char* label : {"🎤 Voice & music", "📋 Templates", "🎬 Director", "🔌 Agents"}) ASSERT_TRUE(click(label));
    EXPECT_TRUE(app->windows.voice_music);
    EXPECT_TRUE(app->windows.templates);
    EXPECT_TRUE(app->windows.director);
    EXPECT_TRUE(app->windows.connect);
}

TEST_F(TopBar, TheFirstTaskAndTheStatusShowAndTheStatusStaysUntilTheNext) {
    app->tasks.push_back({"Making music…", "music"});
    app->tasks.push_back({"Testing this computer…", "device"});
    app::set_status(*app, harness.ui, "Saved pitch.strovel");
    frame(4.9f);
    EXPECT_TRUE(shown("Making music…"));
    EXPECT_TRUE(shown("spinner"));
    EXPECT_FALSE(shown("Testing this computer…"));
    EXPECT_TRUE(shown("Saved pitch.strovel"));
    EXPECT_TRUE(shown("Big ideas") || shown("Untitled animation"));
    frame(0.1f);
    frame(60.0f);
    EXPECT_TRUE(shown("Saved pitch.strovel")) << "kept after its first seconds";
    app::set_status(*app, harness.ui, "Music added");
    frame();
    EXPECT_FALSE(shown("Saved pitch.strovel"));
    EXPECT_TRUE(shown("Music added"));
}

// A status too long for its room in the bar is cut there (whole on hover)
// and shows whole just below the bar, inside the window, over the board:
// still so after its first seconds, where it stood.
TEST_F(TopBar, AStatusCutInTheBarShowsWholeBelowItAndStays) {
    const std::string ready =
        "Your video is ready (31 s). Press Play to watch it. Undo brings your old board back.";
    for (const float width : {960.0f, 1360.0f, 1920.0f}) {
        SCOPED_TRACE(width);
        harness.width = width;
        harness.height = width * 0.6f;
        app::set_status(*app, harness.ui, ready);
        frame();
        frame();
        const gui::WidgetRecord* in_bar = harness.find(ready);
        ASSERT_TRUE(in_bar);
        const gui::WidgetRecord* below = harness.find("whole status");
        if (in_bar->shown.empty()) {
            EXPECT_FALSE(below) << "shown whole in the bar already";
            continue;
        }
        ASSERT_TRUE(below);
        EXPECT_GE(below->rect[1], in_bar->rect[3]) << "below the bar";
        ASSERT_TRUE(app->board_view);
        EXPECT_GE(below->rect[0], app->board_view->rect.min.x) << "clear of the left panel";
        EXPECT_LE(below->rect[2], app->board_view->rect.max.x) << "clear of the right panel";
        const std::array<float, 4> first = below->rect;
        const std::string cut = in_bar->shown;
        frame(float(app::STATUS_SECS));
        frame(60.0f);
        ASSERT_TRUE(harness.find("whole status")) << "still whole";
        EXPECT_EQ(harness.find("whole status")->rect, first);
        ASSERT_TRUE(harness.find(ready)) << "still in the bar";
        EXPECT_EQ(harness.find(ready)->shown, cut);
    }
}

// A longer status replacing a shorter one (a waiting save and the file
// watch's warning take turns) shows whole below the bar in its first frame:
// the box is sized to the text it shows, not to the one before.
TEST_F(TopBar, AStatusBelowTheBarFitsItsBoxInItsFirstFrame) {
    harness.width = 960.0f;
    harness.height = 600.0f;
    const std::string shorter = "Another program is writing Talk.strovel; saving again in a moment";
    const std::string longer = "Another program changed the file; saving keeps its changes and yours.";
    for (const auto& [before, after] : {std::pair{shorter, longer}, std::pair{longer, shorter}}) {
        app::set_status(*app, harness.ui, before);
        frame();
        frame();
        app::set_status(*app, harness.ui, after);
        frame();
        const gui::WidgetRecord* below = harness.find("whole status");
        ASSERT_TRUE(below) << after;
        EXPECT_LE(below->rect[2], below->panel[2] + 0.5f) << after;
        EXPECT_LE(below->rect[3], below->panel[3] + 0.5f) << after;
        EXPECT_GE(below->rect[0], below->panel[0] - 0.5f) << after;
    }
}

TEST_F(TopBar, AThorvgRequestWhileTheInstallRunsStartsNothingMore) {
    app->tasks.push_back({"Getting the ThorVG engine…", "thorvg"});
    app->textures.thorvg_wanted = true;
    frame();
    EXPECT_FALSE(app->textures.thorvg_wanted);
    EXPECT_EQ(app->tasks.size(), 1u);
}

}  // namespace

namespace {

// A button's hover text shows under the bar, never over the buttons beside
// it, at the smallest window and the default one.
TEST(TopBarHover, HoverTextsLeaveTheButtonsBesideThemInSight) {
    const std::vector<const char*> row{"⟲ Undo", "▶ Play", "⬇ Export video", "🎤 Voice & music",
                                       "📋 Templates", "🎬 Director", "🔌 Agents"};
    for (const auto& [width, height] : {std::pair{960.0f, 600.0f}, std::pair{1360.0f, 820.0f}}) {
        test::EditorUnderTest editor;
        editor.harness.width = width;
        editor.harness.height = height;
        editor.app->project.elements.front().pos[0] += 5.0f;  // something to undo
        editor.frame();
        editor.frame();
        int tips = 0;
        for (const char* label : row) {
            SCOPED_TRACE(std::string(label) + " at " + std::to_string(int(width)));
            const gui::WidgetRecord* button = editor.harness.find(label);
            ASSERT_TRUE(button);
            editor.harness.mouse = {(button->rect[0] + button->rect[2]) / 2.0f, (button->rect[1] + button->rect[3]) / 2.0f};
            for (int i = 0; i < 3; ++i) editor.frame(0.5f);
            const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            // A whole label needs no hover text (Export video at the default size).
            if (!tip || !tip->Active) continue;
            ++tips;
            for (const char* other : row) {
                const gui::WidgetRecord* w = editor.harness.find(other);
                ASSERT_TRUE(w);
                const bool apart = tip->Pos.x >= w->rect[2] || tip->Pos.x + tip->Size.x <= w->rect[0] ||
                                   tip->Pos.y >= w->rect[3] || tip->Pos.y + tip->Size.y <= w->rect[1];
                EXPECT_TRUE(apart) << "covers " << other;
            }
        }
        EXPECT_GE(tips, 6) << "hover texts shown at " << width;
    }
}

}  // namespace
