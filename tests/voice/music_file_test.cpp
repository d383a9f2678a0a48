// A project's music file: which files the composer made and can make again,
// making one again at a new length, and how long any music file plays.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "export/audio_support.hpp"
#include "export/wav.hpp"
#include "model/timing.hpp"
#include "platform/process.hpp"
#include "platform/temporaries.hpp"
#include "voice/music.hpp"
#include "voice/music_file.hpp"
#include "support/child_time.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::audio_testing;

TEST(MusicFile, ComposedTracksAreKnownByNameTempoAndFormat) {
    const fs::path dir = scratch_dir("music-file");
    auto calm = compose_music("composer", "Calm", "", 3.0f, dir / "music-calm-1700000000");
    auto word = compose_music("composer", "lo-fi", "", 3.0f, dir / "music-lo-fi-41");
    ASSERT_TRUE(calm && word);
    fs::copy_file(*calm, dir / "song.wav");
    fs::copy_file(*calm, dir / "music-calm-12.wav.bak");
    test_support::spit(dir / "music-calm-13.wav", "not a wave");
    ASSERT_EQ(::mkfifo((dir / "music-calm-15.wav").c_str(), 0600), 0);
    // An AI model's file has the composer's name but no tempo.
    struct Case {
        fs::path file;
        std::optional<float> bpm;
        std::optional<std::string> mood;
    };
    const Case cases[] = {
        {*calm, 72.0f, "Calm"},
        {*calm, std::nullopt, std::nullopt},       // made by an AI model
        {*calm, 124.0f, std::nullopt},             // the name says calm, the tempo playful
        {*word, 112.0f, "Upbeat"},                 // a word the composer plays as Upbeat
        {dir / "song.wav", 72.0f, std::nullopt},   // the user's own file
        {dir / "music-calm-12.wav.bak", 72.0f, std::nullopt},
        {dir / "music-calm-13.wav", 72.0f, std::nullopt},  // not the composer's WAV
        {dir / "music-calm-14.wav", 72.0f, std::nullopt},  // not there
        {dir / "music-calm-15.wav", 72.0f, std::nullopt},  // a pipe nobody writes: never waited on
    };
    for (const Case& c : cases)
        EXPECT_EQ(composed_music_mood(c.file, c.bpm), c.mood) << c.file << " " << c.bpm.value_or(0.0f);
}

TEST(MusicFile, NewMusicNeverTakesANameThatIsThere) {
    const fs::path dir = scratch_dir("music-new");
    test_support::spit(dir / "music-calm-7.wav", "someone's song");
    fs::create_symlink(dir / "gone.wav", dir / "music-calm-8.wav");
    // Music whose making was killed half-way, by a process now gone.
    const pid_t dead = ::fork();
    if (dead == 0) {
        test_support::limit_child_time();
        test_support::spit(platform::staged_temporary(dir / ".music-calm.wav"), "half a song");
        ::_exit(0);
    }
    ASSERT_TRUE(test_support::wait_for_child(dead));

    auto first = compose_new_music("composer", "Calm", "", 3.0f, dir, "calm", 7);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, dir / "music-calm-9.wav");
    EXPECT_EQ(composed_music_mood(*first, 72.0f), "Calm") << "it can still be made again at a new length";

    // Several at once, all starting from one number.
    std::vector<std::expected<fs::path, std::string>> made(4);
    std::vector<std::thread> makers;
    for (auto& result : made)
        makers.emplace_back([&result, &dir] { result = compose_new_music("composer", "Calm", "", 3.0f, dir, "calm", 7); });
    for (auto& maker : makers) maker.join();
    std::set<std::string> names;
    for (const auto& result : made) {
        ASSERT_TRUE(result) << result.error();
        names.insert(result->filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"music-calm-10.wav", "music-calm-11.wav", "music-calm-12.wav",
                                            "music-calm-13.wav"}));
    EXPECT_EQ(test_support::slurp(dir / "music-calm-7.wav"), "someone's song");
    EXPECT_TRUE(fs::is_symlink(dir / "music-calm-8.wav"));
    std::set<std::string> listed;
    for (const auto& entry : fs::directory_iterator(dir)) listed.insert(entry.path().filename().string());
    EXPECT_EQ(listed.size(), 7u) << "only the music, nothing half-made, left by " << dead;
}

