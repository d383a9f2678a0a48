// The scene settings panel driven through the headless harness: the shape
// switch and its undo step, boards and default inks, the hand gallery and its
// live preview, voice pauses, captions and sound effects, music made and
// listened to, and numeric fields that refuse typed values that are not numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "../app/editor_harness.hpp"
#include "../app/zenity_stand_in.hpp"
#include "app/history.hpp"
#include "app/music_task.hpp"
#include "app/time_text.hpp"
#include "model/timing.hpp"
#include "foundation/data_dir.hpp"
#include "model/new_element.hpp"
#include "panels/scene_hand.hpp"
#include "panels/scene_sections.hpp"
#include "reframe/reframe.hpp"
#include "render/hand_gallery.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;
namespace scene = panels::scene;

// The editor with nothing selected, so the right panel shows the scene
// settings. Waits for background work through the window's repaint requests.
struct Settings : test::WakingEditor {
    // The undo snapshot is cloned from the project only after the new one has moved in. Left at
    // the old project, it would make the swap itself look like an edit, and the tests that count
    // undo steps or call undo would start from the wrong base.
    explicit Settings(model::Project project = app::starter_project()) {
        app->project = std::move(project);
        app->undo_snapshot = model::clone_project(app->project);
        app->selection.reset();
        frame();
    }

    bool shows(std::string_view label) const { return harness.find(label) != nullptr; }
    // Sections start closed, so the click opens one and the extra frame lets its widgets be
    // recorded before a test looks for them. The assertion sits in a void helper: when it fails it
    // leaves this function only, and the calling test goes on.
    void open(std::string_view section) {
        ASSERT_TRUE(click(section)) << section;
        frame();
    }
    // The region of a recorded widget in the rasterised frame, as bytes.
    std::vector<std::uint8_t> pixels_of(std::string_view label) {
        // The widget's corners are truncated to whole pixels, and of the four bytes per pixel only
        // the first three are copied. An unrecorded label gives an empty vector, so a caller that
        // compares two results should also check that they hold something.
        const gui::WidgetRecord* w = harness.find(label);
        if (!w) return {};
        const std::vector<std::uint8_t> all = harness.rasterise();
        std::vector<std::uint8_t> out;
        const int width = int(harness.width);
        for (int y = int(w->rect[1]); y < int(w->rect[3]); ++y)
            for (int x = int(w->rect[0]); x < int(w->rect[2]); ++x)
                for (int c = 0; c < 3; ++c) out.push_back(all[(std::size_t(y) * width + x) * 4 + c]);
        return out;
    }
    std::array<int, 3> pixel(float x, float y) {
        const std::vector<std::uint8_t> all = harness.rasterise();
        // Rows follow one another without padding, four bytes to a pixel: at width 1360, the pixel
        // (4, 30) starts at byte (30 * 1360 + 4) * 4 = 163216.
        const std::size_t at = (std::size_t(y) * std::size_t(harness.width) + std::size_t(x)) * 4;
        return {all[at], all[at + 1], all[at + 2]};
    }
    // Opens a number field for typing (a double click; a Ctrl+click for
    // sliders) and types into it.
    void type_into(std::string_view label, const char* text, bool slider = false) {
        if (slider) {
            // Ctrl is held only for the click that turns the slider into a text field. If it
            // stayed down, the characters typed next and the closing click would count as Ctrl
            // combinations.
            ImGui::GetIO().KeyCtrl = true;
            click(label);
            ImGui::GetIO().KeyCtrl = false;
        } else {
            // Two clicks in a row on the same spot make the double click that opens the field, so
            // no frame with a long time step may come between them.
            click(label);
            click(label);
        }
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
        // A click on the panel's title ends the editing.
        click("Animation settings");
    }
};

model::Project with_elements(std::size_t n) {
    model::Project p = app::starter_project();
    // The smaller of the two counts is used, so the list is only ever cut short. Asking for more
    // items than the starter project has returns all of them instead of adding blank ones.
    p.elements.resize(std::min(n, p.elements.size()));
    return p;
}

