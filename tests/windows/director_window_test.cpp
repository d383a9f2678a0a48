// The Director window: its contents for a given review, laid out in the
// headless harness, and its actions on the editor's project.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <imgui.h>

#include "app/editor_app.hpp"
#include "app/history.hpp"
#include "director/review.hpp"
#include "app/editor_harness.hpp"
#include "foundation/wrap.hpp"
#include "gui/harness.hpp"
#include "windows/director_window.hpp"
#include "windows/widget_pixels.hpp"
#include "model/timing.hpp"
#include "support/test_files.hpp"
#include "voice/music.hpp"

namespace {

using namespace ovrane;

// The window's contents alone, drawn every frame from `review`.
struct DirectorUnderTest {
    gui::Harness harness;
    gui::AppCallbacks callbacks;
    director::ProductionReview review;
    windows::DirectorRequests requests;

    // The callback captures `this`, so the object must stay where it was built. Requests are
    // emptied at the start of each frame, so a test reads only what the latest frame asked for.
    DirectorUnderTest() {
        callbacks.update = [this](gui::Ui& ui) {
            requests = {};
            // A fixed place and size keep the layout the same from run to run.
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            ImGui::SetNextWindowSize(ImVec2(440, 520));
            ImGui::Begin("director contents");
            windows::director_window_ui(ui, review, requests);
            ImGui::End();
        };
    }
    void frame() { harness.frame(callbacks); }
    bool shows(std::string_view label) const { return harness.find(label) != nullptr; }
    int pixels_of(std::string_view label, ImU32 colour) const {
        return test::pixels_of_colour(harness, label, colour);
    }
};

constexpr ImU32 GREEN = IM_COL32(40, 140, 80, 255);
constexpr ImU32 AMBER = IM_COL32(200, 130, 20, 255);
constexpr ImU32 RED = IM_COL32(190, 50, 40, 255);

// Checks both sides of each limit: 85 is still green and 84 amber, 65 is still amber and 64 red.
// For 84, amber pixels must be found at the label "84" and neither green nor red ones.
TEST(DirectorWindow, ScoreIsDrawnInTheColourOfItsBand) {
    DirectorUnderTest director;
    struct Case {
        std::uint32_t score;
        ImU32 shown, other1, other2;
    };
    for (const Case& c : {Case{100, GREEN, AMBER, RED}, Case{85, GREEN, AMBER, RED}, Case{84, AMBER, GREEN, RED},
                          Case{65, AMBER, GREEN, RED}, Case{64, RED, GREEN, AMBER}, Case{0, RED, GREEN, AMBER}}) {
        director.review.score = c.score;
        director.frame();
        const std::string label = std::to_string(c.score);
        EXPECT_GT(director.pixels_of(label, c.shown), 10) << c.score;
        EXPECT_EQ(director.pixels_of(label, c.other1), 0) << c.score;
        EXPECT_EQ(director.pixels_of(label, c.other2), 0) << c.score;
    }
}

TEST(DirectorWindow, PerfectReviewSaysThereIsNothingToFix) {
    DirectorUnderTest director;
    // The fields are score, length, praise and findings. The length is shown in whole seconds,
    // 42.4 as 42 here and 9.6 as 10 in the next test, so it is rounded and not cut off.
    director.review = {100, 42.4f, {"Every item has time to be read."}, {}};
    director.frame();
    EXPECT_TRUE(director.shows("Production score"));
    EXPECT_TRUE(director.shows("42 s long · 0 things to improve"));
    EXPECT_TRUE(director.shows("✔ Every item has time to be read."));
    EXPECT_TRUE(director.shows("Nothing to fix. Export it!"));
}

TEST(DirectorWindow, FindingCardsOfferButtonsOnlyForItems) {
    DirectorUnderTest director;
    director.review.score = 70;
    director.review.length_secs = 9.6f;
    // Three mixes: a suggestion without an item, an item with a suggestion, and an item without
    // one. Items are counted from zero here but from one on the buttons, so item 3 gives "Show
    // item 4".
    director.review.issues = {
        {director::Severity::High, std::nullopt, "The video is silent.", "Add music.", std::string("Never shown")},
        {director::Severity::Low, 0, "The opening line is plain.", "Ask a question.", std::string("Ever wondered?")},
        {director::Severity::Medium, 3, "Item 4 is too fast.", "Give it more time.", std::nullopt},
    };
    director.frame();
    EXPECT_TRUE(director.shows("10 s long · 3 things to improve"));
    EXPECT_FALSE(director.shows("Nothing to fix. Export it!"));
    for (const char* text : {"The video is silent.", "Add music.", "The opening line is plain.", "Give it more time."})
        EXPECT_TRUE(director.shows(text)) << text;
    // The finding without an item offers nothing, even with a suggestion.
    EXPECT_FALSE(director.shows("Use \"Never shown\""));
    EXPECT_TRUE(director.shows("Use \"Ever wondered?\""));
    EXPECT_TRUE(director.shows("Show item 1"));
    EXPECT_TRUE(director.shows("Show item 4"));

    ASSERT_TRUE(director.harness.click("Show item 4", director.callbacks));
    // The request carries the zero-based index, not the number on the button.
    EXPECT_EQ(director.requests.go_to_item, 3u);
    ASSERT_TRUE(director.harness.click("Use \"Ever wondered?\"", director.callbacks));
    EXPECT_EQ(director.requests.new_opening_line, (std::pair<std::size_t, std::string>{0, "Ever wondered?"}));
    // Both polish buttons fill the same field and differ only in the preset: "Bolder" asks for
    // Bold, the main button for Subtle.
    ASSERT_TRUE(director.harness.click("Bolder", director.callbacks));
    EXPECT_EQ(director.requests.polish, director::CinematicPreset::Bold);
    ASSERT_TRUE(director.harness.click("✨ Make it cinematic", director.callbacks));
    EXPECT_EQ(director.requests.polish, director::CinematicPreset::Subtle);
}

// Goes the whole way through the editor: the review of the project yields the suggestion, the
// click replaces the text, and one undo restores it.
TEST(DirectorWindow, SuggestedOpeningLineIsOneUndoAway) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    std::get<model::TextKind>(a.project.elements[0].kind).text = "How plants grow";
    // Makes the edit above a step of its own, so that the undo at the end stops at "How plants
    // grow" and not at the starter project's text.
    app::commit_undo_step(a);
    a.windows.director = true;
    editor.frame();
    const std::string suggestion = "Ever wondered how plants grow?";
    ASSERT_TRUE(editor.click("Use \"" + suggestion + "\""));
    // Re-wrapped to the old text's line length, 15 characters.
    EXPECT_EQ(std::get<model::TextKind>(a.project.elements[0].kind).text, foundation::rewrap_text(suggestion, 15));
    // With 15 characters to a line, "Ever wondered" takes 13 and adding "how" would make 17; "how
    // plants" takes 10 and adding "grow?" would make 16, so each of these starts a new line.
    EXPECT_EQ(std::get<model::TextKind>(a.project.elements[0].kind).text, "Ever wondered\nhow plants\ngrow?");
    EXPECT_EQ(a.status, "New opening line in place. Undo brings the old one back.");
    app::undo(a);
    EXPECT_EQ(std::get<model::TextKind>(a.project.elements[0].kind).text, "How plants grow");
}

