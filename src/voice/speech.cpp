/*
 * Turns one line of text into a WAV clip and works out how long it plays. speak_clip is the way
 * in: it refuses unspeakable text, sends the rest down one of three paths chosen by the model id,
 * then measures the file that came out. The paths have only the clip's path in common: the
 * recording and the text file sit beside the clip under the same name with another extension, so
 * one cleanup in speak_clip covers them all.
 */
#include "voice/speech.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ai/environment.hpp"
#include "ai/helper.hpp"
#include "ai/text.hpp"
#include "export/ffmpeg.hpp"
#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/stop_request.hpp"
#include "voice/catalogue.hpp"
#include "voice/clip_files.hpp"
#include "voice/offline_voice.hpp"

namespace ovrane::voice {

using ai::venv_python;
using ai::package_for_missing_module;
using ai::path_text;
using ai::last_line;

namespace fs = std::filesystem;

namespace {

// WAV numbers are little-endian, so the loop starts at the highest byte: 10 B1 02 00 gives
// 0x0002B110, or 176400. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended into the result. The caller must make sure that four bytes exist from `at` on.
std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// Works in two runs, espeak-ng into the recording and then ffmpeg into the clip. An early return
// leaves the recording where it is, because speak_clip clears it away on failure.
std::expected<void, std::string> speak_with_system_voice(std::string_view voice, std::string_view text,
                                                         const fs::path& wav) {
    // espeak-ng writes a WAV recording where the macOS voice writes AIFF; the
    // name stays, and ffmpeg reads the file by its content.
    const fs::path recording = with_extension(wav, "aiff");
    const std::optional<std::string> espeak_voice = system_voice_name(voice);
    if (!espeak_voice) return std::unexpected(std::string("The computer voice failed."));
    platform::Command speak;
    speak.program = std::string(kSystemVoiceProgram);
    speak.args = system_voice_args(*espeak_voice, recording, text);
    auto spoken = platform::run(speak);
    if (!spoken) return std::unexpected(fmt::format("{}: {}", speak.program, spoken.error()));
    if (!spoken->success()) return std::unexpected(std::string("The computer voice failed."));

    // "-y" lets ffmpeg replace a clip left at this path by an earlier call instead of refusing to
    // overwrite it.
    auto converted = platform::run(exporting::ffmpeg_command(
        {"-y", "-loglevel", "error", "-i", recording.string(), wav.string()}));
    if (!converted) return std::unexpected("ffmpeg: " + converted.error());
    if (!converted->success()) return std::unexpected(std::string("Couldn't convert the audio."));
    remove_quietly(recording);
    return {};
}

std::expected<void, std::string> speak_with_helper(std::string_view model, std::string_view voice,
                                                   std::string_view text, const fs::path& wav) {
    // An install that failed half way (offline, say) leaves an environment
    // without the model: that is told at once, without starting Python.
    if (!model_environment_complete(model))
        return std::unexpected(std::string(kVoiceNotInstalled));
    // The words travel in a file rather than as an argument, so a line beginning with "-" can't be
    // read as an option of the helper.
    const fs::path text_file = with_extension(wav, "txt");
    if (auto written = platform::write_file_atomic(text_file, text); !written)
        return std::unexpected(written.error());
    auto run = package_for_missing_module({"tts", std::string(model), "--voice", std::string(voice), "--text-file",
                                           path_text(text_file), "--out", path_text(wav)});
    if (!run) return std::unexpected(run.error());
    remove_quietly(text_file);
    if (!run->success())
        return std::unexpected("The voice model failed: " + last_line(run->err).value_or("unknown error"));
    return {};
}

// The five names people and agents see, the espeak-ng voice that speaks each
// here, and how that voice sounds.
struct ComputerVoice {
    std::string_view name, espeak, sound;
};
constexpr ComputerVoice kComputerVoices[] = {
    {"Samantha", "en-us+f3", "American English, female"},
    {"Alex", "en-us+m3", "American English, male"},
    {"Daniel", "en-gb+m3", "British English, male"},
    {"Karen", "en-gb+f4", "British English, female"},            // Australian: the nearest is British
    {"Moira", "en-gb-scotland+f2", "Scottish English, female"},  // Irish: the nearest is Scottish
};

}  // namespace

std::optional<std::string> system_voice_note(std::string_view voice) {
    for (const ComputerVoice& v : kComputerVoices)
        if (voice == v.name) return fmt::format("espeak-ng, {}", v.sound);
    return std::nullopt;
}

std::optional<std::string> system_voice_name(std::string_view voice) {
    for (const ComputerVoice& v : kComputerVoices)
        if (voice == v.name) return std::string(v.espeak);
    // An empty name passes this loop and comes back empty, which system_voice_args turns into no
    // "-v" at all. The ranges are plain ASCII, so "en-us+f3" passes while "../x" fails at its
    // first dot, and so does any byte of a non-ASCII character.
    for (char c : voice) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '+' || c == '-';
        if (!allowed) return std::nullopt;
    }
    return std::string(voice);
}