TEST(SceneSummaries, HeadersAndLengthLine) {
    model::Project p = app::starter_project();
    p.elements.clear();
    p.end_hold_secs = 2.0f;
    EXPECT_EQ(scene::length_summary(p), "0 items, 0:02.0 long") << "the zoom-out counts only with items";
    p = with_elements(1);
    p.elements[0].move_secs = 0.0f;
    p.elements[0].pause_secs = 0.0f;
    p.elements[0].draw_secs = 62.0f;
    p.zoom_out_at_end = true;
    // The hold is 1.5 s here: 62 s of drawing plus the hold make 63.5 s, and the zoom-out accounts
    // for the other 1.5 s of the 65.0 s expected below.
    p.end_hold_secs = 1.5f;
    EXPECT_EQ(scene::length_summary(p), "1 items, 1:05.0 long");
    // A voice clip that ends after the items sets the length.
    p.elements[0].narration = model::Narration{"hi", "system", "Alex", "clip.wav", 80.0f, 0.0f};
    // The clip of 80 s gives 80.8 s, past the 65.0 s that the items, zoom-out and hold reach. The
    // later of the two ends counts; they are not added together.
    EXPECT_EQ(scene::length_summary(p), "1 items, 1:20.8 long");

    p = app::starter_project();
    p.captions = false;
    p.sfx = false;
    p.voice_pacing = model::VoicePacing::Wait;
    // The pacing is named only while captions and sound effects are both off. It stays at Wait
    // through the next two checks, yet drops out of the text as soon as either is on.
    EXPECT_EQ(scene::voice_summary(p), "Wait");
    p.sfx = true;
    EXPECT_EQ(scene::voice_summary(p), "Sound effects");
    p.captions = true;
    EXPECT_EQ(scene::voice_summary(p), "Captions, sound effects");

    p.camera_style = model::CameraStyle::Swoop;
    p.punch_in = true;
    EXPECT_EQ(scene::camera_summary(p), "Swoop, punch-in");
    p.camera_style = model::CameraStyle::Cut;
    p.punch_in = false;
    EXPECT_EQ(scene::camera_summary(p), "Cut");
    p.motion = model::Motion::Bouncy;
    EXPECT_EQ(scene::motion_summary(p), "Bouncy");

    p.background = {250, 244, 228};
    EXPECT_EQ(scene::background_summary(p), "Paper");
    // One step in a single channel is enough to lose the preset's name, so presets are matched
    // exactly and not by nearness.
    p.background = {250, 244, 229};
    EXPECT_EQ(scene::background_summary(p), "Custom");

    p.music.reset();
    EXPECT_EQ(scene::music_summary(p), "None");
    // A path that ends in a dot-dot names no file, so the summary is empty text. That differs from
    // "None", which stands for no music set at all.
    p.music = "/tmp/songs/..";
    EXPECT_EQ(scene::music_summary(p), "");
    p.music = "/tmp/songs/tune.wav";
    EXPECT_EQ(scene::music_summary(p), "tune.wav");

    p.hand_look = model::HandLook::Asset;
    p.hand_asset = "";
    EXPECT_EQ(scene::hand_summary(p), "Photo hand");
    p.hand_asset = "twemoji";
    EXPECT_EQ(scene::hand_summary(p), "Cartoon");
    // The gallery id is still "twemoji" at this point. The summary goes by the look first, and
    // reads the id only when the look is Asset.
    p.hand_look = model::HandLook::Cartoon;
    EXPECT_EQ(scene::hand_summary(p), "Classic hand (old name)");

    p.zoom_out_at_end = false;
    // 2.25 has an exact binary form, so rounding to one decimal meets a true tie and goes to the
    // even digit: 2.2, not 2.3.
    p.end_hold_secs = 2.25f;
    EXPECT_EQ(scene::ending_summary(p), "Hold 2.2 s");
    p.zoom_out_at_end = true;
    EXPECT_EQ(scene::ending_summary(p), "Zoom out, hold 2.2 s");
    p.click_to_advance = true;
    EXPECT_EQ(scene::presentation_summary(p), "Waits for a click");
}

