// The inspector driven through the real frame update in the headless
// harness: its texts, every control's edit becoming one undo step on
// release, guarded numbers, card facts outside the history, "Edit as HTML"
// and the voice-over made by espeak-ng.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/history.hpp"
#include "app/results.hpp"
#include "gui/widgets.hpp"
#include "app/editor_harness.hpp"
#include "model/card_templates.hpp"
#include "model/project_file.hpp"
#include "panels/inspector.hpp"
#include "support/test_files.hpp"
#include "web/card_store.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;
using model::Element;

// Builds a text element whose slot in the play order is move, draw and pause added together. The
// tests below choose these three numbers so that start times and durations can be worked out by
// hand; the other fields keep their defaults.
Element text_item(float move, float draw, float pause) {
    Element e;
    e.kind = model::TextKind{"Hi", 64, "Clean"};
    e.move_secs = move;
    e.draw_secs = draw;
    e.pause_secs = pause;
    return e;
}

// An item starts where the slots before it end. The slots here are 3.2, 61.84 and 4.1 seconds, so
// the second item starts at 3.2 and the third at 65.04, shown as 1:05.0. Start and duration are
// each rounded for display only, so 61.84 reads as 61.8 but still counts in full towards the next
// start.
TEST(InspectorTexts, StartTimeLine) {
    std::vector<Element> items{text_item(1.0f, 2.0f, 0.2f), text_item(60.0f, 1.84f, 0.0f), text_item(0.5f, 3.0f, 0.6f)};
    EXPECT_EQ(panels::start_time_line(items, 0), "Starts at 0:00.0 and lasts 3.2 s");
    EXPECT_EQ(panels::start_time_line(items, 1), "Starts at 0:03.2 and lasts 61.8 s");
    EXPECT_EQ(panels::start_time_line(items, 2), "Starts at 1:05.0 and lasts 4.1 s");
    // Slots that add up to nothing positive start at zero.
    std::vector<Element> odd{text_item(-5.0f, 0.0f, 0.0f), text_item(0.0f, 1.0f, 0.0f)};
    EXPECT_EQ(panels::start_time_line(odd, 1), "Starts at 0:00.0 and lasts 1.0 s");
    // Rounded to a tenth before the minutes are split off, like every other
    // time the editor shows: never "0:60.0".
    const std::pair<float, std::string_view> near_a_minute[] = {
        {59.96f, "1:00.0"}, {59.94f, "0:59.9"}, {119.97f, "2:00.0"}, {60.04f, "1:00.0"}};
    for (const auto& [before, shown] : near_a_minute) {
        // The first item's draw time is its whole slot, so it is exactly the start of the second
        // item. 59.96 rounds to 60.0 and carries into the minutes, while 59.94 rounds to 59.9 and
        // does not.
        std::vector<Element> two{text_item(0.0f, before, 0.0f), text_item(0.0f, 1.0f, 0.0f)};
        EXPECT_EQ(panels::start_time_line(two, 1), fmt::format("Starts at {} and lasts 1.0 s", shown)) << before;
    }
}

// One element is changed step by step, so each expectation depends on the lines above it. The
// animation summary's 4.1 s is the whole slot, 0.5 + 3.0 + 0.6, not the draw time alone.
TEST(InspectorTexts, TitlesAndSummaries) {
    Element e = text_item(0.5f, 3.0f, 0.6f);
    e.reveal = model::Reveal::WordByWord;
    EXPECT_EQ(panels::inspector_title(e), "Text");
    EXPECT_EQ(panels::animation_summary(e), "Word by word, 4.1 s");
    e.reveal = model::Reveal::MoveIn;
    EXPECT_EQ(panels::animation_summary(e), "From bottom, 4.1 s");

    EXPECT_EQ(panels::voice_summary(e), "None");
    // Text made only of spaces counts as no script. The summary then climbs with what is stored:
    // words without audio give "Script only", and an audio path with a length gives the recorded
    // time, 2.46 rounded to 2.5.
    e.narration = model::Narration{"   ", "system", "", std::nullopt, 0.0f, 0.0f};
    EXPECT_EQ(panels::voice_summary(e), "None") << "blank text";
    e.narration->text = "Hello";
    EXPECT_EQ(panels::voice_summary(e), "Script only");
    e.narration->audio = "/x/narration-1.wav";
    e.narration->secs = 2.46f;
    EXPECT_EQ(panels::voice_summary(e), "2.5 s recorded");

    e.kind = model::ImageKind{"", 10, 10};
    EXPECT_EQ(panels::inspector_title(e), "Picture");
    e.kind = model::VectorKind{"/some/where/logo.svg", 10, 10, 0, 0};
    EXPECT_EQ(panels::inspector_title(e), "logo.svg");
    e.kind = model::DrawingKind{"Light bulb"};
    EXPECT_EQ(panels::inspector_title(e), "Light bulb");
    model::WebKind web;
    // A template key that matches no template must still give a title, so it falls back to the one
    // for hand-written HTML. A project naming an unknown template therefore stays usable in the
    // panel.
    web.card.template_key = "no such template";
    e.kind = web;
    EXPECT_EQ(panels::inspector_title(e), "🌐  Your own HTML");
    web.card.template_key = "chart";
    e.kind = web;
    EXPECT_EQ(panels::inspector_title(e), "📊  Chart");
}

