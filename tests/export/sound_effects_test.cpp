/*
 * Checks sound effects in two stages: a project's timing becomes a list of cues, and the cues
 * become samples at 44100 per second. The plan tests build tiny projects from the helpers below
 * and compare the cues in order as well as in value. The track tests mostly skip planning and pass
 * hand-written cues, so that sample positions can be worked out exactly. Order matters in both
 * stages, because noisy effects draw from one shared stretch of noise in plan order. The last
 * tests cover the conversion to 16-bit stereo and the saved file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "export/audio_support.hpp"
#include "export/sound_effects.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::audio_testing;
using model::Element;
using model::Reveal;

// An item's time runs as camera move, then drawing, then pause, and the next item starts where the
// pause ends. With the defaults a lone item starts drawing at 0 s, so its cue times can be read
// straight from the draw time.
Element item(Reveal reveal, float draw, float pause = 0.0f, float move = 0.0f) {
    Element e;
    e.kind = model::DrawingKind{"star"};
    e.reveal = reveal;
    e.draw_secs = draw;
    e.pause_secs = pause;
    e.move_secs = move;
    return e;
}

Element text_item(Reveal reveal, const std::string& text, float draw = 1.0f) {
    Element e = item(reveal, draw);
    e.kind = model::TextKind{text, 40.0f, ""};
    return e;
}

model::Project project_of(std::vector<Element> elements) {
    model::Project p;
    p.elements = std::move(elements);
    return p;
}

// Compares cue by cue, in order. The assertions on size and effect type end only this helper, not
// the calling test, but they keep the code below from reading past the end or asking the variant
// for the wrong type.
void expect_plan(const std::vector<SoundCue>& actual, const std::vector<SoundCue>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-5);
        ASSERT_EQ(actual[i].effect.index(), expected[i].effect.index());
        // The expected effect picks the type, and got is read as the same one. Pop has no branch,
        // as its type and start are all there is to compare.
        std::visit(
            [&](const auto& want) {
                using T = std::decay_t<decltype(want)>;
                const T& got = std::get<T>(actual[i].effect);
                if constexpr (std::is_same_v<T, Scribble>) {
                    EXPECT_NEAR(got.len, want.len, 1e-5);
                    EXPECT_EQ(got.kind, want.kind);
                } else if constexpr (std::is_same_v<T, Whoosh>) {
                    EXPECT_NEAR(got.len, want.len, 1e-5);
                    EXPECT_NEAR(got.strength, want.strength, 1e-6);
                } else if constexpr (std::is_same_v<T, Clicks>) {
                    EXPECT_NEAR(got.len, want.len, 1e-5);
                    EXPECT_EQ(got.count, want.count);
                }
            },
            expected[i].effect);
    }
}

// A later item's move gets a whoosh as long as the move, up to 1.1 s. A move of 0.34 s is too
// short to sound, and a cut camera has no movement to go with.
TEST(EffectPlan, CameraWhooshOnlyForLaterItemsWithARealMove) {
    struct Case {
        const char* name;
        float move;
        model::CameraStyle style;
        std::vector<SoundCue> expected;
    };
    // The second item starts its camera move at 1 s (after the first item's
    // 1 s of drawing); both are Fade entrances so only the whoosh sounds.
    const Case cases[] = {
        {"two seconds is capped", 2.0f, model::CameraStyle::Swoop, {{1.0f, Whoosh{1.1f, 0.6f}}}},
        {"half a second", 0.5f, model::CameraStyle::Smooth, {{1.0f, Whoosh{0.5f, 0.6f}}}},
        {"below 0.35 s", 0.34f, model::CameraStyle::Swoop, {}},
        {"cut camera", 2.0f, model::CameraStyle::Cut, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Project p = project_of({item(Reveal::Fade, 1.0f, 0.0f, 3.0f), item(Reveal::Fade, 1.0f, 0.0f, c.move)});
        p.camera_style = c.style;
        // The first item moves 3 s yet never gets a whoosh; the second starts at 3 + 1.
        std::vector<SoundCue> expected = c.expected;
        // The table counts from the end of a 1 s drawing, but the first item also moves for 3 s.
        // The second item therefore starts at 3 + 1 = 4 s, and each expected cue is shifted by 3.
        for (auto& cue : expected) cue.start += 3.0f;
        expect_plan(plan_sound_effects(p), expected);
    }
}

TEST(EffectPlan, EntranceSounds) {
    struct Case {
        const char* name;
        Element element;
        std::vector<SoundCue> expected;
    };
    // Times follow the draw time. A scribble starts at 8 % and lasts 84 % of it, so 2 s gives 0.16
    // and 1.68. A flight's whoosh is held between 0.3 and 0.8 s, and a pop comes at 15 %, so 2 s
    // gives 0.3. Clicks leave out white space, so "ab cdefg" has 7 letters and 2 words, and never
    // fall below 1; pictures have no text and use fixed counts of 10 and 4.
    const Case cases[] = {
        {"short drawing is silent", item(Reveal::Draw, 0.3f), {}},
        {"drawing scribbles", item(Reveal::Draw, 2.0f), {{0.16f, Scribble{1.68f, 0}}}},
        {"wipe scribbles", item(Reveal::Wipe, 1.0f), {{0.08f, Scribble{0.84f, 0}}}},
        {"stages scribble", item(Reveal::Stages, 1.0f), {{0.08f, Scribble{0.84f, 0}}}},
        {"typed text counts letters", text_item(Reveal::Typewriter, "ab cdefg", 2.0f), {{0.0f, Clicks{2.0f, 7}}}},
        {"word by word counts words", text_item(Reveal::WordByWord, "ab cdefg", 2.0f), {{0.0f, Clicks{2.0f, 2}}}},
        {"cascade counts words", text_item(Reveal::Cascade, "  one\ttwo\nthree  "), {{0.0f, Clicks{1.0f, 3}}}},
        {"empty text types once", text_item(Reveal::Typewriter, ""), {{0.0f, Clicks{1.0f, 1}}}},
        {"empty text, one word", text_item(Reveal::WordByWord, " \n "), {{0.0f, Clicks{1.0f, 1}}}},
        {"letters are characters, not bytes", text_item(Reveal::Typewriter, "été\u00a0ok"), {{0.0f, Clicks{1.0f, 5}}}},
        {"no-break space separates words", text_item(Reveal::WordByWord, "été\u00a0ok"), {{0.0f, Clicks{1.0f, 2}}}},
        {"typed picture", item(Reveal::Typewriter, 1.0f), {{0.0f, Clicks{1.0f, 10}}}},
        {"picture word by word", item(Reveal::WordByWord, 1.0f), {{0.0f, Clicks{1.0f, 4}}}},
        {"picture cascade", item(Reveal::Cascade, 1.0f), {{0.0f, Clicks{1.0f, 4}}}},
        {"long flight", item(Reveal::MoveIn, 1.5f), {{0.0f, Whoosh{0.8f, 0.45f}}}},
        {"short flight", item(Reveal::Glide, 0.1f), {{0.0f, Whoosh{0.3f, 0.45f}}}},
        {"carry", item(Reveal::Carry, 0.5f), {{0.0f, Whoosh{0.5f, 0.45f}}}},
        {"zoom pops", item(Reveal::ZoomIn, 2.0f), {{0.3f, Pop{}}}},
        {"spin pops", item(Reveal::Spin, 1.0f), {{0.15f, Pop{}}}},
        {"fade is silent", item(Reveal::Fade, 1.0f), {}},
        {"instant is silent", item(Reveal::Instant, 1.0f), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_plan(plan_sound_effects(project_of({c.element})), c.expected);
    }
}

TEST(EffectPlan, EmphasisAndExitFollowThePenAndTheSlot) {
    struct Case {
        model::Pen pen;
        std::uint8_t sound;
    };
    // The pen chooses the scribble's sound: pencil is 1, chalk is 2, and the others share 0,
    // including no pen at all.
    for (Case c : {Case{model::Pen::Marker, 0}, Case{model::Pen::Pencil, 1}, Case{model::Pen::Chalk, 2},
                   Case{model::Pen::BrushPen, 0}, Case{model::Pen::None, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.pen));
        // The drawing ends at 1.5 s, where the circle is scribbled. The 2 s pause then ends at 3.5
        // s, where the exit whoosh starts.
        Element circled = item(Reveal::Fade, 1.5f, 2.0f, 0.0f);
        circled.emphasis = model::Emphasis::Circle;
        circled.exit = model::Exit::Erase;
        model::Project p = project_of({circled});
        p.hand = c.pen;
        expect_plan(plan_sound_effects(p), {{1.5f, Scribble{0.6f, c.sound}}, {3.5f, Whoosh{0.55f, 0.4f}}});
    }

    // Neither a fade-out nor a pulse makes a sound, and the fade entrance is silent too, so the
    // plan stays empty.
    Element faded = item(Reveal::Fade, 1.0f, 1.0f);
    faded.exit = model::Exit::FadeOut;
    faded.emphasis = model::Emphasis::Pulse;
    EXPECT_TRUE(plan_sound_effects(project_of({faded})).empty());
}

TEST(EffectPlan, CuesStayInPlanOrderNotTimeOrder) {
    // The first item draws for 2 s and pauses for 1, so its slot ends at 3 s. The second moves
    // until 3.5 s and pops 0.15 s into its drawing, at 3.65 s.
    Element first = item(Reveal::Draw, 2.0f, 1.0f);
    first.exit = model::Exit::SlideOut;
    Element second = item(Reveal::Pop, 1.0f, 0.0f, 0.5f);
    // The first item's exit (at 3 s) and the second's camera whoosh (also at
    // 3 s) come in element order; the first item's scribble comes first.
    expect_plan(plan_sound_effects(project_of({first, second})),
                {{0.16f, Scribble{1.68f, 0}}, {3.0f, Whoosh{0.55f, 0.4f}}, {3.0f, Whoosh{0.5f, 0.6f}}, {3.65f, Pop{}}});
    EXPECT_TRUE(plan_sound_effects(model::Project{}).empty());
}

// Copies the half-open range from `from` up to but not including `to`; both must lie within the
// vector.
std::vector<float> slice(const std::vector<float>& v, std::size_t from, std::size_t to) {
    return std::vector<float>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to));
}

// Largest absolute sample in the half-open range, and 0 for an empty one. `to` must not exceed the
// size, as the access is unchecked.
float peak_of(const std::vector<float>& v, std::size_t from, std::size_t to) {
    float peak = 0.0f;
    for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(v[i]));
    return peak;
}

TEST(EffectTrack, LengthIsTheVideoButAtLeastHalfASecond) {
    // 0.2 s would be 8820 samples, but the floor of half a second gives 22050. The 2 s track is
    // above the floor and gets 2 × 44100.
    EXPECT_EQ(synthesize_effects({}, 0.2f).size(), 22050u);
    EXPECT_EQ(synthesize_effects({}, 2.0f).size(), 88200u);
    const auto silence = synthesize_effects({}, 1.0f);
    EXPECT_EQ(peak_of(silence, 0, silence.size()), 0.0f);
}

TEST(EffectTrack, PopLastsItsFixedLength) {
    const std::vector<SoundCue> plan{{0.25f, Pop{}}};
    const auto track = synthesize_effects(plan, 1.0f);
    // 0.25 s × 44100 samples per second.
    const std::size_t start = 11025;
    EXPECT_EQ(peak_of(track, 0, start), 0.0f);
    EXPECT_GT(peak_of(track, start, start + 1000), 0.2f);
    // The last ten samples must still hold sound and everything after them must be exactly zero,
    // which pins the length to within ten samples.
    EXPECT_GT(peak_of(track, start + kPopSamples - 10, start + kPopSamples), 0.0f);
    EXPECT_EQ(peak_of(track, start + kPopSamples, track.size()), 0.0f);
}

TEST(EffectTrack, ClicksAreShortBurstsAtTheirSpacing) {
    const std::vector<SoundCue> plan{{0.1f, Clicks{1.0f, 4}}};
    const auto track = synthesize_effects(plan, 1.5f);
    std::vector<std::pair<std::size_t, std::size_t>> bursts;  // [start, end)
    for (std::size_t i = 0; i < track.size(); ++i) {
        // Splits the track at exact zeros: a sample joins the last burst only if it directly
        // follows it. A zero inside a click would therefore split it and spoil the count.
        if (track[i] == 0.0f) continue;
        if (bursts.empty() || bursts.back().second != i)
            bursts.push_back({i, i + 1});
        else
            bursts.back().second = i + 1;
    }
    ASSERT_EQ(bursts.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // Four clicks in 1 s are 0.25 s apart, so click 1 is due from 0.35 s, or sample 15435.
        // Each may come up to 0.05 s late, or 2205 samples, and one sample either way allows for
        // rounding.
        const double earliest = (0.1 + 0.25 * static_cast<double>(k)) * 44100.0;
        EXPECT_GE(static_cast<double>(bursts[k].first), earliest - 1.0);
        EXPECT_LE(static_cast<double>(bursts[k].first), earliest + 0.05 * 44100.0 + 1.0);
        EXPECT_LE(bursts[k].second - bursts[k].first, kClickSamples);
    }
}

TEST(EffectTrack, NoiseIsSharedInPlanOrderAndLateCuesAddNothing) {
    const SoundCue first{0.0f, Whoosh{0.3f, 0.6f}};
    const SoundCue second{0.5f, Whoosh{0.3f, 0.6f}};
    // Starts at 1.2 s, after the 1 s track has ended. Below it is placed between the two whooshes,
    // where any noise it drew would change the second.
    const SoundCue late{1.2f, Scribble{0.5f, 2}};
    const auto both = synthesize_effects(std::vector<SoundCue>{first, second}, 1.0f);
    // A cue starting after the end draws no noise: the rest is unchanged.
    EXPECT_EQ(synthesize_effects(std::vector<SoundCue>{first, late, second}, 1.0f), both);
    // Without the first whoosh the second hears a different stretch of noise.
    const auto alone = synthesize_effects(std::vector<SoundCue>{second}, 1.0f);
    // Compares only the second whoosh: it starts at 0.5 s, sample 22050, and its 0.3 s are 13230
    // samples.
    EXPECT_NE(slice(alone, 22050, 22050 + 13230), slice(both, 22050, 22050 + 13230));
    // Repeating the call gives equal samples, so the noise starts over on each call and carries
    // nothing across.
    EXPECT_EQ(synthesize_effects(std::vector<SoundCue>{first, second}, 1.0f), both);
}

TEST(EffectTrack, ACueNearTheEndIsCut) {
    // 0.9 s is sample 39690, so only 4410 samples of the 2 s scribble fit. The track must keep its
    // length instead of growing to hold the rest.
    const std::vector<SoundCue> plan{{0.9f, Scribble{2.0f, 1}}};
    const auto track = synthesize_effects(plan, 1.0f);
    EXPECT_EQ(track.size(), 44100u);
    EXPECT_EQ(peak_of(track, 0, 39690), 0.0f);
    EXPECT_GT(peak_of(track, 39690, 44100), 0.0f);
}

// Reads little-endian 16-bit pairs of left and right, four bytes a step, and ignores an incomplete
// last group. Both sides must be equal, so only the left is returned.
std::vector<int> left_samples(const std::string& bytes) {
    std::vector<int> out;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // The bytes go through unsigned char because a plain char may be negative, and its sign
        // bits would then overwrite the other half of the sample.
        const auto l = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        const auto r = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8));
        EXPECT_EQ(l, r);
        out.push_back(l);
    }
    return out;
}

TEST(EffectTrack, LoudTracksAreScaledToAPeakOf095) {
    const std::vector<float> quiet{0.5f, -0.25f, 0.0f};
    // The peak of 0.5 is below 0.95, so nothing is scaled. 0.5 × 32767 = 16383.5 and the fraction
    // is cut, not rounded.
    EXPECT_EQ(left_samples(effect_track_bytes(quiet)), (std::vector<int>{16383, -8191, 0}));
    const std::vector<float> loud{1.9f, -0.95f, NAN, 0.2f};
    // The peak of 1.9 halves the whole track: 0.95 × 32767 gives 31128 and 0.1 × 32767 gives 3276.
    // The NaN becomes silence and doesn't upset the peak.
    EXPECT_EQ(left_samples(effect_track_bytes(loud)), (std::vector<int>{31128, -15564, 0, 3276}));
}

// Saves one plan twice and compares the bytes. It mixes scribble, clicks, whoosh and pop, so a
// difference between runs in any of them would show.
TEST(EffectTrack, RenderedFileIsTheSameEveryTime) {
    model::Project p = project_of({item(Reveal::Draw, 1.0f, 0.2f), text_item(Reveal::Typewriter, "hello", 0.5f),
                                   item(Reveal::Pop, 0.4f, 0.2f, 0.4f)});
    p.hand = model::Pen::Chalk;
    const auto plan = plan_sound_effects(p);
    const fs::path dir = scratch_dir("sfx");
    ASSERT_TRUE(render_effect_track(plan, 3.0f, dir / "a.wav"));
    ASSERT_TRUE(render_effect_track(plan, 3.0f, dir / "b.wav"));
    const std::string a = slurp(dir / "a.wav");
    // A 44-byte WAV header, then 3 s of 44100 frames at 4 bytes each, 529244 bytes in all.
    EXPECT_EQ(a.size(), 44u + 3u * 44100u * 4u);
    EXPECT_EQ(a, slurp(dir / "b.wav"));
    const AudioInfo info = probe_audio(dir / "a.wav");
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(info.duration, 3.0, 0.001);

    // The folder is not created for the caller: saving into a missing one returns an error.
    auto failed = render_effect_track(plan, 1.0f, dir / "missing" / "c.wav");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Couldn't save the music: "));
}

}  // namespace
}  // namespace ovrane::exporting