TEST(SceneSettings, PanelShowsOnlyWithoutSelectionAndSectionsStartClosed) {
    Settings s;
    EXPECT_TRUE(s.shows("Animation settings"));
    // The expected text is built from the same length functions the app uses, so this checks that
    // the panel shows the sum, not the sum itself.
    EXPECT_TRUE(s.shows("5 items, " + app::minutes_text(model::video_length(s.app->project)) + " long"));
    EXPECT_TRUE(s.shows("Video shape"));
    EXPECT_TRUE(s.shows("Ending"));
    EXPECT_FALSE(s.shows("Zoom out to show everything")) << "sections start closed";
    s.app->selection = 0;
    s.frame();
    EXPECT_FALSE(s.shows("Animation settings"));
}

TEST(SceneSettings, SwitchingWideToTallRefitsEveryCameraAsOneUndoStep) {
    Settings s;
    s.open("Video shape");
    // A deep copy, taken before the click changes the project in place. It serves both as the
    // input for the expected refit and as the state that undo must bring back.
    const model::Project before = model::clone_project(s.app->project);
    ASSERT_EQ(before.shape, model::VideoShape::Wide);
    EXPECT_TRUE(s.shows("For YouTube, slides, websites"));
    const std::size_t steps = s.app->undo_stack.size();

    ASSERT_TRUE(s.click("Tall 9:16"));
    // The refit is worked out again from the untouched copy with the app's own text measure.
    // Another measure could give other element sizes, and so other cameras, and the comparison
    // would fail for no real reason.
    const model::Project expected =
        reframe::reframe_project(before, model::VideoShape::Tall, reframe::element_measure(*s.app->gui));
    EXPECT_EQ(s.app->project.shape, model::VideoShape::Tall);
    EXPECT_TRUE(model::projects_equal(s.app->project, expected)) << "every shot refitted for the tall frame";
    EXPECT_FALSE(model::projects_equal(s.app->project, before));
    // The shape and all the cameras change in one go and must add exactly one step. Otherwise a
    // single undo would leave tall cameras in a wide frame, or the reverse.
    EXPECT_EQ(s.app->undo_stack.size(), steps + 1);
    EXPECT_EQ(s.app->status,
              std::optional<std::string>("Now tall 9:16: every camera was refitted for TikTok, Reels, Shorts, Stories"));
    EXPECT_FALSE(s.app->watch_copy);
    s.frame();
    EXPECT_TRUE(s.shows("For TikTok, Reels, Shorts, Stories"));

    // A click on the current shape changes nothing.
    ASSERT_TRUE(s.click("Tall 9:16"));
    EXPECT_EQ(s.app->undo_stack.size(), steps + 1);

    app::undo(*s.app);
    EXPECT_TRUE(model::projects_equal(s.app->project, before));
}