TEST(InspectorTexts, RotationDialAndAnchorArithmetic) {
    const struct {
        float in, out;
    } turns[] = {{170.0f + 90.0f, -100.0f}, {-135.5f - 90.0f, 135.0f}, {-180.0f - 90.0f, 90.0f}, {90.0f + 90.0f, -180.0f},
                 {0.4f, 0.0f}, {-0.5f, -1.0f}, {540.0f, -180.0f}};
    for (const auto& t : turns) EXPECT_EQ(panels::wrapped_rotation(t.in), t.out) << t.in;

    // The arguments are the offset from the dial's centre in screen coordinates, where y grows
    // downwards. Angles therefore run clockwise from the right: straight up is 270 rather than 90,
    // and down to the right is 45.
    EXPECT_EQ(panels::dial_degrees(0.0f, -5.0f), 270.0f) << "straight above";
    EXPECT_EQ(panels::dial_degrees(-5.0f, 0.0f), 180.0f) << "straight left";
    EXPECT_EQ(panels::dial_degrees(3.0f, 3.0f), 45.0f);

    // Points are numbered over a grid of three by three, so 4 is the centre. A small tolerance
    // lights a dot for an anchor 0.005 away from it, but an anchor between the dots or outside the
    // 0 to 1 range lights none.
    EXPECT_EQ(panels::lit_anchor_point({0.5f, 0.5f}), 4u);
    EXPECT_EQ(panels::lit_anchor_point({0.505f, 0.495f}), 4u);
    EXPECT_EQ(panels::lit_anchor_point({0.3f, 0.7f}), std::nullopt);
    EXPECT_EQ(panels::lit_anchor_point({1.5f, -0.2f}), std::nullopt);
    // The 54-point pad has its dots at 7, 27 and 47 points.
    EXPECT_EQ(panels::nearest_anchor_point({8.0f, 6.0f}, 54.0f), (model::Pair{0.0f, 0.0f}));
    EXPECT_EQ(panels::nearest_anchor_point({45.0f, 30.0f}, 54.0f), (model::Pair{1.0f, 0.5f}));
    // 17 is ten points from both the dot at 7 and the dot at 27, on each axis. Ties must go to the
    // earlier dot, so the result is 0 and not 0.5.
    EXPECT_EQ(panels::nearest_anchor_point({17.0f, 17.0f}, 54.0f), (model::Pair{0.0f, 0.0f})) << "a tie: the earlier";
}

// The sizes catch an entrance added to or lost from a kind's list, and the first entries pin the
// order in which they are offered. Pictures must get exactly the same list as cards, including the
// stages entrance at the front.
TEST(InspectorTexts, EntrancesOfferedByKind) {
    using R = model::Reveal;
    const auto drawing = panels::entrance_choices(model::DrawingKind{});
    const auto text = panels::entrance_choices(model::TextKind{});
    const auto card = panels::entrance_choices(model::WebKind{});
    EXPECT_EQ(drawing.size(), 14u);
    EXPECT_EQ(text.size(), 17u);
    EXPECT_EQ(card.size(), 15u);
    EXPECT_EQ(std::vector<R>(drawing.begin(), drawing.begin() + 3), (std::vector<R>{R::FromAnchor, R::Draw, R::Fade}));
    EXPECT_EQ(std::vector<R>(text.begin(), text.begin() + 5),
              (std::vector<R>{R::FromAnchor, R::Draw, R::Typewriter, R::WordByWord, R::Cascade}));
    EXPECT_EQ(card.front(), R::Stages);
    EXPECT_EQ(panels::entrance_choices(model::ImageKind{}), card);
}

// The editor with one item selected, and gestures on the inspector's widgets.
struct Inspector : ::testing::Test {
    std::unique_ptr<test::EditorUnderTest> editor = std::make_unique<test::EditorUnderTest>();

