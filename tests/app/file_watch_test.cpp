// Reload from disk: the open project file changed by another program is
// taken over by a clean document (its old version one undo away) and, over
// unsaved edits, told about once per change and merged with them by the next
// save. GUI time advances with the harness's frames; file times are set
// explicitly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <filesystem>
#include <set>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "app/files.hpp"
#include "app/history.hpp"
#include "gui/widgets.hpp"
#include "mcp/dispatcher.hpp"
#include "editor_harness.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "platform/shared_file.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

const char* const UPDATED = "Updated from the file (an agent may be working on it)";
const char* const WARNED = "Another program changed the file; saving keeps its changes and yours.";
const char* const KEPT_BOTH = "Saved Talk.strovel, keeping another program's changes to it";
const char* const WAITING = "Another program is writing Talk.strovel; saving again in a moment";
const char* const TAKEN_OUT = "Saved Talk.strovel, removing another program's changes from it";

void press_ctrl_s(test::EditorUnderTest& editor) {
    editor.harness.ui.input.keys.push_back({gui::Key::S, true, false});
    editor.frame();
}

void press_ctrl_z(test::EditorUnderTest& editor) {
    editor.harness.ui.input.keys.push_back({gui::Key::Z, true, false});
    editor.frame();
}

// Backspace as the window hands it on: to the toolkit's held-down keys (a
// field being edited deletes with it) and to the editor's own key list.
void press_backspace(test::EditorUnderTest& editor) {
    constexpr int BACKSPACE = 259;  // the window's own number for the key
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Backspace] = BACKSPACE;
    io.KeysDown[BACKSPACE] = true;
    editor.press(gui::Key::Backspace);
    io.KeysDown[BACKSPACE] = false;
    editor.frame();
}

// The Left arrow as the window hands it on to a field being edited.
void press_left(test::EditorUnderTest& editor) {
    constexpr int LEFT = 263;  // the window's own number for the key
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_LeftArrow] = LEFT;
    io.KeysDown[LEFT] = true;
    editor.press(gui::Key::Left);
    io.KeysDown[LEFT] = false;
    editor.frame();
}

bool field_has_keyboard() { return ImGui::GetIO().WantTextInput; }

// Clicks into the text field of the item at `index`, as a person would.
void click_into_text_field(test::EditorUnderTest& editor, std::size_t index) {
    editor.app->selection = index;
    gui::set_section_open("Content", true);
    editor.frame();
    ASSERT_TRUE(editor.click("##text"));
    for (int i = 0; i < 3 && !field_has_keyboard(); ++i) editor.frame();
    ASSERT_TRUE(field_has_keyboard());
}

std::string words_of(const model::Element& item) { return std::get<model::TextKind>(item.kind).text; }

class FileWatch : public ::testing::Test {
protected:
    fs::path file = test_support::scratch_dir("watched") / "Talk.strovel";
    model::Project ours = app::starter_project();
    std::chrono::seconds shift{0};

    void SetUp() override { test_support::spit(file, model::write_project_pretty(ours)); }

    // Another program replaces the file by a rename, as agents save; each
    // change gets a modification time of its own.
    void agent_saves(const model::Project& theirs) {
        ASSERT_TRUE(platform::write_file_atomic(file, model::write_project_pretty(theirs)));
        touch();
    }
    void touch() {
        shift += std::chrono::seconds(10);
        fs::last_write_time(file, fs::file_time_type::clock::now() + shift);
    }
    model::Project with_extra_item() const {
        model::Project theirs = model::clone_project(ours);
        theirs.elements.push_back(model::new_element(theirs, model::TextKind{"Hi", 40.0f, "Clean"}, {0.0f, 0.0f}));
        return theirs;
    }
};

TEST_F(FileWatch, CleanDocumentTakesTheNewVersionWithinASecond) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    editor.frame();
    const model::Project theirs = with_extra_item();
    agent_saves(theirs);
    editor.frame(0.5f);
    EXPECT_TRUE(model::projects_equal(editor.app->project, ours)) << "not looked at before 0.8 s";
    editor.frame(0.5f);
    const app::EditorApp& a = *editor.app;
    EXPECT_TRUE(model::projects_equal(a.project, theirs));
    EXPECT_EQ(a.status, UPDATED);
    EXPECT_FALSE(a.unsaved);
    EXPECT_EQ(a.project_path, file);
    EXPECT_EQ(a.undo_stack.size(), 1u);
    EXPECT_EQ(app::project_title(a), "Talk");
    // The reload is not recorded again as an edit.
    editor.frame();
    EXPECT_EQ(a.undo_stack.size(), 1u);
    EXPECT_FALSE(a.unsaved);

    // One undo brings the version before the agent's change back.
    editor.harness.ui.input.keys.push_back({gui::Key::Z, true, false});
    editor.frame();
    EXPECT_TRUE(model::projects_equal(a.project, ours));
    EXPECT_TRUE(a.undo_stack.empty());
}