TEST(SceneSettings, BoardPresetsAndTheColourButtonChangeTheBoardAndSwapDefaultInks) {
    // Each of the three items covers one case of the ink swap: the exact default ink, a dark
    // colour of its own that must stay, and the default ink used as a fill, which must stay too.
    model::Project p = with_elements(3);
    p.background = {255, 255, 255};
    p.elements[0].color = scene::DARK_INK;
    p.elements[1].color = {34, 34, 41};
    p.elements[2].color = {200, 30, 30};
    p.elements[2].fill = scene::DARK_INK;
    Settings s(std::move(p));
    s.open("Background");

    ASSERT_TRUE(s.click("Blueprint"));
    // A reference, not a copy: every check below reads the project as the latest click left it.
    const model::Project& now = s.app->project;
    EXPECT_EQ(now.background, (model::Rgb{28, 70, 130}));
    EXPECT_EQ(now.elements[0].color, scene::LIGHT_INK);
    EXPECT_EQ(now.elements[1].color, (model::Rgb{34, 34, 41})) << "only the exact default ink moves";
    EXPECT_EQ(now.elements[2].fill, std::optional<model::Rgb>(scene::DARK_INK)) << "fills stay";

    // Dark to dark changes no ink.
    ASSERT_TRUE(s.click("Blackboard"));
    EXPECT_EQ(now.background, (model::Rgb{32, 34, 38}));
    // The swap happens when a board crosses between light and dark. Blueprint had already turned
    // this ink light, and Blackboard is dark as well, so it is left as it is.
    EXPECT_EQ(now.elements[0].color, scene::LIGHT_INK);

    // The colour button's picker: its top-left corner is white.
    ASSERT_TRUE(s.click("Board colour"));
    s.frame();
    // The picker is looked up only after a further frame, since the click on the button opens it
    // and its rectangle is recorded once it has been drawn.
    const gui::WidgetRecord* picker = s.harness.find("Board colour picker");
    ASSERT_NE(picker, nullptr);
    s.harness.mouse = {picker->rect[0] + 1.0f, picker->rect[1] + 1.0f};
    // The press and the release each get a frame of their own, because the interface reads the
    // mouse state once per frame and would miss a button that went down and up between two frames.
    s.harness.mouse_down = true;
    s.frame();
    s.harness.mouse_down = false;
    s.frame();
    EXPECT_TRUE(scene::is_light_board(now.background)) << int(now.background.r) << "," << int(now.background.g);
    EXPECT_EQ(now.elements[0].color, scene::DARK_INK) << "back on a light board, the default ink turns dark";

    // A luma of exactly 128 counts as dark.
    EXPECT_FALSE(scene::is_light_board({128, 128, 128}));
    EXPECT_TRUE(scene::is_light_board({129, 129, 129}));
}

TEST(SceneSettings, TheHandGalleryShowsItsTilesAndThePreviewSways) {
    model::Project p = app::starter_project();
    p.hand_look = model::HandLook::Asset;
    p.hand_asset = "";
    Settings s(std::move(p));
    s.harness.height = 1600.0f;  // the whole section on the screen, preview included
    s.open("Drawing hand");
    const std::vector<scene::HandChoice> choices = scene::hand_choices();
    ASSERT_EQ(choices.size(), 13u);
    for (const scene::HandChoice& choice : choices) EXPECT_TRUE(s.shows(choice.label)) << choice.label;
    EXPECT_EQ(choices[2].label, "Real hand");

    // With no gallery id the "Real hand" tile is the selected one.
    const gui::WidgetRecord* real = s.harness.find("Real hand");
    const gui::WidgetRecord* own = s.harness.find("My own…");
    ASSERT_TRUE(real && own);
    // Both samples lie 4 pixels inside a tile's side edge and 30 below its top: a tinted
    // background marks the selected tile, plain white an unselected one. Moving the tiles'
    // contents or changing the tint breaks these two checks.
    EXPECT_EQ(s.pixel(real->rect[0] + 4.0f, real->rect[1] + 30.0f), (std::array<int, 3>{253, 232, 218}));
    EXPECT_EQ(s.pixel(own->rect[2] - 4.0f, own->rect[1] + 30.0f), (std::array<int, 3>{255, 255, 255}));

    // The preview keeps moving: a repaint within 60 ms and another picture later.
    ASSERT_TRUE(s.shows("Hand preview"));
    ASSERT_TRUE(s.harness.ui.viewport.repaint_after);
    EXPECT_LE(*s.harness.ui.viewport.repaint_after, 0.06);
    const std::vector<std::uint8_t> first = s.pixels_of("Hand preview");
    // The clock moves on by 0.4 s between the two pictures, since the sway depends on time. Two
    // frames too close together could round to the same pixels.
    s.frame(0.4f);
    const std::vector<std::uint8_t> later = s.pixels_of("Hand preview");
    // The sizes are compared first, because a preview that had merely changed its size would also
    // differ from the first picture without any sway.
    ASSERT_EQ(first.size(), later.size());
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, later) << "the hand sways";

    // "No hand" hides the preview and the checkboxes; picking a tile brings
    // them back with the marker in the same frame.
    s.app->project.hand = model::Pen::None;
    // The size slider stays on show without a hand, unlike the preview and the left-handed
    // checkbox, so hiding the whole group at once would break a check below.
    s.frame();
    EXPECT_FALSE(s.shows("Hand preview"));
    EXPECT_FALSE(s.shows("Left-handed"));
    EXPECT_TRUE(s.shows("##hand_size"));
    ASSERT_TRUE(s.click("Shaded"));
    // Choosing a look while the hand is None must also choose a pen, or the picked hand would not
    // be drawn. The marker is the pen it falls back on.
    EXPECT_EQ(s.app->project.hand, model::Pen::Marker);
    EXPECT_EQ(s.app->project.hand_look, model::HandLook::Realistic);
    EXPECT_EQ(s.app->project.hand_asset, "") << "a drawn hand leaves the gallery id alone";
    EXPECT_TRUE(s.shows("Left-handed"));
    EXPECT_TRUE(s.shows("Skin 1"));

    // An agent's hand size of 3 is pulled into the slider's range.
    s.app->project.hand_size = 3.0f;
    s.frame();
    // The value is pulled in by drawing the section, so it takes a frame with the section open,
    // and the project itself is changed, not just the number on show.
    EXPECT_EQ(s.app->project.hand_size, 2.0f);
}

