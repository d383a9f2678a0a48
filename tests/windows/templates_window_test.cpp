// The Templates window in the editor: the list and the form, the shape
// choice, and building a whole video that one undo takes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "app/editor_app.hpp"
#include "app/history.hpp"
#include "app/editor_harness.hpp"
#include "snippets/templates.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/web_test_support.hpp"
#include "windows/templates_window.hpp"
#include "windows/widget_pixels.hpp"

namespace {

using namespace ovrane;

// Pixels of the accent fill that marks a selected entry.
int accent_pixels(const gui::Harness& harness, std::string_view label) {
    return test::pixels_of_colour(harness, label, IM_COL32(232, 112, 46, 255), 4);
}

struct TemplatesWindow : ::testing::Test {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    void SetUp() override {
        a.windows.templates = true;
        editor.frame();
    }
};

TEST_F(TemplatesWindow, OpensOnExplainWithItsExamples) {
    EXPECT_EQ(a.template_id, "explain");
    EXPECT_EQ(a.template_fields, snippets::template_example_fields("explain"));
    for (const snippets::TemplateDef& row : snippets::TEMPLATES) EXPECT_TRUE(editor.harness.find(row.title)) << row.id;
    EXPECT_GT(accent_pixels(editor.harness, "Explain an idea"), 100);
    EXPECT_EQ(accent_pixels(editor.harness, "Quick tips"), 0);
    for (const model::CardField& field : snippets::find_template("explain")->fields)
        EXPECT_TRUE(editor.harness.find("field " + std::string(field.key))) << field.key;
    EXPECT_TRUE(editor.harness.find("✨ Make my video"));
}

TEST_F(TemplatesWindow, ShapeShownIsTheChoiceElseTheProjects) {
    ASSERT_EQ(a.project.shape, model::VideoShape::Wide);
    EXPECT_GT(accent_pixels(editor.harness, "Wide 16:9"), 20);
    EXPECT_EQ(accent_pixels(editor.harness, "Tall 9:16"), 0);
    ASSERT_TRUE(editor.click("Tall 9:16"));
    editor.harness.mouse = {-1.0f, -1.0f};  // not hovering: the selected fill shows
    editor.frame();
    EXPECT_EQ(a.template_shape, model::VideoShape::Tall);
    EXPECT_EQ(a.project.shape, model::VideoShape::Wide);
    EXPECT_GT(accent_pixels(editor.harness, "Tall 9:16"), 20);
    EXPECT_EQ(accent_pixels(editor.harness, "Wide 16:9"), 0);
}

TEST_F(TemplatesWindow, MissingFieldIsAddedEmptyAndShowsItsHint) {
    const model::CardField& field = snippets::find_template("explain")->fields.front();
    a.template_fields.erase(std::string(field.key));
    editor.frame();
    ASSERT_TRUE(a.template_fields.contains(std::string(field.key)));
    EXPECT_EQ(a.template_fields[std::string(field.key)], "");
    ASSERT_FALSE(field.hint.empty());
    EXPECT_TRUE(editor.harness.find("hint " + std::string(field.hint)));
}

TEST_F(TemplatesWindow, PickingATemplateRefillsTheForm) {
    a.template_fields.begin()->second = "my own words";
    ASSERT_TRUE(editor.click("Quick tips"));
    EXPECT_EQ(a.template_id, "tips");
    EXPECT_EQ(a.template_fields, snippets::template_example_fields("tips"));
    // The chosen one again: its edits are replaced by the examples too.
    a.template_fields.begin()->second = "edited again";
    ASSERT_TRUE(editor.click("Quick tips"));
    EXPECT_EQ(a.template_fields, snippets::template_example_fields("tips"));
}

// A browser that cannot start: the cards are laid out at their estimated
// height and the video is built all the same. (A browser an earlier test in
// this process left running would measure them: it goes.)
struct BrokenBrowser {
    web::testing::ScopedEnv browser;
    explicit BrokenBrowser(const std::filesystem::path& home)
        : browser("OVRANE_BROWSER", web::testing::write_script(home / "bin" / "broken-browser", "exit 1\n").string()) {
        web::close_card_engine();
        web::FOUND_BROWSER.reset();
    }
    ~BrokenBrowser() { web::FOUND_BROWSER.reset(); }
};

TEST_F(TemplatesWindow, BuildReplacesTheBoardAndOneUndoBringsItBack) {
    const BrokenBrowser broken(std::getenv("HOME"));
    a.project.music_volume = 0.3f;
    app::commit_undo_step(a);
    a.selection = 1;
    const model::Project before = model::clone_project(a.project);
    ASSERT_TRUE(editor.click("Tall 9:16"));
    ASSERT_TRUE(editor.click("✨ Make my video"));
    EXPECT_FALSE(a.windows.templates);
    EXPECT_FALSE(a.selection);
    EXPECT_EQ(a.project.shape, model::VideoShape::Tall);
    EXPECT_EQ(a.project.music_volume, 0.3f);
    EXPECT_GT(a.project.elements.size(), 3u);
    const auto card = std::find_if(a.project.elements.begin(), a.project.elements.end(), [](const model::Element& e) {
        return std::holds_alternative<model::WebKind>(e.kind);
    });
    ASSERT_NE(card, a.project.elements.end());
    EXPECT_FLOAT_EQ(std::get<model::WebKind>(card->kind).h, 0.7f * 560.0f);
    ASSERT_TRUE(a.status);
    EXPECT_TRUE(a.status->starts_with("Your video is ready (")) << *a.status;
    EXPECT_TRUE(a.status->ends_with(" s). Press Play to watch it. Undo brings your old board back.")) << *a.status;
    app::undo(a);
    EXPECT_TRUE(model::projects_equal(a.project, before));
}

TEST_F(TemplatesWindow, FailedBuildKeepsTheProjectAndClosesTheWindow) {
    const model::Project before = model::clone_project(a.project);
    a.template_id = "no_such_template";
    windows::TemplatesRequests requests;
    requests.build = true;
    windows::apply_templates_requests(a, editor.harness.ui, requests);
    EXPECT_TRUE(model::projects_equal(a.project, before));
    EXPECT_FALSE(a.windows.templates);
    ASSERT_TRUE(a.status);
    EXPECT_NE(a.status->find("no_such_template"), std::string::npos) << *a.status;
}

// The view framed the old board; the new video is shown whole at once.
TEST_F(TemplatesWindow, MakeMyVideoRefitsTheBoard) {
    const BrokenBrowser broken(std::getenv("HOME"));
    a.board_center = {5000.0f, 4000.0f};
    a.board_zoom = 6.0f;
    ASSERT_TRUE(editor.click("Tall 9:16"));
    ASSERT_TRUE(editor.click("✨ Make my video"));
    ASSERT_EQ(a.project.shape, model::VideoShape::Tall);
    ASSERT_TRUE(a.status);
    ASSERT_TRUE(a.status->starts_with("Your video is ready (")) << *a.status;
    editor.frame();
    EXPECT_TRUE(a.board_fitted);
    const render::BoardView& view = *a.board_view;
    ASSERT_GT(a.project.elements.size(), 1u);
    for (const model::Element& e : a.project.elements)
        EXPECT_TRUE(view.rect.contains(view.to_screen(e.pos))) << e.id;
    EXPECT_LT(a.board_zoom, 6.0f);
}

}  // namespace

