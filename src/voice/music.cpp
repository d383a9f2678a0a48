/*
 * Makes a music file in one of two ways: the built-in composer calculates the sound itself, and
 * any other model name is passed to the helper script. The composer picks a style from the mood,
 * synthesises floating-point stereo one sample at a time, then scales the whole piece to a fixed
 * peak and packs it as 16-bit samples. Filter and noise states carry over from sample to sample,
 * so the samples must be made in order. The noise starts from a fixed value, so the same mood and
 * length repeat the same noise.
 */
#include "voice/music.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <system_error>
#include <vector>

#include "ai/environment.hpp"
#include "ai/helper.hpp"
#include "ai/text.hpp"
#include "export/wav.hpp"
#include "foundation/float_text.hpp"
#include "foundation/unicode.hpp"
#include "voice/catalogue.hpp"

namespace ovrane::voice {

using ai::ai_dir;
using ai::venv_python;
using ai::package_for_missing_module;
using ai::path_text;
using ai::last_line;

namespace fs = std::filesystem;

namespace {

constexpr float kRate = 44100.0f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Semitones from a chord's root to its third, indexed by the root's distance above the key note.
// In the major table 0, 5 and 7 give 4 (major chords), while 2, 4 and 9 give 3 (minor chords).
constexpr std::array<int, 12> kMajorThirds = {4, 4, 3, 4, 3, 4, 4, 4, 4, 3, 4, 4};
constexpr std::array<int, 12> kMinorThirds = {3, 4, 4, 4, 4, 3, 4, 3, 4, 4, 4, 4};

// Equal temperament with note 69 at 440 Hz; twelve notes down, 57 gives 220 Hz.
float note_frequency(float m) { return 440.0f * std::pow(2.0f, (m - 69.0f) / 12.0f); }

// Negative and NaN input gives 0, because converting either to an unsigned integer is undefined.
std::size_t floor_index(float v) { return v > 0.0f ? static_cast<std::size_t>(v) : 0; }

// The composer's own noise: 32-bit xorshift from a fixed start.
struct Noise {
    // Must not be zero: xorshift would then return zero for ever. Results lie between -1 and 1.
    std::uint32_t x = 2654435769u;
    float next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return 2.0f * static_cast<float>(x) / 4294967296.0f - 1.0f;
    }
};

bool music_file_made(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return !ec && size > 0;
}

std::expected<fs::path, std::string> generate_with_model(std::string_view model, std::string_view mood,
                                                         std::string_view prompt, float seconds, const fs::path& wav) {
    if (!model_environment_complete(model))
        return std::unexpected(std::string("That music model isn't installed yet. Open Voice & music to install it."));
    // A blank prompt falls back to the mood, as in "Calm instrumental background music"; otherwise
    // the mood is not passed on.
    const std::string style = foundation::trim_white_space(prompt).empty()
                                  ? std::string(mood) + " instrumental background music"
                                  : std::string(prompt);
    auto run = package_for_missing_module({"music", std::string(model), "--prompt", style, "--seconds",
                                           foundation::fixed_text(seconds, 0), "--repo", path_text(ai_dir() / "heartlib"),
                                           "--out", path_text(wav)});
    if (!run) return std::unexpected(run.error());
    // A run that ends well but leaves no music behind is a failure too: the
    // project would otherwise point at a file that is not there.
    if (!run->success() || !music_file_made(wav))
        return std::unexpected("The music model failed: " + last_line(run->err).value_or("unknown error"));
    return wav;
}

}  // namespace

