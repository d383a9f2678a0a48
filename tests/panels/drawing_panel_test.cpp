// The left panel driven through the editor's frame: text, drawings from the
// library, the sample vectors and the library's search and chips.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include <imgui.h>

#include "../app/adding_support.hpp"
#include "app/editor_harness.hpp"
#include "app/history.hpp"
#include "foundation/unicode.hpp"
#include "gui/widgets.hpp"
#include "library/drawing.hpp"
#include "panels/drawing_library.hpp"
#include "panels/board_view.hpp"
#include "panels/drawing_panel.hpp"
#include "panels/sample_files.hpp"
#include "support/test_files.hpp"

namespace ovrane::panels {
namespace {

namespace fs = std::filesystem;

TEST(DrawingPanel, TextGoesAfterTheSelectionAndAsksForFocus) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    a.selection = 2;
    editor.frame();
    ASSERT_TRUE(editor.click("✚ Text"));
    ASSERT_EQ(a.project.elements.size(), 6u);
    EXPECT_EQ(std::get<model::TextKind>(a.project.elements[3].kind), (model::TextKind{"Your words here", 56.0f, "Clean"}));
    EXPECT_EQ(a.selection, std::optional<std::size_t>(3));
    // The inspector takes the request and focuses the text field, which
    // holds the keyboard from the frame after.
    editor.frame();
    editor.frame();
    EXPECT_TRUE(a.text_focus_request || ImGui::GetIO().WantTextInput);
    EXPECT_EQ(a.undo_stack.size(), 1u) << "one undo step";
}

TEST(DrawingPanel, TypingReplacesANewTextsWords) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    editor.frame();
    ASSERT_TRUE(editor.click("✚ Text"));
    const std::size_t index = *a.selection;
    // The inspector asks for the focus; the field holds it from the frame after.
    for (int i = 0; i < 3 && !ImGui::GetIO().WantTextInput; ++i) editor.frame();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    ImGui::GetIO().AddInputCharactersUTF8("Hello");
    editor.frame();
    editor.frame();
    EXPECT_EQ(std::get<model::TextKind>(a.project.elements[index].kind).text, "Hello");
}

// Escape while typing ends the editing and keeps what the board shows: the
// typing is one undo step after the item's own, and the item stays selected.
TEST(DrawingPanel, EscapeWhileTypingKeepsTheWordsAsOneUndoStep) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    editor.frame();
    ASSERT_TRUE(editor.click("✚ Text"));
    const std::size_t index = *a.selection;
    const auto words = [&] { return std::get<model::TextKind>(a.project.elements[index].kind).text; };
    for (int i = 0; i < 3 && !ImGui::GetIO().WantTextInput; ++i) editor.frame();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const std::size_t steps = a.undo_stack.size();
    ImGui::GetIO().AddInputCharactersUTF8("Hello");
    editor.frame();
    ImGui::GetIO().AddInputCharactersUTF8(" world");
    editor.frame();
    ASSERT_EQ(words(), "Hello world");

    editor.press(gui::Key::Escape);
    editor.frame();
    EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "the field let go of the keyboard";
    EXPECT_EQ(words(), "Hello world") << "the typing stays";
    EXPECT_EQ(a.selection, std::optional<std::size_t>(index)) << "Escape only ended the editing";
    EXPECT_EQ(a.undo_stack.size(), steps + 1);

    app::undo(a);
    ASSERT_EQ(a.project.elements.size(), 6u) << "undo takes the typing back, not the item";
    EXPECT_EQ(words(), NEW_TEXT_WORDS);
    app::redo(a);
    EXPECT_EQ(words(), "Hello world");
}

