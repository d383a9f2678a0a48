// The application object, its history and the frame update, driven headless
// through the harness with injected input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <filesystem>
#include <string>

#include "app/editor_app.hpp"
#include "app/history.hpp"
#include "app/preview.hpp"
#include "app/time_text.hpp"
#include "editor_harness.hpp"
#include "model/new_element.hpp"
#include "model/placement.hpp"
#include "model/project_file.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

std::string write_project(const std::string& name, const model::Project& p) {
    const fs::path path = fs::path(std::getenv("HOME")) / name;
    test_support::spit(path, model::write_project_pretty(p));
    return path.string();
}

TEST(NewApp, StarterProjectFieldByField) {
    test::EditorUnderTest editor;
    const app::EditorApp& a = *editor.app;
    const model::Project& p = a.project;
    EXPECT_EQ(p.title, "Big ideas");
    EXPECT_EQ(p.format, "strovel/1");
    ASSERT_EQ(p.elements.size(), 5u);
    struct Row {
        std::uint64_t id;
        model::Pair pos;
        float scale;
        std::optional<model::Rgb> fill;
        model::Reveal reveal;
        model::Emphasis emphasis;
        float rotation;
    };
    model::Project scratch;
    const model::Reveal draw = model::new_element(scratch, model::TextKind{}, {0, 0}).reveal;
    const model::Reveal bulb_reveal = model::new_element(scratch, model::DrawingKind{"Light bulb"}, {0, 0}).reveal;
    const Row rows[] = {
        {1, {-420, -250}, 1.0f, std::nullopt, draw, model::Emphasis::None, 0},
        {2, {380, -220}, 1.3f, model::Rgb{255, 205, 64}, bulb_reveal, model::Emphasis::None, 0},
        {3, {0, 80}, 0.9f, model::Rgb{90, 160, 230}, model::Reveal::FromLeft, model::Emphasis::None, 0},
        {4, {480, 250}, 1.2f, model::Rgb{235, 92, 80}, model::Reveal::Pop, model::Emphasis::Float, 15},
        {5, {-380, 260}, 1.0f, std::nullopt, model::Reveal::Typewriter, model::Emphasis::Underline, 0},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        const model::Element& e = p.elements[i];
        EXPECT_EQ(e.id, rows[i].id);
        EXPECT_EQ(e.pos, rows[i].pos) << i;
        EXPECT_EQ(e.scale, rows[i].scale) << i;
        EXPECT_EQ(e.fill, rows[i].fill) << i;
        EXPECT_EQ(e.reveal, rows[i].reveal) << i;
        EXPECT_EQ(e.emphasis, rows[i].emphasis) << i;
        EXPECT_EQ(e.rotation, rows[i].rotation) << i;
    }
    EXPECT_EQ(std::get<model::TextKind>(p.elements[0].kind), (model::TextKind{"Big ideas,\nsimply drawn", 64, "Clean"}));
    EXPECT_EQ(std::get<model::DrawingKind>(p.elements[3].kind).name, "Rocket");
    EXPECT_EQ(std::get<model::TextKind>(p.elements[4].kind), (model::TextKind{"Start small. Launch fast.", 44, "Clean"}));
    EXPECT_EQ(p.next_id, 6u);
    EXPECT_FALSE(a.selection);
    EXPECT_FALSE(a.unsaved);
    EXPECT_TRUE(a.undo_stack.empty() && a.redo_stack.empty());
    EXPECT_TRUE(a.autosave_enabled);
    EXPECT_FALSE(a.watching);
    EXPECT_EQ(a.export_quality, 1080u);
    EXPECT_EQ(a.template_id, "explain");
    EXPECT_FALSE(a.template_fields.empty());
    EXPECT_EQ(a.drawing_category, "All");
    EXPECT_EQ(a.music_mood, "Upbeat");
    EXPECT_EQ(a.music_model, "composer");
    EXPECT_EQ(a.font_state.catalogue_status, "not loaded");
}