    app::EditorApp& app() { return *editor->app; }
    // Looks the element up afresh through the selection on each call, so after a reorder or a
    // duplicate it refers to whichever item is selected then. Something must be selected: with an
    // empty selection the dereference is undefined.
    Element& item() { return app().project.elements[*app().selection]; }
    const gui::WidgetRecord* find(std::string_view label) { return editor->harness.find(label); }

    // Sets the index directly instead of clicking a tile, then runs two frames so that the widget
    // records used by find and gesture come from the panel as drawn for the new item.
    void select(std::size_t index) {
        app().selection = index;
        editor->frame();
        editor->frame();
    }
    // A click on a section's title toggles it, so calling this a second time with the same name
    // closes the section again. Some tests do that to make room before they open the next one. A
    // failed assertion here leaves only this helper, and the test itself goes on.
    void open(std::string_view section) {
        ASSERT_TRUE(editor->click(section)) << section;
        editor->frame();
    }
    // Presses at the widget's centre moved by `at`, moves by `drag` while the
    // button is held, releases. Checks that nothing is recorded while held.
    void gesture(std::string_view label, std::array<float, 2> at = {0, 0}, float drag = 0.0f) {
        const gui::WidgetRecord* w = find(label);
        ASSERT_TRUE(w) << label;
        gui::Harness& h = editor->harness;
        const std::size_t steps = app().undo_stack.size();
        // The position is worked out from the record before the first frame of the gesture runs.
        // An offset lets a test hit one spot inside a larger widget, such as a dot of the anchor
        // pad.
        h.mouse = {(w->rect[0] + w->rect[2]) / 2 + at[0], (w->rect[1] + w->rect[3]) / 2 + at[1]};
        h.mouse_down = true;
        editor->frame();
        // The move needs a frame of its own after the press, because ImGui first has to make the
        // widget active before it can see the mouse being dragged. With a drag of zero the whole
        // gesture is a plain click.
        h.mouse[0] += drag;
        editor->frame();
        EXPECT_EQ(app().undo_stack.size(), steps) << label << ": no step while the button is held";
        h.mouse_down = false;
        editor->frame();
        // Parks the mouse outside the window so that no widget stays hovered for the next gesture.
        // The extra frame gives the editor time to settle what the release set off before a test
        // counts undo steps.
        h.mouse = {-1.0f, -1.0f};
        editor->frame();
    }
    void type(std::string_view text) {
        // The characters go to whichever field has the keyboard, so a test must click one first.
        // The copy into a string supplies the terminating zero that ImGui needs and a string_view
        // does not promise.
        ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
        editor->frame();
    }
};

