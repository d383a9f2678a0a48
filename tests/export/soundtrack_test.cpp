/*
 * Checks how a project's narration, music and sound effects become one mixed sound file. The pure
 * steps come first: the ffmpeg filter graph and arguments, then the key text and its hash, are
 * compared with exact strings. The fixture tests then run the whole mix, most of them with a fake
 * ffmpeg that records its arguments, to see when a mix is made, reused, refused or retried. They
 * share one cache folder, which is emptied before each test. The last two run without the fake and
 * measure the sound that comes out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "export/audio_support.hpp"
#include "export/soundtrack.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::audio_testing;

// Starts every input's chain, so that clips, music and effects share one rate and channel layout
// before they are mixed.
const std::string kFormat = "aformat=sample_rates=44100:channel_layouts=stereo";
// Ends every graph. The second resampling is there because loudnorm may put out a higher rate than
// it was given.
const std::string kMaster = ",loudnorm=I=-16:TP=-1.5:LRA=11,aresample=44100[out]";

TEST(MixGraph, VoiceMusicAndEffects) {
    MixInputs in;
    in.length = 3.5f;
    // The second start is picked for its rounding: 1.2345 s becomes a delay of 1235 ms.
    in.clips = {{0.0f, "/a.wav"}, {1.2345f, "/b.wav"}};
    in.music = "/m.wav";
    in.music_volume = 0.6f;
    in.effect_track = "/fx.wav";
    in.sfx_volume = 0.5f;
    // Inputs are numbered in argument order: clips, then music, then effects. apad makes a branch
    // endless and atrim cuts it to 3.50 s, so all branches end together. amix scales its inputs
    // down by their number, hence volume=2 after two voices and volume=3 after three buses. The
    // voice is split because one copy is heard and the other, vkey, drives the compressor that
    // lowers the music. The music fade-out starts at 3.5 - 1.5 = 2.00, and the effects volume is
    // 0.5 x 1.6 = 0.80.
    const std::string graph =
        "[0:a]" + kFormat + ",adelay=0|0,apad,atrim=0:3.50[v0];" +
        "[1:a]" + kFormat + ",adelay=1235|1235,apad,atrim=0:3.50[v1];" +
        "[v0][v1]amix=inputs=2:duration=longest,volume=2,asplit=2[vo][vkey];" +
        "[2:a]" + kFormat + ",apad,atrim=0:3.50,volume=0.60,afade=t=in:d=0.8,afade=t=out:st=2.00:d=1.5[m0];" +
        "[m0][vkey]sidechaincompress=threshold=0.02:ratio=9:attack=25:release=450:makeup=1[m];" +
        "[3:a]" + kFormat + ",apad,atrim=0:3.50,volume=0.80[fx];" +
        "[m][vo][fx]amix=inputs=3:duration=longest,volume=3" + kMaster;
    EXPECT_EQ(mix_filter_graph(in), graph);
    EXPECT_EQ(mix_ffmpeg_args(in, "/out/mix.wav"),
              (std::vector<std::string>{"-y", "-loglevel", "error", "-i", "/a.wav", "-i", "/b.wav", "-stream_loop", "-1",
                                        "-i", "/m.wav", "-i", "/fx.wav", "-filter_complex", graph, "-map", "[out]",
                                        "-ar", "44100", "-ac", "2", "/out/mix.wav"}));
}

// Without a bus its labels must vanish from the final amix, and its input count and volume must
// follow. With voice but no music nothing reads vkey, so it ends in anullsink, as ffmpeg accepts
// no unconnected output. Music without voice passes through anull in place of the compressor,
// which keeps the label [m] for the last step.
TEST(MixGraph, EachBusAlone) {
    struct Case {
        const char* name;
        MixInputs in;
        std::string graph;
    };
    MixInputs voice;
    voice.length = 1.2f;
    voice.clips = {{0.5f, "/a.wav"}};
    MixInputs music;
    music.length = 1.2f;  // shorter than the fade-out: it starts at once
    music.music = "/m.wav";
    music.music_volume = 0.25f;
    MixInputs effects;
    effects.length = 2.0f;
    effects.effect_track = "/fx.wav";
    effects.sfx_volume = 1.0f;
    // Copied from the voice case so that the effects move up to input 1, the place music would
    // have taken. Their volume is 0.25 x 1.6 = 0.40.
    MixInputs voice_effects = voice;
    voice_effects.effect_track = "/fx.wav";
    voice_effects.sfx_volume = 0.25f;
    const Case cases[] = {
        {"voice", voice,
         "[0:a]" + kFormat + ",adelay=500|500,apad,atrim=0:1.20[v0];" +
             "[v0]amix=inputs=1:duration=longest,volume=1,asplit=2[vo][vkey];[vkey]anullsink;" +
             "[vo]amix=inputs=1:duration=longest,volume=1" + kMaster},
        {"music", music,
         "[0:a]" + kFormat + ",apad,atrim=0:1.20,volume=0.25,afade=t=in:d=0.8,afade=t=out:st=0.00:d=1.5[m0];" +
             "[m0]anull[m];[m]amix=inputs=1:duration=longest,volume=1" + kMaster},
        {"effects", effects,
         "[0:a]" + kFormat + ",apad,atrim=0:2.00,volume=1.60[fx];[fx]amix=inputs=1:duration=longest,volume=1" + kMaster},
        {"voice and effects", voice_effects,
         "[0:a]" + kFormat + ",adelay=500|500,apad,atrim=0:1.20[v0];" +
             "[v0]amix=inputs=1:duration=longest,volume=1,asplit=2[vo][vkey];[vkey]anullsink;" +
             "[1:a]" + kFormat + ",apad,atrim=0:1.20,volume=0.40[fx];" +
             "[vo][fx]amix=inputs=2:duration=longest,volume=2" + kMaster},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mix_filter_graph(c.in), c.graph);
    }
}

TEST(MixKey, NamesEveryInput) {
    // An absent music path reads None and an empty plan text leaves nothing between its bars, yet
    // each field keeps its place, so two different inputs can't slide into the same key.
    const std::string empty = mix_key(1.0f, std::nullopt, 0.6f, {}, "", 0.5f, {});
    EXPECT_EQ(empty, "v3|1.00|None|0.60|[]||0.50|[]");
    // Exact values pin the hash function: a change to it would give other numbers for the same key
    // text.
    EXPECT_EQ(mix_hash(empty), 0x082d45e13bcd8a40ull);
    EXPECT_EQ(mix_hash(""), 0x14650fb0739d0383ull);

    // Times inside the clip list keep at least one decimal (3.0), while the length and volumes
    // have two (6.50). Quotes in a path are escaped, so the end of the path stays clear.
    const std::vector<VoiceClip> clips{{1.25f, "/a.wav"}, {3.0f, "/b.wav"}};
    const std::vector<FileStamp> stamps{{10, 20}, {30, 40}, {50, 60}};
    EXPECT_EQ(mix_key(6.5f, std::string("/m \"x\".wav"), 0.25f, clips, "[(0.16, Pop)]", 0.5f, stamps),
              "v3|6.50|Some(\"/m \\\"x\\\".wav\")|0.25|[(1.25, \"/a.wav\"), (3.0, \"/b.wav\")]|[(0.16, Pop)]|0.50|"
              "[(10, 20), (30, 40), (50, 60)]");
}

TEST(MixKey, EffectPlanText) {
    // The third cue starts before the second on purpose: the text keeps the order of the plan and
    // doesn't sort it.
    const std::vector<SoundCue> plan{{0.16f, Scribble{1.68f, 2}},
                                     {3.0f, Whoosh{0.6f, 0.45f}},
                                     {2.5f, Pop{}},
                                     {1e-5f, Clicks{1.0f, 12}}};
    EXPECT_EQ(effect_plan_text(plan),
              "[(0.16, Scribble { len: 1.68, kind: 2 }), (3.0, Whoosh { len: 0.6, strength: 0.45 }), (2.5, Pop), "
              "(1e-5, Clicks { len: 1.0, count: 12 })]");
    EXPECT_EQ(effect_plan_text({}), "[]");
    struct Case {
        float value;
        const char* text;
    };
    // Whole numbers keep ".0", and the shortest digits that name the float are used. The switch to
    // an exponent at the small end lies just below 0.0001: that value is still written out, while
    // 0.00009 becomes 9e-5.
    for (Case c : {Case{0.0f, "0.0"}, Case{12.0f, "12.0"}, Case{0.0001f, "0.0001"}, Case{0.00009f, "9e-5"},
                   Case{1.5e16f, "1.5e16"}, Case{-2.25f, "-2.25"}}) {
        EXPECT_EQ(key_float_text(c.value), c.text);
    }
}

// A project whose elements each speak one clip: element i fades in over 1 s,
// then pauses `pause` s; clip i (if present on disk) is a tone of `secs`.
struct Narrated {
    model::Project project;
    std::vector<fs::path> clips;
};

// Fixes the end of the video, with no zoom out and a 1 s hold, so that tests can work out lengths
// by hand. With `write_clips` false the narration still names a path and a duration, but no file
// is there.
Narrated narrated(const fs::path& dir, const std::vector<float>& secs, float pause, bool write_clips = true) {
    Narrated n;
    n.project.zoom_out_at_end = false;
    n.project.end_hold_secs = 1.0f;
    for (std::size_t i = 0; i < secs.size(); ++i) {
        model::Element e;
        e.id = i + 1;
        e.reveal = model::Reveal::Fade;
        e.draw_secs = 1.0f;
        e.pause_secs = pause;
        const fs::path clip = dir / ("narration-" + std::to_string(i + 1) + ".wav");
        // Each clip has its own pitch: 330 Hz, 440 Hz, 550 Hz and so on.
        if (write_clips) write_tone(clip, secs[i], 330.0f + 110.0f * static_cast<float>(i));
        e.narration = model::Narration{"line", "system", "", clip.string(), secs[i], 0.0f};
        n.project.elements.push_back(e);
        n.clips.push_back(clip);
    }
    return n;
}

// Directory order isn't fixed, so the names are sorted before tests compare them with a list.
std::vector<std::string> mix_files() {
    std::vector<std::string> names;
    for (const auto& f : files_in(mix_dir())) names.push_back(f.filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes four bytes to the output path and exits with success. That is enough for a mix to count
// as made, so these tests look at arguments and files, not at sound.
const std::string kFakeFfmpegWrites = "printf RIFF > \"$LAST\"";

// Mixing tests start from an empty cache, also when they share one process.
class Soundtrack : public ::testing::Test {
protected:
    // A mix left by an earlier test could be reused, and the counts of ffmpeg runs would then be
    // too low. Removing a folder that doesn't exist is no error.
    void SetUp() override { fs::remove_all(mix_dir()); }
};
// Adds nothing but a suite name of its own, by which a test filter can pick or skip the tests that
// need a real ffmpeg.
class SoundtrackWithFfmpeg : public Soundtrack {};

TEST_F(Soundtrack, NoAudioMakesNothingAndRunsNothing) {
    FakeProgram ffmpeg("ffmpeg", kFakeFfmpegWrites);
    model::Project none;
    none.sfx = true;  // on, but there is no element
    EXPECT_FALSE(mix_soundtrack(none));
    // A music path with no file behind it counts as no music, not as an error passed on to ffmpeg.
    none.music = "/no/such/music.wav";
    EXPECT_FALSE(mix_soundtrack(none));

    model::Project quiet = narrated(scratch_dir("clips"), {1.0f}, 1.0f, false).project;  // clip file missing
    // Effects need both the switch and a volume above zero. Each half is turned off in turn while
    // the other is on.
    quiet.sfx = true;
    quiet.sfx_volume = 0.0f;
    EXPECT_FALSE(mix_soundtrack(quiet));
    quiet.sfx = false;
    quiet.sfx_volume = 0.5f;
    EXPECT_FALSE(mix_soundtrack(quiet));

    EXPECT_TRUE(ffmpeg.runs().empty());
    // Even the cache folder is missing, so the decision that there is nothing to mix comes before
    // any file is made.
    EXPECT_FALSE(fs::exists(mix_dir()));
}

TEST_F(Soundtrack, MixOfAnUnchangedProjectIsReused) {
    FakeProgram ffmpeg("ffmpeg", kFakeFfmpegWrites);
    model::Project p = narrated(scratch_dir("clips"), {0.5f}, 1.0f).project;
    p.sfx = true;
    // Gives the effects something to play, so an effect track is made and passed as the second
    // input.
    p.elements[0].reveal = model::Reveal::Pop;

    auto first = mix_soundtrack(p);
    ASSERT_TRUE(first);
    // Skips the 4 characters of "mix-" and takes the 16 digits after it. The effect track carries
    // the same digits, which ties the two files together.
    const std::string digits = first->filename().string().substr(4, 16);
    EXPECT_EQ(first->filename().string(), "mix-" + digits + ".wav");
    EXPECT_EQ(first->parent_path(), mix_dir());

    ASSERT_EQ(ffmpeg.runs().size(), 1u);
    const std::vector<std::string> args = ffmpeg.runs()[0];
    const std::string effect_track = (mix_dir() / ("sfx-" + digits + ".wav")).string();
    // Guards the slice of 7 arguments below and leaves at least one more for the output path.
    ASSERT_GE(args.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 7),
              (std::vector<std::string>{"-y", "-loglevel", "error", "-i", p.elements[0].narration->audio.value(), "-i",
                                        effect_track}));
    // ffmpeg wrote under another name in the same folder, renamed on success.
    const fs::path written = args.back();
    EXPECT_EQ(written.parent_path(), mix_dir());
    EXPECT_NE(written, *first);
    EXPECT_EQ(written.extension(), ".wav");
    EXPECT_EQ(mix_files(), (std::vector<std::string>{"mix-" + digits + ".wav", "sfx-" + digits + ".wav"}));

    // With the effect track gone, a second call that made it again would show, even if ffmpeg
    // itself were not run.
    fs::remove(effect_track);
    EXPECT_EQ(mix_soundtrack(p), first);
    EXPECT_EQ(ffmpeg.runs().size(), 1u);
    EXPECT_FALSE(fs::exists(effect_track));  // no effect synthesis for a reused mix
}

TEST_F(Soundtrack, AnyChangedInputMakesANewMix) {
    FakeProgram ffmpeg("ffmpeg", kFakeFfmpegWrites);
    Narrated n = narrated(scratch_dir("clips"), {0.5f}, 1.0f);
    auto base = mix_soundtrack(n.project);
    ASSERT_TRUE(base);

    // The music volume is part of the key even without music.
    model::Project louder = n.project;
    louder.music_volume = 0.9f;
    auto with_volume = mix_soundtrack(louder);
    ASSERT_TRUE(with_volume);
    EXPECT_NE(*with_volume, *base);

    // A line recorded again under the same name gives a new mix, whether its
    // size changed or only its time.
    write_tone(n.clips[0], 0.7f);
    auto rerecorded = mix_soundtrack(n.project);
    ASSERT_TRUE(rerecorded);
    EXPECT_NE(*rerecorded, *base);

    write_tone(n.clips[0], 0.7f, 550.0f);
    // The tone has a new pitch but the same 0.7 s, so its size stays equal. The time is moved on
    // by 5 s because two quick writes could otherwise carry the same time stamp.
    fs::last_write_time(n.clips[0], fs::last_write_time(n.clips[0]) + std::chrono::seconds(5));
    auto touched = mix_soundtrack(n.project);
    ASSERT_TRUE(touched);
    EXPECT_NE(*touched, *rerecorded);

    // One run each for the base, the new volume, the longer clip and the newer clip: none was
    // served from the cache.
    EXPECT_EQ(ffmpeg.runs().size(), 4u);
}

TEST_F(Soundtrack, NewMusicUnderTheSameNameMakesANewMix) {
    FakeProgram ffmpeg("ffmpeg", kFakeFfmpegWrites);
    const fs::path music = write_tone(scratch_dir("music") / "music.wav", 1.0f);
    model::Project p;
    p.music = music.string();
    auto first = mix_soundtrack(p);
    write_tone(music, 2.0f);
    auto second = mix_soundtrack(p);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    ASSERT_EQ(ffmpeg.runs().size(), 2u);
    const std::vector<std::string> args = ffmpeg.runs()[0];
    // Skips "-y -loglevel error". The loop option must stand before the -i it applies to, since
    // ffmpeg reads options as belonging to the next file.
    EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.begin() + 7),
              (std::vector<std::string>{"-stream_loop", "-1", "-i", music.string()}));
}

TEST_F(Soundtrack, MissingClipsAreLeftOutButStillLengthenTheVideo) {
    FakeProgram ffmpeg("ffmpeg", kFakeFfmpegWrites);
    // With 1 s of drawing and no pause the slots start at 0, 1, 2 and 3 s. Removing clips 1 and 3
    // leaves a gap in the middle and one at the end.
    Narrated n = narrated(scratch_dir("clips"), {0.5f, 0.5f, 0.5f, 10.0f}, 0.0f);
    fs::remove(n.clips[1]);
    fs::remove(n.clips[3]);
    const auto slots = model::schedule_narration(n.project.elements);
    EXPECT_EQ(collect_narration_clips(n.project, slots),
              (std::vector<VoiceClip>{{0.0f, n.clips[0].string()}, {2.0f, n.clips[2].string()}}));

    ASSERT_TRUE(mix_soundtrack(n.project));
    // Two clips take arguments 3 to 6 and -filter_complex is 7, so the graph is argument 8.
    const std::string graph = ffmpeg.runs().at(0).at(8);
    // Slot 3 starts at 3 s and lasts 10 s: 13 + 0.8.
    EXPECT_NE(graph.find("[0:a]" + kFormat + ",adelay=0|0,apad,atrim=0:13.80[v0]"), std::string::npos);
    EXPECT_NE(graph.find("[1:a]" + kFormat + ",adelay=2000|2000,apad,atrim=0:13.80[v1]"), std::string::npos);
    // Input numbers count only the clips that exist: the clip of slot 2 is input 1, and there is
    // no third input.
    EXPECT_EQ(graph.find("[2:a]"), std::string::npos);
}

TEST_F(Soundtrack, AFailedMixLeavesNothingBehindAndIsTriedAgain) {
    model::Project p = narrated(scratch_dir("clips"), {0.5f}, 1.0f).project;
    {
        // Writes part of a file and then fails, so the test sees whether the unfinished output is
        // cleared away.
        FakeProgram broken("ffmpeg", "printf half > \"$LAST\"; exit 1");
        EXPECT_FALSE(mix_soundtrack(p));
        EXPECT_EQ(broken.runs().size(), 1u);
        EXPECT_TRUE(mix_files().empty());
    }
    {
        // A PATH with only an empty folder makes starting ffmpeg fail, which is a different
        // failure from a run that exits with 1.
        PathGuard nothing(scratch_dir("empty-bin").string());
        EXPECT_FALSE(mix_soundtrack(p));  // ffmpeg cannot be started
    }
    FakeProgram working("ffmpeg", kFakeFfmpegWrites);
    auto mixed = mix_soundtrack(p);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(working.runs().size(), 1u);
    // Just the finished mix is there: neither failure left a file that would block or replace the
    // new attempt.
    EXPECT_EQ(mix_files(), std::vector<std::string>{mixed->filename().string()});
}

TEST_F(SoundtrackWithFfmpeg, NarrationIsLoudInItsSlotsAndSilentBetween) {
    // Clips of 1 s at 0 s and at 4 s (after 1 s drawing + 3 s pause); the
    // video lasts 4 + 1 + 3 + 1 = 9 s.
    model::Project p = narrated(scratch_dir("clips"), {1.0f, 1.0f}, 3.0f).project;
    const auto slots = model::schedule_narration(p.elements);
    ASSERT_EQ(slots.size(), 2u);
    ASSERT_FLOAT_EQ(slots[1].start, 4.0f);

    auto mix = mix_soundtrack(p);
    ASSERT_TRUE(mix);
    const AudioInfo info = probe_audio(*mix);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(info.duration, 9.0, 0.05);

    struct Window {
        double start, length;
        bool loud;
    };
    // The windows stay 0.05 to 0.1 s away from where a clip starts or ends, so an edge doesn't
    // blur the mean. The second runs from 1.1 to 3.9 s, inside the silence from 1 to 4 s.
    for (Window w : {Window{0.05, 0.9, true}, Window{1.1, 2.8, false}, Window{4.05, 0.9, true}, Window{5.1, 3.8, false}}) {
        SCOPED_TRACE(w.start);
        const double db = mean_volume_db(*mix, w.start, w.length);
        if (w.loud)
            EXPECT_GT(db, -30.0);
        else
            EXPECT_LT(db, -70.0);
    }
}

TEST_F(SoundtrackWithFfmpeg, MusicVoiceAndEffectsMixToTheVideoLength) {
    Narrated n = narrated(scratch_dir("clips"), {0.8f}, 1.0f);
    n.project.elements[0].reveal = model::Reveal::Draw;
    n.project.sfx = true;
    // At 0.7 s the music is far shorter than the video, so it can be heard later on only if it is
    // looped.
    n.project.music = write_tone(scratch_dir("music") / "loop.wav", 0.7f, 220.0f, 0.3f).string();
    const float length = model::video_length(n.project);  // 1 + 1 + 1 = 3 s
    ASSERT_FLOAT_EQ(length, 3.0f);

    auto mix = mix_soundtrack(n.project);
    ASSERT_TRUE(mix);
    const AudioInfo info = probe_audio(*mix);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(info.duration, 3.0, 0.05);
    // The looped music keeps sounding after the voice has ended.
    EXPECT_GT(mean_volume_db(*mix, 1.5, 0.5), -40.0);
}

}  // namespace
}  // namespace ovrane::exporting
