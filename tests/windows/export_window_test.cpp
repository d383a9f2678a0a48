// The Export video window in the harness: its choices and hints, the save
// dialog it opens (a logging zenity stand-in answers), and the top bar's
// view of the running export.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include <imgui.h>

#include "app/editor_export.hpp"
#include "app/editor_harness.hpp"
#include "app/time_text.hpp"
#include "app/zenity_stand_in.hpp"
#include "model/timing.hpp"
#include "panels/export_progress.hpp"
#include "support/test_files.hpp"
#include "windows/export_window.hpp"

namespace ovrane::windows {
namespace {

namespace fs = std::filesystem;
using model::VideoShape;
using namespace std::chrono_literals;

// The window sizes itself to its contents one frame late, and stays centred:
// after a change, its widgets stand still from the third frame on.
void settle(test::EditorUnderTest& editor) {
    for (int i = 0; i < 3; ++i) editor.frame();
}

// A null from `find` means the label isn't there. A change to the app shows up here only once a
// frame has laid the window out again, so call `settle` before asking.
bool shown(const test::EditorUnderTest& editor, std::string_view label) { return editor.harness.find(label) != nullptr; }

// `rfind` with position 0 can match only at the very start, so this is a starts-with test, and
// each match adds 1. An empty prefix would count every widget.
std::size_t shown_starting(const test::EditorUnderTest& editor, std::string_view prefix) {
    std::size_t n = 0;
    for (const gui::WidgetRecord& w : editor.harness.ui.widgets) n += w.label.rfind(prefix, 0) == 0;
    return n;
}

// One editor goes through all the steps, and each step starts from the ticks, format and music the
// one before it left. Moving or removing a step changes what the later ones should see.
TEST(ExportWindow, ShapesFormatsAndHints) {
    test::EditorUnderTest editor;
    app::EditorApp& app = *editor.app;
    app.project.shape = VideoShape::Wide;
    app.ffmpeg_found = true;
    app.export_format = app::ExportFormat::Mp4;
    app.windows.export_video = true;
    settle(editor);
    ASSERT_TRUE(shown(editor, "Choose where to save…"));
    // Nothing ticked: the project's own shape.
    EXPECT_TRUE(shown(editor, "For YouTube, slides, websites."));
    EXPECT_FALSE(shown(editor, "The first MP4 fetches ffmpeg (about 100 MB) by itself."));
    // The expected length is worked out from the same project, so the check holds whatever the
    // default project's timing is.
    EXPECT_TRUE(shown(editor, fmt::format("Length: {}", app::minutes_text(model::video_length(app.project)))));
    EXPECT_FALSE(shown(editor, "Your voice-overs and music go into the video too."));

    // The only shape cannot be unticked.
    ASSERT_TRUE(editor.click("Wide"));
    settle(editor);
    // This asks for the resolved shapes, not the raw `export_shapes_chosen`: with nothing ticked
    // the raw list names no shape, and the project's own stands in.
    EXPECT_EQ(app::export_shapes(app, app.export_shapes_chosen), std::vector<VideoShape>{VideoShape::Wide});
    // Never ticked: the list follows the project's shape.
    app.project.shape = VideoShape::Square;
    settle(editor);
    EXPECT_TRUE(shown(editor, "For Instagram, LinkedIn and Facebook feeds."));
    app.project.shape = VideoShape::Wide;
    settle(editor);
    EXPECT_FALSE(shown(editor, "Every shot is refitted to the new shape, with words kept clear of the app's buttons "
                               "and captions."));
    ASSERT_TRUE(editor.click("Tall"));
    settle(editor);
    // Only Tall was clicked, yet there are two videos: the project's Wide, until now just implied,
    // counts as ticked beside it.
    EXPECT_TRUE(shown(editor, "2 videos, one per shape, each reframed to fit."));
    EXPECT_TRUE(shown(editor, "Every shot is refitted to the new shape, with words kept clear of the app's buttons "
                              "and captions."));
    ASSERT_TRUE(editor.click("Wide"));
    settle(editor);
    // With two shapes ticked, Wide can go, although it is still the project's shape. The raw list
    // is compared here because a real choice has now been made.
    EXPECT_EQ(app.export_shapes_chosen, std::vector<VideoShape>{VideoShape::Tall});
    EXPECT_TRUE(shown(editor, "For TikTok, Reels, Shorts, Stories."));

    // Quality, then the formats: a GIF has no quality row and no sound.
    app.project.music = "/music/tune.mp3";
    settle(editor);
    ASSERT_TRUE(editor.click("4K"));
    // The click has taken effect by the time it returns, so the app's state can be read at once.
    // The `settle` after it is for the widgets, which may move.
    EXPECT_EQ(app.export_quality, 2160u);
    settle(editor);
    EXPECT_TRUE(shown(editor, "Your voice-overs and music go into the video too."));
    ASSERT_TRUE(editor.click("Animated GIF"));
    settle(editor);
    EXPECT_EQ(app.export_format, app::ExportFormat::Gif);
    // "720p" stands for the whole quality row, which must be gone for a GIF and back for PNG
    // frames below.
    EXPECT_FALSE(shown(editor, "720p"));
    EXPECT_FALSE(shown(editor, "Your voice-overs and music go into the video too."));
    ASSERT_TRUE(editor.click("Frame pictures (PNG folder)"));
    settle(editor);
    EXPECT_EQ(app.export_format, app::ExportFormat::PngFrames);
    EXPECT_TRUE(shown(editor, "720p"));
    EXPECT_FALSE(shown(editor, "Your voice-overs and music go into the video too."));
    ASSERT_TRUE(editor.click("MP4 video"));
    // The format is MP4 again, as at the start of the test, so the missing ffmpeg is what brings
    // up the hint that was absent then.
    app.ffmpeg_found = false;
    settle(editor);
    EXPECT_TRUE(shown(editor, "The first MP4 fetches ffmpeg (about 100 MB) by itself."));
}

TEST(ExportWindow, ShortFormAdviceOnceForLongVideos) {
    test::EditorUnderTest editor;
    app::EditorApp& app = *editor.app;
    app.project.shape = VideoShape::Wide;
    // One item drawn for 240 s, with no pause, move, end hold or zoom out, gives a video of
    // exactly 240 s, which the advice prints as 4:00.
    app.project.elements.resize(1);
    app.project.elements[0].draw_secs = 240.0f;
    app.project.elements[0].pause_secs = 0.0f;
    app.project.elements[0].move_secs = 0.0f;
    app.project.end_hold_secs = 0.0f;
    app.project.zoom_out_at_end = false;
    app.windows.export_video = true;
    settle(editor);
    EXPECT_EQ(shown_starting(editor, "This video is "), 0u) << "wide only";
    // Two shapes that both call for the advice: a count of 1 shows it is given once for the video,
    // not once per shape.
    app.export_shapes_chosen = {VideoShape::Tall, VideoShape::Square};
    settle(editor);
    EXPECT_EQ(shown_starting(editor, "This video is 4:00. Shorts and Reels"), 1u);
}

TEST(ExportWindow, ChooseWhereToSaveOpensTheDialogAndStartsTheExport) {
    const fs::path dir = test_support::scratch_dir("export_window_start");
    test::ZenityStandIn zenity(dir / "bin");
    // The answer is set before the click that opens the dialog. It has no extension, so the
    // `out.mp4` expected below also checks that the export adds one.
    zenity.answer({(dir / "out").string()});
    test::EditorUnderTest editor;
    app::EditorApp& app = *editor.app;
    app.export_format = app::ExportFormat::Mp4;
    app.windows.export_video = true;
    settle(editor);
    ASSERT_TRUE(editor.click("Choose where to save…"));
    EXPECT_FALSE(app.windows.export_video) << "the window closes";
    // The dialog answers on its own thread; a deadline only a hang reaches.
    const auto end = std::chrono::steady_clock::now() + 2min;
    // Frames must keep running while waiting, because the editor picks up the dialog's answer as
    // it draws them.
    while (!app.export_run && std::chrono::steady_clock::now() < end) {
        editor.frame();
        std::this_thread::yield();
    }
    // An assertion that ends the test, since the loop may also stop at the deadline and the lines
    // below dereference the run.
    ASSERT_TRUE(app.export_run);
    ASSERT_EQ(app.export_run->outputs.size(), 1u);
    EXPECT_EQ(app.export_run->outputs[0].second, dir / "out.mp4");
    EXPECT_EQ(app.export_run->kind, exporting::OutputKind::Mp4);
    const auto calls = zenity.calls();
    ASSERT_EQ(calls.size(), 1u);
    const fs::path videos = fs::path(std::getenv("HOME")) / "Videos";
    // The arguments are compared one by one, so the space in "My animation.mp4" must not split the
    // file name in two.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                  "--filename=" + (videos / "My animation.mp4").string(),
                                                  "--file-filter=MP4 video | *.mp4"}));
    // Stopped: the status line says so and the run is gone.
    app.export_run->progress->cancel.store(true);
    // The same deadline covers both waits, so this one gets what is left of the two minutes.
    while (app.export_run && std::chrono::steady_clock::now() < end) {
        editor.frame();
        std::this_thread::yield();
    }
    ASSERT_FALSE(app.export_run);
    EXPECT_EQ(app.status, "Export cancelled");
    EXPECT_FALSE(fs::exists(dir / "out.mp4"));
}