TEST_F(FileWatch, UnsavedEditsAreWarnedAboutOncePerChange) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    editor.app->project.title = "Mine";
    editor.frame();
    ASSERT_TRUE(editor.app->unsaved);
    agent_saves(with_extra_item());
    editor.frame(1.0f);
    EXPECT_EQ(editor.app->status, WARNED);
    EXPECT_EQ(editor.app->project.title, "Mine");
    EXPECT_EQ(editor.app->project.elements.size(), ours.elements.size());
    editor.app->status.reset();
    for (int i = 0; i < 5; ++i) editor.frame(1.0f);
    EXPECT_FALSE(editor.app->status) << "warned once, not in every check";
    // The next change of the file warns again.
    model::Project again = with_extra_item();
    again.title = "Theirs again";
    agent_saves(again);
    editor.frame(1.0f);
    // Both changed the title now: the warning says the save puts yours in
    // place of theirs, and shows theirs.
    EXPECT_EQ(editor.app->status, "Another program changed the file; saving keeps its other changes and replaces its "
                                  "setting title (theirs: \"Theirs again\") with yours.");
    EXPECT_EQ(editor.app->project.title, "Mine");
}

TEST_F(FileWatch, QuietCases) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    // Touched without a change of content: the time is taken, nothing else.
    touch();
    editor.frame(1.0f);
    std::error_code ec;
    EXPECT_EQ(a.file_mtime, fs::last_write_time(file, ec));
    EXPECT_FALSE(a.status);
    EXPECT_TRUE(a.undo_stack.empty());
    // A half-written file is ignored until its next change.
    test_support::spit(file, "{\"elements\": [");
    touch();
    editor.frame(1.0f);
    EXPECT_TRUE(model::projects_equal(a.project, ours));
    EXPECT_FALSE(a.status);
    // A deleted file changes nothing.
    fs::remove(file);
    editor.frame(1.0f);
    EXPECT_TRUE(model::projects_equal(a.project, ours));
    EXPECT_EQ(a.project_path, file);
    EXPECT_FALSE(a.status);
}

TEST_F(FileWatch, SelectionRedoAndUndoLimit) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    // A full undo stack stays at its limit: the oldest entry goes.
    for (std::size_t i = 0; i < app::UNDO_LIMIT; ++i) {
        model::Project step = model::clone_project(ours);
        step.title = "step " + std::to_string(i);
        a.undo_stack.push_back(std::move(step));
    }
    a.redo_stack.push_back(model::clone_project(ours));
    a.selection = ours.elements.size() - 1;
    model::Project theirs = model::clone_project(ours);
    theirs.elements.pop_back();
    agent_saves(theirs);
    editor.frame(1.0f);
    ASSERT_TRUE(model::projects_equal(a.project, theirs));
    EXPECT_FALSE(a.selection) << "the selected item is gone";
    ASSERT_EQ(a.undo_stack.size(), app::UNDO_LIMIT);
    EXPECT_EQ(a.undo_stack.front().title, "step 1");
    EXPECT_TRUE(model::projects_equal(a.undo_stack.back(), ours));
    EXPECT_EQ(a.redo_stack.size(), 1u) << "the redo stack is left as it is";
}

TEST_F(FileWatch, NotInWatchMode) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    editor.app->watching = true;
    const model::Project theirs = with_extra_item();
    agent_saves(theirs);
    for (int i = 0; i < 3; ++i) editor.frame(1.0f);
    EXPECT_TRUE(model::projects_equal(editor.app->project, ours));
    editor.app->watching = false;
    editor.frame(1.0f);
    EXPECT_TRUE(model::projects_equal(editor.app->project, theirs));
}

