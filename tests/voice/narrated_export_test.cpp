// A narrated project with composed music and sound effects exported to MP4:
// real voice clips, the real mix and the real encoder, checked with ffprobe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "export/export_driver.hpp"
#include "model/timing.hpp"
#include "platform/process.hpp"
#include "reframe/reframe.hpp"
#include "voice/media.hpp"
#include "voice/music.hpp"
#include "voice/speech.hpp"

namespace ovrane::voice {
namespace {

namespace fs = std::filesystem;

// What ffprobe reports of one stream. The defaults stay when the probe fails or a key is not
// printed, as with the sample rate of a video stream.
struct Stream {
    std::string codec;
    int sample_rate = 0;
    int channels = 0;
    double duration = 0.0;
};

// Asks ffprobe for the stream named by a specifier such as "a:0", the first audio stream, as plain
// key=value lines without section marks. A failed run returns an empty Stream instead of failing
// here, so callers notice it through the codec check.
Stream probe_stream(const fs::path& file, const char* select) {
    platform::Command probe;
    probe.program = "ffprobe";
    probe.args = {"-v", "error", "-select_streams", select, "-show_entries",
                  "stream=codec_name,sample_rate,channels,duration", "-of", "default=nw=1", file.string()};
    probe.std_in = platform::StdioNull{};
    Stream s;
    auto out = platform::run(probe);
    if (!out || !out->success()) return s;
    std::istringstream lines(out->out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") s.codec = value;
        if (key == "sample_rate") s.sample_rate = std::atoi(value.c_str());
        if (key == "channels") s.channels = std::atoi(value.c_str());
        // A duration that is not a number, such as N/A, reads as 0 and fails the length check.
        if (key == "duration") s.duration = std::atof(value.c_str());
    }
    return s;
}

// Follows the app's own order: speak each clip, store its path and length in the project, add the
// music, then export and probe the finished file. The expected length comes from the model's
// timing, so the test ties the encoder's output to what the project says.
TEST(NarratedExport, VoiceMusicAndEffectsBecomeTheVideosStereoAacTrack) {
    model::Project p = model::default_project();
    p.hand_look = model::HandLook::Classic;
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.4f;
    p.sfx = true;
    const fs::path media = project_media_dir(std::nullopt);
    const char* lines[] = {"A bright idea.", "It takes off.", "Star."};
    const char* drawings[] = {"Light bulb", "Rocket", "Star"};
    const float xs[] = {-500.0f, 0.0f, 500.0f};
    for (std::uint64_t i = 0; i < 3; ++i) {
        model::Element e;
        e.id = i + 1;
        e.kind = model::DrawingKind{drawings[i]};
        e.pos = {xs[i], 0.0f};
        e.reveal = model::Reveal::Draw;
        e.draw_secs = 0.8f;
        e.pause_secs = 0.4f;
        e.camera = model::Camera{{0.0f, 0.0f}, 1.0f};
        model::Narration n{lines[i], "system", "", std::nullopt, 0.0f, 0.0f};
        auto clip = speak_clip(n.model, n.voice, n.text, media / ("narration-" + std::to_string(e.id)));
        ASSERT_TRUE(clip) << clip.error();
        // The clip's path and measured length must be filled in before the narration is copied
        // into the element, and the element into the project; later changes to n or e would not
        // reach p.
        n.audio = clip->path.string();
        n.secs = clip->secs;
        e.narration = n;
        p.elements.push_back(e);
    }
    // Ids 1 to 3 are taken, so the next free one is 4.
    p.next_id = 4;
    auto music = compose_music("composer", "Upbeat", "", 5.0f, media / "music-upbeat-1");
    ASSERT_TRUE(music) << music.error();
    model::set_music(p, music->string(), composer_tempo("composer", "Upbeat"));

    // Read only after the voices and music are in place, since both can affect the timing.
    const float length = model::video_length(p);
    // The draw, pause and end-hold times set above add up to 3 x 1.2 + 0.4 = 4 s; the bounds leave
    // room around that while catching a badly wrong length.
    ASSERT_GT(length, 2.0f);
    ASSERT_LT(length, 6.0f);
    exporting::ExportProgress progress;
    // HOME must be set, because a path cannot be built from a null pointer.
    const fs::path out = fs::path(std::getenv("HOME")) / "narrated" / "talk.mp4";
    fs::create_directories(out.parent_path());
    auto result = exporting::export_animation(p, out.string(), 360, model::VideoShape::Wide, progress,
                                              reframe::reframe_project);
    ASSERT_TRUE(result) << result.error();
    // A result without an error is not enough: the outcome must be Saved, with the path asked for.
    EXPECT_EQ(*result, exporting::ExportOutcome(exporting::Saved{out.string()}));

    const Stream audio = probe_stream(out, "a:0");
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sample_rate, 44100);
    EXPECT_EQ(audio.channels, 2);
    // Audio gets the wider tolerance because AAC is stored in frames of 1024 samples, about 23 ms
    // each at 44100 Hz, so its end rarely falls exactly on the video's.
    EXPECT_NEAR(audio.duration, length, 0.1);
    const Stream video = probe_stream(out, "v:0");
    EXPECT_EQ(video.codec, "h264");
    EXPECT_NEAR(video.duration, length, 0.05);
}

}  // namespace
}  // namespace ovrane::voice
