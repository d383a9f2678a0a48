#include <gtest/gtest.h>

#include <chrono>

#include "app/dialogs.hpp"
#include "app/editor_harness.hpp"
#include "app/zenity_stand_in.hpp"
#include "support/test_files.hpp"

namespace ovrane::app {
namespace {

namespace fs = std::filesystem;

TEST(FileDialogs, ZenityIsAskedWithTheFolderNameAndFilterAndTheExtensionRuleApplies) {
    const fs::path dir = test_support::scratch_dir("dialogs");
    test::ZenityStandIn zenity(dir / "bin");
    // One answer for each of the four dialogs below, in the same order.
    zenity.answer({(dir / "pitch").string(), (dir / "pitch.json").string(), "CANCEL", (dir / "clip").string()});

    const FileDialogRequest save{true, dir / "Documents", "My animation.strovel", DialogFilter{"Ovrane project", {"strovel"}},
                          "strovel"};
    // The answer "pitch" has no extension, so the request's default one is appended.
    EXPECT_EQ(run_file_dialog(save), dir / "pitch.strovel");
    EXPECT_EQ(run_file_dialog(save), dir / "pitch.json");  // a name with an extension is kept
    EXPECT_EQ(run_file_dialog(save), std::nullopt);         // cancelled
    // An open dialog never adds an extension.
    const FileDialogRequest open{false, dir, std::nullopt, DialogFilter{"Music", {"mp3", "wav"}}, std::nullopt};
    EXPECT_EQ(run_file_dialog(open), dir / "clip");

    const auto calls = zenity.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                  "--filename=" + (dir / "Documents/My animation.strovel").string(),
                                                  "--file-filter=Ovrane project | *.strovel"}));
    // The cancelled save is recorded too, so the open dialog is call 3. Without a suggested name
    // the folder itself is passed, ending in a slash.
    EXPECT_EQ(calls[3], (std::vector<std::string>{"--file-selection", "--filename=" + dir.string() + "/",
                                                  "--file-filter=Music | *.mp3 *.wav"}));
}

TEST(FileDialogs, AChosenPathComesBackOnTheDialogChannel) {
    const fs::path dir = test_support::scratch_dir("dialog_channel");
    test::ZenityStandIn zenity(dir / "bin");
    zenity.answer({(dir / "out").string()});
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;

    start_export_target_dialog(app, dir, "pitch", exporting::OutputKind::Mp4);
    // A deadline only a hang reaches.
    auto message = app.dialog_rx.receive_timeout(std::chrono::minutes(2));
    ASSERT_TRUE(message);
    const auto* to = std::get_if<dialog::ExportTo>(&*message);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->path, dir / "out.mp4");
    ASSERT_EQ(zenity.calls().size(), 1u);
    // Argument 3 follows the three save flags; the suggested name already carries the extension of
    // the output kind.
    EXPECT_EQ(zenity.calls()[0][3], "--filename=" + (dir / "pitch.mp4").string());

    EXPECT_EQ(with_extension_if_missing("a/b frames", "gif"), fs::path("a/b frames.gif"));
    // Only the last part of the path counts: the dot in the folder "a.b" is no extension, so "c"
    // still gets one.
    EXPECT_EQ(with_extension_if_missing("a.b/c", "mp4"), fs::path("a.b/c.mp4"));
}

TEST(FileDialogs, ProjectDialogsOpenBesideTheProjectOrInDocuments) {
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    app.project_path.reset();
    EXPECT_EQ(default_project_folder(app), fs::path(std::getenv("HOME")) / "Documents");
    app.project_path = "/work/films/pitch.strovel";
    EXPECT_EQ(default_project_folder(app), fs::path("/work/films"));
    // A bare file name has no parent, which gives an empty folder and not Documents.
    app.project_path = "pitch.strovel";
    EXPECT_EQ(default_project_folder(app), fs::path());
}

}  // namespace
}  // namespace ovrane::app