// Another program writes the file in the same tick of the file system's
// clock as the editor's own save, with a project of the same length: the
// time and size the watch looks at are as the editor left them, so only the
// file's bytes tell. The next save does not write over that version: with
// unsaved edits it carries them over onto it; a clean document takes the
// version over.
TEST_F(FileWatch, ASaveNeverWritesOverAChangeMadeInTheSameTick) {
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "with unsaved edits" : "clean");
        SetUp();
        test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
        app::EditorApp& a = *editor.app;
        a.project.title = "Saved";
        press_ctrl_s(editor);
        ASSERT_EQ(a.status, "Saved Talk.strovel");
        struct stat saved {};
        ASSERT_EQ(::stat(file.c_str(), &saved), 0);

        std::string their_bytes = test_support::slurp(file);
        const std::size_t title_at = their_bytes.find("\"Saved\"");
        ASSERT_NE(title_at, std::string::npos);
        their_bytes.replace(title_at, 7, "\"Agent\"");
        ASSERT_TRUE(platform::write_file_replacing(file, their_bytes));
        const timespec times[2] = {saved.st_atim, saved.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        ASSERT_EQ(fs::file_size(file), std::uintmax_t(saved.st_size)) << "the same length";
        const auto theirs = app::read_project_file(file);
        ASSERT_TRUE(theirs);

        for (int i = 0; i < 3; ++i) editor.frame(1.0f);
        EXPECT_EQ(a.project.title, "Saved") << "the watch cannot tell";
        if (edited) {
            a.project.background = model::Rgb{1, 2, 3};
            editor.frame();
            ASSERT_TRUE(a.unsaved);
        }
        press_ctrl_s(editor);
        if (edited) {
            EXPECT_EQ(a.status, KEPT_BOTH);
            EXPECT_FALSE(a.unsaved);
            const auto written = app::read_project_file(file);
            ASSERT_TRUE(written);
            EXPECT_TRUE(model::projects_equal(*written, a.project));
            EXPECT_EQ(written->title, "Agent");
            EXPECT_EQ(written->background, (model::Rgb{1, 2, 3}));
        } else {
            EXPECT_EQ(test_support::slurp(file), their_bytes) << "not written over";
            EXPECT_EQ(a.status, UPDATED);
            EXPECT_TRUE(model::projects_equal(a.project, *theirs));
            EXPECT_FALSE(a.unsaved);
            // Their version is no edit of the user's: a save now writes it
            // as the document shows it, and one undo still brings ours back.
            press_ctrl_s(editor);
            EXPECT_EQ(a.status, "Saved Talk.strovel");
            editor.harness.ui.input.keys.push_back({gui::Key::Z, true, false});
            editor.frame();
            EXPECT_EQ(a.project.title, "Saved");
        }
    }
}

// A save that lands just after an agent's write, before the watch has looked
// or after it told the user: the agent's new item and its change to another
// field of an item the user moved, and the user's unsaved edits, all end in
// the file and on the board; one undo brings back the board as it was before
// the save, and the status that says so is shown whole at the smallest
// window. A field both changed keeps the user's value and the status names
// it. After that undo the status no longer says the agent's changes are
// kept, and the next save says it takes them out of the file.
TEST_F(FileWatch, ASaveAfterAnAgentsWriteCarriesTheUnsavedEditsOverOntoIt) {
    for (const bool told_first : {false, true}) {
        SCOPED_TRACE(told_first ? "after the watch told" : "before the watch looked");
        SetUp();
        test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
        editor.harness.width = 960.0f;
        editor.harness.height = 600.0f;
        app::EditorApp& a = *editor.app;
        editor.frame();
        a.project.elements[0].pos = {321.0f, -123.0f};
        a.project.elements[1].scale = 1.75f;
        a.selection = 2;
        editor.frame();
        ASSERT_TRUE(a.unsaved);
        const model::Project before_save = model::clone_project(a.project);

        model::Project theirs = with_extra_item();
        std::get<model::TextKind>(theirs.elements[0].kind).text = "Agent words";
        theirs.elements[1].scale = 0.5f;
        agent_saves(theirs);
        if (told_first) {
            editor.frame(1.0f);
            // Told before the save what it does to the field both changed,
            // and what the other program made of it.
            ASSERT_EQ(a.status,
                      "Another program changed the file; saving keeps its other changes and replaces its size of item "
                      "2 (theirs: 0.5) with yours.");
        } else {
            editor.frame(0.4f);
            ASSERT_EQ(a.status, std::nullopt) << "the watch has not looked yet";
        }
        press_ctrl_s(editor);
        const std::string said =
            std::string(KEPT_BOTH) + "; yours replaced theirs in the size of item 2 (drawing \"Light bulb\")";
        EXPECT_EQ(a.status, said);
        EXPECT_FALSE(a.unsaved);

        const auto written = app::read_project_file(file);
        ASSERT_TRUE(written);
        EXPECT_TRUE(model::projects_equal(*written, a.project)) << "the board shows the file";
        ASSERT_EQ(written->elements.size(), theirs.elements.size());
        EXPECT_EQ(std::get<model::TextKind>(written->elements.back().kind).text, "Hi");
        EXPECT_EQ(std::get<model::TextKind>(written->elements[0].kind).text, "Agent words");
        EXPECT_EQ(written->elements[0].pos, (model::Pair{321.0f, -123.0f}));
        EXPECT_EQ(written->elements[1].scale, 1.75f);
        EXPECT_EQ(a.selection, std::optional<std::size_t>(2));

        editor.frame();
        const gui::WidgetRecord* whole = editor.harness.find("whole status");
        ASSERT_TRUE(whole) << "the status is read whole below the bar";
        EXPECT_GE(whole->rect[0], 0.0f);
        EXPECT_LE(whole->rect[2], 960.0f);

        press_ctrl_z(editor);
        EXPECT_TRUE(model::projects_equal(a.project, before_save)) << "one undo step";
        EXPECT_TRUE(a.unsaved);
        EXPECT_NE(a.status, said) << "the window no longer shows their changes";
        press_ctrl_s(editor);
        EXPECT_EQ(a.status, TAKEN_OUT);
        EXPECT_TRUE(model::projects_equal(*app::read_project_file(file), before_save));
        a.project.title = "Later";
        editor.frame();
        press_ctrl_s(editor);
        EXPECT_EQ(a.status, "Saved Talk.strovel") << "said once";
    }
}

