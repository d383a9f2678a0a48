/*
 * Turns a project's timing into sound in two stages. plan_sound_effects walks the elements with a
 * running clock and lists cues in seconds; synthesize_effects then adds the samples of each cue
 * onto one silent track, so overlapping sounds sum up. One noise generator serves the whole track,
 * so the noise a cue gets depends on the cues before it. The sum may go above 1.0 and is only
 * brought down in effect_track_bytes.
 */
#include "export/sound_effects.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "export/wav.hpp"
#include "foundation/unicode.hpp"

namespace ovrane::exporting {

namespace {

using model::Reveal;

constexpr float kRate = 44100.0f;
constexpr float kPi = std::numbers::pi_v<float>;

// Float to sample index: truncated toward zero; negative and NaN give 0, too
// large gives the largest index.
std::size_t to_index(float v) {
    // Written as a negated test because every comparison with NaN is false, so NaN ends here too;
    // converting it to an integer would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(v);
}

// The track's shared noise: 32-bit xorshift, values in -1..1.
struct Noise {
    // The fixed start makes every track repeatable. It must not be zero, since xorshift would then
    // give zero forever.
    std::uint32_t state = 0x12345678u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Scales the state to 0..1, then stretches it to -1..1: 0x80000000 becomes 0.5 and then 0.
        return static_cast<float>(state) * 0x1p-32f * 2.0f - 1.0f;
    }
};

std::uint32_t non_space_chars(std::string_view text) {
    std::uint32_t count = 0;
    // decode_utf8 moves pos on, so the loop has no step of its own. Code points are counted, not
    // bytes: a two-byte letter counts once.
    for (std::size_t pos = 0; pos < text.size();)
        if (!foundation::is_white_space(foundation::decode_utf8(text, pos))) ++count;
    return count;
}

std::uint32_t word_count(std::string_view text) {
    std::uint32_t count = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        bool space = foundation::is_white_space(foundation::decode_utf8(text, pos));
        // A word is counted where it begins, so leading, trailing and repeated spaces add nothing:
        // " ab  cd " gives 2.
        if (!space && !in_word) ++count;
        in_word = !space;
    }
    return count;
}

// A new reveal that moves its item has to be listed here, otherwise plan_sound_effects gives it no
// whoosh.
bool is_flying(Reveal r) {
    switch (r) {
        case Reveal::MoveIn:
        case Reveal::SlideDown:
        case Reveal::FromLeft:
        case Reveal::FromRight:
        case Reveal::FromAnchor:
        case Reveal::Glide:
        case Reveal::Carry:
            return true;
        default:
            return false;
    }
}

// Adds one cue's samples into the track starting at `s0`, stopping at the end
// of the track. `sample(i)` makes the i-th value and may draw noise.
template <class Sample>
void add_samples(std::vector<float>& track, std::size_t s0, std::size_t count, Sample&& sample) {
    const std::size_t n = track.size();
    // Must come before n - s0, which would wrap round to a huge number for a start past the end.
    if (s0 >= n) return;
    const std::size_t last = std::min(count, n - s0);
    // The index rises one by one because the callers' lambdas carry filter and phase state from
    // sample to sample. Samples past the end are never made and draw no noise.
    for (std::size_t i = 0; i < last; ++i) track[s0 + i] += sample(i);
}

void add_scribble(std::vector<float>& track, std::size_t s0, const Scribble& fx, Noise& noise) {
    float a = 0.35f, b = 0.05f, c = 0.08f;
    if (fx.kind == 1) {
        a = 0.55f, b = 0.18f, c = 0.06f;
    } else if (fx.kind == 2) {
        a = 0.75f, b = 0.08f, c = 0.09f;
    }
    float p = 0.0f, q = 0.0f;
    add_samples(track, s0, to_index(fx.len * kRate), [&](std::size_t i) {
        const float t = static_cast<float>(i) / kRate;
        // Two rectified sines with weights adding up to 1 keep the wobble within 0..1. A negative
        // value would turn into NaN in the power below.
        const float wobble = 0.6f * std::fabs(std::sin(2.0f * kPi * 3.1f * t)) +
                             0.4f * std::fabs(std::sin(2.0f * kPi * 5.3f * t));
        const float envelope = std::pow(wobble, 1.5f);
        const float w = noise.next();
        // p follows the noise and q follows p more slowly, so p - q keeps the band between them.
        // With the marker's values, a first noise value of 1 gives p = 0.35, q = 0.0175 and a
        // difference of 0.3325.
        p += (w - p) * a;
        q += (p - q) * b;
        // Rises over the first 0.05 s and falls over the last 0.08 s, which avoids a click at
        // either end. For a length of 0.5 s the factor at 0.46 s is 0.04 / 0.08 = 0.5.
        const float fade = std::min(std::max((fx.len - t) / 0.08f, 0.0f), 1.0f) * std::min(t / 0.05f, 1.0f);
        float value = fade * envelope * (p - q) * c * 3.0f;
        if (fx.kind == 2) {
            // Passed by about one sample in 400, or some 110 times a second. Only chalk makes this
            // extra draw.
            const float r = noise.next();
            if (r > 0.995f) value += noise.next() * 0.25f;  // chalk crackle
        }
        return value;
    });
}