// Hands requests straight to apply_director_requests(), as if the items had changed between the
// review and the click. Neither a wrong kind of item nor an index past the end may alter the
// project or the selection.
TEST(DirectorWindow, ActionsOnItemsThatChanged) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    const model::Project before = model::clone_project(a.project);
    windows::DirectorRequests requests;
    // Item 1 is a drawing: the line changes nothing, the status still says so.
    requests.new_opening_line = std::pair<std::size_t, std::string>{1, "Ever wondered?"};
    requests.go_to_item = 99;  // no such item: ignored
    windows::apply_director_requests(a, editor.harness.ui, requests);
    EXPECT_TRUE(model::projects_equal(a.project, before));
    EXPECT_EQ(a.status, "New opening line in place. Undo brings the old one back.");
    EXPECT_FALSE(a.selection);
}

TEST(DirectorWindow, ShowItemSelectsItAndMovesTheBoardToIt) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    // Gives the item a camera with unusual numbers, so that a board already standing there by
    // chance cannot pass the checks below.
    a.project.elements[2].camera = model::Camera{{321.0f, -45.0f}, 1.25f};
    app::commit_undo_step(a);
    a.windows.director = true;
    editor.frame();
    windows::DirectorRequests requests;
    requests.go_to_item = 2;
    windows::apply_director_requests(a, editor.harness.ui, requests);
    EXPECT_EQ(a.selection, 2u);
    EXPECT_EQ(a.board_center, (model::Pair{321.0f, -45.0f}));
    EXPECT_EQ(a.board_zoom, 1.25f);
    // Without a camera of its own the item's automatic camera frames it.
    requests.go_to_item = 4;
    // The same request object is used again with another index. The automatic camera's exact place
    // is not fixed here, only that the board has left the previous spot and that its zoom lies
    // between 0.25 and 1.5.
    windows::apply_director_requests(a, editor.harness.ui, requests);
    EXPECT_EQ(a.selection, 4u);
    EXPECT_NE(a.board_center, (model::Pair{321.0f, -45.0f}));
    EXPECT_GE(a.board_zoom, 0.25f);
    EXPECT_LE(a.board_zoom, 1.5f);
}