TEST(NewApp, StartOptions) {
    model::Project two = app::starter_project();
    two.elements.resize(2);
    const std::string path = write_project("two.strovel", two);
    {
        test::EditorUnderTest editor({.screenshot_path = "out/s.png", .project_path = path});
        EXPECT_EQ(editor.app->selection, std::optional<std::size_t>(1));
        EXPECT_FALSE(editor.app->autosave_enabled);
        EXPECT_EQ(editor.app->project.elements.size(), 2u);
    }
    {
        test::EditorUnderTest editor({.project_path = path, .shape_word = "tall", .preview_at = 3.5f, .quality = 720});
        const app::EditorApp& a = *editor.app;
        EXPECT_TRUE(a.watching);
        EXPECT_FALSE(a.playing);
        EXPECT_EQ(a.watch_time, 3.5f);
        EXPECT_EQ(a.shape_override, model::VideoShape::Tall);
        EXPECT_FALSE(a.autosave_enabled);
        EXPECT_EQ(a.export_quality, 720u);
        editor.frame();
        ASSERT_TRUE(a.watch_copy);
        EXPECT_EQ(a.watch_copy->shape, model::VideoShape::Tall);
        EXPECT_EQ(a.watch_time, 3.5f) << "paused: the clock stands";
    }
    {
        // A non-finite preview time counts as absent.
        test::EditorUnderTest editor({.preview_at = NAN});
        EXPECT_FALSE(editor.app->watching);
        EXPECT_TRUE(editor.app->autosave_enabled);
    }
    {
        test::EditorUnderTest editor({.project_path = (fs::path(std::getenv("HOME")) / "missing.strovel").string()});
        EXPECT_EQ(editor.app->project.title, "Big ideas");
        EXPECT_EQ(editor.app->status, std::optional<std::string>("That file isn't an Ovrane project."));
        EXPECT_FALSE(editor.app->project_path);
    }
}

TEST(NewApp, NoFfmpegMeansGif) {
    test_support::PathGuard path(fs::path(std::getenv("HOME")) / "empty-bin");
    test::EditorUnderTest editor;
    EXPECT_FALSE(editor.app->ffmpeg_found);
    EXPECT_FALSE(editor.app->ffplay_found);
    EXPECT_EQ(editor.app->export_format, app::ExportFormat::Gif);
}

TEST(History, UndoRedoTable) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    // A frame that changes nothing records nothing.
    editor.frame();
    EXPECT_TRUE(a.undo_stack.empty());
    EXPECT_FALSE(a.unsaved);

    a.project.title = "one";
    editor.frame();
    ASSERT_EQ(a.undo_stack.size(), 1u);
    EXPECT_TRUE(a.unsaved);
    // Undo of an edit not yet recorded records it first, then goes back.
    a.project.title = "two";
    app::undo(a);
    EXPECT_EQ(a.project.title, "one");
    app::redo(a);
    EXPECT_EQ(a.project.title, "two");
    app::undo(a);
    a.project.title = "three";
    app::commit_undo_step(a);
    EXPECT_TRUE(a.redo_stack.empty()) << "a new edit empties redo";

    // Undo to fewer items clears a selection past the end; a lower one stays.
    a.project.elements.push_back(a.project.elements.back());
    app::commit_undo_step(a);
    a.selection = 5;
    app::undo(a);
    EXPECT_FALSE(a.selection);
    app::redo(a);
    a.selection = 2;
    app::undo(a);
    EXPECT_EQ(a.selection, std::optional<std::size_t>(2));

    // 201 changes keep 200 steps.
    for (int i = 0; i < 201; ++i) {
        a.project.end_hold_secs = float(i);
        app::commit_undo_step(a);
    }
    EXPECT_EQ(a.undo_stack.size(), app::UNDO_LIMIT);
    EXPECT_EQ(a.undo_stack.front().end_hold_secs, 0.0f);
}