// Runs a table of gestures through one editor. Edits pile up from row to row, so most conditions
// compare the item with a copy taken just before the gesture instead of with fixed values.
TEST_F(Inspector, EveryControlEditsTheItemAndIsOneUndoStepOnRelease) {
    struct Row {
        std::size_t index;
        std::string section, label;
        std::array<float, 2> at;
        float drag;
        std::function<bool(const Element& before, const Element& after)> changed;
    };
    const auto text_size = [](const Element& e) { return std::get<model::TextKind>(e.kind).size; };
    // Drags are in points and the expected changes follow from each slider's speed: 20 points move
    // the position by 40, the anchor by 0.2 and a time by 1.0 second. The anchor pad is pressed 20
    // points up and left of its centre at 27, which lands on the dot at 7, 7 and so gives anchor
    // 0, 0.
    const std::vector<Row> rows = {
        {0, "Content", "##letter_size", {0, 0}, 30, [&](auto& b, auto& a) { return text_size(a) != text_size(b); }},
        {0, "Content", "##size", {0, 0}, 20, [](auto& b, auto& a) { return a.scale != b.scale; }},
        {0, "Content", "##pos_x", {0, 0}, 20, [](auto& b, auto& a) { return a.pos[0] == b.pos[0] + 40.0f; }},
        {0, "Content", "##pos_y", {0, 0}, -10, [](auto& b, auto& a) { return a.pos[1] == b.pos[1] - 20.0f; }},
        {0, "Content", "##rotation", {0, 0}, 30, [](auto&, auto& a) { return a.rotation > 0.0f && a.rotation == std::round(a.rotation); }},
        {0, "Content", "⟳ 90°", {0, 0}, 0, [](auto& b, auto& a) { return a.rotation == panels::wrapped_rotation(b.rotation + 90.0f); }},
        {0, "Content", "anchor pad", {-20, -20}, 0, [](auto&, auto& a) { return a.anchor == model::Pair{0.0f, 0.0f}; }},
        {0, "Content", "##anchor_x", {0, 0}, 20, [](auto& b, auto& a) { return std::abs(a.anchor[0] - b.anchor[0] - 0.2f) < 1e-4f; }},
        {1, "Content", "Fill", {0, 0}, 0, [](auto& b, auto& a) { return b.fill && !a.fill; }},
        {0, "Animation", "##move_secs", {0, 0}, 20, [](auto& b, auto& a) { return std::abs(a.move_secs - b.move_secs - 1.0f) < 1e-4f; }},
        {0, "Animation", "##draw_secs", {0, 0}, 20, [](auto& b, auto& a) { return a.draw_secs > b.draw_secs; }},
        {0, "Animation", "##pause_secs", {0, 0}, -4, [](auto& b, auto& a) { return a.pause_secs < b.pause_secs; }},
        {0, "Camera", "Use my own view", {0, 0}, 0, [](auto& b, auto& a) { return !b.camera && a.camera; }},
        {3, "Camera", "📷 Use board view", {0, 0}, 0, [](auto& b, auto& a) { return !b.camera && a.camera; }},
        {2, "Voice-over", "##voice_offset", {0, 0}, 20, [](auto& b, auto& a) { return std::abs(a.narration->offset - b.narration->offset - 1.0f) < 1e-4f; }},
    };
    // The voice offset row needs an item that already has a narration with words. This setup is
    // committed as its own undo step, so that no row's count of one step can include it.
    app().project.elements[2].narration = model::Narration{"Words", "system", "", std::nullopt, 0.0f, 0.0f};
    app::commit_undo_step(app());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Only the row's section open, so its widgets are on screen.
        for (const char* section : {"Content", "Animation", "Camera", "Voice-over", "Order"})
            gui::set_section_open(section, section == row.section);
        select(row.index);
        const Element before = item();
        const std::size_t steps = app().undo_stack.size();
        gesture(row.label, row.at, row.drag);
        EXPECT_TRUE(row.changed(before, item()));
        EXPECT_EQ(app().undo_stack.size(), steps + 1);
        EXPECT_TRUE(app().redo_stack.empty());
    }
}

TEST_F(Inspector, ChoiceListsTextFieldsAndOrderButtons) {
    select(0);
    open("Animation");
    // The later counts are all relative to this one: entrance 1, exit 2, dial 3, typed text 4,
    // Later 5, Duplicate 6 and Delete 7. Opening a list or a section must add nothing, or each
    // count after it would be off.
    const std::size_t steps = app().undo_stack.size();
    gesture("##entrance");
    ASSERT_TRUE(find("Typewriter (letter by letter)")) << "text items are offered the text entrances";
    gesture("Fade in");
    EXPECT_EQ(item().reveal, model::Reveal::Fade);
    EXPECT_EQ(app().undo_stack.size(), steps + 1);
    EXPECT_FALSE(find("Exit angle"));
    gesture("##exit");
    gesture("Slide out at any angle");
    EXPECT_EQ(item().exit, model::Exit::SlideOutAngle);
    ASSERT_TRUE(find("exit dial"));
    // Straight above the dial's centre.
    gesture("exit dial", {0, -9});
    EXPECT_EQ(item().exit_angle, 270.0f);
    EXPECT_EQ(app().undo_stack.size(), steps + 3);
    open("Animation");

    // Typing is one step once the field lets go of the keyboard.
    open("Content");
    gesture("##text");
    type(" there");
    // The text is searched for the typed words and not compared as a whole, because the click
    // decides where the caret lands and so where they are inserted.
    EXPECT_NE(std::get<model::TextKind>(item().kind).text.find(" there"), std::string::npos);
    editor->frame();
    EXPECT_EQ(app().undo_stack.size(), steps + 3) << "no step while typing";
    gesture("Text");  // the header's title takes the focus away
    EXPECT_EQ(app().undo_stack.size(), steps + 4);
    open("Content");

    open("Order");
    // The id is kept because the index changes: Later swaps the item to index 1 and the selection
    // follows it. Duplicate then places the copy at index 2 and selects it, so Delete removes the
    // copy. Afterwards nothing is selected, and item() must not be called.
    const std::uint64_t first = item().id;
    gesture("Later ▶");
    EXPECT_EQ(app().selection, std::optional<std::size_t>(1));
    EXPECT_EQ(app().project.elements[1].id, first);
    gesture("Duplicate");
    EXPECT_EQ(app().project.elements.size(), 6u);
    EXPECT_EQ(app().selection, std::optional<std::size_t>(2));
    gesture("🗑 Delete");
    EXPECT_FALSE(app().selection);
    EXPECT_EQ(app().project.elements.size(), 5u);
    EXPECT_EQ(app().undo_stack.size(), steps + 7);
}