TEST(SceneSettings, MyOwnHandAsksForTheDialogOnlyWithoutAPicture) {
    const fs::path dir = test_support::scratch_dir("hand_dialog");
    test::ZenityStandIn zenity(dir / "bin");
    zenity.answer({(dir / "hand.png").string()});
    Settings s;
    s.open("Drawing hand");
    ASSERT_TRUE(s.click("My own…"));
    // The look changes at once with the click, while the picture arrives later from the background
    // dialog. That is why the next line waits over several frames.
    EXPECT_EQ(s.app->project.hand_look, model::HandLook::Photo);
    ASSERT_TRUE(s.frames_until([&] { return s.app->project.hand_photo.has_value(); }));
    EXPECT_EQ(s.app->project.hand_photo->path, (dir / "hand.png").string());
    EXPECT_EQ(zenity.calls().size(), 1u);

    // With a picture the tile asks for nothing; the pen tip shows in percent.
    s.app->project.hand_photo->tip = {0.5f, 1.25f};
    ASSERT_TRUE(s.click("My own…"));
    s.frame();
    // Only the part out of range moves: 1.25 becomes 1.0 and 0.5 stays. The project holds
    // fractions even though the fields show percent.
    EXPECT_EQ(s.app->project.hand_photo->tip, (model::Pair{0.5f, 1.0f})) << "pulled into 0..1";
    EXPECT_TRUE(s.shows("##tip_x"));
    EXPECT_TRUE(s.shows("🖐 hand.png"));
    EXPECT_EQ(zenity.calls().size(), 1u);
}

TEST(SceneSettings, GalleryFilesAreWrittenOncePerRun) {
    const render::HandAsset& asset = *render::find_hand_asset("soft3d-dark");
    const fs::path path = scene::gallery_svg_path(asset);
    EXPECT_EQ(test_support::slurp(path), asset.svg);
    // The time is saved and put back after the file is overwritten, so a check by modification
    // time would see no difference. The false content can then survive only if the path is
    // returned without touching the file.
    const auto written = fs::last_write_time(path);
    test_support::spit(path, "<svg/>");
    fs::last_write_time(path, written);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(scene::gallery_svg_path(asset), path);
    EXPECT_EQ(test_support::slurp(path), "<svg/>") << "not read or written again in this run";
    // Takes the altered picture away, so that it does not outlast the test in the gallery's
    // folder.
    fs::remove(path);
}

