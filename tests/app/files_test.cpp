// Opening and saving in the running editor, with a logging zenity stand-in
// answering the file dialogs, and the unsaved-changes prompt's three choices.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>

#include <sys/resource.h>

#include "app/editor_harness.hpp"
#include "app/files.hpp"
#include "app/history.hpp"
#include "app/zenity_stand_in.hpp"
#include "model/project_file.hpp"
#include "support/forked.hpp"
#include "support/test_files.hpp"

namespace ovrane::app {
namespace {

namespace fs = std::filesystem;
using test_support::files_in;
using test_support::slurp;
using test_support::spit;

// Resolved anew at each call from the environment. FileOps empties the Documents folder below it
// before each test, so HOME must point to a throwaway folder when these tests run.
const fs::path home() { return fs::path(std::getenv("HOME")); }

// Runs frames until `done` holds; the deadline is only reached by a hang.
bool frames_until(test::EditorUnderTest& editor, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The condition is checked before a frame is drawn, so one that already holds draws nothing,
    // and one that a frame makes true ends the loop without a further frame. Callers that need the
    // effect painted, such as a new window title, draw another frame themselves.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        editor.frame();
    }
    return true;
}

// Queues the key first and then draws one frame to take it in. What the shortcut does at once is
// done on return; a save that has to ask for a name needs more frames, so such a caller goes on
// with frames_until.
void press_ctrl(test::EditorUnderTest& editor, gui::Key key) {
    editor.harness.ui.input.keys.push_back({key, true, false});
    editor.frame();
}

// The menu opens on the click's release; its entries have their places one
// frame later.
void open_file_menu(test::EditorUnderTest& editor) {
    editor.frame();
    // A failed ASSERT in a helper like this one returns from the helper alone; the test that
    // called it goes on.
    ASSERT_TRUE(editor.click("File"));
    editor.frame();
}

// Raises the close request as window input and draws the frame that reacts to it. That frame sets
// pending_prompt, but callers draw one more before they look for the prompt or click its buttons.
void request_close(test::EditorUnderTest& editor) {
    editor.harness.ui.input.close_requested = true;
    editor.frame();
}

// An edit the frame records as unsaved work.
void edit(test::EditorUnderTest& editor) {
    // Writes straight into the model instead of going through a command, so it is the frame that
    // has to notice the change. The project needs at least one element, and each call moves the
    // first one by another 10, which makes two calls two separate undo steps.
    editor.app->project.elements.front().pos[0] += 10.0f;
    editor.frame();
    ASSERT_TRUE(editor.app->unsaved);
}

struct FileOps : ::testing::Test {
    fs::path dir = test_support::scratch_dir("file_ops");
    test::ZenityStandIn zenity{dir / "bin"};
    fs::path documents = home() / "Documents";
    FileOps() {
        // Documents lies under HOME and not in the scratch folder, so files from an earlier test
        // could still be there and upset the counts of what a test saved.
        fs::remove_all(documents);
        fs::create_directories(documents);
    }
};

TEST_F(FileOps, CtrlSOnTheUntitledStarterAsksInDocumentsAndSavesWithTheExtension) {
    // The answer has no extension on purpose: the file checked further down is pitch.strovel, so
    // the save has to add it.
    zenity.answer({(documents / "pitch").string()});
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    press_ctrl(editor, gui::Key::S);
    // The dialog's answer arrives during some later frame, so the test waits for the path to be
    // set instead of counting frames.
    ASSERT_TRUE(frames_until(editor, [&] { return app.project_path.has_value(); }));
    editor.frame();

    ASSERT_EQ(zenity.calls().size(), 1u);
    const std::vector<std::string> call = zenity.calls()[0];
    EXPECT_NE(std::find(call.begin(), call.end(), "--save"), call.end());
    EXPECT_NE(std::find(call.begin(), call.end(), "--filename=" + (documents / "My animation.strovel").string()),
              call.end());
    EXPECT_EQ(*app.project_path, documents / "pitch.strovel");
    // Reads the file back and compares projects, so the check does not depend on how the JSON is
    // laid out.
    auto saved = model::parse_project_json(slurp(documents / "pitch.strovel"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(model::projects_equal(*saved, app.project));
    EXPECT_FALSE(app.unsaved);
    EXPECT_EQ(app.status, "Saved pitch.strovel");
    EXPECT_EQ(editor.harness.titles.back(), "pitch · Ovrane");
    // One entry means that neither a bare "pitch" nor a leftover working file sits beside the
    // saved project.
    EXPECT_EQ(files_in(documents).size(), 1u);

    // With a file, Ctrl+S writes at once, without a dialog.
    edit(editor);
    press_ctrl(editor, gui::Key::S);
    EXPECT_FALSE(app.unsaved);
    // Still the one call from the first save, which shows that no second dialog was opened.
    EXPECT_EQ(zenity.calls().size(), 1u);
    EXPECT_TRUE(model::projects_equal(*model::parse_project_json(slurp(documents / "pitch.strovel")), app.project));
}

TEST_F(FileOps, OpeningABrokenFileSaysSoAndChangesNothing) {
    // The format tag is right but the text breaks off inside the elements array, so the file fails
    // as JSON.
    spit(dir / "broken.strovel", "{\"format\": \"strovel/1\", \"elements\": [");
    zenity.answer({(dir / "broken.strovel").string()});
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    const model::Project before = model::clone_project(app.project);
    open_file_menu(editor);
    ASSERT_TRUE(editor.click("Open…"));
    // No status is set before this point, so the first message to appear also marks the end of the
    // attempt to open.
    ASSERT_TRUE(frames_until(editor, [&] { return app.status.has_value(); }));
    EXPECT_EQ(app.status, "That file isn't an Ovrane project.");
    EXPECT_TRUE(model::projects_equal(app.project, before));
    EXPECT_FALSE(app.project_path);
    ASSERT_EQ(zenity.calls().size(), 1u);
    EXPECT_EQ(zenity.calls()[0].back(), "--file-filter=Ovrane project | *.strovel *.vellin *.json");
}

TEST_F(FileOps, TheCloseRequestAsksAndEachChoiceDoesWhatItSays) {
    // One answer for each dialog, in order: the first save dialog is cancelled and the second gets
    // a name. The prompt's own Cancel button opens no dialog and uses up no answer.
    zenity.answer({"CANCEL", (dir / "kept").string()});
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    edit(editor);

    // Cancel: the prompt goes, the window and the work stay.
    request_close(editor);
    EXPECT_TRUE(editor.harness.close_cancelled);
    EXPECT_EQ(app.pending_prompt, PendingAction::Quit);
    editor.frame();
    ASSERT_NE(editor.harness.find("Save your changes first?"), nullptr);
    ASSERT_TRUE(editor.click("Cancel"));
    EXPECT_FALSE(app.pending_prompt);
    EXPECT_TRUE(app.unsaved);
    EXPECT_FALSE(editor.harness.closed);

    // Save on an untitled project goes through the dialog; cancelling it
    // keeps the window.
    request_close(editor);
    editor.frame();
    ASSERT_TRUE(editor.click("Save"));
    ASSERT_TRUE(frames_until(editor, [&] { return zenity.calls().size() == 1; }));
    // The logged call shows that the dialog was started, not that its cancelling has been dealt
    // with, so a few more frames run before checking that the window stayed open.
    for (int i = 0; i < 5; ++i) editor.frame();
    EXPECT_FALSE(editor.harness.closed);
    EXPECT_FALSE(app.pending_prompt);
    EXPECT_TRUE(app.unsaved);

    // Save again, now with a name: the window closes once the file is written.
    request_close(editor);
    editor.frame();
    ASSERT_TRUE(editor.click("Save"));
    // Closing is the last step of this path, so once it is seen the file and the flags can be
    // checked without more frames.
    ASSERT_TRUE(frames_until(editor, [&] { return editor.harness.closed; }));
    EXPECT_TRUE(fs::exists(dir / "kept.strovel"));
    EXPECT_TRUE(app.quit_allowed);
    EXPECT_FALSE(app.unsaved);
}

TEST_F(FileOps, DontSaveQuitsWithoutWritingAndTheDimmedPromptIgnoresEscape) {
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    edit(editor);
    editor.frame();
    // The reference picture is taken after the edit, so the unsaved mark is in both pictures and
    // does not count as a difference.
    const std::vector<std::uint8_t> plain = editor.harness.rasterise();
    request_close(editor);
    for (int i = 0; i < 30; ++i) editor.frame();  // the dimming fades in
    // The whole window is covered: a corner of the top bar is darker now.
    const std::vector<std::uint8_t> dimmed = editor.harness.rasterise();
    // Four bytes to a pixel, rows one after another. With a width of 1000, the pixel at column 5
    // of row 5 starts at byte (5 * 1000 + 5) * 4 = 20020, and its first channel is the one
    // compared.
    const std::size_t corner = (std::size_t(5) * std::size_t(editor.harness.width) + 5) * 4;
    // Asks for a drop of more than 40 levels, so a slight change in shade is not enough: a plain
    // value of 200 needs a dimmed one below 160.
    EXPECT_LT(int(dimmed[corner]) + 40, int(plain[corner]));
    editor.press(gui::Key::Escape);
    EXPECT_EQ(app.pending_prompt, PendingAction::Quit);

    ASSERT_TRUE(editor.click("Don't save"));
    EXPECT_TRUE(editor.harness.closed);
    EXPECT_TRUE(zenity.calls().empty());
    EXPECT_TRUE(files_in(documents).empty());
}

TEST_F(FileOps, NewAnimationAsksFirstAndStartsUntitled) {
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    // This file is never written. The path is set just so that the test can see it cleared along
    // with the project.
    app.project_path = dir / "old.strovel";
    edit(editor);
    open_file_menu(editor);
    ASSERT_TRUE(editor.click("New animation"));
    EXPECT_EQ(app.pending_prompt, PendingAction::NewProject);
    // The starter's five elements are still there: the choice comes before anything is thrown
    // away.
    EXPECT_EQ(app.project.elements.size(), 5u);
    editor.frame();
    ASSERT_TRUE(editor.click("Don't save"));
    EXPECT_TRUE(app.project.elements.empty());
    EXPECT_FALSE(app.project_path);
    EXPECT_FALSE(app.unsaved);
    // With the stack empty, undo cannot bring the discarded project back into the new one.
    EXPECT_TRUE(app.undo_stack.empty());
    editor.frame();
    EXPECT_EQ(editor.harness.titles.back(), "Untitled animation · Ovrane");

    // Nothing unsaved: a new animation at once, no prompt.
    app.project = starter_project();
    // The snapshot is replaced together with the project. Changing the project alone would look
    // like an edit to the next frame, and the prompt would come up after all.
    app.undo_snapshot = model::clone_project(app.project);
    open_file_menu(editor);
    ASSERT_TRUE(editor.click("New animation"));
    EXPECT_FALSE(app.pending_prompt);
    EXPECT_TRUE(app.project.elements.empty());
}

TEST_F(FileOps, QuitFromTheMenuAsksAboutUnsavedWorkAndOtherwiseCloses) {
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    edit(editor);
    open_file_menu(editor);
    ASSERT_TRUE(editor.click("Quit"));
    EXPECT_FALSE(editor.harness.closed);
    EXPECT_EQ(app.pending_prompt, PendingAction::Quit);
    editor.frame();
    ASSERT_TRUE(editor.click("Cancel"));

    // Saves directly to a path, with no dialog, which clears the unsaved state so that the second
    // Quit has nothing to ask about.
    ASSERT_EQ(write_project_file(app, editor.harness.ui, dir / "saved.strovel"), SaveOutcome::Written);
    open_file_menu(editor);
    ASSERT_TRUE(editor.click("Quit"));
    EXPECT_TRUE(editor.harness.closed);
    EXPECT_FALSE(app.pending_prompt);
}

// The unsaved mark says the document differs from its file: undoing back to
// what was saved, opened or started with clears it, and stepping away again
// (undo past it, or redo) brings it back.
TEST_F(FileOps, UndoingBackToTheSavedVersionClearsTheUnsavedMark) {
    const fs::path opened = dir / "opened.strovel";
    spit(opened, model::write_project_pretty(starter_project()));
    // Three ways to reach a clean document, each with the title it should show. Only the saved
    // case makes an edit before its clean point, so it is sure to have an undo step from before
    // the save.
    const struct {
        const char* how;
        std::function<void(test::EditorUnderTest&)> begin;
        std::string title;
    } cases[] = {
        {"started", [](test::EditorUnderTest&) {}, "Untitled animation"},
        {"opened", [&](test::EditorUnderTest& e) { ASSERT_TRUE(open_project_file(*e.app, opened)); }, "opened"},
        {"saved",
         [&](test::EditorUnderTest& e) {
             edit(e);
             ASSERT_EQ(write_project_file(*e.app, e.harness.ui, dir / "saved.strovel"), SaveOutcome::Written);
         },
         "saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        test::EditorUnderTest editor;
        EditorApp& app = *editor.app;
        c.begin(editor);
        editor.frame();
        ASSERT_FALSE(app.unsaved);
        // Steps that already lie under the clean version; when there are some, the test can also
        // undo past it.
        const std::size_t depth = app.undo_stack.size();
        edit(editor);
        edit(editor);
        EXPECT_EQ(editor.harness.ui.viewport.title, c.title + " • · Ovrane");
        // With x as the clean position, the two edits led to x + 10 and x + 20. The first undo
        // gives x + 10, still unsaved, and the second gives x, which is clean.
        undo(app);
        EXPECT_TRUE(app.unsaved) << "one edit is still on the board";
        undo(app);
        editor.frame();
        EXPECT_FALSE(app.unsaved);
        EXPECT_EQ(editor.harness.ui.viewport.title, c.title + " · Ovrane");
        if (depth > 0) {
            undo(app);
            EXPECT_TRUE(app.unsaved) << "before the saved version";
            redo(app);
            EXPECT_FALSE(app.unsaved);
        }
        // Two redos go back to x + 10 and then x + 20. The two subtractions below then give x +
        // 10, still unsaved, and x, which is clean again although it was reached by new edits and
        // not by undo.
        redo(app);
        EXPECT_TRUE(app.unsaved);
        redo(app);
        // An edit that puts back exactly what was saved counts as saved too.
        app.project.elements.front().pos[0] -= 10.0f;
        editor.frame();
        EXPECT_TRUE(app.unsaved);
        app.project.elements.front().pos[0] -= 10.0f;
        editor.frame();
        EXPECT_FALSE(app.unsaved);
    }
}

TEST_F(FileOps, AFailedSaveKeepsTheWorkUnsavedAndDropsTheAction) {
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    // A path is already set, so Save writes without a dialog, and the folder does not exist, so
    // the write has to fail. The status can therefore be checked straight after the click.
    app.project_path = dir / "missing folder" / "pitch.strovel";
    edit(editor);
    request_close(editor);
    editor.frame();
    ASSERT_TRUE(editor.click("Save"));
    ASSERT_TRUE(app.status);
    // The message names the file it could not write.
    EXPECT_EQ(*app.status, "Couldn't save " + (dir / "missing folder" / "pitch.strovel").string() +
                               ": No such file or directory (os error 2)");
    editor.frame();
    EXPECT_NE(editor.harness.find(*app.status), nullptr) << "shown in the status line";
    EXPECT_TRUE(app.unsaved);
    EXPECT_FALSE(editor.harness.closed);
    // The quit that was waiting for the save is dropped with it; the user has to ask to close
    // again.
    EXPECT_FALSE(app.pending_prompt);
}

TEST_F(FileOps, ASaveCutShortMidWayLeavesTheFileByteForByte) {
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    const fs::path target = dir / "pitch.strovel";
    ASSERT_EQ(write_project_file(app, editor.harness.ui, target), SaveOutcome::Written);
    const std::string before = slurp(target);
    // A project far larger than the limit the child sets.
    for (int i = 0; i < 40; ++i) insert_element(app, model::TextKind{"Line of text", 40.0f, "Clean"}, std::nullopt);
    // Makes sure the write really hits the limit. If the first file had 3000 bytes, the child's
    // limit is 4024 and the new text is longer than 7096.
    ASSERT_GT(model::write_project_pretty(app.project).size(), before.size() + 4096);
    // The size limit and the ignored signal apply to a whole process, so they are set in a child
    // and the test runner keeps its own. Changes to app in the child stay there too, so its state
    // is checked inside and the parent looks at the disk.
    const int status = test_support::run_in_child([&] {
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. When
        // it is ignored, the write returns an error instead, and the save can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size() + 1024, before.size() + 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        const bool written = write_project_file(app, editor.harness.ui, target) == SaveOutcome::Written;
        return !written && app.unsaved && app.status && app.status->starts_with("Couldn't save " + target.string() + ": File too large");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(target), before);
    // A count of two also shows that the failed save left no partial file beside the target.
    EXPECT_EQ(files_in(dir).size(), 2u);  // the file and the stand-in's folder
}

TEST_F(FileOps, ADroppedProjectOpensAfterThePromptOrSaysItIsNone) {
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    model::Project other = model::default_project();
    other.title = "Other";
    spit(dir / "other.strovel", model::write_project_pretty(other));
    spit(dir / "notes.strovel", "not json");

    // Sets by hand the path that a drop would leave, then runs the action directly, as there is no
    // unsaved work to ask about.
    app.pending_open_path = dir / "notes.strovel";
    run_pending_action(app, editor.harness.ui, PendingAction::OpenDropped);
    EXPECT_EQ(app.status, "That file isn't an Ovrane project.");
    EXPECT_EQ(app.project.elements.size(), 5u);
    // The path is used up even when opening fails, so a later action cannot pick up the old drop.
    EXPECT_FALSE(app.pending_open_path);

    edit(editor);
    app.pending_open_path = dir / "other.strovel";
    // Starts from the state in which the prompt is already waiting; the two frames put it on
    // screen so that its button can be clicked.
    app.pending_prompt = PendingAction::OpenDropped;
    editor.frame();
    editor.frame();
    ASSERT_TRUE(editor.click("Don't save"));
    EXPECT_EQ(app.project.title, "Other");
    EXPECT_EQ(app.project_path, dir / "other.strovel");
    EXPECT_FALSE(app.unsaved);
}

}  // namespace
}  // namespace ovrane::app

namespace ovrane::app {
namespace {

TEST(EditorMedia, AreFoundBesideTheOpenedProjectAndSavedFromTheFolderSavedTo) {
    const fs::path dir = test_support::scratch_dir("editor_media");
    const fs::path song = dir / "talk" / "talk media" / "song.wav";
    spit(song, "a tune");
    model::Project project = model::default_project();
    // Stored relative to the project file's folder: from talk/talk.strovel this name leads to
    // talk/talk media/song.wav, the file written above.
    project.music = "talk media/song.wav";
    const std::string stored = model::write_project_pretty(project);
    const fs::path file = dir / "talk" / "talk.strovel";
    spit(file, stored);

    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    ASSERT_TRUE(open_project_file(app, file));
    // Opening turns the stored name into a full path, so in memory the song does not depend on
    // where the project is saved next.
    EXPECT_EQ(app.project.music, song.string());
    // Saved in place, the file is as it was; saved elsewhere, it gets a copy
    // of the song in its own media folder (a song made again for the first
    // file then never changes the second's), named from there.
    ASSERT_EQ(write_project_file(app, editor.harness.ui, file), SaveOutcome::Written);
    // Equal bytes show that the full path was turned back into the relative name on writing.
    EXPECT_EQ(slurp(file), stored);
    ASSERT_EQ(write_project_file(app, editor.harness.ui, dir / "copy.strovel"), SaveOutcome::Written);
    // The media folder takes its name from the file saved to: copy.strovel gets "copy media", and
    // the stored name changes with it.
    EXPECT_NE(slurp(dir / "copy.strovel").find("\"music\": \"copy media/song.wav\""), std::string::npos);
    const auto copy = read_project_file(dir / "copy.strovel");
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(copy->music, (dir / "copy media" / "song.wav").string());
    EXPECT_EQ(slurp(dir / "copy media" / "song.wav"), "a tune");
    EXPECT_EQ(slurp(file), stored) << "the first file names its own song still";
}

}  // namespace
}  // namespace ovrane::app
