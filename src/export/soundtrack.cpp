/*
 * Mixes narration, music and effects into one WAV file with ffmpeg and caches it under a name made
 * from its ingredients. mix_soundtrack_checked collects the sources, writes them into a text key
 * and hashes it; a file of that name is returned at once, otherwise ffmpeg makes it under a
 * temporary name that is then renamed. mix_ffmpeg_args and mix_filter_graph must agree on the
 * input order: clips, music, effect track. Whatever changes the sound has to change the key too,
 * or an old mix is returned.
 */
#include "export/soundtrack.hpp"

#include <atomic>
#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/ffmpeg.hpp"
#include "export/output_file.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/float_text.hpp"
#include "foundation/unicode.hpp"
#include "model/unreadable_media.hpp"
#include "platform/fnv1a.hpp"
#include "platform/temporaries.hpp"

namespace ovrane::exporting {

namespace fs = std::filesystem;

namespace {

// Brings every input to one rate and layout first, so that the two delays of a clip fit its two
// channels and the streams can be mixed.
constexpr std::string_view kChainFormat = "aformat=sample_rates=44100:channel_layouts=stereo";

std::string two_decimals(float v) { return foundation::fixed_text(v, 2); }

bool metadata_readable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::vector<VoiceClip> collect_narration_clips(const model::Project& project,
                                               std::span<const model::NarrationSlot> slots) {
    std::vector<VoiceClip> clips;
    for (const model::NarrationSlot& slot : slots) {
        // Slots that point past the elements, or whose element has no audio, are left out. The
        // rest keep their order, which later sets the input numbers.
        if (slot.element_index >= project.elements.size()) continue;
        const auto& narration = project.elements[slot.element_index].narration;
        if (!narration || !narration->audio) continue;
        // Only a regular file: ffmpeg would wait forever on a pipe nobody writes.
        if (!model::media_file_readable(*narration->audio)) continue;
        clips.push_back({slot.start, *narration->audio});
    }
    return clips;
}

// Builds chains that pass labelled streams on. With one clip, music and effects, input 0 becomes
// [v0] and then [vo] and [vkey], input 1 becomes [m0] and then [m], input 2 becomes [fx], and
// [m][vo][fx] are mixed into [out].
std::string mix_filter_graph(const MixInputs& in) {
    const std::string L = two_decimals(in.length);
    const std::size_t n = in.clips.size();
    std::vector<std::string> chains;
    for (std::size_t i = 0; i < n; ++i) {
        // adelay takes milliseconds, so a start of 1.25 s becomes 1250. It is given twice below,
        // once per channel; with a single value the right channel would not be delayed.
        const auto delay = static_cast<long long>(std::round(in.clips[i].start * 1000.0f));
        // apad adds endless silence and atrim cuts it at the video's length, so the order matters:
        // short clips are filled up, long ones are cut, and all streams end together.
        chains.push_back(fmt::format("[{}:a]{},adelay={}|{},apad,atrim=0:{}[v{}]", i, kChainFormat, delay, delay, L, i));
    }
    if (n > 0) {
        std::string bus;
        for (std::size_t i = 0; i < n; ++i) bus += fmt::format("[v{}]", i);
        // amix divides by the number of inputs, and volume={} multiplies it back, so a voice
        // doesn't get quieter when clips are added. The split gives one stream to hear and one to
        // steer the music.
        chains.push_back(bus + fmt::format("amix=inputs={}:duration=longest,volume={},asplit=2[vo][vkey]", n, n));
        // ffmpeg refuses a graph with an unconnected output, and without music nothing else reads
        // [vkey].
        if (!in.music) chains.push_back("[vkey]anullsink");
    }
    // The clips take inputs 0 to n-1, so music is input n, and the effect track is n or n+1
    // depending on whether there is music.
    std::size_t next_input = n;
    std::vector<std::string> labels;
    if (in.music) {
        // The fade-out covers the last 1.5 s: a 10 s video starts it at 8.50, and one shorter than
        // 1.5 s starts it at 0.
        const float fade_start = std::max(in.length - 1.5f, 0.0f);
        chains.push_back(fmt::format("[{}:a]{},apad,atrim=0:{},volume={},afade=t=in:d=0.8,afade=t=out:st={}:d=1.5[m0]",
                                     next_input++, kChainFormat, L, two_decimals(in.music_volume),
                                     two_decimals(fade_start)));
        // The first stream is compressed and the second controls it, so the music dips while
        // someone speaks. Without clips, anull only passes the stream on under the name [m].
        chains.push_back(n > 0 ? "[m0][vkey]sidechaincompress=threshold=0.02:ratio=9:attack=25:release=450:makeup=1[m]"
                               : "[m0]anull[m]");
        labels.push_back("[m]");
    }
    if (n > 0) labels.push_back("[vo]");
    if (in.effect_track) {
        chains.push_back(fmt::format("[{}:a]{},apad,atrim=0:{},volume={}[fx]", next_input++, kChainFormat, L,
                                     two_decimals(in.sfx_volume * 1.6f)));
        labels.push_back("[fx]");
    }
    std::string master;
    for (const auto& label : labels) master += label;
    // The volume undoes amix's division once more. loudnorm can put out a higher sample rate than
    // it was given, so aresample has to come after it.
    master += fmt::format("amix=inputs={}:duration=longest,volume={},loudnorm=I=-16:TP=-1.5:LRA=11,aresample=44100[out]",
                          labels.size(), labels.size());
    chains.push_back(std::move(master));

    std::string graph;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (i > 0) graph += ';';
        graph += chains[i];
    }
    return graph;
}

std::vector<std::string> mix_ffmpeg_args(const MixInputs& in, const fs::path& out) {
    std::vector<std::string> args{"-y", "-loglevel", "error"};
    for (const auto& clip : in.clips) {
        args.push_back("-i");
        args.push_back(clip.path);
    }
    if (in.music) {
        // These options apply to the input that follows, so they must stand before its -i. The
        // music repeats without end, and the atrim in the graph stops it.
        for (const char* a : {"-stream_loop", "-1", "-i"}) args.push_back(a);
        args.push_back(*in.music);
    }
    if (in.effect_track) {
        args.push_back("-i");
        args.push_back(*in.effect_track);
    }
    args.push_back("-filter_complex");
    args.push_back(mix_filter_graph(in));
    for (const char* a : {"-map", "[out]", "-ar", "44100", "-ac", "2"}) args.push_back(a);
    args.push_back(out.string());
    return args;
}

// Writes a float for the cache key so that different values give different texts: 1 becomes "1.0"
// and 0.000015 becomes "1.5e-5". Changing the spelling renames the mixes that contain such a
// number.
std::string key_float_text(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const float magnitude = std::fabs(value);
    // Zero is named on its own because it lies below the lower limit and would otherwise be
    // written with an exponent.
    if (magnitude == 0.0f || (magnitude >= 1e-4f && magnitude < 1e16f)) {
        std::string text = foundation::plain_text(value);
        if (text.find('.') == std::string::npos) text += ".0";
        return text;
    }
    const foundation::ShortestDigits d = foundation::shortest_digits(value);
    std::string text = d.negative ? "-" : "";
    text += d.digits.substr(0, 1);
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    // The point is counted from before the first digit, while the exponent form has one digit in
    // front of it, hence the minus one.
    return text + "e" + std::to_string(d.point - 1);
}

// Spells out the plan, for example "[(0.0, Pop), (1.5, Clicks { len: 2.0, count: 10 })]". As this
// text goes into the key, changing a cue's time or any of its values leads to a new mix.
std::string effect_plan_text(std::span<const SoundCue> plan) {
    std::string text = "[";
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i > 0) text += ", ";
        text += "(" + key_float_text(plan[i].start) + ", ";
        std::visit(
            [&](const auto& fx) {
                using T = std::decay_t<decltype(fx)>;
                if constexpr (std::is_same_v<T, Scribble>)
                    text += fmt::format("Scribble {{ len: {}, kind: {} }}", key_float_text(fx.len), fx.kind);
                else if constexpr (std::is_same_v<T, Whoosh>)
                    text += fmt::format("Whoosh {{ len: {}, strength: {} }}", key_float_text(fx.len),
                                        key_float_text(fx.strength));
                else if constexpr (std::is_same_v<T, Pop>)
                    text += "Pop";
                else
                    text += fmt::format("Clicks {{ len: {}, count: {} }}", key_float_text(fx.len), fx.count);
            },
            plan[i].effect);
        text += ")";
    }
    return text + "]";
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Size and modification time in nanoseconds reveal a file replaced under the same path without
    // reading its contents.
    return FileStamp{static_cast<std::uintmax_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::string mix_key(float length, const std::optional<std::string>& music, float music_volume,
                    std::span<const VoiceClip> clips, std::string_view effect_text, float sfx_volume,
                    std::span<const FileStamp> stamps) {
    // The fixed filter settings are not part of the key, so a change to them in mix_filter_graph
    // needs a new leading text here; otherwise mixes made with the old settings are still found.
    std::string key = "v3|" + two_decimals(length) + "|";
    // Quoting keeps a music file named None apart from having no music.
    key += music ? "Some(" + foundation::debug_quoted(*music) + ")" : std::string("None");
    // Rounded just as in the filter graph: 0.301 and 0.304 are both mixed at 0.30 and can share a
    // file.
    key += "|" + two_decimals(music_volume) + "|[";
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (i > 0) key += ", ";
        key += "(" + key_float_text(clips[i].start) + ", " + foundation::debug_quoted(clips[i].path) + ")";
    }
    key += "]|";
    key += effect_text;
    key += "|" + two_decimals(sfx_volume);
    key += "|[";
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        if (i > 0) key += ", ";
        key += fmt::format("({}, {})", stamps[i].size, stamps[i].mtime_ns);
    }
    return key + "]";
}