// Disabled buttons are still recorded by the harness, so gesture finds and presses them as usual.
// What counts is that the press changes neither the selection nor the order and leaves no undo
// step.
TEST_F(Inspector, EarlierAndLaterAreDisabledAtTheEnds) {
    select(0);
    open("Order");
    gesture("◀ Earlier");
    EXPECT_EQ(app().selection, std::optional<std::size_t>(0));
    EXPECT_EQ(app().project.elements[0].id, 1u);
    select(4);
    gesture("Later ▶");
    EXPECT_EQ(app().selection, std::optional<std::size_t>(4));
    EXPECT_TRUE(app().undo_stack.empty());
}

TEST_F(Inspector, TypedNumbersThatAreNotFiniteAreRefused) {
    select(0);
    open("Content");
    const model::Pair before = item().pos;
    const auto type_into = [&](std::string_view label, std::string_view text) {
        // Ctrl is held only for the click that turns the slider into a text field. It has to be
        // released before typing, since ImGui ignores typed characters while Ctrl is down. The
        // click on the header's title then takes the focus away and ends the edit.
        ImGui::GetIO().KeyCtrl = true;  // Ctrl+click types a number
        ASSERT_TRUE(editor->click(label));
        ImGui::GetIO().KeyCtrl = false;
        type(text);
        gesture("Text");
    };
    // 1e39 is larger than a float can hold, so it turns into infinity when it is read. It must be
    // refused with the old value kept; clamping it would push the letter size to its top of 220,
    // whereas the finite 900 is meant to be clamped there.
    type_into("##pos_x", "1e39");
    EXPECT_EQ(item().pos, before);
    EXPECT_TRUE(app().undo_stack.empty());
    type_into("##pos_x", "250");
    EXPECT_EQ(item().pos, (model::Pair{250.0f, before[1]}));
    EXPECT_EQ(app().undo_stack.size(), 1u);
    type_into("##letter_size", "1e39");
    EXPECT_EQ(std::get<model::TextKind>(item().kind).size, 64.0f) << "not clamped to the top either";
    type_into("##letter_size", "900");
    EXPECT_EQ(std::get<model::TextKind>(item().kind).size, 220.0f) << "a finite number is clamped";
}

TEST_F(Inspector, StartTimeShownRoundedToATenth) {
    app().project.elements[0].move_secs = 0.0f;
    app().project.elements[0].draw_secs = 59.96f;
    app().project.elements[0].pause_secs = 0.0f;
    select(1);
    // Taken from the starter project's own timings, so the expected line holds whatever those are.
    // Only the first item's slot is fixed, at 59.96 seconds, to bring the start close to a full
    // minute.
    const float lasts = app().project.elements[1].move_secs + app().project.elements[1].draw_secs +
                        app().project.elements[1].pause_secs;
    EXPECT_TRUE(find(fmt::format("Starts at 1:00.0 and lasts {:.1f} s", lasts)));
    for (const gui::WidgetRecord& w : editor->harness.ui.widgets)
        EXPECT_EQ(w.label.find("0:60"), std::string::npos) << w.label;
}

TEST_F(Inspector, OpeningVoiceOverLeavesNothingBehind) {
    select(0);
    open("Voice-over");
    EXPECT_FALSE(item().narration) << "an empty voice-over is not kept";
    ASSERT_TRUE(find("voice name"));
    // The system voice shows its first name while none is stored.
    gesture("voice name");
    ASSERT_TRUE(find("Samantha"));
    // Picking only a voice of the computer's own model keeps nothing either.
    gesture("Daniel");
    EXPECT_FALSE(item().narration);
    open("Voice-over");
    // Compares the whole project with the snapshot the history works from. Equality shows that
    // viewing the section and picking a voice left no trace, not even an empty narration that
    // would later turn into an undo step or mark the project as unsaved.
    EXPECT_EQ(app().project, app().undo_snapshot);
    EXPECT_TRUE(app().undo_stack.empty());
    EXPECT_FALSE(app().unsaved);
}