// Whether the view shows the item whole and none of it under the zoom bar.
bool shows_whole_clear_of_the_zoom_bar(const app::EditorApp& a, std::size_t index) {
    const render::BoardView& view = *a.board_view;
    const model::Element& item = a.project.elements[index];
    const model::Pair wh = board_item_size(*a.gui)(item);
    const paint::Pos2 at = view.to_screen(item.pos);
    const float s = view.pixel_scale();
    const paint::Rect box = paint::Rect::from_center_size(at, {wh[0] * s, wh[1] * s});
    const paint::Rect bar = paint::Rect::from_min_size(
        {view.rect.max.x - app::ZOOM_BAR_INSET - app::ZOOM_BAR_SIZE[0],
         view.rect.max.y - app::ZOOM_BAR_INSET - app::ZOOM_BAR_SIZE[1]},
        {app::ZOOM_BAR_SIZE[0], app::ZOOM_BAR_SIZE[1]});
    const bool inside = box.min.x >= view.rect.min.x && box.min.y >= view.rect.min.y &&
                        box.max.x <= view.rect.max.x && box.max.y <= view.rect.max.y;
    const bool under_bar =
        box.max.x > bar.min.x && box.min.x < bar.max.x && box.max.y > bar.min.y && box.min.y < bar.max.y;
    return inside && !under_bar;
}

// Items added from the panel land clear of everything already on the board
// (as the agent tools place them), and the view shows where they went.
TEST(DrawingPanel, NewItemsCoverNothingOnTheBoard) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    editor.frame();
    const auto size = board_item_size(*a.gui);
    const auto covers_nothing = [&](std::size_t index) {
        const model::Element& item = a.project.elements[index];
        const model::Pair wh = size(item);
        for (std::size_t i = 0; i < a.project.elements.size(); ++i) {
            if (i == index) continue;
            const model::Element& other = a.project.elements[i];
            const model::Pair ow = size(other);
            const bool apart = std::fabs(item.pos[0] - other.pos[0]) * 2.0f >= wh[0] + ow[0] ||
                               std::fabs(item.pos[1] - other.pos[1]) * 2.0f >= wh[1] + ow[1];
            if (!apart) return false;
        }
        return true;
    };
    const std::function<void()> adds[] = {
        [&] { ASSERT_TRUE(editor.click("✚ Text")); },
        [&] { ASSERT_TRUE(editor.click("✚ Text")); },
        [&] {
            a.drawing_search = "ROCK";
            editor.frame();
            ASSERT_TRUE(editor.click("Add a rocket to the board"));
        },
        [&] { add_card_from_template(a, "chart"); },
    };
    for (std::size_t k = 0; k < std::size(adds); ++k) {
        const std::size_t before = a.project.elements.size();
        adds[k]();
        ASSERT_EQ(a.project.elements.size(), before + 1) << k;
        editor.frame();
        EXPECT_TRUE(covers_nothing(*a.selection)) << k;
        EXPECT_TRUE(shows_whole_clear_of_the_zoom_bar(a, *a.selection)) << k;
    }
    // On an empty board the first item goes to the middle of the view.
    a.project.elements.clear();
    a.selection.reset();
    a.board_center = {300.0f, -200.0f};
    app::insert_element(a, model::DrawingKind{"Star"}, std::nullopt);
    EXPECT_EQ(a.project.elements[0].pos, (model::Pair{220.0f, -260.0f}));
}

// Drawing after drawing at the smallest window: each shows whole, none of
// it under the zoom bar over the board's corner.
TEST(DrawingPanel, NewDrawingsShowWholeClearOfTheZoomBarAtTheSmallestWindow) {
    test::EditorUnderTest editor;
    editor.harness.width = 960.0f;
    editor.harness.height = 600.0f;
    app::EditorApp& a = *editor.app;
    a.drawing_search = "ROCK";
    editor.frame();
    editor.frame();
    for (int k = 0; k < 6; ++k) {
        ASSERT_TRUE(editor.click("Add a rocket to the board")) << k;
        editor.frame();
        EXPECT_TRUE(shows_whole_clear_of_the_zoom_bar(a, *a.selection)) << k;
    }
}