TEST(History, InsertDuplicateTitle) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    a.project.elements.resize(3);
    // Three items at the middle: the staggered spot would cover them, so the
    // new item goes beside them.
    app::insert_element(a, model::DrawingKind{"Star"}, std::nullopt);
    const model::Pair spot = a.project.elements[3].pos;
    EXPECT_NE(spot, (model::Pair{31.0f, -21.0f}));
    EXPECT_GE(std::max(std::fabs(spot[0]), std::fabs(spot[1])), model::PLACEMENT_CLEARANCE);
    EXPECT_EQ(a.selection, std::optional<std::size_t>(3));

    a.project = app::starter_project();
    a.selection = 2;
    const std::uint64_t next = a.project.next_id;
    app::duplicate_selected(a);
    ASSERT_EQ(a.project.elements.size(), 6u);
    const model::Element& copy = a.project.elements[3];
    EXPECT_EQ(copy.id, next);
    EXPECT_EQ(copy.pos, (model::Pair{60.0f, 140.0f}));
    EXPECT_FALSE(copy.camera);
    EXPECT_EQ(a.selection, std::optional<std::size_t>(3));

    a.unsaved = false;
    EXPECT_EQ(app::project_title(a), "Untitled animation");
    a.project_path = "/x/talk.final.strovel";
    a.unsaved = false;
    EXPECT_EQ(app::project_title(a), "talk.final");
    a.unsaved = true;
    EXPECT_EQ(app::project_title(a), "talk.final •");
    a.project_path = "/x/.hidden";
    a.unsaved = false;
    EXPECT_EQ(app::project_title(a), ".hidden");
}

// A long line added in the editor to a tall board is wrapped to read there,
// keeping the writer's own break; a short one and one on a wide board that
// reads as it stands are left alone.
TEST(History, InsertedLongTextIsWrappedForTheShape) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    a.project = app::starter_project();
    a.project.shape = model::VideoShape::Tall;
    const std::string given = "Roots first\nEvery tree begins as a seed that lands in good ground and waits for rain.";
    app::insert_element(a, model::TextKind{given, 56.0f, "Clean"}, std::nullopt);
    ASSERT_TRUE(a.selection);
    const std::string shown = std::get<model::TextKind>(a.project.elements[*a.selection].kind).text;
    EXPECT_TRUE(shown.starts_with("Roots first\n")) << shown;
    EXPECT_GE(std::count(shown.begin(), shown.end(), '\n'), 3) << shown;
    std::string words = shown;
    std::replace(words.begin(), words.end(), '\n', ' ');
    std::string flat = given;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    EXPECT_EQ(words, flat);

    app::insert_element(a, model::TextKind{"Save first", 56.0f, "Clean"}, model::Pair{0.0f, 2000.0f});
    EXPECT_EQ(std::get<model::TextKind>(a.project.elements[*a.selection].kind).text, "Save first");
    a.project.shape = model::VideoShape::Wide;
    app::insert_element(a, model::TextKind{"Every tree begins as a seed", 56.0f, "Clean"}, std::nullopt);
    EXPECT_EQ(std::get<model::TextKind>(a.project.elements[*a.selection].kind).text, "Every tree begins as a seed");
}

TEST(FrameUpdate, TitleSentOnlyWhenItChanges) {
    test::EditorUnderTest editor;
    editor.frame();
    editor.frame();
    ASSERT_EQ(editor.harness.titles.size(), 1u);
    EXPECT_EQ(editor.harness.titles[0], "Untitled animation · Ovrane");
    // The frame rasterised in software shows the areas' fills.
    const std::vector<std::uint8_t> pixels = editor.harness.rasterise();
    auto rgb = [&](int x, int y) {
        const std::size_t at = (std::size_t(y) * 1360 + std::size_t(x)) * 4;
        return std::array<int, 3>{pixels[at], pixels[at + 1], pixels[at + 2]};
    };
    EXPECT_EQ(rgb(680, 3), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgb(680, 816), (std::array<int, 3>{236, 237, 241}));
    EXPECT_EQ(rgb(3, 400), (std::array<int, 3>{246, 246, 248}));
    editor.app->project.title = "x";
    editor.frame();
    ASSERT_EQ(editor.harness.titles.size(), 2u);
    EXPECT_EQ(editor.harness.titles[1], "Untitled animation • · Ovrane");
}