// The computer voice's names stay (projects store them); beside each, on its
// row, what speaks it on this computer.
TEST_F(Inspector, ComputerVoiceListShowsWhatSpeaksEachName) {
    select(0);
    open("Voice-over");
    gesture("voice name");
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"Samantha", "espeak-ng, American English, female"}, {"Alex", "espeak-ng, American English, male"},
        {"Daniel", "espeak-ng, British English, male"},      {"Karen", "espeak-ng, British English, female"},
        {"Moira", "espeak-ng, Scottish English, female"},
    };
    float note_left = -1.0f;
    for (const auto& [name, note] : rows) {
        const gui::WidgetRecord* n = find(name);
        const gui::WidgetRecord* shown = find(note);
        ASSERT_TRUE(n && shown) << name;
        // Two labels share a row when their vertical centres are within 3 points, which allows for
        // different text heights. The left edges of the notes are compared exactly with that of
        // the first, so they must form one column however long the names are.
        EXPECT_LT(std::abs((n->rect[1] + n->rect[3]) / 2 - (shown->rect[1] + shown->rect[3]) / 2), 3.0f) << name;
        EXPECT_GT(shown->rect[0], n->rect[0]) << name;
        if (note_left < 0.0f) note_left = shown->rect[0];
        EXPECT_EQ(shown->rect[0], note_left) << "the notes start in one column: " << name;
    }
}

TEST_F(Inspector, TextFocusRequestOpensContentAndFocusesTheText) {
    select(0);
    EXPECT_FALSE(find("##text"));
    // The Content section starts closed, so the request has to open it, wait for the field to be
    // drawn and then give it the keyboard. That takes several frames, and the flag must be cleared
    // by the end, or the field would keep taking the focus back.
    app().text_focus_request = true;
    editor->frame();
    editor->frame();
    editor->frame();
    EXPECT_FALSE(app().text_focus_request);
    ASSERT_TRUE(find("##text"));
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the text field has the keyboard";
}

TEST_F(Inspector, ShowMovesTheBoardToTheItemsCamera) {
    select(3);
    open("Camera");
    item().camera = model::Camera{{123.0f, -45.0f}, 1.75f};
    gesture("👁 Show");
    EXPECT_EQ(app().board_center, (model::Pair{123.0f, -45.0f}));
    EXPECT_EQ(app().board_zoom, 1.75f);
}

// A saved project with one card whose height the render has not filled in.
struct CardFacts : ::testing::Test {
    // Declared before the editor, so it is set up first and outlives it on teardown. HOME must be
    // set, because its value goes into a path without a check.
    test_support::PathGuard no_browser{(fs::path(std::getenv("HOME")) / "empty-bin").string()};
    std::unique_ptr<test::EditorUnderTest> editor;
    std::string key;

    void SetUp() override {
        web::reset_card_engine_state();
        model::Project p = app::starter_project();
        model::WebKind web;
        web.card = *model::new_card_from_template("stat");
        web.card.fields["value"] = "41% of cards";  // a key no other test renders
        web.w = 900.0f;
        p.elements[0].kind = web;
        p.elements[0].reveal = model::Reveal::Draw;
        const fs::path path = fs::path(std::getenv("HOME")) / "cards.strovel";
        test_support::spit(path, model::write_project_pretty(p));
        // The key is computed from the same id, kind and colour that the saved project carries, so
        // it matches the card the editor will ask for. The card's state is stored under it before
        // the editor exists, so that the first frame already finds it.
        key = web::make_card_request(p.elements[0].id, p.elements[0].kind, p.elements[0].color)->key;
        // Waiting for the engine: no frames yet.
        web::set_card_state(key, web::Failed{"not yet"});
        editor = std::make_unique<test::EditorUnderTest>(app::StartOptions{.project_path = path.string()});
    }
    app::EditorApp& app() { return *editor->app; }
    const model::WebKind& card() { return std::get<model::WebKind>(app().project.elements[0].kind); }
};