// Chord roots are semitones above the key, one per bar, and repeat every four bars. A mood not
// named here gets the last row.
MoodStyle mood_style(std::string_view mood) {
    if (mood == "Calm") return {{0, 9, 5, 7}, 72.0f, 0.0f, 2.0f, 0.5f, 0.25f, false, false};
    if (mood == "Corporate") return {{9, 5, 0, 7}, 104.0f, 2.0f, 4.0f, 0.35f, 0.45f, true, false};
    if (mood == "Playful") return {{0, 5, 7, 5}, 124.0f, 7.0f, 4.0f, 0.2f, 0.6f, true, false};
    if (mood == "Cinematic") return {{0, 8, 3, 10}, 80.0f, -3.0f, 2.0f, 0.7f, 0.3f, false, true};
    return {{0, 7, 9, 5}, 112.0f, 0.0f, 4.0f, 0.35f, 0.5f, true, false};
}

int chord_third(int root, bool minor) {
    const auto& table = minor ? kMinorThirds : kMajorThirds;
    // The double remainder brings negative roots into the table's range: -3 becomes 9.
    return table[static_cast<std::size_t>(((root % 12) + 12) % 12)];
}

std::optional<float> composer_tempo(std::string_view model, std::string_view mood) {
    if (model != "composer") return std::nullopt;
    return mood_style(mood).tempo_bpm;
}

// Frames, not bytes: 10 seconds gives 441000, and 1 second is raised to 3 and gives 132300.
std::size_t composer_length(float seconds) {
    const float secs = std::clamp(seconds, 3.0f, 900.0f);
    return floor_index(secs * kRate);
}