TEST(SceneSettings, VoicePausesCaptionsAndSoundEffects) {
    model::Project p = with_elements(4);
    auto voiced = [](model::Element& e, std::optional<std::string> audio, float pause) {
        e.narration = model::Narration{"Hello", "system", "Alex", std::move(audio), 1.0f, 0.0f};
        e.pause_secs = pause;
    };
    // Only the first and last items qualify, with a clip and a pause above 0.8 s (2.5 and 1.4),
    // which gives the 2 in the button's label.
    voiced(p.elements[0], "a.wav", 2.5f);
    voiced(p.elements[1], std::nullopt, 2.5f);  // no clip: not stretched
    voiced(p.elements[2], "c.wav", 0.8f);       // exactly 0.8 s: not stretched
    voiced(p.elements[3], "d.wav", 1.4f);
    p.voice_pacing = model::VoicePacing::Wait;
    p.captions = false;
    p.caption_style = model::CaptionStyle::Karaoke;
    p.sfx = false;
    p.sfx_volume = 1.7f;
    Settings s(std::move(p));
    s.open("Voice & sound");

    EXPECT_FALSE(s.shows("Remove 2 voice pauses")) << "hidden while items wait";
    // Choosing flow shows the button in the same frame.
    ASSERT_TRUE(s.click("Voice flows over the next items (natural)"));
    EXPECT_EQ(s.app->project.voice_pacing, model::VoicePacing::Flow);
    EXPECT_TRUE(s.shows("Remove 2 voice pauses"));
    ASSERT_TRUE(s.click("Remove 2 voice pauses"));
    // Bound by reference, so it shows the pauses as the button left them. Stretched ones go down
    // to 0.6 s, below the 0.8 s limit, so the button does not offer the same items again.
    const auto& e = s.app->project.elements;
    EXPECT_EQ(e[0].pause_secs, 0.6f);
    EXPECT_EQ(e[1].pause_secs, 2.5f);
    EXPECT_EQ(e[2].pause_secs, 0.8f);
    EXPECT_EQ(e[3].pause_secs, 0.6f);
    s.frame();
    EXPECT_FALSE(s.shows("Remove 2 voice pauses"));
    // 0.9 s is just over the limit and brings the button back for this item alone, with the
    // singular "pause" in its label.
    s.app->project.elements[3].pause_secs = 0.9f;
    s.frame();
    EXPECT_TRUE(s.shows("Remove 1 voice pause"));

    EXPECT_FALSE(s.shows("##caption_style"));
    ASSERT_TRUE(s.click("Captions from the voice-over"));
    EXPECT_TRUE(s.app->project.captions);
    EXPECT_TRUE(s.shows("##caption_style"));
    ASSERT_TRUE(s.click("##caption_style"));
    // The list opens on the click and its entries are recorded in the next frame; without it the
    // choice below would not be found.
    s.frame();
    ASSERT_TRUE(s.click("Big keywords (the important words larger, in colour)"));
    EXPECT_EQ(s.app->project.caption_style, model::CaptionStyle::Keywords);
    ASSERT_TRUE(s.click("Captions from the voice-over"));
    EXPECT_FALSE(s.app->project.captions);
    EXPECT_FALSE(s.shows("##caption_style"));
    EXPECT_EQ(s.app->project.caption_style, model::CaptionStyle::Keywords) << "kept while captions are off";

    EXPECT_FALSE(s.shows("##sfx_volume"));
    EXPECT_EQ(s.app->project.sfx_volume, 1.7f) << "not shown, not pulled";
    ASSERT_TRUE(s.click("Sound effects"));
    EXPECT_TRUE(s.app->project.sfx);
    EXPECT_TRUE(s.shows("##sfx_volume"));
    // The slider's first appearance pulls 1.7 down to 1.0, in the same frame as the tick.
    EXPECT_EQ(s.app->project.sfx_volume, 1.0f);
    s.app->project.sfx_volume = 0.3f;
    ASSERT_TRUE(s.click("Sound effects"));
    EXPECT_FALSE(s.shows("##sfx_volume"));
    EXPECT_EQ(s.app->project.sfx_volume, 0.3f);
}