namespace {

// Before the click, beside "✨ Make my video", the window says that the video
// replaces the board and that Undo brings it back: whole, inside the window,
// at the smallest window and the default one.
TEST(TemplatesWindowWords, TheMakeButtonSaysItReplacesTheBoardBeforeTheClick) {
    for (const auto& [width, height] : {std::pair{960.0f, 600.0f}, std::pair{1360.0f, 820.0f}}) {
        SCOPED_TRACE(std::to_string(int(width)));
        test::EditorUnderTest editor;
        editor.harness.width = width;
        editor.harness.height = height;
        editor.app->windows.templates = true;
        editor.frame();
        editor.frame();
        const gui::WidgetRecord* button = editor.harness.find("✨ Make my video");
        const gui::WidgetRecord* words = editor.harness.find(windows::MAKE_REPLACES_BOARD);
        ASSERT_TRUE(button && words);
        EXPECT_EQ(words->shown, "");
        EXPECT_GE(words->rect[0], button->rect[2]) << "beside the button";
        EXPECT_LT(words->rect[1], button->rect[3]);
        EXPECT_LE(words->rect[2], words->panel[2] + 0.5f);
        EXPECT_LE(words->rect[3], words->panel[3] + 0.5f);
        EXPECT_TRUE(editor.app->windows.templates) << "still open: nothing was built";
    }
}

}  // namespace
