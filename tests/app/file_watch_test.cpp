// Reload from disk: the open project file changed by another program is
// taken over by a clean document (its old version one undo away) and, over
// unsaved edits, told about once per change and merged with them by the next
// save. GUI time advances with the harness's frames; file times are set
// explicitly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <imgui.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "app/files.hpp"
#include "app/history.hpp"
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

void press_ctrl_s(test::EditorUnderTest& editor) {
    editor.harness.ui.input.keys.push_back({gui::Key::S, true, false});
    editor.frame();
}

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
    EXPECT_EQ(editor.app->status, WARNED);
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
// window. A field both changed keeps the user's value and the status counts
// it.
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
            ASSERT_EQ(a.status, WARNED);
        } else {
            editor.frame(0.4f);
            ASSERT_EQ(a.status, std::nullopt) << "the watch has not looked yet";
        }
        press_ctrl_s(editor);
        const std::string said = std::string(KEPT_BOTH) + "; yours replaced theirs in 1 place";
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

        editor.harness.ui.input.keys.push_back({gui::Key::Z, true, false});
        editor.frame();
        EXPECT_TRUE(model::projects_equal(a.project, before_save)) << "one undo step";
    }
}

// Ctrl+S while a text field has the keyboard: the field lets go, its text is
// one undo step of its own, and the file holds it.
TEST_F(FileWatch, CtrlSFromAFieldBeingEditedSavesWhatWasTyped) {
    test::EditorUnderTest editor(app::StartOptions{.project_path = file.string()});
    app::EditorApp& a = *editor.app;
    editor.frame();
    ASSERT_TRUE(editor.click("✚ Text"));
    const std::size_t index = *a.selection;
    const auto words = [&](const model::Project& p) { return std::get<model::TextKind>(p.elements[index].kind).text; };
    for (int i = 0; i < 3 && !ImGui::GetIO().WantTextInput; ++i) editor.frame();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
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
    EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "the field let go of the keyboard";
    EXPECT_EQ(a.undo_stack.size(), steps + 1) << "the typing is one step";
    app::undo(a);
    EXPECT_EQ(words(a.project), placed);
    EXPECT_TRUE(a.unsaved);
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