TEST(DirectorWindow, CinematicPolishChangesTheProjectAndPicksMusic) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    a.windows.director = true;
    // Both settings start at values other than the expected ones, so the checks at the end show
    // that the polish has changed them.
    a.music_mood = "Upbeat";
    a.music_model = "other";
    editor.frame();
    // Copied after the first frame, so that only what the click does counts as a change.
    const model::Project before = model::clone_project(a.project);
    ASSERT_TRUE(editor.click("✨ Make it cinematic"));
    EXPECT_FALSE(model::projects_equal(a.project, before));
    ASSERT_TRUE(a.status);
    // The number of changes between the two ends is left open, so the test does not depend on how
    // many the polish finds to make.
    EXPECT_TRUE(a.status->starts_with("Cinematic polish applied (")) << *a.status;
    EXPECT_TRUE(a.status->ends_with(" changes)")) << *a.status;
    // No music and no voice clips: the composer in the corporate mood.
    EXPECT_EQ(a.music_model, "composer");
    EXPECT_EQ(a.music_mood, "Corporate");
    EXPECT_EQ(a.tasks, (std::vector<app::TaskEntry>{{"Making music…", "music"}}));
    // The score and cards follow the changed project in the same window.
    EXPECT_TRUE(editor.harness.find("Production score"));
    EXPECT_TRUE(a.windows.director);
}

// Music the composer made runs as long as the video: when the polish changes
// the video's length it is made again in its own mood. A music file of the
// user's own (no tempo) is left alone.
TEST(DirectorWindow, CinematicPolishMakesComposedMusicAgainAtTheNewLength) {
    const std::filesystem::path dir = test_support::scratch_dir("director-music");
    // Composed once, before the loop, and used by both rounds, so the rounds differ only in
    // whether the project records a tempo for the same file.
    auto made = voice::compose_music("composer", "Playful", "", 10.0f, dir / "music-playful-7");
    ASSERT_TRUE(made) << made.error();
    for (const bool composed : {true, false}) {
        SCOPED_TRACE(composed ? "composed" : "the user's own");
        // A new editor for each round, so that the polish, settings and tasks of the first cannot
        // reach the second.
        test::EditorUnderTest editor;
        app::EditorApp& a = *editor.app;
        a.project.music = made->string();
        // The tempo is what marks music as composed: 124 in the first round, none in the second,
        // where the file counts as the user's own.
        a.project.music_bpm = composed ? std::optional<float>(124.0f) : std::nullopt;
        a.music_mood = "Upbeat";
        a.music_model = "other";
        a.windows.director = true;
        editor.frame();
        const float length_before = model::video_length(a.project);
        ASSERT_TRUE(editor.click("✨ Make it cinematic"));
        // A precondition for the checks below: if the polish left the length as it was, there
        // would be no reason to make the music again and the first round would prove nothing.
        ASSERT_NE(model::video_length(a.project), length_before);
        if (composed) {
            EXPECT_EQ(a.music_model, "composer");
            // The mood has to come from the existing music, since the editor's own setting was
            // "Upbeat".
            EXPECT_EQ(a.music_mood, "Playful");
            EXPECT_EQ(a.tasks, (std::vector<app::TaskEntry>{{"Making music…", "music"}}));
        } else {
            // For the user's own file the model setting stays as it was and no music task is
            // started, although the video's length has changed.
            EXPECT_EQ(a.music_model, "other");
            EXPECT_TRUE(a.tasks.empty());
        }
    }
}

}  // namespace
