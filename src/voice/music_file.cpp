#include "voice/music_file.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <span>
#include <string_view>
#include <system_error>

#include <cerrno>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ai/text.hpp"
#include "export/ffmpeg.hpp"
#include "export/wav.hpp"
#include "foundation/io_error.hpp"
#include "foundation/unicode.hpp"
#include "model/timing.hpp"
#include "platform/fd.hpp"
#include "platform/guarded_file.hpp"
#include "platform/os_error.hpp"
#include "platform/temporaries.hpp"
#include "platform/user_file.hpp"
#include "voice/music.hpp"
#include "voice/speech.hpp"

namespace ovrane::voice {

namespace fs = std::filesystem;

namespace {

// Music made for a project is never shorter than this.
constexpr float kShortestMusic = 10.0f;
// Two channels of 16-bit samples.
constexpr std::uint64_t kBytesPerSample = 4;

// A music file's size and its first bytes (up to `bytes`: enough for a WAV
// file's chunk headers), from one open of it as a user's file: a regular file
// within the music's size limit, never waited on.
struct FileHead {
    std::uint64_t size = 0;
    std::string bytes{};
};
std::optional<FileHead> file_head(const fs::path& file, std::size_t bytes) {
    auto opened = platform::open_user_file(
        file, static_cast<std::size_t>(platform::max_file_bytes(platform::FileUse::Music)));
    if (!opened) return std::nullopt;
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0) return std::nullopt;
    FileHead head{static_cast<std::uint64_t>(info.st_size), std::string(bytes, '\0')};
    std::size_t got = 0;
    while (got < bytes) {
        auto n = platform::read_some(opened->get(), std::span(head.bytes.data() + got, bytes - got));
        if (!n) return std::nullopt;
        if (*n == 0) break;
        got += *n;
    }
    head.bytes.resize(got);
    return head;
}

// The "MOOD" of "music-MOOD-NUMBER", or nothing for any other name.
std::optional<std::string> mood_of_file_name(const fs::path& file) {
    if (file.extension() != ".wav") return std::nullopt;
    const std::string stem = file.stem().string();
    constexpr std::string_view kPrefix = "music-";
    if (!stem.starts_with(kPrefix)) return std::nullopt;
    const std::size_t dash = stem.rfind('-');
    if (dash <= kPrefix.size() || dash + 1 == stem.size()) return std::nullopt;
    if (!std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(dash) + 1, stem.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return stem.substr(kPrefix.size(), dash - kPrefix.size());
}

// Samples per channel of a file the composer wrote: its exact header for
// the bytes that follow it, and nothing else.
std::optional<std::uint64_t> composer_file_samples(const fs::path& file) {
    const auto head = file_head(file, exporting::kWavHeaderBytes);
    if (!head || head->size < exporting::kWavHeaderBytes) return std::nullopt;
    const std::uint64_t data = head->size - exporting::kWavHeaderBytes;
    if (data % kBytesPerSample != 0 || data > UINT32_MAX) return std::nullopt;
    if (head->bytes != exporting::wav_header(static_cast<std::uint32_t>(data))) return std::nullopt;
    return data / kBytesPerSample;
}

// Gives the finished file `made` the name `name` too, unless a file has that
// name already (false).
std::expected<bool, std::string> name_if_free(const fs::path& made, const fs::path& name) {
    if (::link(made.c_str(), name.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    // File systems without hard links: the name is claimed by creating it
    // exclusively, then the music is renamed over the claimed empty file.
    const platform::Fd claimed(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!claimed) {
        if (errno == EEXIST) return false;
        return std::unexpected(platform::os_error_text(errno));
    }
    if (::rename(made.c_str(), name.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        return std::unexpected(platform::os_error_text(error));
    }
    return true;
}

}  // namespace

std::expected<fs::path, std::string> compose_new_music(std::string_view model, std::string_view mood,
                                                       std::string_view prompt, float seconds, const fs::path& folder,
                                                       std::string_view mood_word, std::uint64_t first_number) {
    // Music whose making was killed half-way is of no use to anyone.
    platform::remove_stale_temporaries(folder);
    // The engines write WAV, so the temporary name already ends as theirs will.
    const fs::path part = platform::staged_temporary(folder / fmt::format(".music-{}.wav", mood_word));
    auto written = compose_music(model, mood, prompt, seconds, part);
    if (!written) {
        // What a failed or stopped engine wrote so far is of no use either.
        ::unlink(part.c_str());
        return std::unexpected(written.error());
    }
    const std::string extension = written->extension().string();
    // A folder holding this many music files of one mood is not one to fill further.
    constexpr std::uint64_t kTries = 100000;
    for (std::uint64_t number = first_number; number - first_number < kTries; ++number) {
        const fs::path name = folder / fmt::format("music-{}-{}{}", mood_word, number, extension);
        auto named = name_if_free(*written, name);
        if (!named) {
            ::unlink(written->c_str());
            return std::unexpected(fmt::format("Couldn't save {}: {}", ai::path_text(name), named.error()));
        }
        if (*named) {
            ::unlink(written->c_str());
            return name;
        }
    }
    ::unlink(written->c_str());
    return std::unexpected(fmt::format("Couldn't save the music: {}", platform::os_error_text(EEXIST)));
}

float music_secs_for(const model::Project& project) {
    // fmax also answers 10 s for a length that is not a number.
    return std::fmax(model::video_length(project), kShortestMusic);
}

float music_secs_for(const model::Project& project, std::optional<float> tempo) {
    model::Project with_music = project;
    // Only whether there is music counts for the beat, not which file.
    model::set_music(with_music, project.music.value_or(std::string()), tempo);
    return music_secs_for(with_music);
}

fs::path music_file_path(const std::optional<fs::path>& project_file, const std::string& stored) {
    const fs::path path(stored);
    if (path.is_absolute() || !project_file) return path;
    const fs::path beside = project_file->parent_path() / path;
    std::error_code ec;
    if (fs::exists(beside, ec)) return beside;
    return path;
}

std::optional<float> audio_file_secs(const fs::path& file) {
    // The chunks before a WAV file's samples are small; 64 KiB holds them.
    const auto head = file_head(file, 64 * 1024);
    if (!head) return std::nullopt;
    if (const auto secs = wav_header_secs(head->bytes, head->size)) return secs;
    return exporting::probe_duration_secs(file);
}

std::optional<std::string> composed_music_mood(const fs::path& file, std::optional<float> bpm) {
    if (!bpm) return std::nullopt;
    const auto word = mood_of_file_name(file);
    if (!word) return std::nullopt;
    static constexpr std::array<std::string_view, 5> kMoods = {"Calm", "Corporate", "Playful", "Cinematic", "Upbeat"};
    for (std::string_view mood : kMoods) {
        if (composer_tempo("composer", mood) != bpm) continue;
        // Any word the composer does not know is played as Upbeat, so its
        // file may carry any name.
        if (mood != "Upbeat" && *word != foundation::ascii_lowered(mood)) return std::nullopt;
        if (!composer_file_samples(file)) return std::nullopt;
        return std::string(mood);
    }
    return std::nullopt;
}

std::expected<bool, std::string> refit_composed_music(const fs::path& file, std::optional<float> bpm, float seconds) {
    const auto mood = composed_music_mood(file, bpm);
    if (!mood) return false;
    if (composer_file_samples(file) == composer_length(seconds)) return false;
    // What a refit killed half-way left beside the music goes first.
    platform::remove_stale_temporaries(file.parent_path());
    // A name of this call's own, so two writers never share the file in progress.
    const fs::path part = platform::staged_temporary(file);
    auto written = compose_music("composer", *mood, "", seconds, part);
    if (!written) return std::unexpected(written.error());
    std::error_code ec;
    fs::rename(*written, file, ec);
    if (ec) {
        // Its own error code: the rename's is the one to show.
        std::error_code ignored;
        fs::remove(*written, ignored);
        return std::unexpected(fmt::format("Couldn't save the music: {}", foundation::path_error_text(file, ec)));
    }
    return true;
}

}  // namespace ovrane::voice