TEST(DrawingPanel, ALibraryClickAddsTheDrawingAfterTheSelection) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    a.selection = 1;
    a.drawing_search = "ROCK";
    editor.frame();
    ASSERT_TRUE(editor.click("Add a rocket to the board"));
    ASSERT_EQ(a.project.elements.size(), 6u);
    EXPECT_EQ(std::get<model::DrawingKind>(a.project.elements[2].kind).name, "Rocket");
    EXPECT_EQ(a.selection, std::optional<std::size_t>(2));
    EXPECT_FALSE(a.text_focus_request);

    // With nothing selected the drawing goes last.
    a.selection.reset();
    editor.frame();
    ASSERT_TRUE(editor.click("Add a rocket to the board"));
    EXPECT_EQ(a.selection, std::optional<std::size_t>(6));
    EXPECT_EQ(std::get<model::DrawingKind>(a.project.elements[6].kind).name, "Rocket");

    // A chip click chooses the category; a search that only other
    // categories match leaves the grid empty.
    ASSERT_TRUE(editor.click("Nature"));
    EXPECT_EQ(a.drawing_category, "Nature");
    a.drawing_search = "rocket";
    editor.frame();
    EXPECT_TRUE(editor.harness.find("No drawings match."));
    EXPECT_FALSE(editor.harness.find("Add a rocket to the board"));
}

// Wheel notches over the left panel until the widget shows whole inside the
// panel's visible area; false when it never does.
bool wheel_into_view(test::EditorUnderTest& editor, std::string_view label) {
    for (int i = 0; i < 120; ++i) {
        const gui::WidgetRecord* w = editor.harness.find(label);
        if (!w) return false;
        if (w->rect[1] >= w->panel[1] - 0.5f && w->rect[3] <= w->panel[3] + 0.5f) return true;
        editor.harness.mouse = {110.0f, 300.0f};
        editor.harness.wheel = w->rect[1] < w->panel[1] ? 1.0f : -1.0f;
        editor.frame();
    }
    return false;
}

void press_enter(test::EditorUnderTest& editor) {
    constexpr int ENTER = 257;  // the window's own number for the key
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = ENTER;
    io.KeysDown[ENTER] = true;
    editor.frame();
    io.KeysDown[ENTER] = false;
    editor.frame();
}

// The library at the smallest window and the default one, every section
// above it open: the wheel brings a whole row of tiles into view, a click on
// a tile adds its drawing, and a search ended with Enter adds the first
// drawing it found.
TEST(DrawingPanel, TheLibraryIsReachableAtEveryWindowSize) {
    const library::Drawing& first = *matching_drawings("All", "").front();
    const std::string first_tile = "Add a " + foundation::to_lower_full(first.name) + " to the board";
    const std::string search = "🔍 Search " + std::to_string(library::DRAWING_LIBRARY.size()) + " drawings";
    for (const auto& [width, height] : {std::pair{960.0f, 600.0f}, std::pair{1360.0f, 820.0f}}) {
        SCOPED_TRACE(std::to_string(int(width)) + "x" + std::to_string(int(height)));
        test::EditorUnderTest editor;
        editor.harness.width = width;
        editor.harness.height = height;
        app::EditorApp& a = *editor.app;
        gui::set_section_open("Cards", true);
        gui::set_section_open("SVG & Lottie", true);
        editor.frame();
        editor.frame();
        const std::size_t count = a.project.elements.size();

        ASSERT_TRUE(wheel_into_view(editor, first_tile));
        const gui::WidgetRecord& tile = *editor.harness.find(first_tile);
        EXPECT_GE(std::min(tile.rect[3], tile.panel[3]) - std::max(tile.rect[1], tile.panel[1]), 84.0f - 0.5f)
            << "a whole row of tiles shows";
        ASSERT_TRUE(editor.click(first_tile));
        ASSERT_EQ(a.project.elements.size(), count + 1);
        EXPECT_EQ(std::get<model::DrawingKind>(a.project.elements[*a.selection].kind).name, first.name);

        ASSERT_TRUE(wheel_into_view(editor, search));
        ASSERT_TRUE(editor.click(search));
        ASSERT_TRUE(ImGui::GetIO().WantTextInput);
        ImGui::GetIO().AddInputCharactersUTF8("rock");
        editor.frame();
        ASSERT_EQ(a.drawing_search, "rock");
        press_enter(editor);
        ASSERT_EQ(a.project.elements.size(), count + 2);
        EXPECT_EQ(std::get<model::DrawingKind>(a.project.elements[*a.selection].kind).name, "Rocket");
    }
}

