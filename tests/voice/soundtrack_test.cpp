// The soundtrack of a narrated project with real voices, composed music and
// sound effects, mixed by the real ffmpeg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/audio_support.hpp"
#include "export/soundtrack.hpp"
#include "voice/media.hpp"
#include "voice/music.hpp"
#include "voice/speech.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::audio_testing;

// Elements that each say one line: drawn over `draw` seconds, then a pause.
model::Project narrated_project(const std::vector<std::string>& lines, float draw, float pause) {
    model::Project p;
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.5f;
    const fs::path media = project_media_dir(std::nullopt);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        model::Element e;
        e.id = i + 1;
        e.reveal = model::Reveal::Draw;
        e.draw_secs = draw;
        e.pause_secs = pause;
        model::Narration n{lines[i], "system", "", std::nullopt, 0.0f, 0.0f};
        auto clip = speak_clip(n.model, n.voice, n.text, media / ("narration-" + std::to_string(e.id)));
        EXPECT_TRUE(clip) << (clip ? "" : clip.error());
        if (clip) {
            n.audio = clip->path.string();
            n.secs = clip->secs;
        }
        e.narration = n;
        p.elements.push_back(e);
    }
    return p;
}

TEST(NarratedSoundtrack, NarrationAloneIsHeardOnlyInItsSlots) {
    fs::remove_all(exporting::mix_dir());
    model::Project p = narrated_project({"First line.", "Second line."}, 1.0f, 3.0f);
    const auto slots = model::schedule_narration(p.elements);
    ASSERT_EQ(slots.size(), 2u);
    ASSERT_LT(slots[0].duration, 1.8f);  // the first clip ends well before the second starts at 4 s
    ASSERT_FLOAT_EQ(slots[1].start, 4.0f);

    auto mix = exporting::mix_soundtrack(p);
    ASSERT_TRUE(mix);
    const double length = model::video_length(p);
    EXPECT_NEAR(probe_audio(*mix).duration, length, 0.05);

    const double first_end = slots[0].duration;
    EXPECT_GT(mean_volume_db(*mix, 0.1, first_end - 0.2), -35.0);
    EXPECT_LT(mean_volume_db(*mix, first_end + 0.15, 4.0 - first_end - 0.25), -70.0);
    EXPECT_GT(mean_volume_db(*mix, 4.1, slots[1].duration - 0.2), -35.0);
    EXPECT_LT(mean_volume_db(*mix, 4.0 + slots[1].duration + 0.15, length - 4.0 - slots[1].duration - 0.2), -70.0);
}

TEST(NarratedSoundtrack, VoiceComposedMusicAndEffectsMixToOneStereoTrack) {
    model::Project p = narrated_project({"Hello."}, 1.5f, 1.0f);
    p.sfx = true;
    auto music = compose_music("composer", "Corporate", "", 4.0f, project_media_dir(std::nullopt) / "music-corporate-1");
    ASSERT_TRUE(music) << music.error();
    model::set_music(p, music->string(), composer_tempo("composer", "Corporate"));

    auto mix = exporting::mix_soundtrack(p);
    ASSERT_TRUE(mix);
    const AudioInfo info = probe_audio(*mix);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(info.duration, model::video_length(p), 0.05);
    EXPECT_GT(mean_volume_db(*mix, 0.0, info.duration), -30.0);
    // The effect track of this mix lies beside it under the same digits.
    const std::string digits = mix->filename().string().substr(4, 16);
    EXPECT_TRUE(fs::exists(mix->parent_path() / ("sfx-" + digits + ".wav")));
}

}  // namespace
}  // namespace ovrane::voice