TEST_F(CardFacts, RenderedFactsAreNoEditOfTheirOwn) {
    editor->frame();
    // An edit recorded while the card still has no frames.
    app().project.title = "Edited";
    editor->frame();
    ASSERT_EQ(app().undo_stack.size(), 1u);
    app().unsaved = false;  // as after a save

    // Stands in for a finished render: the height 333, the 50 frames and the 2.0 seconds are the
    // values that must turn up in the card and in the item's draw time.
    web::set_card_state(key, web::Ready{web::Baked{900.0f, 333.0f, {900, 333}, 50, 25.0f, 2.0f}});
    editor->frame();
    EXPECT_EQ(card().h, 333.0f);
    EXPECT_EQ(card().frames, 50.0f);
    EXPECT_EQ(app().project.elements[0].reveal, model::Reveal::Instant) << "the one-time entrance change";
    EXPECT_EQ(app().project.elements[0].draw_secs, 2.0f);
    EXPECT_EQ(app().undo_stack.size(), 1u) << "no step of their own";
    EXPECT_FALSE(app().unsaved);

    // Undo goes back past the render to the card without facts; the facts
    // come back in and the redo survives.
    app::undo(app());
    EXPECT_EQ(app().project.title, "Big ideas");
    editor->frame();
    editor->frame();
    EXPECT_EQ(card().h, 333.0f);
    // Filling the facts back in after the undo must not count as an edit, because a new edit would
    // empty the redo stack and the title change could no longer be restored.
    ASSERT_EQ(app().redo_stack.size(), 1u);
    EXPECT_TRUE(app().undo_stack.empty());
    app::redo(app());
    editor->frame();
    EXPECT_EQ(app().project.title, "Edited");
    EXPECT_EQ(app().undo_stack.size(), 1u);
    EXPECT_EQ(card().h, 333.0f);
}

TEST_F(CardFacts, EditAsHtmlTurnsAChartIntoCssAndHtml) {
    model::WebKind web;
    web.card = *model::new_card_from_template("chart");
    web.card.fields.erase("style");
    web.w = 1100.0f;
    // With the item at index 1 selected, the new card is inserted after it, which is why the rest
    // of the test looks at index 2.
    app().selection = 1;
    app::insert_element(app(), web, model::Pair{0, 0});
    editor->frame();
    editor->frame();
    ASSERT_TRUE(editor->click("Content"));
    editor->frame();
    const model::WebKind& shown = std::get<model::WebKind>(app().project.elements[2].kind);
    EXPECT_EQ(shown.card.fields.at("style"), "auto") << "a missing choice stores its first choice";
    editor->frame();
    // Read only after the missing style has been stored and another frame has run, so that the
    // steps counted from here belong to the two clicks alone.
    std::size_t steps = app().undo_stack.size();
    ASSERT_TRUE(editor->click("Animate"));
    editor->frame();
    EXPECT_FALSE(std::get<model::WebKind>(app().project.elements[2].kind).card.animate);
    EXPECT_EQ(app().undo_stack.size(), ++steps);
    ASSERT_TRUE(editor->click("Edit as HTML"));
    editor->frame();
    const model::WebKind& html = std::get<model::WebKind>(app().project.elements[2].kind);
    EXPECT_EQ(html.card.template_key, "html");
    ASSERT_EQ(html.card.fields.size(), 2u);
    EXPECT_NE(html.card.fields.at("css").find(".pie"), std::string::npos) << "the chart's own CSS";
    EXPECT_NE(html.card.fields.at("html").find("Where a leaf&#39;s energy goes"), std::string::npos);
    EXPECT_EQ(html.w, 1100.0f);
    EXPECT_FALSE(editor->harness.find("Edit as HTML"));
    ASSERT_TRUE(editor->harness.find("##css"));
    EXPECT_EQ(app().undo_stack.size(), steps + 1);
}