void add_whoosh(std::vector<float>& track, std::size_t s0, const Whoosh& fx, Noise& noise) {
    // The envelope is measured against the full length, so a whoosh cut off by the end of the
    // track keeps its shape.
    const std::size_t n = to_index(fx.len * kRate);
    float p = 0.0f;
    add_samples(track, s0, n, [&](std::size_t i) {
        const float w = noise.next();
        const float envelope = std::pow(std::sin(kPi * static_cast<float>(i) / static_cast<float>(n)), 1.5f);
        // The filter opens with the envelope, from 0.02 at the edges to 0.27 in the middle, so the
        // rush gets brighter as it gets louder.
        p += (w - p) * (0.25f * envelope + 0.02f);
        return envelope * p * fx.strength * 0.9f;
    });
}

void add_pop(std::vector<float>& track, std::size_t s0) {
    float phase = 0.0f;
    add_samples(track, s0, kPopSamples, [&](std::size_t i) {
        const float t = static_cast<float>(i) / kRate;
        const float f = 700.0f * std::exp(-40.0f * t) + 260.0f;
        // The phase is summed step by step because the pitch changes with every sample: it starts
        // at 960 Hz and falls towards 260 Hz, passing about 518 Hz after 0.025 s.
        phase += 2.0f * kPi * f / kRate;
        return std::exp(-28.0f * t) * std::sin(phase) * 0.32f;
    });
}

void add_clicks(std::vector<float>& track, std::size_t s0, const Clicks& fx, Noise& noise) {
    // A count of zero would divide by zero below, and a start past the end would make track.size()
    // - s0 wrap round.
    if (fx.count == 0 || s0 >= track.size()) return;
    const float spacing = fx.len / static_cast<float>(fx.count);
    for (std::uint32_t k = 0; k < fx.count; ++k) {
        const float w = noise.next();
        // Each click comes up to a fifth of the spacing late, so typing doesn't sound mechanical.
        // With 10 clicks in 2 s, click 3 and a draw of -0.5 give 0.6 + 0.02 = 0.62 s.
        const std::size_t offset =
            to_index((static_cast<float>(k) * spacing + std::fabs(w) * spacing * 0.2f) * kRate);
        // Compared by subtraction because s0 + offset could overflow. A click past the end starts
        // at track.size(), where add_samples does nothing.
        const std::size_t start = offset > track.size() - s0 ? track.size() : s0 + offset;
        add_samples(track, start, kClickSamples, [&](std::size_t i) {
            const float t = static_cast<float>(i) / kRate;
            const float v = noise.next();
            return std::exp(-420.0f * t) * (0.6f * v + 0.4f * std::sin(13823.008f * t)) * 0.22f;
        });
    }
}

}  // namespace

std::uint8_t pen_sound(model::Pen pen) {
    switch (pen) {
        case model::Pen::Pencil:
            return 1;
        case model::Pen::Chalk:
            return 2;
        default:
            return 0;
    }
}

