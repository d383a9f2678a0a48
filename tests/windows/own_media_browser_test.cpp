// The real editor under Xvfb, driven from outside as a person would: work
// that was never saved, with a voice-over made by the computer's voice
// (espeak-ng) in the folder of its own an unsaved animation gets, is
// recovered and saved with Ctrl+S; the file dialog (zenity, answered by a
// stand-in: it waits for a person) names the file. The saved project's
// narration lives in its own media folder, with the clip's bytes and length.
#include <gtest/gtest.h>

#include <utime.h>

#include <filesystem>
#include <string>

#include "../app/zenity_stand_in.hpp"
#include "app/autosave.hpp"
#include "live_editor.hpp"
#include "model/autosave.hpp"
#include "model/project_file.hpp"
#include "voice/media.hpp"
#include "voice/speech.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

class OwnMediaLive : public AutosavesCleared {};

TEST_F(OwnMediaLive, TheFirstSaveOfRecoveredWorkTakesItsVoiceOverAlong) {
    test::TempFolder temp;
    // The voice-over an unsaved animation made, where such an animation
    // keeps it.
    const fs::path unsaved = voice::claim_unsaved_media_dir();
    ASSERT_NE(unsaved, voice::project_media_path(std::nullopt));
    const auto clip = voice::speak_clip("system", "", "Leaves drink the light.", unsaved / "narration-1");
    ASSERT_TRUE(clip) << clip.error();
    const std::string bytes = test_support::slurp(clip->path);

    model::Autosave record;
    record.saved_at = app::unix_now() - 150;
    record.version = "0.0.45";
    record.project = one_text_project("Leaves");
    record.project.elements.at(0).narration =
        model::Narration{"Leaves drink the light.", "system", "", clip->path.string(), clip->secs, 0.0f};
    fs::create_directories(autosaves);
    const fs::path left = autosaves / "left-behind.strovel";
    test_support::spit(left, model::write_autosave_compact(record));
    const long old = long(record.saved_at);
    const struct utimbuf times{old, old};
    ASSERT_EQ(::utime(left.c_str(), &times), 0);

    const fs::path file = temp.path / "Leaves.strovel";
    test::ZenityStandIn zenity(temp.path / "bin");
    zenity.answer({file.string()});

    LiveEditor editor(temp.path, {});
    ASSERT_FALSE(editor.window.empty());
    const Ink button = recover_button(editor);
    ASSERT_GT(button.count, 0u) << "the recovery notice never showed";
    // Repeated until it takes: once the notice is gone a further click only
    // lands on the board.
    ASSERT_TRUE(wait_until([&] {
        editor.click(button.x, button.y);
        return editor.title().find("•") != std::string::npos;
    }, std::chrono::seconds(60))) << editor.title();
    ASSERT_TRUE(wait_until([&] {
        if (!fs::exists(file)) editor.x_tool("xdotool", {"key", "--window", editor.window, "--clearmodifiers", "ctrl+s"});
        return fs::exists(file) && editor.title() == "Leaves · Ovrane";
    }, std::chrono::seconds(90))) << editor.title();

    const auto saved = model::parse_project_json(test_support::slurp(file));
    ASSERT_TRUE(saved);
    model::Project project = *saved;
    ASSERT_TRUE(project.elements.at(0).narration && project.elements[0].narration->audio);
    // Stored beside the file, relative to it.
    EXPECT_EQ(*project.elements[0].narration->audio, "Leaves media/narration-1.wav");
    EXPECT_EQ(test_support::slurp(temp.path / "Leaves media" / "narration-1.wav"), bytes);
    EXPECT_FLOAT_EQ(project.elements[0].narration->secs, clip->secs);
    EXPECT_EQ(test_support::slurp(clip->path), bytes) << "the unsaved animation's own clip stays as it was";
}

}  // namespace