TEST(FrameUpdate, RepaintRequests) {
    test::EditorUnderTest editor;
    editor.frame();
    // The first frame asks for the next at once: it fills the board.
    EXPECT_EQ(editor.harness.ui.viewport.repaint_after, std::optional<double>(0.0));
    editor.frame();
    // Autosave on: the file watch's 0.9 s is the earliest.
    EXPECT_EQ(editor.harness.ui.viewport.repaint_after, std::optional<double>(0.9));
    editor.app->tasks.push_back({"Making music…", "music"});
    editor.frame();
    EXPECT_EQ(editor.harness.ui.viewport.repaint_after, std::optional<double>(0.25));
    // Another thread's request wakes the window through the painting context.
    int woken = 0;
    editor.harness.ui.paint->set_repaint_callback([&] { ++woken; });
    std::thread([gui = editor.app->gui] { gui->request_repaint(); }).join();
    EXPECT_EQ(woken, 1);
    editor.harness.ui.paint->set_repaint_callback({});
}

TEST(FrameUpdate, CloseRequest) {
    {
        test::EditorUnderTest editor;
        editor.harness.ui.input.close_requested = true;
        editor.frame();
        EXPECT_FALSE(editor.harness.close_cancelled) << "nothing unsaved: the window closes";
    }
    test::EditorUnderTest changed;
    changed.app->project.title = "edited";
    changed.harness.ui.input.close_requested = true;
    changed.frame();
    EXPECT_TRUE(changed.harness.close_cancelled);
    EXPECT_EQ(changed.app->pending_prompt, app::PendingAction::Quit);
    EXPECT_TRUE(changed.app->unsaved);
}

TEST(FrameUpdate, ScreenshotAtFrame120) {
    const fs::path target = fs::path(std::getenv("HOME")) / "shots" / "deep" / "s.png";
    test::EditorUnderTest editor({.screenshot_path = target.string()});
    for (int i = 0; i < 119; ++i) editor.frame();
    EXPECT_FALSE(editor.app->screenshot_requested);
    EXPECT_EQ(editor.harness.ui.viewport.repaint_after, std::optional<double>(0.0));
    editor.frame();
    EXPECT_TRUE(editor.app->screenshot_requested);
    EXPECT_FALSE(editor.harness.closed);
    editor.frame();  // the picture arrives
    EXPECT_TRUE(editor.harness.closed);
    EXPECT_TRUE(editor.app->quit_allowed);
    const std::string png = test_support::slurp(target);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(editor.app->exit_status, 0);
    // No autosave folder content from a screenshot run.
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "Ovrane" / "autosave" / "x"));
}

TEST(FrameUpdate, ScreenshotThatCannotBeSavedFailsTheRun) {
    const fs::path blocker = fs::path(std::getenv("HOME")) / "not-a-folder";
    test_support::spit(blocker, "x");
    test::EditorUnderTest editor({.screenshot_path = (blocker / "s.png").string()});
    for (int i = 0; i < 121; ++i) editor.frame();
    EXPECT_TRUE(editor.harness.closed);
    EXPECT_EQ(editor.app->exit_status, 1);
}

TEST(WatchClock, ClickToAdvanceStopsAtEachItemsEndOfDrawing) {
    model::Project p = app::starter_project();
    p.click_to_advance = true;
    for (model::Element& e : p.elements) {
        e.move_secs = 0.5f;
        e.draw_secs = 1.0f;
        e.pause_secs = 0.25f;
    }
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    a.project = p;
    app::watch_from(a, 0.0f);
    const float length = windows::watch_length(p);
    for (int i = 0; i < 40 && a.playing; ++i) editor.frame(0.1f);
    EXPECT_FALSE(a.playing);
    EXPECT_FLOAT_EQ(a.watch_time, 1.5f) << "first item fully drawn";
    ASSERT_TRUE(editor.harness.find("player"));
    editor.press(gui::Key::Right);
    EXPECT_TRUE(a.playing);
    for (int i = 0; i < 40 && a.playing; ++i) editor.frame(0.1f);
    EXPECT_FLOAT_EQ(a.watch_time, 1.75f + 1.5f);
    // A click on the frame resumes; Page Down and Enter do too.
    ASSERT_TRUE(editor.click("player"));
    EXPECT_TRUE(a.playing);
    for (int item = 2; item < 5; ++item) {
        for (int i = 0; i < 40 && a.playing; ++i) editor.frame(0.1f);
        editor.press(item % 2 ? gui::Key::PageDown : gui::Key::Enter);
    }
    for (int i = 0; i < 200 && a.playing; ++i) editor.frame(0.1f);
    EXPECT_FLOAT_EQ(a.watch_time, length) << "the end holds the time at the length";
    // Play after the end starts again from 0.
    ASSERT_TRUE(editor.click("▶ Play"));
    EXPECT_TRUE(a.playing);
    EXPECT_LT(a.watch_time, 0.2f);
    editor.press(gui::Key::Escape);
    EXPECT_FALSE(a.watching);
}