std::string compose_samples(std::string_view mood, float seconds) {
    const MoodStyle style = mood_style(mood);
    const float secs = std::clamp(seconds, 3.0f, 900.0f);
    const std::size_t n = composer_length(seconds);

    const float beat = 60.0f / style.tempo_bpm;
    const float bar = 4.0f * beat;
    const float step = beat / style.arpeggio_per_beat;
    const float eighth = beat / 2.0f;
    const float key_note = 60.0f + style.key;
    // Share of the gap the pad's low-pass filter closes per sample; a brighter style lets more
    // high tones through.
    const float k = 0.02f + 0.04f * style.brightness;

    float pad_state = 0.0f;
    float hat_state = 0.0f;
    Noise noise;

    std::vector<float> left(n), right(n);
    for (std::size_t s = 0; s < n; ++s) {
        const float t = static_cast<float>(s) / kRate;

        // Calm has bars of about 3.33 s, so at t = 4 the bar index is 1, the root 9 and the chord
        // notes 69, 72 and 76.
        const std::size_t b = floor_index(std::floor(t / bar));
        const float tb = t - static_cast<float>(b) * bar;
        const int root = style.chords[b % 4];
        const float c1 = key_note + static_cast<float>(root);
        const float c2 = c1 + static_cast<float>(chord_third(root, style.minor));
        const float c3 = c1 + 7.0f;
        const std::array<float, 3> chord{c1, c2, c3};

        // Pad: two detuned saw-like voices per chord note, an octave down,
        // swelling in at the bar's start and easing off at its end.
        constexpr std::array<float, 3> offsets{0.0f, 0.13f, 0.26f};
        float pad_in = 0.0f;
        for (std::size_t v = 0; v < 3; ++v) {
            const float f = note_frequency(chord[v] - 12.0f);
            for (float factor : {0.9985f, 1.0015f}) {
                const float phi = f * factor * t + offsets[v];
                const float u = phi - std::trunc(phi);
                pad_in += (u - 0.5f) + 0.5f * std::sin(kTwoPi * u);
            }
        }
        const float bar_pos = tb / bar;
        // The pad starts each bar from zero input and takes 0.6 s to rise, which softens the
        // change of chord. By the bar's end it has eased to 0.7.
        pad_in *= std::min(1.0f, tb / 0.6f) * (1.0f - 0.3f * (bar_pos * bar_pos * bar_pos * bar_pos));
        pad_state += (pad_in - pad_state) * k;
        const float pad = pad_state * 0.05f;

        // Arpeggio bell, up an octave on every other pass through the chord.
        const std::size_t a = floor_index(std::floor(t / step));
        const float ta = t - static_cast<float>(a) * step;
        const float bell_note = chord[a % 3] + ((a / 3) % 2 == 1 ? 12.0f : 0.0f);
        const float fb = note_frequency(bell_note);
        const float bell = (std::sin(kTwoPi * fb * ta) + 0.3f * style.brightness * std::sin(2.0f * kTwoPi * fb * ta)) *
                           std::exp(-9.0f * ta) * 0.12f;

        // Bass on every beat.
        const std::size_t j = floor_index(std::floor(t / beat));
        const float tj = t - static_cast<float>(j) * beat;
        const float bass = std::sin(kTwoPi * note_frequency(c1 - 24.0f) * tj) * std::exp(-3.0f * tj) * 0.22f;

        float percussion = 0.0f;
        if (style.drums) {
            // Even beats get a sine whose pitch term drops from 130 towards 50 Hz, odd beats a
            // noise burst. Adding or removing a noise draw shifts the sequence for everything
            // after it.
            if (j % 2 == 0)
                percussion = std::sin(kTwoPi * (50.0f + 80.0f * std::exp(-30.0f * tj)) * tj) * std::exp(-18.0f * tj) * 0.45f;
            else
                percussion = noise.next() * std::exp(-22.0f * tj) * 0.12f;
            const std::size_t e = floor_index(std::floor(t / eighth));
            const float te = t - static_cast<float>(e) * eighth;
            const float w = noise.next();
            hat_state += (w - hat_state) * 0.6f;
            // Subtracting the smoothed noise leaves its high part, which makes the hat.
            percussion += (w - hat_state) * std::exp(-60.0f * te) * 0.08f;
        } else if (style.minor && j % 8 == 0) {
            percussion = std::sin(kTwoPi * 45.0f * tj) * std::exp(-4.0f * tj) * 0.35f;
        }

        // The three chord notes sit left, centre and right; the first gets 1.3 on the left and 0.7
        // on the right.
        const float pan = (static_cast<float>(a % 3) - 1.0f) * 0.3f;
        // Fades in over one second and out over the last two. The 3-second minimum is just long
        // enough to keep the two from overlapping.
        const float fade = std::min(t, 1.0f) * std::clamp((secs - t) * 0.5f, 0.0f, 1.0f);
        const float common = pad * style.pad_level + bass + percussion;
        left[s] = ((1.0f - pan) * bell + common) * fade;
        right[s] = ((1.0f + pan) * bell + common) * fade;
    }

    // Starts just above zero so that silence doesn't divide by zero.
    float peak = 0.000001f;
    for (std::size_t s = 0; s < n; ++s) peak = std::max({peak, std::fabs(left[s]), std::fabs(right[s])});
    const float gain = 0.85f / peak;

    // Four bytes per frame: two channels of 16 bits.
    std::string bytes(n * 4, '\0');
    char* out = bytes.data();
    auto put = [&](float value) {
        // The loudest sample lands near 27850 of 32767. NaN is written as 0, since converting it
        // to an integer is undefined, and the low byte goes first, as WAV expects.
        const float scaled = std::clamp(std::clamp(value * gain, -1.0f, 1.0f) * 32767.0f, -32768.0f, 32767.0f);
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::isnan(scaled) ? 0.0f : scaled));
        *out++ = static_cast<char>(v & 0xff);
        *out++ = static_cast<char>(v >> 8);
    };
    for (std::size_t s = 0; s < n; ++s) {
        put(left[s]);
        put(right[s]);
    }
    return bytes;
}

std::expected<fs::path, std::string> compose_music(std::string_view model, std::string_view mood,
                                                   std::string_view prompt, float seconds, const fs::path& out_path) {
    // The extension is replaced, so "song.mp3" becomes "song.wav"; callers should use the returned
    // path.
    fs::path wav = out_path;
    wav.replace_extension("wav");
    if (model != "composer") return generate_with_model(model, mood, prompt, seconds, wav);

    if (auto written = exporting::write_wav(wav, compose_samples(mood, seconds)); !written)
        return std::unexpected(written.error());
    return wav;
}

}  // namespace ovrane::voice
