// Voice-overs, music and the computer test through the tool dispatcher, with
// the computer's own voice (espeak-ng) and the built-in composer.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <fmt/format.h>

#include "mcp/description.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/media_tools.hpp"
#include "model/new_element.hpp"
#include "model/timing.hpp"
#include "platform/temporaries.hpp"

namespace ovrane::mcp::testing {
namespace {

// Drives the narration, music and model tools by name through call_tool, after first checking the
// small helpers for pauses and file names directly. A test fills the in-memory project, sends JSON
// arguments and unwraps the reply, with ok for an answer and failure for an error text. It then
// compares that reply with the project, the clips on disk and the saved project file. Items go
// straight into memory without a tool call, so a missing project file shows that no tool has
// saved.
TEST(VoicePause, WaitPacingWaitsForTheVoice) {
    struct Case {
        // All four values are seconds. The rows fit one rule: when clip + 0.3 exceeds draw +
        // pause, the pause becomes the larger of 0.3 and clip + 0.3 - draw, otherwise it stays. In
        // the first row 4.3 exceeds 2.6, giving 4.3 - 2.0 = 2.3. In the last row 0.6 exceeds 0.5,
        // but 0.6 - 0.5 = 0.1 is raised to 0.3.
        float draw, pause, clip, expected;
    };
    const Case cases[] = {
        {2.0f, 0.6f, 4.0f, 2.3f},   // the voice outlasts the item: it waits
        {2.0f, 0.6f, 2.0f, 0.6f},   // the voice ends 0.3 s before the next item
        {2.0f, 0.6f, 2.3f, 0.6f},   // exactly in time: unchanged
        {1.0f, 0.0f, 1.05f, 0.35f},
        {3.0f, 0.0f, 0.1f, 0.0f},   // a short clip never shortens the pause
        {0.5f, 0.0f, 0.3f, 0.3f},   // never below 0.3 s once it grows
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pause_for_voice(c.draw, c.pause, c.clip), c.expected, 1e-5f)
            << c.draw << " " << c.pause << " " << c.clip;
}

TEST(MusicFileWord, OnlySafeCharactersReachTheFileName) {
    // The word is lowercased, and letters, digits, hyphens and underscores survive. Other
    // characters are dropped, not replaced, so the space in the third case leaves no gap.
    EXPECT_EQ(mood_file_word("Upbeat"), "upbeat");
    EXPECT_EQ(mood_file_word("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ(mood_file_word("Lo-fi_2 beats!"), "lo-fi_2beats");
    // Both accented letters take more than one byte in UTF-8, and all of those bytes must go, or
    // the name would hold broken text.
    EXPECT_EQ(mood_file_word("Ünïcode"), "ncode");
    // When nothing survives, a fixed word stands in, so the file name never has an empty part.
    EXPECT_EQ(mood_file_word("/.."), "music");
}

TEST(PrivateBasePath, EveryCallGetsItsOwnName) {
    // Both calls pass the same folder and stem, so the difference must come from something the
    // function adds itself. Without it, two narrations of one item could write over each other's
    // work.
    const fs::path first = private_base_path("/tmp", "narration-3");
    const fs::path second = private_base_path("/tmp", "narration-3");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.extension(), ".wav") << first;
    // The owner is read back from the bare file name, so the name alone must carry the process id.
    const auto owner = platform::temporary_owner(first.filename().string());
    ASSERT_TRUE(owner) << first << " is not swept when its writer is killed";
    EXPECT_EQ(owner->pid, ::getpid());
    // The voice's side files are swept the same way.
    EXPECT_TRUE(platform::temporary_owner(first.stem().string() + ".aiff")) << first;
}

class MediaToolsTest : public SessionTest {
protected:
    // Appends items to the project in memory only, bypassing the tools. The project file is
    // therefore not written here, which the later checks for its absence rely on.
    void add_text_items(int count) {
        for (int i = 0; i < count; ++i) {
            model::Element e = model::new_element(session.project, model::TextKind{fmt::format("Line {}", i), 40.0f, "Clean"},
                                                  {0.0f, 100.0f * static_cast<float>(i)});
            // These times make the schedule easy to work out: an item takes 0.2 to move, 2 to draw
            // and 0.6 to pause, 2.8 s in all, so item 1 starts drawing at 2.8 + 0.2 = 3.0 s.
            // Changing them breaks the sums in the tests below.
            e.draw_secs = 2.0f;
            e.pause_secs = 0.6f;
            e.move_secs = 0.2f;
            session.project.elements.push_back(e);
        }
    }
};

TEST_F(MediaToolsTest, NarrationIsSpokenStoredScheduledAndSaved) {
    add_text_items(2);
    // Wait pacing is what lets the new clip stretch the item's pause, checked below against
    // pause_for_voice.
    session.project.voice_pacing = model::VoicePacing::Wait;
    // An earlier narration with its own voice and offset shows which settings outlive a
    // replacement when the call leaves them out.
    session.project.elements[1].narration = model::Narration{"old", "system", "Alex", std::nullopt, 0.0f, 1.5f};
    const json answer = ok(call_tool(session, "add_narration", args(R"({"index": 1, "text": "Tea grows on hills."})")));

    const model::Element& item = session.project.elements[1];
    ASSERT_TRUE(item.narration);
    EXPECT_EQ(item.narration->text, "Tea grows on hills.");
    EXPECT_EQ(item.narration->model, "system");
    // The call names no voice, and the earlier "Alex" is not carried over: an omitted voice goes
    // back to the default, while an omitted offset is kept.
    EXPECT_EQ(item.narration->voice, "Samantha");
    EXPECT_FLOAT_EQ(item.narration->offset, 1.5f);  // kept from the narration it replaces
    ASSERT_TRUE(item.narration->audio);
    const fs::path clip = *item.narration->audio;
    EXPECT_EQ(clip.filename().string(), fmt::format("narration-{}.wav", item.id));
    EXPECT_EQ(clip.parent_path(), dir / "talk media");
    // A WAV header takes 44 bytes, so a larger file holds samples too.
    EXPECT_GT(fs::file_size(clip), 44u);
    // Nothing of the work in progress is left beside it.
    EXPECT_EQ(test_support::files_in(dir / "talk media").size(), 1u);

    const float secs = item.narration->secs;
    EXPECT_GT(secs, 0.3f);
    // The answer's numbers go through float_json, so the expected value needs the same conversion
    // for an exact comparison to hold.
    EXPECT_EQ(answer["secs"], float_json(secs));
    // The expected pause starts from the 0.6 s set by add_text_items, before the tool changed it.
    EXPECT_FLOAT_EQ(item.pause_secs, pause_for_voice(2.0f, 0.6f, secs));
    EXPECT_EQ(answer["model"], "system");
    EXPECT_EQ(answer["voice"], "Samantha");
    EXPECT_EQ(answer["index"], 1);

    const auto slots = model::schedule_narration(session.project.elements);
    // Item 0 has no narration, so the only slot belongs to item 1. The assertion must stop the
    // test here, as slots[0] is read next.
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(answer["plays_from"], float_json(slots[0].start));
    EXPECT_EQ(answer["plays_until"], float_json(slots[0].start + slots[0].duration));
    // The second item starts drawing at 0.2 + 2 + 0.6 + 0.2 s, and its voice 1.5 s later.
    EXPECT_NEAR(answer["plays_from"].get<double>(), 3.0 + 1.5, 1e-4);
    EXPECT_EQ(answer["animation_secs"], float_json(model::timeline_duration(session.project)));
    EXPECT_EQ(answer["total_secs"], float_json(model::video_length(session.project)));
    expect_file_holds_session();

    // A new offset replaces the old one; a negative one starts the voice early.
    ok(call_tool(session, "add_narration", args(R"({"index": 1, "text": "Again.", "offset": -0.5})")));
    EXPECT_FLOAT_EQ(session.project.elements[1].narration->offset, -0.5f);
    // The clip's name depends only on the item's id, so speaking the item again replaces the file
    // and does not add a second one.
    EXPECT_EQ(test_support::files_in(dir / "talk media").size(), 1u);
}

TEST_F(MediaToolsTest, NarrationArgumentsAreCheckedInOrder) {
    add_text_items(1);
    EXPECT_EQ(failure(call_tool(session, "add_narration", args(R"({"text": "Hi"})"))), "index is required");
    // 1.0 equals a whole number but is a JSON float, and the tool wants a JSON integer.
    EXPECT_EQ(failure(call_tool(session, "add_narration", args(R"({"index": 1.0, "text": "Hi"})"))),
              "index must be a whole number of 0 or more");
    // Index 1 is already out of range with a single item, yet the missing text is reported first.
    // The next call adds the text, and only then does the range error appear.
    EXPECT_EQ(failure(call_tool(session, "add_narration", args(R"({"index": 1})"))), "text is required");
    EXPECT_EQ(failure(call_tool(session, "add_narration", args(R"({"index": 1, "text": "Hi"})"))), "No item at index 1.");
    // A NUL character no voice program can be handed is refused in words,
    // whatever the model, before any folder or file is made for it.
    for (const char* model : {"system", "kokoro"})
        EXPECT_EQ(failure(call_tool(session, "add_narration",
                                    args(fmt::format(R"({{"index": 0, "text": "Tea\u0000grows", "model": "{}"}})", model).c_str()))),
                  "The words hold a NUL character, which can't be spoken. Remove it and try again.")
            << model;
    EXPECT_FALSE(session.project.elements[0].narration);
    EXPECT_FALSE(fs::exists(dir / "talk media"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(MediaToolsTest, UnknownModelsAndVoicesNeverReachAProgram) {
    add_text_items(1);
    EXPECT_EQ(failure(call_tool(session, "add_narration", args(R"({"index": 0, "text": "Hi", "model": "../x"})"))),
              "Unknown voice model '../x'. Options: system, kokoro, omnivoice, kitten, chatterbox");
    // Only the first 33 characters are compared, exactly the length of the expected text, so the
    // rest of the message may change freely.
    EXPECT_EQ(failure(call_tool(session, "add_narration",
                                args(R"({"index": 0, "text": "Hi", "model": "kokoro", "voice": "--help"})")))
                  .substr(0, 33),
              "Unknown voice '--help' for kokoro");
    // A system voice that could be read as a file is refused by the voice itself.
    EXPECT_FALSE(call_tool(session, "add_narration",
                           args(R"({"index": 0, "text": "Hi", "model": "system", "voice": "../../voices/x"})"))
                     .has_value());
    // The offset given for the failed narration stays in memory, unsaved.
    EXPECT_FALSE(call_tool(session, "add_narration", args(R"({"index": 0, "text": "Hi", "model": "nope", "offset": 2})"))
                     .has_value());
    // The offset is stored before the model name is refused, so the failed call leaves a narration
    // behind that has an offset but no audio.
    ASSERT_TRUE(session.project.elements[0].narration);
    EXPECT_FLOAT_EQ(session.project.elements[0].narration->offset, 2.0f);
    EXPECT_FALSE(session.project.elements[0].narration->audio);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(MediaToolsTest, RemovingANarrationKeepsItsClip) {
    add_text_items(2);
    // Removing a narration that isn't there succeeds and still reports the video's length.
    const json none = ok(call_tool(session, "remove_narration", args(R"({"index": 1})")));
    EXPECT_EQ(none["index"], 1);
    EXPECT_EQ(none["total_secs"], float_json(model::video_length(session.project)));
    ok(call_tool(session, "add_narration", args(R"({"index": 0, "text": "Hello there."})")));
    // The path is copied out first, because the narration holding it is gone after the removal.
    const std::string clip = *session.project.elements[0].narration->audio;
    ok(call_tool(session, "remove_narration", args(R"({"index": 0})")));
    EXPECT_FALSE(session.project.elements[0].narration);
    EXPECT_TRUE(fs::exists(clip));
    expect_file_holds_session();
    // With two items, index 2 is the first one past the end.
    EXPECT_EQ(failure(call_tool(session, "remove_narration", args(R"({"index": 2})"))), "No item at index 2.");
    EXPECT_EQ(failure(call_tool(session, "remove_narration", json::object())), "index is required");
}

TEST_F(MediaToolsTest, MusicTakesTheMoodsTempoAndSnapsToTheBeat) {
    const json upbeat = ok(call_tool(session, "make_music", json::object()));
    const fs::path music = upbeat["music"].get<std::string>();
    // Without arguments the mood is Upbeat. The process id in the name keeps programs running side
    // by side from sharing a music file.
    EXPECT_EQ(music.filename().string(), fmt::format("music-upbeat-{}.wav", ::getpid()));
    EXPECT_EQ(upbeat["model"], "composer");
    EXPECT_EQ(upbeat["beats_per_minute"], 112.0);
    EXPECT_EQ(upbeat["on_the_beat"], true);
    EXPECT_EQ(session.project.music, music.string());
    EXPECT_EQ(session.project.music_bpm, 112.0f);
    // 10 seconds of 16-bit stereo at 44.1 kHz, as the empty project is shorter.
    EXPECT_NEAR(static_cast<double>(fs::file_size(music)), 10 * 44100 * 4 + 44, 4096);
    expect_file_holds_session();

    struct Case {
        const char* arguments;
        json bpm;
        bool on_the_beat;
    };
    // The lowercase "calm" is not an error: it matches no mood and gets the default 112 beats, not
    // Calm's 72.
    const Case cases[] = {
        {R"({"mood": "calm", "seconds": 3})", 112.0, true},  // moods compare exactly
        {R"({"mood": "Calm", "seconds": 3})", 72.0, true},
        {R"({"mood": "Playful", "seconds": 3})", 124.0, true},
        {R"({"mood": "Corporate", "seconds": 3})", 104.0, true},
        {R"({"mood": "Cinematic", "seconds": 3})", 80.0, true},
    };
    for (const Case& c : cases) {
        const json answer = ok(call_tool(session, "make_music", args(c.arguments)));
        EXPECT_EQ(answer["beats_per_minute"], c.bpm) << c.arguments;
        EXPECT_EQ(answer["on_the_beat"], c.on_the_beat) << c.arguments;
    }
    // The project has no items here, so on_the_beat follows the project's beat_sync setting and
    // not whether anything moved.
    session.project.beat_sync = false;
    EXPECT_EQ(ok(call_tool(session, "make_music", args(R"({"seconds": 3})")))["on_the_beat"], false);
}

TEST_F(MediaToolsTest, MusicSnapsItemStartsToTheBeatWhenSyncIsOn) {
    add_text_items(2);
    // The second item starts drawing at 0.2 + 2 + 0.85 + 0.2 = 3.25 s, 0.083 s
    // before the fourth beat at 72 beats a minute (10/3 s).
    session.project.elements[0].pause_secs = 0.85f;
    ok(call_tool(session, "make_music", args(R"({"mood": "Calm", "seconds": 3})")));
    // A beat at this tempo lasts 60 / 72 = 0.833 s, so the neighbouring beats are at 2.5 and 3.333
    // s and the later one is nearer to 3.25. The tolerance is far below the 0.083 s shift, so a
    // start that was not snapped fails.
    EXPECT_NEAR(model::element_slots(session.project.elements)[1].draw_start, 10.0 / 3.0, 1e-3);
    expect_file_holds_session();
}

TEST_F(MediaToolsTest, MusicRefusesBadLengthsAndUnknownModels) {
    EXPECT_EQ(failure(call_tool(session, "make_music", args(R"({"seconds": 0})"))), "seconds must be above 0");
    EXPECT_EQ(failure(call_tool(session, "make_music", args(R"({"seconds": -4})"))), "seconds must be above 0");
    EXPECT_EQ(failure(call_tool(session, "make_music", args(R"({"model": "../../bin/sh"})"))),
              "Unknown music model '../../bin/sh'. Options: composer, heartmula, yue2, acestep");
    // A known model passes the name check and stops at the next one. This expects heartmula not to
    // be installed where the tests run.
    EXPECT_EQ(failure(call_tool(session, "make_music", args(R"({"model": "heartmula", "seconds": 3})"))),
              "The model heartmula isn't installed yet. Install it with install_model (id \"heartmula\"), then try "
              "again.");
    EXPECT_FALSE(session.project.music);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(MediaToolsTest, DeviceCheckRatesEveryModel) {
    const json answer = ok(call_tool(session, "check_device", json::object()));
    // The expected text ties this test to 64-bit x86 Linux.
    EXPECT_EQ(answer["device"]["os"], "linux x86_64");
    EXPECT_EQ(answer["device"]["apple"], false);
    EXPECT_TRUE(answer["device"].contains("unused_python_gb"));
    std::vector<std::string> ids;
    for (const json& row : answer["models"]) {
        ids.push_back(row["id"]);
        EXPECT_EQ(row.size(), 9u) << row.dump();
        // The rating depends on the computer running the test, so any of the three wordings is
        // accepted.
        EXPECT_TRUE(row["fit"] == "Runs well here" || row["fit"] == "Runs, but slowly" ||
                    row["fit"] == "Too heavy for this computer");
    }
    // The order matters: five voice models, then four music models. The checks below use it, with
    // index 0 for system and index 5 for composer, the first music model.
    EXPECT_EQ(ids, (std::vector<std::string>{"system", "kokoro", "omnivoice", "kitten", "chatterbox", "composer",
                                             "heartmula", "yue2", "acestep"}));
    EXPECT_EQ(answer["models"][0]["installed"], true);
    EXPECT_EQ(answer["models"][5]["purpose"], "Music");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(MediaToolsTest, InstallingNeedsAKnownId) {
    EXPECT_EQ(failure(call_tool(session, "install_model", json::object())), "id is required");
    EXPECT_EQ(failure(call_tool(session, "install_model", args(R"({"id": "../../x"})"))),
              "Unknown model '../../x'. Options: system, kokoro, omnivoice, kitten, chatterbox, composer, heartmula, "
              "yue2, acestep");
    // This id is known but can't be installed by the tool, so the answer differs from the one for
    // an unknown id. The 31 characters compared are the whole first sentence.
    EXPECT_EQ(failure(call_tool(session, "install_model", args(R"({"id": "acestep"})"))).substr(0, 31),
              "ACE-Step 1.5 is set up by hand.");
}

}  // namespace
}  // namespace ovrane::mcp::testing