TEST(SceneSettings, NumberFieldsKeepTheirValueWhenTheTypedOneIsNotANumber) {
    model::Project p = app::starter_project();
    p.end_hold_secs = 30.0f;
    Settings s(std::move(p));
    s.open("Ending");
    EXPECT_EQ(s.app->project.end_hold_secs, 20.0f) << "pulled into 0..20 once shown";
    s.frame();
    // Pulling the hold in counts as a change to the project, so it is marked unsaved although
    // nobody typed anything.
    EXPECT_TRUE(s.app->unsaved);

    s.type_into("##end_hold", "7.5");
    EXPECT_EQ(s.app->project.end_hold_secs, 7.5f) << "typing works";
    // "1e39" is infinite as a float; letters may be filtered out by the field.
    for (const char* bad : {"1e39", "-1e39", "nan"}) {
        // Clamping alone would turn infinity into 20 and minus infinity into 0. Keeping 7.5 shows
        // that such input is dropped before the range is applied.
        s.type_into("##end_hold", bad);
        EXPECT_EQ(s.app->project.end_hold_secs, 7.5f) << bad;
    }

    s.open("Music");
    // The path names a file that is not there. The panel says so, but the volume can still be
    // edited. HOME must be set, since a path cannot be built from a null pointer.
    s.app->project.music = (fs::path(std::getenv("HOME")) / "gone.wav").string();
    s.app->project.music_volume = 0.25f;
    s.frame();
    EXPECT_TRUE(s.shows("The file can't be found any more."));
    s.type_into("##music_volume", "0.5", true);
    EXPECT_EQ(s.app->project.music_volume, 0.5f) << "typing works";
    s.type_into("##music_volume", "1e39", true);
    EXPECT_EQ(s.app->project.music_volume, 0.5f);
}

TEST(MakeMusic, LengthFollowsTheItemsAndTheVoiceWithATenSecondFloor) {
    model::Project p = with_elements(3);
    for (model::Element& e : p.elements) {
        e.draw_secs = 1.0f;
        e.pause_secs = 0.0f;
        e.move_secs = 0.0f;
    }
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.0f;
    // Three items of 1 s each make 3 s, which is lifted to the floor of 10 s. With the 20 s hold
    // below, 3 + 20 = 23 s is over the floor and is used as it is.
    EXPECT_EQ(app::music_length(p), 10.0f);
    p.end_hold_secs = 20.0f;
    EXPECT_EQ(app::music_length(p), 23.0f);
    p.elements[0].narration = model::Narration{"Long", "system", "Alex", "v.wav", 40.0f, 0.0f};
    EXPECT_FLOAT_EQ(app::music_length(p), 40.8f);
    // A clip length that is not a number is left out of the sum, so the result falls back to the
    // 23 s of the items and the hold instead of spreading NaN.
    p.elements[0].narration->secs = NAN;
    EXPECT_EQ(app::music_length(p), 23.0f);
}