std::uint64_t mix_hash(std::string_view key) {
    // The start value shapes every file name: with another one, no mix made before would be found
    // again.
    return platform::fnv1a_64(key, 0x14650fb0739d0383ull);
}

fs::path mix_dir() { return foundation::app_data_dir() / "mix"; }

std::optional<fs::path> mix_soundtrack(const model::Project& project) { return mix_soundtrack_checked(project).path; }

// There are three outcomes: a path, a failure text, or neither when the project has nothing to
// hear.
SoundtrackMix mix_soundtrack_checked(const model::Project& project) {
    const float length = model::video_length(project);

    std::optional<std::string> music;
    // Music that can't be read counts as no music, so narration and effects are still mixed.
    if (project.music && model::media_file_readable(*project.music)) music = project.music;

    const std::vector<model::NarrationSlot> slots = model::schedule_narration(project.elements);
    const std::vector<VoiceClip> clips = collect_narration_clips(project, slots);

    const bool effects = !project.elements.empty() && project.sfx_volume > 0.0f && project.sfx;
    if (!music && clips.empty() && !effects) return {};

    const fs::path dir = mix_dir();
    {
        std::error_code ec;
        // The error is not looked at here: without the folder ffmpeg can't write its file, and
        // that failure is reported below.
        fs::create_directories(dir, ec);
    }

    std::vector<SoundCue> plan;
    if (effects) plan = plan_sound_effects(project);
    const std::string effect_text = effects ? effect_plan_text(plan) : std::string();

    // A file that vanished since it was found simply stamps as nothing; ffmpeg
    // will then fail to read it and the mix is not made.
    std::vector<FileStamp> stamps;
    for (const auto& clip : clips) stamps.push_back(file_stamp(clip.path).value_or(FileStamp{}));
    if (music) stamps.push_back(file_stamp(*music).value_or(FileStamp{}));

    const std::string key =
        mix_key(length, music, project.music_volume, clips, effect_text, project.sfx_volume, stamps);
    // Sixteen digits with leading zeros. The effect track carries the same digits as the mix it
    // belongs to.
    const std::string digits = fmt::format("{:016x}", mix_hash(key));
    const fs::path mix_path = dir / ("mix-" + digits + ".wav");
    if (metadata_readable(mix_path)) return {mix_path, std::nullopt};

    // Mixes killed half-way by earlier processes are of no use to anyone.
    platform::remove_stale_temporaries(dir);
    MixInputs inputs;
    inputs.length = length;
    inputs.clips = clips;
    inputs.music = music;
    inputs.music_volume = project.music_volume;
    inputs.sfx_volume = project.sfx_volume;
    if (effects) {
        const fs::path track_path = dir / ("sfx-" + digits + ".wav");
        const fs::path temp = temporary_beside(track_path);
        if (render_effect_track(plan, length, temp) && rename_into_place(temp, track_path))
            inputs.effect_track = track_path.string();
        else
            remove_quietly(temp);
    }

    // ffmpeg writes under a temporary name: a mix cut short (ffmpeg failing,
    // the process killed) must never be found later under the final name.
    const fs::path temp = temporary_beside(mix_path);
    platform::Command command = ffmpeg_command(mix_ffmpeg_args(inputs, temp));
    // Its error output is kept for the cause, never shown as it comes.
    auto ran = platform::run(command);
    if (!ran) return {std::nullopt, "Couldn't start ffmpeg: " + ran.error()};
    if (!ran->success()) {
        // A full disk is looked for first and gets its own message, without the general "ffmpeg
        // couldn't mix it."
        if (auto full = disk_full_failure(ran->err, {temp.string(), mix_path.string()})) {
            remove_quietly(temp);
            return {std::nullopt, std::move(*full)};
        }
        remove_quietly(temp);
        // Pairs the temporary name with the final one, so the message can name the file the user
        // knows; the sources stand for themselves.
        std::vector<ShownPath> paths{{temp.string(), mix_path.string()}};
        for (const auto& clip : inputs.clips) paths.push_back({clip.path, clip.path});
        if (inputs.music) paths.push_back({*inputs.music, *inputs.music});
        std::string cause = ffmpeg_error_cause(ran->err, paths);
        // When ffmpeg's output yields no cause, the exit status is given instead, so the message
        // doesn't end without a reason.
        if (cause.empty()) cause = exit_status_cause(ran->status);
        return {std::nullopt, "ffmpeg couldn't mix it. " + cause};
    }
    if (auto placed = rename_into_place(temp, mix_path); !placed) return {std::nullopt, placed.error()};
    return {mix_path, std::nullopt};
}

}  // namespace ovrane::exporting