TEST(DrawingLibrary, SearchMatchesNamesThenCategories) {
    EXPECT_EQ(library::DRAWING_LIBRARY.size(), 108u);
    const auto all = matching_drawings("All", "");
    EXPECT_EQ(all.size(), 108u);
    // "sym" finds every drawing of Symbols by its category, and names with "sym".
    const auto sym = matching_drawings("All", "sym");
    std::size_t symbols = 0;
    for (const library::Drawing& d : library::DRAWING_LIBRARY) symbols += d.category == "Symbols";
    ASSERT_GT(symbols, 0u);
    EXPECT_GE(sym.size(), symbols);
    for (const library::Drawing* d : sym) {
        const std::string name = foundation::to_lower_full(d->name);
        EXPECT_TRUE(d->category == "Symbols" || name.find("sym") != std::string::npos) << d->name;
    }
    // Exact category bytes; a trailing blank is part of the search.
    EXPECT_TRUE(matching_drawings("nature", "").empty());
    const auto trailing = matching_drawings("All", "rocket ");
    for (const library::Drawing* d : trailing)
        EXPECT_NE(foundation::to_lower_full(d->name).find("rocket "), std::string::npos);
    EXPECT_EQ(drawing_chip_names().size(), 11u);
    EXPECT_EQ(drawing_chip_names().front(), "All");
}

TEST(DrawingPanel, CardsGetTheMostUsedFontAndTheTemplatesWidth) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    a.project.elements.clear();
    a.selection.reset();
    add_card_from_template(a, "chart");
    const auto& card = std::get<model::WebKind>(a.project.elements.back().kind);
    EXPECT_EQ(card.card.template_key, "chart");
    EXPECT_EQ(card.card.font, "") << "no text items: the engine's default font";
    EXPECT_FLOAT_EQ(card.w, 1100.0f);
    EXPECT_FLOAT_EQ(card.h, 605.0f);
    EXPECT_EQ(card.frames, -1.0f);
    EXPECT_EQ(card.fps, 25.0f);
    EXPECT_TRUE(a.text_focus_request);

    for (const char* font : {"Typewriter", "Clean", "Clean"})
        app::insert_element(a, model::TextKind{"x", 40.0f, font}, std::nullopt);
    add_card_from_template(a, "stat");
    EXPECT_EQ(std::get<model::WebKind>(a.project.elements[*a.selection].kind).card.font, "Clean");
    const std::size_t n = a.project.elements.size();
    add_card_from_template(a, "no such template here");
    EXPECT_EQ(a.project.elements.size(), n) << "an unknown key adds nothing";
}

TEST(DrawingPanel, SamplesAreWrittenOnceAndAddVectorItems) {
    ASSERT_TRUE(test::load_own_vector_engine());
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    editor.frame();
    ASSERT_TRUE(editor.click("SVG & Lottie"));
    const fs::path sunrise = samples_dir() / "sunrise.svg";
    ASSERT_TRUE(fs::exists(sunrise));
    ASSERT_TRUE(fs::exists(samples_dir() / "bouncing-ball.json"));

    a.selection.reset();
    ASSERT_TRUE(editor.click("Sunrise (SVG)"));
    const auto& svg = std::get<model::VectorKind>(a.project.elements.back().kind);
    EXPECT_EQ(svg, (model::VectorKind{sunrise.string(), 560.0f, 420.0f, 0.0f, 30.0f}));
    ASSERT_TRUE(editor.click("Bouncing ball (Lottie)"));
    const auto& ball = std::get<model::VectorKind>(a.project.elements.back().kind);
    EXPECT_FLOAT_EQ(ball.w, 560.0f);
    EXPECT_FLOAT_EQ(ball.h, 560.0f);
    EXPECT_GT(ball.frames, 0.0f);
    EXPECT_FLOAT_EQ(ball.fps, 30.0f);
    EXPECT_EQ(a.project.elements.size(), 7u);

    // A deleted sample comes back while the section is open; an edited one stays.
    fs::remove(sunrise);
    test_support::spit(samples_dir() / "bouncing-ball.json", "{}");
    editor.frame();
    EXPECT_TRUE(fs::exists(sunrise));
    EXPECT_EQ(test_support::slurp(samples_dir() / "bouncing-ball.json"), "{}");
}

}  // namespace
}  // namespace ovrane::panels