// The file as the editor last wrote it is no other program's version, even
// where the document's own copy of it moved on without an edit (as a card's
// measured size does): the next save writes the document as it is and says
// nothing of another program.
TEST_F(FileWatch, ASaveOverTheEditorsOwnLastWriteCarriesNothing) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    a.project.title = "Mine";
    editor.frame();
    press_ctrl_s(editor);
    ASSERT_EQ(a.status, "Saved Talk.strovel");
    for (model::Project* p : {&a.project, &a.undo_snapshot, &*a.saved_version}) p->elements[1].scale = 1.5f;
    a.project.background = model::Rgb{1, 2, 3};
    editor.frame();
    press_ctrl_s(editor);
    EXPECT_EQ(a.status, "Saved Talk.strovel");
    const auto written = app::read_project_file(file);
    ASSERT_TRUE(written);
    EXPECT_TRUE(model::projects_equal(*written, a.project));
    EXPECT_EQ(written->elements[1].scale, 1.5f);
}

// What the save's status names of what it could not keep of both sides: each
// field both changed, by its item's number and what the item shows, or as a
// setting; an item one side removed while the other changed it; past three,
// the rest counted.
TEST_F(FileWatch, TheMergingSaveNamesWhatItCouldNotKeepOfBoth) {
    struct Row {
        const char* name;
        std::function<void(model::Project&)> mine, theirs;
        std::string said;
    };
    const auto light_bulb_scale = [](float s) { return [s](model::Project& p) { p.elements[1].scale = s; }; };
    const std::vector<Row> rows{
        {"a setting", [](model::Project& p) { p.title = "Mine"; }, [](model::Project& p) { p.title = "Theirs"; },
         "; yours replaced theirs in the setting title"},
        {"they removed an item you changed", light_bulb_scale(1.75f),
         [](model::Project& p) { p.elements.erase(p.elements.begin() + 1); },
         "; the other program removed the item drawing \"Light bulb\", which you changed"},
        {"you removed an item they changed", [](model::Project& p) { p.elements.erase(p.elements.begin() + 3); },
         [](model::Project& p) { p.elements[3].scale = 2.0f; },
         "; you removed the item drawing \"Rocket\", which the other program changed"},
        {"many fields",
         [](model::Project& p) {
             for (model::Element& e : p.elements) e.scale = 1.5f;
         },
         [](model::Project& p) {
             for (model::Element& e : p.elements) e.scale = 0.5f;
         },
         "; yours replaced theirs in the size of item 1 (text \"Big ideas, simply drawn\"), the size of item 2 "
         "(drawing \"Light bulb\"), the size of item 3 (drawing \"Arrow\") and 2 more"},
        {"a field inside the item's kind",
         [](model::Project& p) { std::get<model::TextKind>(p.elements[0].kind).size = 50.0f; },
         [](model::Project& p) { std::get<model::TextKind>(p.elements[0].kind).size = 30.0f; },
         "; yours replaced theirs in the letter size of item 1 (text \"Big ideas, simply drawn\")"},
        {"a voice setting", [](model::Project& p) { p.music_volume = 0.2f; },
         [](model::Project& p) { p.music_volume = 0.9f; }, "; yours replaced theirs in the setting music volume"},
        {"both moved one item",
         [](model::Project& p) { std::rotate(p.elements.begin(), p.elements.begin() + 3, p.elements.begin() + 4); },
         [](model::Project& p) { std::rotate(p.elements.begin() + 1, p.elements.begin() + 3, p.elements.begin() + 4); },
         "; you both moved item 1 (drawing \"Rocket\"), which stays where you put it"},
        // (An id repeated and nothing else changed is the editor's own
        // version again: the repeat is the item it knows.)
        {"their file repeats an id", [](model::Project& p) { p.title = "Mine"; },
         [](model::Project& p) {
             p.elements[4].id = p.elements[3].id;
             p.elements[4].scale = 0.8f;
         },
         "; item 5 (text \"Start small. Launch fast.\") had the id of an item before it and now has one of its own"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
        app::EditorApp& a = *editor.app;
        row.mine(a.project);
        editor.frame();
        model::Project theirs = model::clone_project(ours);
        row.theirs(theirs);
        agent_saves(theirs);
        press_ctrl_s(editor);
        EXPECT_EQ(a.status, std::string(KEPT_BOTH) + row.said);
    }
}

// A file whose items repeat an id, opened and then taken over: the later
// items get ids of their own before anything is keyed by them, and the
// status names them.
TEST_F(FileWatch, RepeatedIdsInTheFileAreMadeUniqueAndNamed) {
    model::Project repeated = model::clone_project(ours);
    repeated.elements[2].id = repeated.elements[1].id;
    test_support::spit(file, model::write_project_pretty(repeated));
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    const auto unique = [](const model::Project& p) {
        std::set<std::uint64_t> ids;
        for (const model::Element& e : p.elements) ids.insert(e.id);
        return ids.size() == p.elements.size();
    };
    EXPECT_TRUE(unique(a.project));
    EXPECT_EQ(a.status, "In Talk.strovel, item 3 (drawing \"Arrow\") had the id of an item before it and now has "
                        "one of its own");
    EXPECT_FALSE(a.unsaved);

    model::Project theirs = model::clone_project(ours);
    theirs.elements[3].id = theirs.elements[0].id;
    theirs.elements[4].id = theirs.elements[0].id;
    agent_saves(theirs);
    editor.frame(1.0f);
    EXPECT_TRUE(unique(a.project));
    EXPECT_EQ(a.status, std::string(UPDATED) +
                            "; items 4 (drawing \"Rocket\") and 5 (text \"Start small. Launch fast.\") had the ids of "
                            "items before them and now have ids of their own");
}

// Two items share an id in the file, and another program swaps them while
// the editor holds an unsaved change to one: the save puts the change on
// that item, wherever it now stands, and keeps the other as it was.
TEST_F(FileWatch, TwinsSwappedByAnotherProgramKeepTheEditorsChangeOnTheirOwnItem) {
    model::Project repeated = model::clone_project(ours);
    repeated.elements[2].id = repeated.elements[1].id;
    test_support::spit(file, model::write_project_pretty(repeated));
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    ASSERT_EQ(std::get<model::DrawingKind>(a.project.elements[2].kind).name, "Arrow");
    a.project.elements[2].scale = 2.5f;
    editor.frame();
    ASSERT_TRUE(a.unsaved);

    std::swap(repeated.elements[1], repeated.elements[2]);
    agent_saves(repeated);
    editor.frame(1.0f);
    press_ctrl_s(editor);
    const auto written = app::read_project_file(file);
    ASSERT_TRUE(written);
    std::map<std::string, float> scales;
    for (const model::Element& e : written->elements)
        if (const auto* drawing = std::get_if<model::DrawingKind>(&e.kind)) scales[drawing->name] = e.scale;
    EXPECT_EQ(scales["Arrow"], 2.5f) << a.status.value_or("");
    EXPECT_EQ(scales["Light bulb"], ours.elements[1].scale) << a.status.value_or("");
    EXPECT_EQ(written->elements.size(), ours.elements.size());
}

// Ctrl+S while a text field has the keyboard: the file holds what was typed,
// the typing is one undo step of its own, and the field keeps the keyboard:
// the next Backspace takes a letter off the text, never the item.
TEST_F(FileWatch, CtrlSFromAFieldBeingEditedSavesWhatWasTypedAndKeepsTheKeyboard) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    editor.frame();
    ASSERT_TRUE(editor.click("✚ Text"));
    const std::size_t index = *a.selection;
    const std::size_t count = a.project.elements.size();
    const auto words = [&](const model::Project& p) { return words_of(p.elements[index]); };
    for (int i = 0; i < 3 && !field_has_keyboard(); ++i) editor.frame();
    ASSERT_TRUE(field_has_keyboard());
    const std::string placed = words(a.project);
    const std::size_t steps = a.undo_stack.size();
    ImGui::GetIO().AddInputCharactersUTF8("Typed words");
    editor.frame();
    ASSERT_EQ(words(a.project), "Typed words");

    press_ctrl_s(editor);
    EXPECT_EQ(a.status, "Saved Talk.strovel");
    EXPECT_FALSE(a.unsaved);
    const auto written = app::read_project_file(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(words(*written), "Typed words");
    editor.frame();
    EXPECT_TRUE(field_has_keyboard()) << "the field keeps the keyboard";
    EXPECT_EQ(a.undo_stack.size(), steps + 1) << "the typing is one step";

    press_backspace(editor);
    ASSERT_EQ(a.project.elements.size(), count) << "the item stays";
    EXPECT_EQ(a.selection, std::optional<std::size_t>(index));
    EXPECT_EQ(words(a.project), "Typed word");
    EXPECT_TRUE(a.unsaved);
    app::undo(a);
    EXPECT_EQ(words(a.project), "Typed words");
    app::undo(a);
    EXPECT_EQ(words(a.project), placed);
}

// Ctrl+S from the field of an item whose text another program changed, with
// other edits unsaved: the save carries the edits over onto that version, and
// the field shows its text and keeps the keyboard without writing the old
// text back.
TEST_F(FileWatch, CtrlSFromAFieldShowsTheTextTheSaveCarriedIn) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    click_into_text_field(editor, 0);
    a.project.elements[1].scale = 1.75f;
    editor.frame();
    ASSERT_TRUE(a.unsaved);
    model::Project theirs = model::clone_project(ours);
    std::get<model::TextKind>(theirs.elements[0].kind).text = "Agent words";
    agent_saves(theirs);
    editor.frame(0.4f);

    press_ctrl_s(editor);
    EXPECT_EQ(a.status, KEPT_BOTH);
    for (int i = 0; i < 3; ++i) editor.frame();
    EXPECT_TRUE(field_has_keyboard());
    EXPECT_EQ(words_of(a.project.elements[0]), "Agent words") << "not written back over";
    EXPECT_FALSE(a.unsaved);
    const ImGuiInputTextState* field = ImGui::GetInputTextState(ImGui::GetActiveID());
    ASSERT_TRUE(field);
    const int cursor = field->Stb.cursor;
    ASSERT_GT(cursor, 0);
    std::string expected = "Agent words";
    expected.erase(std::size_t(cursor - 1), 1);
    press_backspace(editor);
    EXPECT_EQ(a.project.elements.size(), ours.elements.size());
    EXPECT_EQ(words_of(a.project.elements[0]), expected);
}