TEST(WatchClock, BeatSnapping) {
    model::Project p;
    p.music = "m.wav";
    p.music_bpm = 120.0f;
    auto item = [](float move, float draw, float pause) {
        model::Element e;
        e.move_secs = move;
        e.draw_secs = draw;
        e.pause_secs = pause;
        return e;
    };
    // Drawing starts at 2.1 s: moves to 2.0 s by taking 0.1 s of the pause.
    p.elements = {item(0, 1.5f, 0.5f), item(0.1f, 1, 0.2f)};
    EXPECT_TRUE(app::snap_item_starts_to_beats(p));
    EXPECT_NEAR(p.elements[0].pause_secs, 0.4f, 1e-5f);
    for (float start : {2.3f, 2.005f}) {
        p.elements = {item(0, 1.5f, start - 1.6f), item(0.1f, 1, 0.2f)};
        EXPECT_FALSE(app::snap_item_starts_to_beats(p)) << start;
    }
}

TEST(TimeText, MinutesAndTenths) {
    EXPECT_EQ(app::minutes_text(65.3f), "1:05.3");
    EXPECT_EQ(app::minutes_text(4.0f), "0:04.0");
    EXPECT_EQ(app::minutes_text(59.96f), "1:00.0");
    EXPECT_EQ(app::minutes_text(-2.0f), "0:00.0");
    EXPECT_EQ(app::minutes_text(80.0f), "1:20.0");
}

}  // namespace

namespace {

// ffplay stands in as a script (a real one would play sound on this machine's
// speakers): it logs its arguments and waits to be killed.
TEST(FakeFfplayPreview, TwoQuickRequestsLeaveOnePlayerFromTheNewestTime) {
    const fs::path home = std::getenv("HOME");
    const fs::path bin = home / "fake-ffplay-bin";
    const fs::path log = home / "ffplay.log";
    test_support::spit(bin / "ffplay", "#!/bin/sh\n[ \"$1\" = -version ] && exit 0\necho \"$@\" >> '" + log.string() +
                                           "'\nexec sleep 600\n");
    fs::permissions(bin / "ffplay", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH");
    test_support::PathGuard path(bin.string() + ":" + old_path);

    const fs::path music = home / "tone.wav";
    platform::Command tone;
    tone.program = "ffmpeg";
    tone.args = {"-v", "quiet", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-y", music.string()};
    auto made = platform::run(tone);
    ASSERT_TRUE(made && made->success());

    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    ASSERT_TRUE(a.ffplay_found);
    a.project.music = music.string();
    // Each mix arrives on the preview channel and wakes the window.
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    editor.harness.ui.paint->set_repaint_callback([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_all();
    });
    app::play_preview(a, 0.5f);
    app::play_preview(a, 1.5f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Other work of the editor may wake the window too, so a wake only says
    // "look again": the frame polls after each one until the player runs,
    // having seen at least the two mixes' wakes.
    {
        std::unique_lock lock(mutex);
        woken.wait_until(lock, deadline, [&] { return wakes >= 2; });
        while (std::chrono::steady_clock::now() < deadline) {
            const int seen = wakes;
            lock.unlock();
            app::poll_preview(a);
            lock.lock();
            if (a.preview_child) break;
            woken.wait_until(lock, deadline, [&] { return wakes != seen; });
        }
    }
    ASSERT_TRUE(a.preview_child);
    // The player logs its arguments as it starts.
    // The file appears before its line is written: wait for the whole line.
    while (test_support::slurp(log).find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app::stop_preview(a);
    editor.harness.ui.paint->set_repaint_callback({});
    EXPECT_FALSE(a.preview_child);
    const std::string lines = test_support::slurp(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("-nodisp -autoexit -loglevel quiet -ss 1.5 "), std::string::npos) << lines;
}

}  // namespace