TEST(MakeMusic, ComposesMusicThenListenPlaysTheSoundtrackThroughFfplay) {
    // ffplay plays into SDL's silent audio driver: no sound card here.
    test_support::EnvGuard audio("SDL_AUDIODRIVER", "dummy");
    Settings s(with_elements(2));
    ASSERT_TRUE(s.app->ffplay_found);
    // The project's path decides where the music goes: "talk.strovel" leads to the folder "talk
    // media" beside it, checked further down.
    s.app->project_path = fs::path(std::getenv("HOME")) / "talk.strovel";
    s.open("Music");
    EXPECT_TRUE(s.shows("No music yet."));
    EXPECT_FALSE(s.shows("##music_prompt")) << "the composer takes no style";

    ASSERT_TRUE(s.click("✨ Make music"));
    EXPECT_EQ(s.app->tasks.size(), 1u);
    app::start_make_music(*s.app);
    EXPECT_EQ(s.app->tasks.size(), 1u) << "a second request while composing does nothing";
    ASSERT_TRUE(s.frames_until([&] { return s.app->status == std::optional<std::string>("Music ready"); }))
        << s.app->status.value_or("");
    ASSERT_TRUE(s.app->project.music);
    const fs::path music(*s.app->project.music);
    EXPECT_EQ(music.parent_path(), fs::path(std::getenv("HOME")) / "talk media");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the name is left open.
    EXPECT_EQ(music.filename().string().rfind("music-upbeat-", 0), 0u) << music;
    EXPECT_GT(fs::file_size(music), 44u);
    EXPECT_TRUE(s.app->project.music_bpm);
    EXPECT_TRUE(s.app->tasks.empty());
    s.frame();
    EXPECT_TRUE(s.shows("🎵 " + music.filename().string()));
    EXPECT_TRUE(s.shows("Move items onto the beat"));

    ASSERT_TRUE(s.click("▶ Listen"));
    ASSERT_TRUE(s.frames_until([&] { return s.app->preview_child.has_value(); }));
    // The player's arguments, read from the running process once it has
    // replaced the spawned copy of this one (its command line is empty until then).
    const fs::path proc = fs::path("/proc") / std::to_string(s.app->preview_child->id());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::string cmdline;
    while ((cmdline = test_support::slurp(proc / "cmdline")).find("-nodisp") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> args;
    // The system separates the arguments with zero bytes. Each round cuts one out and steps past
    // its zero; when no zero is left, the position jumps to the end so the loop stops.
    for (std::size_t at = 0; at < cmdline.size();) {
        const std::size_t end = cmdline.find('\0', at);
        args.push_back(cmdline.substr(at, end - at));
        at = end == std::string::npos ? cmdline.size() : end + 1;
    }
    // The program, six fixed arguments and the sound file make eight. This must hold before the
    // first and last are stripped off below.
    ASSERT_GE(args.size(), 8u) << cmdline;
    EXPECT_EQ(fs::path(args[0]).filename(), "ffplay");
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end() - 1),
              (std::vector<std::string>{"-nodisp", "-autoexit", "-loglevel", "quiet", "-ss", "0"}));
    EXPECT_TRUE(fs::exists(args.back())) << args.back();
    s.frame();
    EXPECT_TRUE(s.shows("⏹ Stop"));

    // "Remove" stops the player first and clears the tempo with the music.
    ASSERT_TRUE(s.click("Remove"));
    EXPECT_FALSE(s.app->preview_child);
    EXPECT_FALSE(s.app->project.music);
    EXPECT_FALSE(s.app->project.music_bpm);
    s.frame();
    EXPECT_TRUE(s.shows("No music yet."));
}

TEST(MakeMusic, AModelOtherThanTheComposerTakesAStyle) {
    Settings s;
    s.open("Music");
    ASSERT_TRUE(s.click("##music_model"));
    s.frame();
    EXPECT_TRUE(s.shows("Built-in composer"));
    EXPECT_TRUE(s.shows("YuE2 3B"));
    EXPECT_FALSE(s.shows("ACE-Step 1.5")) << "the model set up by hand is not offered";
    ASSERT_TRUE(s.click("HeartMuLa oss 3B"));
    EXPECT_EQ(s.app->music_model, "heartmula");
    // The style field depends on the chosen model, and the choice is made in the list's popup, so
    // the panel is drawn once more before looking for it.
    s.frame();
    EXPECT_TRUE(s.shows("##music_prompt"));
}

TEST(MakeMusic, BeatSnappingHappensInTheFrameOfTheTick) {
    model::Project p = with_elements(2);
    p.elements[0].move_secs = 0.0f;
    // The first item ends at 1.48 + 0.6 = 2.08 s. At 120 beats a minute a beat falls every 0.5 s,
    // so the nearest is 2.0 s, and the pause gives up 0.08 s to become 0.52 s.
    p.elements[0].draw_secs = 1.48f;
    p.elements[0].pause_secs = 0.6f;
    p.elements[1].move_secs = 0.0f;
    p.music = (fs::path(std::getenv("HOME")) / "x.wav").string();
    p.music_bpm = 120.0f;
    p.beat_sync = false;
    Settings s(std::move(p));
    s.open("Music");
    ASSERT_TRUE(s.click("Move items onto the beat"));
    EXPECT_TRUE(s.app->project.beat_sync);
    EXPECT_NEAR(s.app->project.elements[0].pause_secs, 0.52f, 1e-4f) << "2.08 s moved onto 2.0 s";
    ASSERT_TRUE(s.click("Move items onto the beat"));
    EXPECT_NEAR(s.app->project.elements[0].pause_secs, 0.52f, 1e-4f) << "unticking moves nothing back";
}

}  // namespace