// The voice-over made by the computer's own voice (espeak-ng).
TEST_F(Inspector, MakeVoiceOverRecordsAClipThroughEspeak) {
    select(0);
    open("Voice-over");
    gesture("##voice_text");
    type("Hello from the board");
    gesture("Text");
    ASSERT_TRUE(item().narration);
    EXPECT_EQ(item().narration->model, "system");
    EXPECT_EQ(panels::voice_summary(item()), "Script only");

    const gui::WidgetRecord* tile = find("tile 1");
    ASSERT_TRUE(tile);
    // The rectangle is copied because the records are rebuilt as frames run, and it is needed
    // again long after the clip is made. The picture taken now, without a clip, is what the later
    // one is compared with.
    const std::array<float, 4> tile_rect = tile->rect;
    const std::vector<std::uint8_t> before = editor->harness.rasterise();

    const std::size_t steps = app().undo_stack.size();
    gesture("🎤 Make voice-over");
    // A second request while the first runs starts nothing more.
    panels::make_voice_over(app(), 0);
    const std::vector<app::TaskEntry> expected{{"Making the voice-over…", fmt::format("narr:{}", item().id)}};
    // The clip may already be finished when this line runs, so an empty list is accepted. If a
    // task is still running there must be exactly one, which shows that the second request was
    // dropped.
    if (!app().tasks.empty()) {
        EXPECT_EQ(app().tasks, expected);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!app().tasks.empty() && std::chrono::steady_clock::now() < deadline) editor->frame();
    editor->frame();
    ASSERT_TRUE(app().tasks.empty());
    ASSERT_TRUE(item().narration->audio) << app().status.value_or("");
    const float secs = item().narration->secs;
    EXPECT_GT(secs, 0.3f);
    EXPECT_TRUE(fs::exists(*item().narration->audio));
    EXPECT_EQ(fs::path(*item().narration->audio).filename(), fmt::format("narration-{}.wav", item().id));
    EXPECT_EQ(app().status, fmt::format("Voice-over ready ({:.1f} s)", secs));
    EXPECT_EQ(panels::voice_summary(item()), fmt::format("{:.1f} s recorded", secs));
    EXPECT_TRUE(find(fmt::format("✔ {:.1f} s", secs)));
    EXPECT_GE(app().undo_stack.size(), steps) << "the click recorded a step first";

    // The strip tile shows the microphone beside the entrance icon.
    const std::vector<std::uint8_t> after = editor->harness.rasterise();
    const int width = 1360;
    const int cx = int((tile_rect[0] + tile_rect[2]) / 2 + 10), cy = int(tile_rect[3] - 15);
    int differing = 0;
    for (int y = cy - 7; y <= cy + 7; ++y)
        for (int x = cx - 7; x <= cx + 7; ++x) {
            // The picture has four bytes per pixel in rows of 1360, so pixel 10 of row 2 starts at
            // (2 * 1360 + 10) * 4 = 10920. Only the first channel is compared, and a difference
            // above 40 is needed so that slight shading changes do not count. More than 8 of the
            // 225 pixels must differ.
            const std::size_t at = (std::size_t(y) * width + std::size_t(x)) * 4;
            differing += std::abs(int(before[at]) - int(after[at])) > 40;
        }
    EXPECT_GT(differing, 8) << "🎤 drawn on the tile";

    // Remove keeps the words.
    gesture("Remove");
    EXPECT_FALSE(item().narration->audio);
    EXPECT_EQ(panels::voice_summary(item()), "Script only");
}

}  // namespace

namespace {

// Hands results straight to the function that applies them, without a worker, to cover a clip that
// arrives, one whose item is gone and one that failed. The reference to the item stays valid
// because no element is added or removed.
TEST(SpeechResults, AppliedToTheItemOrDropped) {
    test::EditorUnderTest editor;
    app::EditorApp& app = *editor.app;
    app.project.voice_pacing = model::VoicePacing::Wait;
    model::Element& item = app.project.elements[2];
    item.draw_secs = 1.0f;
    item.pause_secs = 0.5f;
    item.narration = model::Narration{"Old words", "system", "", std::nullopt, 0.0f, 0.7f};
    const std::string key = fmt::format("narr:{}", item.id);
    // The second task is unrelated and must still be listed afterwards: a result takes away only
    // the entry with its own key.
    app.tasks = {{"Making the voice-over…", key}, {"Making music…", "music"}};

    app::apply_task_result(app, editor.harness.ui,
                           app::task::SpeechReady{item.id, "New words", "system", "Daniel",
                                                  app::task::SpeechClip{"/media/narration-3.wav", 3.0f}});
    // Words, voice, clip and length all come from the result, replacing what the item held, while
    // the offset of 0.7 set by the user survives.
    EXPECT_EQ(item.narration, (model::Narration{"New words", "system", "Daniel", "/media/narration-3.wav", 3.0f, 0.7f}));
    EXPECT_FLOAT_EQ(item.pause_secs, 2.3f) << "waiting for the voice: clip + 0.3 - draw";
    EXPECT_EQ(app.status, "Voice-over ready (3.0 s)");
    EXPECT_EQ(app.tasks, (std::vector<app::TaskEntry>{{"Making music…", "music"}}));

    // An item deleted while its clip was made: nothing changes, nothing is said.
    const model::Project before = app.project;
    // Cleared so that the message of the previous result cannot be mistaken for one about the
    // unknown id 999.
    app.status.reset();
    app::apply_task_result(app, editor.harness.ui,
                           app::task::SpeechReady{999, "x", "system", "", app::task::SpeechClip{"/m/n.wav", 1.0f}});
    EXPECT_EQ(app.project, before);
    EXPECT_FALSE(app.status);

    // A failed clip only reports its message. The comparison with the earlier project shows that
    // the words and the clip already stored are kept, although the result carried other words.
    app::apply_task_result(app, editor.harness.ui,
                           app::task::SpeechReady{item.id, "x", "system", "", std::unexpected("The voice broke.")});
    EXPECT_EQ(app.status, "The voice broke.");
    EXPECT_EQ(app.project, before);
}

}  // namespace
