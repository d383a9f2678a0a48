// Reload from disk: the open project file changed by another program is
// taken over by a clean document (its old version one undo away) and only
// warned about, once per change, over unsaved edits. GUI time advances with
// the harness's frames; file times are set explicitly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/history.hpp"
#include "editor_harness.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

const char* const UPDATED = "Updated from the file (an agent may be working on it)";
const char* const WARNED = "The file changed on disk; save to keep your version, or reopen to see theirs.";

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
    agent_saves(with_extra_item());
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

}  // namespace