// A field clicked into, nothing typed, while an agent's change is taken over:
// the field belongs to its item, so it writes nothing anywhere, keeps the
// keyboard while its item stays and lets go when its item was removed; the
// selection follows its item.
TEST_F(FileWatch, AFieldWithTheKeyboardWritesNothingThroughATakeover) {
    struct Row {
        const char* name;
        std::function<void(model::Project&)> agent;
        std::optional<std::size_t> selected;
        bool keeps_keyboard;
    };
    const std::vector<Row> rows{
        {"removed", [](model::Project& p) { p.elements.erase(p.elements.begin()); }, std::nullopt, false},
        {"moved to the end",
         [](model::Project& p) { std::rotate(p.elements.begin(), p.elements.begin() + 1, p.elements.end()); },
         std::size_t(5), true},
        {"changed", [](model::Project& p) { std::get<model::TextKind>(p.elements[0].kind).text = "Agent words"; },
         std::size_t(0), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Alpha's field, with Beta right after it to stand in its place.
        ours = app::starter_project();
        std::get<model::TextKind>(ours.elements[0].kind).text = "Alpha item";
        ours.elements.insert(ours.elements.begin() + 1,
                             model::new_element(ours, model::TextKind{"Beta item", 40.0f, "Clean"}, {0.0f, 0.0f}));
        SetUp();
        test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
        app::EditorApp& a = *editor.app;
        click_into_text_field(editor, 0);
        ASSERT_FALSE(a.unsaved);

        model::Project theirs = model::clone_project(ours);
        row.agent(theirs);
        agent_saves(theirs);
        editor.frame(1.0f);
        ASSERT_EQ(a.status, UPDATED);
        for (int i = 0; i < 3; ++i) editor.frame();
        EXPECT_TRUE(model::projects_equal(a.project, theirs)) << "nothing written into any item";
        EXPECT_FALSE(a.unsaved);
        EXPECT_EQ(app::project_title(a), "Talk");
        EXPECT_EQ(a.selection, row.selected);
        EXPECT_EQ(field_has_keyboard(), row.keeps_keyboard);
    }
}

// An agent retexts the item whose field has the keyboard, through the tool
// code agents call: taken over while nothing is typed, the field keeps the
// keyboard, shows the agent's words and takes the keys typed next (a space
// types a space, it never opens the watch screen). Retexted again over that
// typing, the field keeps the user's words, and the save carries them over
// onto the agent's version, saying whose words won.
TEST_F(FileWatch, AnAgentRetextingTheFieldsItemLeavesTheKeysWithTheField) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    click_into_text_field(editor, 0);
    const auto agent_retexts = [&](const char* words) {
        mcp::McpSession agent = mcp::new_mcp_session(file.string());
        const mcp::ToolOutcome done =
            mcp::call_tool(agent, "update_element", nlohmann::json{{"index", 0}, {"text", words}});
        ASSERT_TRUE(done) << done.error();
        touch();
    };
    // The typed text as the field's cursor puts it.
    const auto typed_into = [&](std::string shown, const char* typed) {
        const ImGuiInputTextState* field = ImGui::GetInputTextState(ImGui::GetActiveID());
        EXPECT_TRUE(field);
        if (!field) return shown;
        const std::size_t at = std::min(std::size_t(field->Stb.cursor), shown.size());
        ImGui::GetIO().AddInputCharactersUTF8(typed);
        editor.frame();
        return shown.insert(at, typed);
    };

    agent_retexts("Agent words");
    editor.frame(1.0f);
    ASSERT_EQ(a.status, UPDATED);
    editor.frame();
    EXPECT_TRUE(field_has_keyboard());
    EXPECT_EQ(words_of(a.project.elements[0]), "Agent words");
    std::string expected = typed_into("Agent words", " and mine");
    EXPECT_EQ(words_of(a.project.elements[0]), expected);
    EXPECT_FALSE(a.watching) << "the space went into the text";
    EXPECT_TRUE(a.unsaved);

    // The warning says what the save will do to the field (the other
    // program's text goes, yours stays) and shows the other program's text.
    agent_retexts("Agent again");
    editor.frame(1.0f);
    ASSERT_EQ(a.status,
              "Another program changed the file; saving keeps its other changes and replaces its text of item 1 "
              "(theirs: \"Agent again\") with yours.");
    EXPECT_TRUE(field_has_keyboard());
    expected = typed_into(expected, " too");
    EXPECT_EQ(words_of(a.project.elements[0]), expected);
    EXPECT_FALSE(a.watching);

    press_ctrl_s(editor);
    EXPECT_EQ(a.status, std::string(KEPT_BOTH) + "; yours replaced theirs in the text of item 1 (text \"" +
                            expected + "\")");
    const auto written = app::read_project_file(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(words_of(written->elements[0]), expected);
    editor.frame();
    EXPECT_TRUE(field_has_keyboard());
}

// The field's cursor through an agent's retext of its item stays with the
// text around it: at the end it stays at the end, inside a stretch of text
// the agent left as it was it stays with those characters.
TEST_F(FileWatch, AnAgentsRetextKeepsTheCursorWithTheTextAroundIt) {
    struct Row {
        const char* name;
        int lefts;  // presses of Left from the end of "Alpha item"
        const char* agent;
        const char* typed;
        const char* expected;
    };
    const std::vector<Row> rows{
        {"at the end", 0, "Alpha AGENT", " X", "Alpha AGENT X"},
        {"inside the unchanged start", 8, "Alpha AGENT", "X", "AlXpha AGENT"},
        {"inside the unchanged end", 2, "Big item", "X", "Big itXem"},
        {"inside the changed middle", 3, "Alpha AGENT", "X", "Alpha AGENTX"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ours = app::starter_project();
        std::get<model::TextKind>(ours.elements[0].kind).text = "Alpha item";
        SetUp();
        test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
        app::EditorApp& a = *editor.app;
        click_into_text_field(editor, 0);
        for (int i = 0; i < row.lefts; ++i) press_left(editor);
        ASSERT_FALSE(a.unsaved);

        mcp::McpSession agent = mcp::new_mcp_session(file.string());
        const mcp::ToolOutcome done =
            mcp::call_tool(agent, "update_element", nlohmann::json{{"index", 0}, {"text", row.agent}});
        ASSERT_TRUE(done) << done.error();
        touch();
        editor.frame(1.0f);
        ASSERT_EQ(a.status, UPDATED);
        editor.frame();
        ASSERT_TRUE(field_has_keyboard());
        ImGui::GetIO().AddInputCharactersUTF8(row.typed);
        editor.frame();
        EXPECT_EQ(words_of(a.project.elements[0]), row.expected);
    }
}

// Typing into an item's field while an agent removes the item: the status
// says at once that the item is gone, that saving leaves it out with what was
// typed, and that Undo after saving brings it back; the save does that, and
// the undo does, typing and all.
TEST_F(FileWatch, TypingIntoAnItemAnAgentRemovedIsToldAtOnceWhatSavingDoes) {
    std::get<model::TextKind>(ours.elements[0].kind).text = "Alpha item";
    SetUp();
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    click_into_text_field(editor, 0);
    ImGui::GetIO().AddInputCharactersUTF8(" and mine");
    editor.frame();
    ASSERT_EQ(words_of(a.project.elements[0]), "Alpha item and mine");
    ASSERT_TRUE(a.unsaved);

    mcp::McpSession agent = mcp::new_mcp_session(file.string());
    const mcp::ToolOutcome done = mcp::call_tool(agent, "remove_element", nlohmann::json{{"index", 0}});
    ASSERT_TRUE(done) << done.error();
    touch();
    editor.frame(1.0f);
    EXPECT_EQ(a.status, "Another program removed item 1 (text \"Alpha item and mine\"), which you changed; saving "
                        "removes it with your changes to it. Undo after saving brings it back.");
    EXPECT_EQ(words_of(a.project.elements[0]), "Alpha item and mine") << "shown until saved";

    press_ctrl_s(editor);
    EXPECT_EQ(a.status, std::string(KEPT_BOTH) +
                            "; the other program removed the item text \"Alpha item and mine\", which you changed");
    const auto written = app::read_project_file(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->elements.size(), ours.elements.size() - 1);
    EXPECT_NE(written->elements[0].id, ours.elements[0].id) << "saved without the item";

    editor.frame();
    press_ctrl_z(editor);
    ASSERT_FALSE(a.project.elements.empty());
    EXPECT_EQ(words_of(a.project.elements[0]), "Alpha item and mine") << "Undo brings it back";
    press_ctrl_s(editor);
    const auto again = app::read_project_file(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(words_of(again->elements[0]), "Alpha item and mine") << "and the next save keeps it";
}

// The field being typed into goes with its item when an agent removes it
// before anything was typed (the document is clean, so the window takes the
// change over): the keys typed for the field reach nothing else. A space
// starts no playback and Backspace removes no other item, until Escape or a
// click shows the user is doing something new.
TEST_F(FileWatch, KeysTypedForAFieldAnAgentRemovedReachNothingElse) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    click_into_text_field(editor, 0);
    ASSERT_FALSE(a.unsaved);
    mcp::McpSession agent = mcp::new_mcp_session(file.string());
    const mcp::ToolOutcome done = mcp::call_tool(agent, "remove_element", nlohmann::json{{"index", 0}});
    ASSERT_TRUE(done) << done.error();
    touch();
    editor.frame(1.0f);
    ASSERT_EQ(a.status, UPDATED);
    ASSERT_EQ(a.project.elements.size(), ours.elements.size() - 1);
    editor.frame();
    ASSERT_FALSE(field_has_keyboard()) << "its field went with the item";

    editor.press(gui::Key::Space);
    editor.frame();
    EXPECT_FALSE(a.watching) << "the space was typed for the field";
    a.selection = 0;
    editor.press(gui::Key::Backspace);
    EXPECT_EQ(a.project.elements.size(), ours.elements.size() - 1) << "nothing else removed";

    editor.press(gui::Key::Escape);
    editor.press(gui::Key::Space);
    EXPECT_TRUE(a.watching) << "after Escape the space plays again";
}

// Two items changed here and removed there are both named, by their numbers
// here; an item removed there that was not changed here is not.
TEST_F(FileWatch, ItemsAnotherProgramRemovedThatYouChangedAreNamedTogether) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    a.project.elements[1].scale = 1.5f;
    a.project.elements[3].scale = 1.5f;
    editor.frame();
    ASSERT_TRUE(a.unsaved);
    model::Project theirs = model::clone_project(ours);
    theirs.elements.erase(theirs.elements.begin() + 3);
    theirs.elements.erase(theirs.elements.begin() + 1, theirs.elements.begin() + 3);
    agent_saves(theirs);
    editor.frame(1.0f);
    EXPECT_EQ(a.status, "Another program removed items 2 (drawing \"Light bulb\") and 4 (drawing \"Rocket\"), which "
                        "you changed; saving removes them with your changes to them. Undo after saving brings them "
                        "back.");
}

// Unsaved edits keep an agent's change out and the user is told; undoing
// them back to the saved version makes the document clean, and the window
// then takes the change over as it does any clean time.
TEST_F(FileWatch, UndoingBackToTheSavedVersionTakesThePendingChangeOver) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    a.project.title = "Mine";
    editor.frame();
    ASSERT_TRUE(a.unsaved);
    const model::Project theirs = with_extra_item();
    agent_saves(theirs);
    editor.frame(1.0f);
    ASSERT_EQ(a.status, WARNED);

    press_ctrl_z(editor);
    ASSERT_FALSE(a.unsaved);
    editor.frame(1.0f);
    EXPECT_TRUE(model::projects_equal(a.project, theirs));
    EXPECT_EQ(a.status, UPDATED);
    EXPECT_EQ(app::project_title(a), "Talk");
    EXPECT_EQ(test_support::slurp(file), model::write_project_pretty(theirs)) << "nothing written";
    // Theirs is taken over once; the version before it is one undo away.
    a.status.reset();
    for (int i = 0; i < 3; ++i) editor.frame(1.0f);
    EXPECT_FALSE(a.status);
    press_ctrl_z(editor);
    EXPECT_TRUE(model::projects_equal(a.project, ours));
}