std::vector<std::string> system_voice_args(std::string_view voice, const fs::path& recording, std::string_view text) {
    std::vector<std::string> args;
    if (!voice.empty()) {
        args.push_back("-v");
        args.push_back(std::string(voice));
    }
    args.push_back("-w");
    args.push_back(recording.string());
    args.push_back("--");
    args.push_back(std::string(text));
    return args;
}

std::optional<float> wav_header_secs(std::string_view bytes) { return wav_header_secs(bytes, bytes.size()); }

// Walks the chunks that follow the 12-byte RIFF header; each has a 4-byte id, a 4-byte size and
// then its body. With a byte rate of 176400 and a data chunk of 352800 bytes, the answer is 2
// seconds.
std::optional<float> wav_header_secs(std::string_view head, std::uint64_t file_size) {
    const std::size_t size = head.size();
    // 44 bytes is the smallest useful header: 12 for RIFF, 24 for a plain format chunk and 8 for
    // the data chunk's id and size.
    if (size < 44 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return std::nullopt;
    std::uint32_t byte_rate = 0;
    std::uint64_t pos = 12;
    while (pos + 8 <= size) {
        const std::string_view id = head.substr(pos, 4);
        const std::uint32_t chunk = read_u32(head, pos + 4);
        // The byte rate lies 8 bytes into the chunk's body, so at pos + 16, and the bound covers
        // its four bytes.
        if (id == "fmt " && pos + 20 <= size) {
            byte_rate = read_u32(head, pos + 16);
        } else if (id == "data" && byte_rate != 0) {
            // A header can claim more audio than was written, so the claim is cut to what follows
            // the chunk's 8-byte header, and to 0 when nothing does.
            const std::uint64_t present = file_size > pos + 8 ? std::min<std::uint64_t>(chunk, file_size - (pos + 8)) : 0;
            return static_cast<float>(present) / static_cast<float>(byte_rate);
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14. The sum is
        // 64-bit, so a size close to 4 GB can't wrap round and send the walk backwards.
        pos += 8 + static_cast<std::uint64_t>(chunk) + (chunk % 2);
    }
    return std::nullopt;
}

std::expected<float, std::string> measure_clip_secs(const fs::path& wav) {
    if (auto bytes = platform::read_file(wav))
        if (auto secs = wav_header_secs(*bytes)) return *secs;
    if (auto secs = exporting::probe_duration_secs(wav)) return *secs;
    return std::unexpected(std::string("The voice file couldn't be read."));
}

std::optional<std::string> unspeakable_reason(std::string_view text) {
    if (foundation::trim_white_space(text).empty()) return std::string("There are no words to speak.");
    // Program arguments are C strings, which end at the first NUL, so the words after it would be
    // lost.
    if (text.find('\0') != std::string_view::npos)
        return std::string("The words hold a NUL character, which can't be spoken. Remove it and try again.");
    return std::nullopt;
}

std::expected<SpokenClip, std::string> speak_clip(std::string_view model, std::string_view voice,
                                                  std::string_view text, const fs::path& out_path) {
    if (auto refused = unspeakable_reason(text)) return std::unexpected(std::move(*refused));
    const fs::path wav = with_extension(out_path, "wav");
    // A voice that failed or was stopped midway leaves none of its files:
    // the clip, the recording it is converted from, the text it read.
    auto discard = [&wav] {
        // This also removes a clip that an earlier call left at the same path. Text refused above
        // returns before this point and leaves such a clip alone.
        for (const char* extension : {"wav", "aiff", "txt"}) remove_quietly(with_extension(wav, extension));
    };

    std::expected<void, std::string> made;
    if (model == "system")
        made = speak_with_system_voice(voice, text, wav);
    else if (is_offline_voice(model)) {
        // The path it gives back isn't needed, since the clip's path is already known here; only
        // the error is carried over.
        if (auto synthesized = synthesize_speech(model, voice, text, wav); !synthesized)
            made = std::unexpected(synthesized.error());
    } else
        made = speak_with_helper(model, voice, text, wav);
    if (!made) {
        // Looked at before the files go: they may be what filled the disk.
        // A stop is no failure of the disk's.
        const bool full = !platform::stop_requested() && platform::disk_full_at(wav);
        discard();
        if (full) return std::unexpected(fmt::format("Couldn't write {}: the disk is full.", wav.string()));
        return std::unexpected(made.error());
    }

    auto secs = measure_clip_secs(wav);
    if (!secs) {
        // A clip whose length can't be found counts as a failure too, so its files go the same
        // way.
        discard();
        return std::unexpected(secs.error());
    }
    return SpokenClip{wav, *secs};
}

}  // namespace ovrane::voice