TEST(MusicFile, AComposedTrackIsMadeAgainInPlaceAtTheNewLength) {
    const fs::path dir = scratch_dir("music-refit");
    auto made = compose_music("composer", "Cinematic", "", 4.0f, dir / "music-cinematic-5");
    ASSERT_TRUE(made);
    EXPECT_EQ(refit_composed_music(*made, 80.0f, 4.0f), false);  // already that long

    // A refit killed half-way, by a process now gone, and a user's file that
    // only looks numbered alike.
    const pid_t dead = ::fork();
    if (dead == 0) {
        test_support::limit_child_time();
        test_support::spit(platform::staged_temporary(*made), "half a song");
        ::_exit(0);
    }
    ASSERT_TRUE(test_support::wait_for_child(dead));
    test_support::spit(dir / "music-cinematic-5.1999-2.part.wav", "someone's");
    ASSERT_EQ(files_in(dir).size(), 3u);

    EXPECT_EQ(refit_composed_music(*made, 80.0f, 6.5f), true);
    EXPECT_EQ(slurp(*made), exporting::wav_header(static_cast<std::uint32_t>(composer_length(6.5f) * 4)) +
                                compose_samples("Cinematic", 6.5f));
    // Nothing half-made is left beside it.
    const std::vector<fs::path> left = files_in(dir);
    EXPECT_EQ(std::set<fs::path>(left.begin(), left.end()),
              (std::set<fs::path>{dir / "music-cinematic-5.1999-2.part.wav", *made}));

    // Music that is not the composer's is never written.
    const std::string before = slurp(*made);
    EXPECT_EQ(refit_composed_music(*made, std::nullopt, 9.0f), false);
    EXPECT_EQ(slurp(*made), before);
}

TEST(MusicFile, LengthOfAnyMusicFile) {
    const fs::path dir = scratch_dir("music-length");
    // A long WAV file is measured from its first bytes and its size.
    auto long_track = compose_music("composer", "Calm", "", 12.0f, dir / "music-calm-1");
    ASSERT_TRUE(long_track);
    EXPECT_NEAR(audio_file_secs(*long_track).value_or(0.0f), 12.0f, 1e-4f);

    // Other formats go through ffprobe.
    platform::Command encode;
    encode.program = "ffmpeg";
    encode.args = {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2.5", "-c:a", "aac",
                   (dir / "tune.m4a").string()};
    auto encoded = platform::run(encode, {.timeout = std::chrono::minutes(1)});
    ASSERT_TRUE(encoded && encoded->success()) << (encoded ? encoded->err : encoded.error());
    EXPECT_NEAR(audio_file_secs(dir / "tune.m4a").value_or(0.0f), 2.5f, 0.1f);

    EXPECT_FALSE(audio_file_secs(dir / "missing.wav"));
    test_support::spit(dir / "noise.wav", "not music at all");
    EXPECT_FALSE(audio_file_secs(dir / "noise.wav"));
}

TEST(MusicFile, MusicForAProjectLastsAsLongAsTheVideoOnItsBeat) {
    model::Project project = model::default_project();
    EXPECT_EQ(music_secs_for(project), 10.0f);  // never shorter than 10 s
    for (int i = 0; i < 4; ++i) {
        model::Element e;
        e.move_secs = 0.5f;
        e.draw_secs = 3.0f;
        e.pause_secs = 1.37f;
        project.elements.push_back(e);
    }
    project.end_hold_secs = 2.0f;
    project.beat_sync = true;
    EXPECT_EQ(music_secs_for(project), model::video_length(project));
    // On the beat of 120 bpm the items move, and the music with them.
    model::Project on_beat = project;
    model::set_music(on_beat, "bed.wav", 120.0f);
    ASSERT_NE(model::video_length(on_beat), model::video_length(project));
    EXPECT_EQ(music_secs_for(project, 120.0f), model::video_length(on_beat));
    EXPECT_EQ(music_secs_for(project, std::nullopt), model::video_length(project));
}

}  // namespace
}  // namespace ovrane::voice