std::vector<SoundCue> plan_sound_effects(const model::Project& project) {
    std::vector<SoundCue> plan;
    const std::uint8_t pen = pen_sound(project.hand);
    // The clock in seconds: each element moves it on by its move, draw and pause times, whether or
    // not it makes a sound.
    float T = 0.0f;
    for (std::size_t j = 0; j < project.elements.size(); ++j) {
        const model::Element& e = project.elements[j];
        // The first element has nothing to travel from, and moves shorter than 0.35 s stay silent.
        if (j >= 1 && e.move_secs >= 0.35f && project.camera_style != model::CameraStyle::Cut)
            plan.push_back({T, Whoosh{std::min(e.move_secs, 1.1f), 0.6f}});
        T += e.move_secs;

        const float d = e.draw_secs;
        const auto* text = std::get_if<model::TextKind>(&e.kind);
        switch (e.reveal) {
            case Reveal::Draw:
            case Reveal::Wipe:
            case Reveal::Stages:
                // Leaves 8% of the drawing time quiet at either end: for 2 s the scribble starts
                // after 0.16 s and lasts 1.68 s.
                if (d > 0.3f) plan.push_back({T + 0.08f * d, Scribble{0.84f * d, pen}});
                break;
            case Reveal::Typewriter:
                // At least one click, since a count of zero would be silent even for a text made
                // only of spaces. Elements without text get a fixed number.
                plan.push_back({T, Clicks{d, text ? std::max<std::uint32_t>(non_space_chars(text->text), 1) : 10}});
                break;
            case Reveal::WordByWord:
            case Reveal::Cascade:
                plan.push_back({T, Clicks{d, text ? std::max<std::uint32_t>(word_count(text->text), 1) : 4}});
                break;
            case Reveal::ZoomIn:
            case Reveal::Pop:
            case Reveal::Spin:
                plan.push_back({T + 0.15f * d, Pop{}});
                break;
            default:
                if (is_flying(e.reveal)) plan.push_back({T, Whoosh{std::clamp(d, 0.3f, 0.8f), 0.45f}});
                break;  // Fade and Instant make no sound
        }
        T += d;

        // The emphasis scribble sounds during the pause and doesn't move the clock itself.
        if (e.emphasis == model::Emphasis::Underline || e.emphasis == model::Emphasis::Circle)
            plan.push_back({T, Scribble{0.6f, pen}});
        T += e.pause_secs;

        // The clock already stands at the next element's start here, so this whoosh can overlap
        // the sound of its camera move.
        if (e.exit != model::Exit::Stay && e.exit != model::Exit::FadeOut) plan.push_back({T, Whoosh{0.55f, 0.4f}});
    }
    return plan;
}

std::vector<float> synthesize_effects(std::span<const SoundCue> plan, float length) {
    std::vector<float> track(to_index(std::max(length, 0.5f) * kRate), 0.0f);
    Noise noise;
    for (const SoundCue& cue : plan) {
        const std::size_t s0 = to_index(std::max(cue.start, 0.0f) * kRate);
        std::visit(
            [&](const auto& fx) {
                using T = std::decay_t<decltype(fx)>;
                if constexpr (std::is_same_v<T, Scribble>)
                    add_scribble(track, s0, fx, noise);
                else if constexpr (std::is_same_v<T, Whoosh>)
                    add_whoosh(track, s0, fx, noise);
                else if constexpr (std::is_same_v<T, Pop>)
                    add_pop(track, s0);
                else
                    add_clicks(track, s0, fx, noise);
            },
            cue.effect);
    }
    return track;
}

std::string effect_track_bytes(std::span<const float> samples) {
    float peak = 0.0f;
    for (float x : samples)
        if (!std::isnan(x)) peak = std::max(peak, std::fabs(x));
    // Only loud tracks are changed: a peak of 1.9 gives a gain of 0.5, while a peak of 0.6 stays
    // as it is.
    const float gain = peak > 0.95f ? 0.95f / peak : 1.0f;
    std::string bytes(samples.size() * 4, '\0');
    char* out = bytes.data();
    for (float x : samples) {
        const float y = std::clamp(x * gain, -1.0f, 1.0f) * 32767.0f;
        // The clamp lets NaN through, and an infinite sample turns into NaN under a gain of 0, so
        // both are written as silence. The unsigned type gives negative values their two's
        // complement bytes, low byte first as WAV needs: 0.5 becomes 16383, bytes ff 3f.
        const auto v = static_cast<std::uint16_t>(std::isnan(y) ? 0 : static_cast<std::int16_t>(y));
        for (int channel = 0; channel < 2; ++channel) {
            *out++ = static_cast<char>(v & 0xff);
            *out++ = static_cast<char>(v >> 8);
        }
    }
    return bytes;
}

std::expected<void, std::string> render_effect_track(std::span<const SoundCue> plan, float length,
                                                     const std::filesystem::path& path) {
    const std::vector<float> samples = synthesize_effects(plan, length);
    return write_wav(path, effect_track_bytes(samples));
}

}  // namespace ovrane::exporting