// While another program holds the file to write it, the editor's save does
// not wait in its frame: it says so, goes on drawing, and writes (then does
// what was to follow, here closing the window) once the file is free.
TEST_F(FileWatch, ASaveWaitsForAnotherWriterWithoutStoppingTheWindow) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    const std::string before = test_support::slurp(file);
    a.project.title = "Mine";
    editor.frame();
    auto held = platform::lock_for_replacing(file);
    ASSERT_TRUE(held) << held.error();

    editor.harness.ui.input.close_requested = true;
    editor.frame();
    editor.frame();
    ASSERT_TRUE(editor.click("Save"));
    EXPECT_EQ(a.status, WAITING);
    for (int i = 0; i < 10; ++i) editor.frame(0.1f);
    EXPECT_EQ(a.status, WAITING) << "tried again and still said";
    EXPECT_NE(editor.harness.find(WAITING), nullptr) << "shown in the status line";
    EXPECT_EQ(test_support::slurp(file), before);
    EXPECT_TRUE(a.unsaved);
    EXPECT_FALSE(editor.harness.closed);

    held->release();
    for (int i = 0; i < 3 && !editor.harness.closed; ++i) editor.frame(app::SAVE_RETRY_SECS);
    EXPECT_EQ(a.status, "Saved Talk.strovel");
    EXPECT_FALSE(a.unsaved);
    EXPECT_EQ(app::read_project_file(file)->title, "Mine");
    EXPECT_TRUE(editor.harness.closed) << "the quit that waited behind the save";
}

}  // namespace