TEST(ExportWindow, TheDialogOffersTheProjectNameInTheVideosFolder) {
    const fs::path dir = test_support::scratch_dir("export_window_names");
    test::EditorUnderTest editor;
    app::EditorApp& app = *editor.app;
    const fs::path home(std::getenv("HOME"));
    EXPECT_EQ(export_default_name(app), "My animation");
    EXPECT_EQ(export_start_folder(app), home / "Videos");
    // The suggested name is the project file's name without its extension: `Talk.strovel` gives
    // "Talk".
    app.project_path = dir / "Talk.strovel";
    EXPECT_EQ(export_default_name(app), "Talk");

    fs::create_directories(home / ".config");
    // `$HOME` is written literally, as in a real user-dirs file, so the lookup has to expand it,
    // and it must pass over the comment and the desktop entry.
    test_support::spit(home / ".config" / "user-dirs.dirs",
                       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                       "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
    EXPECT_EQ(videos_folder(), home / "Films");
    {
        // The user-dirs file still says Films, so getting `clips` shows that the environment
        // variable wins. The inner block limits the guard to this one check.
        test_support::EnvGuard videos("XDG_VIDEOS_DIR", (dir / "clips").string());
        EXPECT_EQ(export_start_folder(app), dir / "clips");
    }
    // Left in place, this file would send any later test that uses the same HOME to Films instead
    // of Videos.
    fs::remove(home / ".config" / "user-dirs.dirs");
}

// The top bar's group while an export runs, laid out on its own.
TEST(ExportProgress, SavingFinishingAndStop) {
    test::EditorUnderTest editor;
    app::EditorApp& app = *editor.app;
    auto [tx, rx] = platform::Channel<app::ExportOutcome>::unbounded();
    // The test keeps its own handle on the progress the run holds, so it can play the exporter's
    // part and read the stop flag afterwards.
    auto progress = std::make_shared<exporting::ExportProgress>();
    // Nothing is sent on `tx`, so no outcome arrives to end the run while the group is drawn.
    app.export_run = app::ExportRun{std::move(rx), {}, app.project, progress, 1080, exporting::OutputKind::PngFrames};
    gui::AppCallbacks group;
    group.update = [&](gui::Ui& ui) {
        ImGui::Begin("group");
        panels::export_progress_ui(app, ui);
        ImGui::End();
    };
    // Halfway through the second of three shapes: (1 + 0.5) / 3.
    progress->shape_count = 3;
    // `shape_index` counts from 0, so 1 is the second shape, and frame 20 of 40 is the half added
    // to it.
    progress->shape_index = 1;
    progress->total = 40;
    progress->frame = 20;
    EXPECT_FLOAT_EQ(panels::export_fraction(*progress), 0.5f);
    editor.harness.frame(group);
    EXPECT_NE(editor.harness.find("Saving pictures"), nullptr);
    EXPECT_NE(editor.harness.find("export progress"), nullptr);
    // The frame count stays at 20 of 40: the flag alone swaps the bar for the finishing text.
    progress->frames_done = true;
    editor.harness.frame(group);
    EXPECT_NE(editor.harness.find("Finishing your pictures…"), nullptr);
    EXPECT_EQ(editor.harness.find("export progress"), nullptr);
    app.export_run->kind = exporting::OutputKind::Mp4;
    editor.harness.frame(group);
    EXPECT_NE(editor.harness.find("Finishing your video…"), nullptr);
    ASSERT_TRUE(editor.harness.click("✕", group));
    // Stop reaches the exporter through the same flag that the save dialog test sets by hand.
    EXPECT_TRUE(progress->cancel.load());
}

}  // namespace
}  // namespace ovrane::windows
