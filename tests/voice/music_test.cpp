/*
 * Checks the built-in composer by measuring the sound it makes, and the AI music models by the
 * command line they are run with. The composer tests turn compose_samples' bytes into floats with
 * channels_of, then compare loudness, one frequency's strength or noisiness between stretches of a
 * track, so they pin audible traits instead of exact samples. The model tests put a shell script
 * where the environment's interpreter belongs, and read back its log or the error that
 * compose_music returns. That script lives in the shared AI folder, so a test that needs the
 * environment absent removes it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "export/audio_support.hpp"
#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "ai/helper.hpp"
#include "voice/music.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::audio_testing;
using ai::ai_dir;
using ai::helper_script_path;
using ai::venv_python;

TEST(Composer, MoodStyles) {
    struct Case {
        const char* mood;
        MoodStyle style;
    };
    // Upbeat doubles as the fallback, so the misspelt and empty moods below share this one value.
    const MoodStyle upbeat{{0, 7, 9, 5}, 112, 0, 4, 0.35f, 0.5f, true, false};
    const Case cases[] = {
        {"Calm", {{0, 9, 5, 7}, 72, 0, 2, 0.5f, 0.25f, false, false}},
        {"Corporate", {{9, 5, 0, 7}, 104, 2, 4, 0.35f, 0.45f, true, false}},
        {"Playful", {{0, 5, 7, 5}, 124, 7, 4, 0.2f, 0.6f, true, false}},
        {"Cinematic", {{0, 8, 3, 10}, 80, -3, 2, 0.7f, 0.3f, false, true}},
        {"Upbeat", upbeat},
        {"calm", upbeat},  // moods compare exactly
        {"", upbeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mood);
        EXPECT_EQ(mood_style(c.mood), c.style);
        EXPECT_EQ(composer_tempo("composer", c.mood), c.style.tempo_bpm);
        // Only the composer's own tracks have a known tempo; a model's name gives none even for a
        // mood the composer knows.
        EXPECT_EQ(composer_tempo("heartmula", c.mood), std::nullopt);
    }
    // The composer's name is matched by exact case too, as moods are.
    EXPECT_EQ(composer_tempo("Composer", "Calm"), std::nullopt);
}

// The third is 3 semitones (minor chord) or 4 (major chord), picked so the chord stays in the key.
// With false, roots 2, 4 and 9 get 3, the minor chords of a major key; with true, roots 0, 5 and 7
// do, those of a minor key. Roots outside these get 4.
TEST(Composer, ChordThirds) {
    const std::vector<int> major{4, 4, 3, 4, 3, 4, 4, 4, 4, 3, 4, 4};
    const std::vector<int> minor{3, 4, 4, 4, 4, 3, 4, 3, 4, 4, 4, 4};
    for (int root = 0; root < 12; ++root) {
        EXPECT_EQ(chord_third(root, false), major[static_cast<std::size_t>(root)]) << root;
        EXPECT_EQ(chord_third(root, true), minor[static_cast<std::size_t>(root)]) << root;
    }
}

// Lengths are counted in stereo frames at 44100 Hz, not in bytes or single samples: 1 s is raised
// to 3 x 44100 = 132300, and 5000 s is cut to 900 s.
TEST(Composer, LengthIsHeldBetweenThreeSecondsAndFifteenMinutes) {
    EXPECT_EQ(composer_length(1.0f), 132300u);
    EXPECT_EQ(composer_length(10.0f), 441000u);
    EXPECT_EQ(composer_length(5000.0f), 900u * 44100u);
}

// Left and right samples of 16-bit stereo bytes.
struct Channels {
    std::vector<float> left, right;
};
Channels channels_of(const std::string& bytes) {
    Channels c;
    // A frame is four bytes, left then right, low byte first; a trailing partial frame is dropped.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        auto at = [&](std::size_t k) {
            // Each byte goes through unsigned char so that a low byte of 0x80 or more is not
            // sign-extended over the high one. The cast to int16_t then restores the sign: FF FF
            // becomes 65535, then -1.
            return static_cast<float>(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[k]) |
                                                                (static_cast<unsigned char>(bytes[k + 1]) << 8)));
        };
        c.left.push_back(at(i));
        c.right.push_back(at(i + 2));
    }
    return c;
}

// Root mean square of the samples from from_secs up to, but not including, to_secs. The range is
// not checked against the vector, so callers must keep it inside the track and not empty.
double rms(const std::vector<float>& v, double from_secs, double to_secs) {
    const auto a = static_cast<std::size_t>(from_secs * 44100), b = static_cast<std::size_t>(to_secs * 44100);
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

// Amplitude of one frequency in a stretch (Goertzel, Hann window), relative
// to the stretch's RMS.
double tone_share(const std::vector<float>& v, double from_secs, double length_secs, double frequency) {
    const auto a = static_cast<std::size_t>(from_secs * 44100);
    const auto n = static_cast<std::size_t>(length_secs * 44100);
    double re = 0, im = 0, energy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The window fades both ends of the stretch to zero, so a tone that does not fit a whole
        // number of cycles, such as 45 Hz in 0.5 s (22.5 cycles), leaks little into distant
        // frequencies.
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        const double x = v[a + i];
        re += w * x * std::cos(2 * M_PI * frequency * static_cast<double>(i) / 44100.0);
        im -= w * x * std::sin(2 * M_PI * frequency * static_cast<double>(i) / 44100.0);
        energy += x * x;
    }
    // The Hann window averages 0.5 and correlating with a sine halves it again, so a sine of
    // amplitude A sums to about A x n / 4; the factor 4 / n undoes that. A pure tone thus scores
    // about 1.41, its amplitude over its RMS, and a silent stretch would divide zero by zero.
    const double amplitude = 4.0 * std::hypot(re, im) / static_cast<double>(n);
    return amplitude / std::sqrt(energy / static_cast<double>(n));
}

// Share of the signal's energy in its sample-to-sample changes: high for
// noise (drums), low for the filtered pad, bells and bass.
double roughness(const std::vector<float>& v, double from_secs, double to_secs) {
    const auto a = static_cast<std::size_t>(from_secs * 44100), b = static_cast<std::size_t>(to_secs * 44100);
    double diff = 0, sum = 0;
    // Starts one sample in because each step looks back at v[i - 1]. Dividing by the energy
    // cancels loudness, so moods mixed at different levels can be compared.
    for (std::size_t i = a + 1; i < b; ++i) {
        diff += (static_cast<double>(v[i]) - v[i - 1]) * (static_cast<double>(v[i]) - v[i - 1]);
        sum += static_cast<double>(v[i]) * v[i];
    }
    return diff / sum;
}

TEST(Composer, SameInputsGiveTheSameBytes) {
    const fs::path dir = scratch_dir("music");
    auto a = compose_music("composer", "Upbeat", "", 4.0f, dir / "a.wav");
    auto b = compose_music("composer", "Upbeat", "ignored by the composer", 4.0f, dir / "b.wav");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(slurp(*a), slurp(*b));
    // The first 44 bytes are the WAV header, which compose_samples does not produce.
    EXPECT_EQ(compose_samples("calm", 4.0f), slurp(*a).substr(44));  // an unknown word is Upbeat
    EXPECT_NE(compose_samples("Calm", 4.0f), slurp(*a).substr(44));
}

TEST(Composer, WritesAStereoWavOfAtLeastThreeSeconds) {
    const fs::path dir = scratch_dir("music");
    // The .mp3 ending is replaced by .wav, and the 1 s asked for becomes 3 s: 44 + 132300 x 4 =
    // 529244 bytes.
    auto path = compose_music("composer", "Playful", "", 1.0f, dir / "music-playful-1700000000.mp3");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir / "music-playful-1700000000.wav");
    EXPECT_EQ(fs::file_size(*path), 44u + 132300u * 4u);
    const AudioInfo info = probe_audio(*path);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(info.duration, 3.0, 0.001);

    // The composer does not create a missing folder; the system's error reaches the caller in the
    // message.
    auto failed = compose_music("composer", "Calm", "", 3.0f, dir / "missing" / "x.wav");
    EXPECT_EQ(failed, std::unexpected(std::string("Couldn't save the music: No such file or directory (os error 2)")));
}

TEST(Composer, FadesInFromSilenceAndOutOverTheLastTwoSeconds) {
    for (const char* mood : {"Calm", "Corporate", "Cinematic"}) {
        SCOPED_TRACE(mood);
        const Channels c = channels_of(compose_samples(mood, 6.0f));
        ASSERT_EQ(c.left.size(), 6u * 44100u);
        EXPECT_EQ(c.left.front(), 0.0f);
        EXPECT_EQ(c.right.front(), 0.0f);
        EXPECT_LT(std::fabs(c.left.back()), 30.0f);
        float peak = 0;
        for (std::size_t i = 0; i < c.left.size(); ++i) peak = std::max({peak, std::fabs(c.left[i]), std::fabs(c.right[i])});
        // The peak is taken over both channels, since one gain serves them: 0.85 x 32767 is about
        // 27852, with one step allowed for rounding.
        EXPECT_NEAR(peak, 0.85f * 32767.0f, 1.0f);  // normalised to 0.85
        // In a 6 s track the fade-out starts at 4 s, so 2 to 4 s is full level and serves as the
        // yardstick for both ends.
        const double middle = rms(c.left, 2.0, 4.0);
        EXPECT_LT(rms(c.left, 0.0, 0.1), 0.2 * middle);
        EXPECT_LT(rms(c.left, 5.8, 6.0), 0.2 * middle);
        EXPECT_GT(rms(c.left, 4.0, 4.4), rms(c.left, 5.4, 5.8));
    }
}

TEST(Composer, DrumsAndTheCinematicBoom) {
    // Cinematic (80 bpm, beats of 0.75 s) booms at 45 Hz on beats 0, 8, 16...
    const Channels cinematic = channels_of(compose_samples("Cinematic", 8.0f));
    // Beat 8 starts at 8 x 0.75 = 6 s, just where the fade-out of this 8 s track begins.
    // tone_share divides by the stretch's own RMS, so the falling level hardly matters.
    const double boom_beat = tone_share(cinematic.left, 6.0, 0.5, 45.0);  // beat 8
    const double plain_beat = tone_share(cinematic.left, 3.0, 0.5, 45.0);  // beat 4
    EXPECT_GT(boom_beat, 0.5);
    EXPECT_GT(boom_beat, 5.0 * plain_beat);
    // ...Calm (72 bpm, beats of 0.833 s) has no boom on its beat 8...
    const Channels calm = channels_of(compose_samples("Calm", 8.0f));
    EXPECT_LT(tone_share(calm.left, 6.667, 0.5, 45.0), 0.2 * boom_beat);
    // ...and only the drummed moods carry the noise of snare and hi-hat.
    const double calm_rough = roughness(calm.left, 1.0, 5.0);
    // Undrummed moods must stay below 3 times Calm's roughness and drummed ones above 4 times,
    // which leaves a gap between the two groups.
    EXPECT_LT(roughness(cinematic.left, 1.0, 5.0), 3.0 * calm_rough);
    for (const char* mood : {"Upbeat", "Corporate", "Playful"}) {
        SCOPED_TRACE(mood);
        EXPECT_GT(roughness(channels_of(compose_samples(mood, 6.0f)).left, 1.0, 5.0), 4.0 * calm_rough);
    }
}

// A stand-in for the private environment's interpreter: logs its arguments
// and runs `body`, in which $OUT is the value of --out.
void fake_venv(const fs::path& log, const std::string& body) {
    // The folder may be gone, as one test deletes the whole environment before calling this.
    fs::create_directories(venv_python().parent_path());
    ai_testing::fake_installed_modules();
    write_logging_script(venv_python(), log,
                         "OUT=; prev=; for a in \"$@\"; do [ \"$prev\" = --out ] && OUT=$a; prev=$a; done\n" + body);
}

TEST(MusicModels, RunTheHelperScriptWithTheMoodAsDefaultPrompt) {
    const fs::path dir = scratch_dir("music");
    // An earlier test may have left a fake interpreter behind, which would hide the not-installed
    // message.
    fs::remove_all(ai_dir() / "venv");
    EXPECT_EQ(compose_music("heartmula", "Playful", "", 12.0f, dir / "m"),
              std::unexpected(std::string("That music model isn't installed yet. Open Voice & music to install it.")));

    const fs::path log = scratch_dir("venv-log") / "runs.log";
    fake_venv(log, "printf RIFF > \"$OUT\"");
    // A prompt of nothing but blanks counts as empty and gets the mood's default, while the padded
    // one below is passed on untrimmed. The length goes out in whole seconds, 12.6 becoming 13.
    auto made = compose_music("heartmula", "Playful", " \t", 12.6f, dir / "music-playful-1.wav");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, dir / "music-playful-1.wav");
    auto styled = compose_music("yue2", "Calm", "  lo-fi piano ", 30.0f, dir / "music-calm-2");
    ASSERT_TRUE(styled) << styled.error();
    EXPECT_EQ(*styled, dir / "music-calm-2.wav");

    const auto runs = logged_runs(log);
    ASSERT_EQ(runs.size(), 2u);
    // Both models are given the same repo folder.
    const std::string repo = (ai_dir() / "heartlib").string();
    EXPECT_EQ(runs[0], (std::vector<std::string>{helper_script_path().string(), "music", "heartmula", "--prompt",
                                                 "Playful instrumental background music", "--seconds", "13", "--repo",
                                                 repo, "--out", (dir / "music-playful-1.wav").string()}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{helper_script_path().string(), "music", "yue2", "--prompt",
                                                 "  lo-fi piano ", "--seconds", "30", "--repo", repo, "--out",
                                                 (dir / "music-calm-2.wav").string()}));
}

// Success needs both exit code 0 and a file that is not empty. Otherwise the message ends with the
// last line of stderr: "Saved." even after a clean exit, nothing after the colon when that line is
// blank, and "unknown error" when stderr had no output.
TEST(MusicModels, MusicIsMadeOnlyWhenAFileWithContentIsThere) {
    const fs::path dir = scratch_dir("music");
    const fs::path log = scratch_dir("venv-log") / "runs.log";
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"exit 0", "The music model failed: unknown error"},
        {": > \"$OUT\"; echo 'Saved.' >&2; exit 0", "The music model failed: Saved."},
        {"printf 'loading\\nCUDA out of memory\\n' >&2; exit 1", "The music model failed: CUDA out of memory"},
        {"printf RIFF > \"$OUT\"; printf 'x\\n\\n' >&2; exit 1", "The music model failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Removes what the previous body wrote, so each case is judged by its own output.
        fs::remove(dir / "m.wav");
        fake_venv(log, c.body);
        EXPECT_EQ(compose_music("heartmula", "Upbeat", "", 10.0f, dir / "m"), std::unexpected(std::string(c.message)));
    }
}

}  // namespace
}  // namespace ovrane::voice
